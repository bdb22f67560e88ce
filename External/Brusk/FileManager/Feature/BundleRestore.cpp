/*
 * Supplies the service that the download wizard uses to size bundle files and to make room for
 * them. S_Create hands out what an installed factory builds, or else the plain version here, which
 * works on one list of suggested deletions: it is built and populated for a partition, shown by
 * the page, and finally passed to the command as a delete request. The page reads that same list
 * by reference, so changes show up at its next Populate.
 */
#include "External/Brusk/FileManager/Feature/BundleRestore.h"

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Feature/Room.h"
#include "External/Brusk/FileManager/Feature/SuggestedFileList.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/Protocol/FileTransfer/File.h"

#include <wx/filename.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace Brusk::FileManager::Feature
{
namespace
{
// Lists the suggestions; Next is allowed when they free enough.
class CPlainAutoDeletePage : public IBundleAutoDeletePage
{
public:
    CPlainAutoDeletePage(wxWindow* parent, IBundleAutoDelete& owner, const Util::CSuggestedFileList& list,
                         int border, const wxSize& size)
        : m_owner(owner), m_list(list), m_panel(new wxPanel(parent))
    {
        // The wx parent window destroys the panel and its text; this object only points to them.
        // The owner and the list are held by reference and must outlive the page.
        m_text = new wxStaticText(m_panel, wxID_ANY, wxString());
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_text, 1, wxEXPAND | wxALL, border);
        m_panel->SetSizer(sizer);
        m_panel->SetMinSize(size);
    }
    wxWindow* GetWindow() override { return m_panel; }
    void Populate() override
    {
        // The text is rebuilt from the list on each call, so call this again after the suggestions
        // change, which also renews the permission for Next.
        wxString text = wxS("These files will be deleted to make room:\n");
        for (const Util::SDependency& entry : m_list)
            text += wxS("\n") + entry.name;
        m_text->SetLabel(text);
        m_owner.AutoDelete_AllowNext(m_list.GetState() == 0);
    }
    bool IsDownloadOnlyPrograms() const override { return false; }

private:
    IBundleAutoDelete& m_owner;
    const Util::CSuggestedFileList& m_list;
    wxPanel* m_panel;
    wxStaticText* m_text = nullptr;
};

class CPlainRestore : public IBundleRestore
{
public:
    explicit CPlainRestore(ICommandEx& command) : m_command(command) {}

    // The partition is the one named by the folder above the bank folder.
    int64_t GetRequiredSizeFromLocalFile(const wxString& path) override
    {
        // GetDirs leaves out the file name: for /x/Part/Bank/file the folders are x, Part, Bank,
        // and the entry at size minus 2 is Part.
        const wxArrayString dirs = wxFileName(path).GetDirs();
        CLocalFilePtr file = CLocalFile::S_GetPtr(path);
        FileStream::EResult result;
        FileStream::CMetaData* meta = file->GetMetaData(&result);
        // The folder count is tested before the index below is formed; with fewer than two folders
        // the unsigned subtraction would wrap. Missing meta data or a non-zero result also gives
        // -1.
        if (dirs.size() < 2 || !meta || result != FileStream::EResult(0))
            return -1;
        const CPartition& partition = CBundleUtil::GetPartition(m_command, dirs[dirs.size() - 2]);
        // The size is converted with the properties of the destination partition, so the same file
        // may need a different amount elsewhere.
        return int64_t(GetRoom(meta->GetSize(), partition.GetProps()));
    }
    int64_t GetRequiredSizeFromLibrary(const wxString&) override { return -1; }
    void ClearSuggestedDeleteList() override { m_list.Clear(); }
    void BuildSuggestedDeleteList(const CPartition& partition, std::set<wxString> keep) override
    {
        m_list.BuildDeletableFiles(&m_command, partition, std::move(keep));
    }
    bool PopulateSuggestedDeleteList(const CPartition& partition, std::set<const CInstrFile*> replaced,
                                     int64_t needed) override
    {
        return m_list.Populate(partition, std::move(replaced), needed);
    }
    const Util::CSuggestedFileList& GetSuggestedDeleteList() const override { return m_list; }
    int RequestDelete() override
    {
        // The wizard asked the user first, in a loop that may have seen the images read again.
        m_list.Revalidate(m_command);
        SFileSpecList files;
        for (const Util::SDependency& entry : m_list)
            files.push_back(entry.spec);
        // With nothing to delete no request is sent and the result is 0; otherwise it is the code
        // from DeleteAsync.
        return files.empty() ? 0 : int(m_command.DeleteAsync(files));
    }
    int RequestRepair(const wxString&, const wxString&) override { return 1; }
    int GetPartitionFromFileName(const wxString&) override { return -1; }
    std::unique_ptr<IBundleAutoDeletePage> CreateAutoDeletePage(wxWindow* parent, IBundleAutoDelete& owner,
                                                                int border, const wxSize& size, const wxString&,
                                                                const wxString&) override
    {
        // The page refers to m_list, so this object must live longer than the page. The two
        // trailing texts are not used.
        return std::make_unique<CPlainAutoDeletePage>(parent, owner, m_list, border, size);
    }
    void GenerateAutoDeleteReport() override {}

private:
    ICommandEx& m_command;
    Util::CSuggestedFileList m_list;
};

IBundleRestore::Factory& TheFactory()
{
    // A local static is built on first use, so a factory can be set even during static
    // initialisation of another source file.
    static IBundleRestore::Factory factory;
    return factory;
}
}  // namespace

std::unique_ptr<IBundleRestore> IBundleRestore::S_Create(ICommandEx& command, IBundleRestoreOwner& owner)
{
    // An empty std::function tests false and leads to the plain version, which does not use owner.
    // It keeps a reference to command, which must outlive it.
    if (const Factory& factory = TheFactory())
        return factory(command, owner);
    return std::make_unique<CPlainRestore>(command);
}

void IBundleRestore::S_SetFactory(Factory factory)
{
    // Affects only later S_Create calls; passing an empty factory brings the plain version back.
    TheFactory() = std::move(factory);
}
}  // namespace Brusk::FileManager::Feature
