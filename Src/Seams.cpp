/*
 * Supplies the objects through which the shell reaches the sound library, the file-manager views
 * and the program converter. The first call of SShellSeams::S_Get builds them as function-local
 * statics and fills the table with their addresses. The converter adapter is not in that table: it
 * registers itself with the views, which then call it through their own interface.
 */
#include "Src/Seams.h"

#include "External/Brusk/FileManager/View/BankListCtrl.h"
#include "External/Brusk/FileManager/View/PaneServices.h"
#include "External/Brusk/FileManager/View/PartitionCtrl.h"
#include "program-converter/frontend/ProgramConverter.h"


namespace
{
namespace View = Brusk::FileManager::View;

// The file-manager views, which are part of the program.
class CShellViews final : public IShellViews
{
public:
    wxWindow* CreateBankList(wxWindow* parent) override { return new View::CBankListCtrl(parent); }
    View::IPartitionPage* CreatePartitionPage(wxWindow* parent, wxWindow* bankList) override
    {
        // Looked up for each page, so a library registered or cleared later is respected; without
        // one the page gets a null panel.
        IShellSoundLibrary* library = SShellSeams::S_Get().soundLibrary;
        return new View::CPartitionCtrl(true, parent, library ? library->GetViewPanel() : nullptr,
                                        dynamic_cast<View::CBankListCtrl*>(bankList));
    }
};

// The program converter as the file manager's views ask for it, registered from the start.
class CShellProgramConverter final : public View::IProgramConverter
{
public:
    CShellProgramConverter()
    {
        // The converter's own seams go in before the adapter becomes known to the views, so no
        // call through it can come ahead of them.
        programConverter::RegisterConverterSeams();
        View::RegisterProgramConverter(this);
    }
    bool ProgramRequiresConversion(Pellix::EInstrumentId target, const std::string& extension) override
    {
        return Converter().ProgramRequiresConversion(target, extension);
    }
    int ConvertFiles(const wxString& entityWord, Pellix::EInstrumentId target,
                     const Brusk::FileManager::CLocalFileCollection& in,
                     Brusk::FileManager::CLocalFileCollection& out) override
    {
        return Converter().ConvertFiles(entityWord, target, in, out);
    }
    bool IsBundleExtension(Pellix::EInstrumentId target, const std::string& extension) override
    {
        return Converter().IsBundleExtension(target, extension);
    }
    bool IsKeepDependencies(Pellix::EInstrumentId target, const std::string& extension) override
    {
        return Converter().IsKeepDependencies(target, extension);
    }

private:
    // Fetched on each call, so constructing the adapter does not itself ask for the converter
    // instance.
    static programConverter::CProgramConverter& Converter() { return programConverter::CProgramConverter::S_Get(); }
};
}  // namespace

SShellSeams& SShellSeams::S_Get()
{
    static CShellViews s_views;
    static CShellProgramConverter s_converter;
    // ShellSoundLibrary() runs while this static is being initialised, so it must not call S_Get
    // itself: re-entering the initialisation is undefined behaviour. The static objects live until
    // the program exits, which keeps the stored pointers valid.
    static SShellSeams s_seams{&ShellSoundLibrary(), &s_views};
    return s_seams;
}
