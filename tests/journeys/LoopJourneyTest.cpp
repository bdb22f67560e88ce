// The nested loops of a journey. Wherever the program turns the event loop
// while its own code still waits below (a dialog shown, a yield while it packs,
// unpacks or converts), a user can act: close the window, pull the cable,
// choose Cancel all in the Sound Library, drop a file on the program list, or
// have a Sound Library transfer whose download ends meanwhile.
// A journey is first run as it is, which names every nested loop it enters;
// then it is run again for each of those loops and each of those acts, the act
// done as the loop is entered. Every run is judged the same way: no sanitizer
// report; a close is refused while work is in progress, or the work completes;
// nothing queued is written after Cancel all; the dropped file and the
// library's sound reach the instrument or are told; the feature's result is
// its own.
//
// While a modal dialog is shown the main window takes no input, so at a
// dialog's loop only the cable is pulled; at a yield every act is done. Code
// that may show a dialog or yield is named too, but its dialogs and yields
// are the places acted at.
// KORVALO_LOOP_TABLE selects how much runs. Unset (the test command): the
// first entry of each run of loops from one place, the unplug at each dialog
// and one act at each yield in turn until every act and every yield is met,
// leaving out the cases listed in KnownFailing(). "turns": the same cases, the
// known failing too. "places": every act at the first entry of each run.
// "full": every act at every entry.
// "list": the journeys alone, with the loops they reach. KORVALO_LOOP_FROM
// starts at that entry and KORVALO_LOOP_ACTIONS names the acts
// (close,unplug,cancel,drop,library), so that scripts/loops.sh can go on after
// a case that ended the process.
#include "tests/journeys/JourneyFixture.h"
#include "tests/journeys/LibraryOffer.h"

#include "External/Brusk/FileManager/BankDialog/DlgBankDownload.h"
#include "External/Brusk/FileManager/Feature/BundleMeta.h"
#include "External/Brusk/FileManager/Feature/BundleRestore.h"
#include "External/Brusk/FileManager/ReplaceDialog/ReplaceDialog.h"
#include "External/Brusk/FileManager/View/PaneServices.h"
#include "External/Brusk/FileManager/View/RepairSteps.h"
#include "External/Brusk/FileStream/VbinOutputStream.h"
#include "External/Brusk/FileSystem/FileType.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/SoundLibrary/SoundLibrary.h"
#include "External/Brusk/SoundLibraryPanel/SoundLibraryPanel.h"
#include "External/Brusk/Widget/ModalDepth.h"
#include "External/Brusk/Zip/Archive.h"
#include "Src/ProgramConvert.h"
#include "instrument-protocol/Common/Hash.h"
#include "program-converter/frontend/ProgramConverter.h"
#include "tests/SimInstrument/Plug/BundlePersona.h"
#include "tests/SimInstrument/Plug/FamilyPersonas.h"

#include <wx/dirdlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>

namespace LoopJourneyTests
{
using namespace FrmMainTests;
namespace FT = Pellix::Protocol::FileTransfer;
namespace SL = Brusk::SoundLibrary;
using JourneyTests::View::CLibrarianCtrl;

enum class EAction
{
    kNone,
    kClose,   // the window's close box
    kUnplug,  // the cable pulled
    kCancel,  // Cancel all pending downloads, in the Sound Library's list
    kDrop,    // a program dropped on the program list
    kLibrary  // a Sound Library transfer chosen, whose download ends inside the loop
};
const char* Name(EAction action)
{
    switch (action)
    {
    case EAction::kNone: return "none";
    case EAction::kClose: return "close";
    case EAction::kUnplug: return "unplug";
    case EAction::kCancel: return "cancel";
    case EAction::kDrop: return "drop";
    case EAction::kLibrary: return "library";
    }
    return "?";
}
constexpr EAction kActions[] = {EAction::kClose, EAction::kUnplug, EAction::kCancel, EAction::kDrop,
                                EAction::kLibrary};

// Cases that fail until the faults they show are mended, by journey, the
// place the loop runs from (as the table prints it) and the act. The test
// command leaves them out and says so; "full" runs them. Remove an entry once
// its case passes.
struct SKnownFailing
{
    const char* journey;
    const char* loop;
    EAction action;
    const char* fault;
};
const std::vector<SKnownFailing>& KnownFailing()
{
    // A case that fails until its fault is mended is listed here with the fault it shows.
    static const std::vector<SKnownFailing> known = {};
    return known;
}
const SKnownFailing* FindKnown(const std::string& journey, const std::string& loop, EAction action)
{
    for (const SKnownFailing& k : KnownFailing())
        if (journey == k.journey && loop == k.loop && action == k.action)
            return &k;
    return nullptr;
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

using JourneyTests::CDialogLoop;
using JourneyTests::Describe;

class LoopJourney : public JourneyTests::CVorta4Journey, public testing::WithParamInterface<const char*>
{
protected:
    LoopJourney() : CVorta4Journey("korvalo-loop-sources") {}
    void SetUp() override
    {
        CVorta4Journey::SetUp();
        answerFeature = [this](wxDialog& dialog) { return Answer(dialog); };
    }
    void TearDown() override
    {
        Brusk::Widget::CModalDepth::S_SetEntryHookForTests({});
        if (frame)
            EndCase();
        CVorta4Journey::TearDown();
    }

    // A Vorta 4 whose partitions hold a few files of one block each.
    static SimInstrument::SInstrumentPersona Persona() { return Vorta4Persona(4096); }
    void Note()
    {
        if (!frame)
            return;
        const std::string status = frame->GetStatusLabel().utf8_string();
        if (statuses.empty() || statuses.back() != status)
            statuses.push_back(status);
    }
    bool Until(const std::function<bool()>& done, long ms)
    {
        return RunUntil(
            [&] {
                Note();
                return done();
            },
            ms);
    }
    bool Shown(const std::string& text) const
    {
        for (const std::vector<std::string>* list : {&statuses, &boxes, &featureDialogs})
            for (const std::string& line : *list)
                if (line.find(text) != std::string::npos)
                    return true;
        return false;
    }
    std::string Message() const
    {
        std::string text;
        for (const std::string& box : boxes)
            text += "  box: " + box + "\n";
        for (const std::string& dialog : featureDialogs)
            text += "  feature dialog: " + dialog + "\n";
        for (const std::string& status : statuses)
            text += "  status: " + status + "\n";
        return text + downloadLog;
    }

    // The user's answer: the journey's path to a chooser, Yes or OK to the rest.
    int Answer(wxDialog& dialog)
    {
        Note();
        if (auto* chooser = dynamic_cast<wxFileDialog*>(&dialog))
        {
            if (chosen.empty())
                return int(wxID_CANCEL);
            JourneyTests::PickPath(*chooser, chosen);
            return int(wxID_OK);
        }
        if (auto* folder = dynamic_cast<wxDirDialog*>(&dialog))
        {
            wxFileName::Mkdir(exported, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
            folder->wxDirDialogBase::SetPath(exported);
            return int(wxID_OK);
        }
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(&dialog))
            return int(box->GetMessageDialogStyle() & wxYES_NO ? wxID_YES : wxID_OK);
        return int(wxID_OK);
    }

    // The visible partition whose files the converter makes from older models' files, with the
    // extensions it converts from; -1 when there is none.
    int ConversionTarget(std::vector<std::string>& sources)
    {
        const int id = int(Brusk::Product::Get()->GetCaps().id);
        for (unsigned p = 0; p < persona.files.partitions.size(); ++p)
        {
            const SimInstrument::SSimFile* file = JourneyTests::FirstFile(Files(), p);
            const Brusk::Product::SPartition* model = Brusk::Product::Get()->GetPartition(p);
            if (persona.files.partitions[p].hidden || !model || model->m_hidden || !file)
                continue;
            const wxString ext =
                model->GetCreateFileExtension(Brusk::Protocol::FileTransfer::CFile(JourneyTests::KindOf(*file))).GetString();
            sources = programConverter::CProgramConverter::S_Get().GetConvertableExtensions(id, ext.utf8_string());
            if (!sources.empty())
                return int(p);
        }
        return -1;
    }
    // Hands each partition of another family's instrument that holds a file (the model's description of it, the
    // persona's partition, its first file and the instrument's product id) to take, until take answers; that
    // answer, or false when it never answered.
    using FOlderFile = std::function<std::optional<bool>(const Brusk::Product::SPartition&,
                                                         const SimInstrument::SPersonaPartition&,
                                                         const SimInstrument::SSimFile&, uint32_t)>;
    static bool TakeOlderFile(const FOlderFile& take)
    {
        for (const std::string& family : SimInstrument::FamilyPersonaNames())
        {
            const SimInstrument::SInstrumentPersona made = SimInstrument::MakeFamilyPersona(family);
            std::unique_ptr<Brusk::Product::CProductBase> model(
                Brusk::Product::CreateForReadOnly(Pellix::EInstrumentId(made.identity.productId)));
            for (unsigned p = 0; model && p < made.files.partitions.size(); ++p)
            {
                const Brusk::Product::SPartition* partition = model->GetPartitionByName(made.files.partitions[p].name);
                if (!partition)
                    continue;
                SimInstrument::CSimFileTransfer storage;
                SimInstrument::ApplyPersona(storage, made.files);
                const SimInstrument::SSimFile* file = JourneyTests::FirstFile(storage, p);
                if (!file)
                    continue;
                if (const std::optional<bool> taken =
                        take(*partition, made.files.partitions[p], *file, uint32_t(made.identity.productId)))
                    return *taken;
            }
        }
        return false;
    }
    static std::string CreateExtension(const Brusk::Product::SPartition& partition, const SimInstrument::SSimFile& file)
    {
        return partition.GetCreateFileExtension(Brusk::Protocol::FileTransfer::CFile(JourneyTests::KindOf(file)))
            .GetString()
            .utf8_string();
    }
    static bool Among(const std::vector<std::string>& list, const std::string& item)
    {
        return std::find(list.begin(), list.end(), item) != list.end();
    }
    // A program of another family's instrument whose extension is one of these, kept on the computer.
    static bool WriteOlderProgram(const std::vector<std::string>& extensions, const wxString& folder, wxString& path)
    {
        return TakeOlderFile([&](const Brusk::Product::SPartition& partition, const SimInstrument::SPersonaPartition&,
                                 const SimInstrument::SSimFile& file, uint32_t) -> std::optional<bool> {
            const std::string ext = CreateExtension(partition, file);
            if (!Among(extensions, ext))
                return std::nullopt;
            path = folder + "/Journey Older." + ext;
            return JourneyTests::WriteComputerCopy(path, file, "Journey Older");
        });
    }
    // The visible partition whose bundles the converter makes from older models' bundles, with the
    // extensions it converts from; -1 when there is none.
    int BundleConversionTarget(std::vector<std::string>& sources)
    {
        const int id = int(Brusk::Product::Get()->GetCaps().id);
        for (unsigned p = 0; p < persona.files.partitions.size(); ++p)
        {
            const Brusk::Product::SPartition* model = Brusk::Product::Get()->GetPartition(p);
            if (persona.files.partitions[p].hidden || !model || model->m_hidden || !model->IsBundleSupported())
                continue;
            sources = programConverter::CProgramConverter::S_Get().GetConvertableExtensions(
                id, model->GetBundleExt().GetString().utf8_string());
            if (!sources.empty())
                return int(p);
        }
        return -1;
    }
    // A program bundle of another family's instrument whose extension is one of these, holding
    // one program of that instrument, built like the instrument's own and kept on the computer.
    static bool WriteOlderBundle(const std::vector<std::string>& extensions, const std::vector<std::string>& programs,
                                 const wxString& folder, wxString& path)
    {
        struct SQuiet final : Brusk::Zip::IZip
        {
            int OnProgress(double) override { return 0; }
        };
        return TakeOlderFile([&](const Brusk::Product::SPartition& partition, const SimInstrument::SPersonaPartition& made,
                                 const SimInstrument::SSimFile& file, uint32_t productId) -> std::optional<bool> {
            if (!partition.IsBundleSupported())
                return std::nullopt;
            const std::string bundleExt = partition.GetBundleExt().GetString().utf8_string();
            const std::string ext = CreateExtension(partition, file);
            if (!Among(extensions, bundleExt) || !Among(programs, ext))
                return std::nullopt;
            const wxString content = folder + "/bundle content";
            // Each file lies below a folder named after its partition.
            const wxString program = wxString::FromUTF8(made.name) + "/Journey Older." + wxString::FromUTF8(ext);
            if (!wxFileName::Mkdir(wxFileName(content + "/" + program).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL) ||
                !JourneyTests::WriteComputerCopy(content + "/" + program, file, "Journey Older"))
                return false;
            Brusk::FileManager::Feature::CMetaOut meta(content + "/" + Brusk::FileManager::Feature::kNameMetaFile);
            meta.SetBundleVersion(1);
            meta.SetProductId(productId);
            meta.SetSrc(0);
            meta.AddDep(program, wxArrayString());
            if (!meta.Save())
                return false;
            wxArrayString files;
            files.Add(content + "/" + program);
            files.Add(content + "/" + Brusk::FileManager::Feature::kNameMetaFile);
            path = folder + "/Journey Set." + wxString::FromUTF8(bundleExt);
            SQuiet quiet;
            const bool zipped = Brusk::Zip::CArchive(path, quiet).Zip(files, content) == 0;
            wxFileName::Rmdir(content, wxPATH_RMDIR_RECURSIVE);
            return zipped;
        });
    }
    // The status of the named entry of the download log.
    static std::string Logged(const std::string& name)
    {
        std::vector<SL::SoundTaskData> log;
        SL::CSoundLibrary::S_Get()->GetDownloadLog(log);
        std::string status = "<not logged>";
        for (const SL::SoundTaskData& entry : log)
            if (entry.name == name)
                status = SL::SoundTaskStatusToString(entry.status).utf8_string();
        return status;
    }
    // A download-log status that tells the user the item was not written.
    static bool Told(const std::string& logged)
    {
        return logged == "Transfer Error" || logged == "Aborted" || logged == "Download Failed" ||
               logged.rfind("Not Sent", 0) == 0;
    }
    // The entries of the download log still waiting to be written.
    static std::set<std::string> Waiting()
    {
        std::vector<SL::SoundTaskData> log;
        SL::CSoundLibrary::S_Get()->GetDownloadLog(log);
        std::set<std::string> waiting;
        for (const SL::SoundTaskData& entry : log)
            if (entry.status == SL::kWaitingForDownload || entry.status == SL::kDownloading ||
                entry.status == SL::kDownloadDone || entry.status == SL::kQueued)
                waiting.insert(entry.name.utf8_string());
        return waiting;
    }

    // The Sound Library shown by its sound's list (the pane, when asked for), the offered sound selected in it.
    void SelectOfferedSound(CLibrarianCtrl** shown = nullptr)
    {
        CLibrarianCtrl* pane = Show(offered.partition);
        ASSERT_NE(pane, nullptr);
        if (shown)
            *shown = pane;
        pane->SetBank(offered.bank);
        Menu("ID_MENUITEM_SOUND_LIBRARY", true);
        ASSERT_TRUE(JourneyTests::CLibraryOffer::SelectOfferedSound());
    }
    bool OfferedOnInstrument()
    {
        const std::string base = offered.fileName.substr(0, offered.fileName.find('.'));
        return instrument && OnInstrument(offered.partition, base);
    }

    // One journey: what comes before it (outside the table), the user's
    // command, and the feature's own result, read from the instrument and the
    // computer's files where it leaves any, so that it can be judged after the
    // window has gone (an archive is written only when the whole backup is).
    struct SJourney
    {
        bool older = false;      // on the older model whose programs want converting
        bool logged = false;     // its work is an entry of the download log, which Cancel all may end
        bool byContent = false;  // the program partition compares files by content, not date
        bool full = false;       // programs name their sounds, and the library's sound finds its partition full
        std::function<void()> before = [] {};
        std::function<void()> start;
        std::function<bool()> result;
    };
    // The first program uploaded as a bundle, and named as the bundled one; where it lies on the instrument.
    void BundleFirst(JourneyTests::SStored& at)
    {
        UploadBundle();
        ASSERT_TRUE(Until([&] { return Idle() && wxFileExists(Bundle()); }, 30000)) << Message();
        const SimInstrument::SSimFile* first = JourneyTests::FirstFile(Files(), 0);
        ASSERT_NE(first, nullptr);
        bundled = first->name;
        at = Stored(0, bundled);
    }
    // The older file dropped on the list of the partition it is converted for; the converted file is the
    // journey's result.
    void DropOlder(SJourney& j)
    {
        j.start = [this] {
            CLibrarianCtrl* pane = Show(converted);
            ASSERT_NE(pane, nullptr);
            DropFiles(*pane, {older});
        };
        j.result = [this] { return instrument && OnInstrument(converted, "Journey Older"); };
    }
    SJourney Journey(const std::string& name)
    {
        SJourney j;
        if (name == "backup")
        {
            j.before = [this] { chosen = work + "/Whole.tv4b"; };
            j.start = [this] { Menu("ID_MENUITEM_BACKUP"); };
            j.result = [this] { return wxFileExists(work + "/Whole.tv4b"); };
        }
        else if (name == "restore")
        {
            j.before = [this] {
                chosen = work + "/Whole.tv4b";
                Menu("ID_MENUITEM_BACKUP");
                ASSERT_TRUE(Until([&] { return Idle() && wxFileExists(chosen); }, 30000)) << Message();
                ASSERT_TRUE(Until([&] { return Idle(); }, 5000));
                backedUp = SimInstrument::TakeSnapshot(Files(), 0);
                // Deleted at the instrument's panel: the restore brings it back.
                const SimInstrument::SSimFile* first = JourneyTests::FirstFile(Files(), 0);
                ASSERT_NE(first, nullptr);
                const JourneyTests::SStored gone = Stored(0, first->name);
                Files().PanelDeleteFile(0, gone.bank, gone.location);
                Until([&] { return !frame->GetConnection()->IsIdle(); }, 3000);
                ASSERT_TRUE(Until([&] { return Idle(); }, 20000));
            };
            j.start = [this] { Menu("ID_MENUITEM_RESTORE"); };
            // Every file backed up is on the instrument again, by name and bytes.
            j.result = [this] {
                if (!instrument)
                    return false;
                std::set<std::pair<std::string, JourneyTests::Bytes>> now;
                for (const auto& [at, file] : SimInstrument::TakeSnapshot(Files(), 0))
                    now.emplace(file.name, JourneyTests::Bytes(file.data.begin(), file.data.end()));
                for (const auto& [at, file] : backedUp)
                    if (!now.count({file.name, JourneyTests::Bytes(file.data.begin(), file.data.end())}))
                        return false;
                return true;
            };
        }
        else if (name == "bundle_up")
        {
            j.start = [this] { UploadBundle(); };
            j.result = [this] { return wxFileExists(Bundle()); };
        }
        else if (name == "bundle_down")
        {
            j.before = [this] {
                JourneyTests::SStored at;
                ASSERT_NO_FATAL_FAILURE(BundleFirst(at));
                Files().PanelDeleteFile(0, at.bank, at.location);
                ASSERT_TRUE(Until(
                    [&] {
                        CLibrarianCtrl* programs = Show(0);
                        const std::vector<std::string> names = programs ? ListNames(*programs) : std::vector<std::string>();
                        return Idle() && std::find(names.begin(), names.end(), bundled) == names.end();
                    },
                    20000));
                chosen = Bundle();
            };
            j.start = [this] { Show(0), Menu("ID_MENUITEM_BUNDLE_DOWNLOAD"); };
            j.result = [this] { return instrument && OnInstrument(0, bundled); };
        }
        else if (name == "bundle_replace")
        {
            // The bundle's program was changed at the panel since: the download asks whether to replace it.
            j.byContent = true;
            j.before = [this] {
                JourneyTests::SStored at;
                ASSERT_NO_FATAL_FAILURE(BundleFirst(at));
                bundledBytes = at.file.data;
                SimInstrument::FtBytes edited = at.file.data;
                for (uint8_t& byte : edited)
                    byte = uint8_t(byte ^ 0x5A);
                Files().PanelPutFile(0, at.bank, at.location, bundled, edited);
                Files().PutFile(0, at.bank, at.location, bundled, edited, at.file.type);
                ASSERT_TRUE(Until([&] { return Idle() && frame->GetConnection()->IsIdle(); }, 20000));
                RunFor(300);
                ASSERT_TRUE(Until([&] { return Idle(); }, 20000));
                chosen = Bundle();
            };
            j.start = [this] { Show(0), Menu("ID_MENUITEM_BUNDLE_DOWNLOAD"); };
            j.result = [this] {
                const JourneyTests::SStored now = instrument ? Stored(0, bundled) : JourneyTests::SStored();
                return now.found && now.file.data == bundledBytes;
            };
        }
        else if (name == "drop")
        {
            j.logged = true;
            // Over the first program, which it replaces when the question is answered Yes.
            j.byContent = true;
            j.before = [this] {
                const SimInstrument::SSimFile* first = JourneyTests::FirstFile(Files(), 0);
                ASSERT_NE(first, nullptr);
                bundled = first->name;
            };
            j.start = [this] {
                CLibrarianCtrl* programs = Show(0);
                ASSERT_NE(programs, nullptr);
                DropFiles(*programs, {Program(wxString::FromUTF8(bundled), 4096)});
            };
            j.result = [this] {
                const JourneyTests::SStored now = instrument ? Stored(0, bundled) : JourneyTests::SStored();
                return now.found && now.file.data == JourneyTests::InstrumentBytes(JourneyTests::ReadBytes(
                                                         source + "/" + wxString::FromUTF8(bundled) + ".tv4p"));
            };
        }
        else if (name == "export")
        {
            j.start = [this] { Menu("ID_MENUITEM_EXPORT"); };
            j.result = [this] {
                wxArrayString lists;
                if (wxDirExists(exported))
                    wxDir::GetAllFiles(exported, &lists, "*.html");
                return !lists.empty();
            };
        }
        else if (name == "library_substitute")
        {
            j.logged = true;
            j.start = [this] {
                CLibrarianCtrl* pane = nullptr;
                ASSERT_NO_FATAL_FAILURE(SelectOfferedSound(&pane));
                pane->GetList()->SelectIndices({0}, true);
                Menu("ID_MENUITEM_REPLACE");
            };
            j.result = [this] { return Shown("Substitute completed successfully."); };
        }
        else if (name == "substitute")
        {
            // The dialog's first choice answered OK: the feature's own end is the one the plain journey shows.
            j.start = [this] { SelectFirst(1), Menu("ID_MENUITEM_REPLACE"); };
            j.result = [this] { return Shown("Substitute failed: Unable to open file : Stream error"); };
        }
        else if (name == "relink")
        {
            j.start = [this] { SelectFirst(1), Menu("ID_MENUITEM_RELINK"); };
            j.result = [this] { return Shown("Relink failed: No detailed error information available (USB::CManager)."); };
        }
        else if (name == "library_transfer")
        {
            j.logged = true;
            j.start = [this] {
                ASSERT_NO_FATAL_FAILURE(SelectOfferedSound());
                Menu("ID_MENUITEM_SOUND_DOWNLOAD");
            };
            j.result = [this] { return OfferedOnInstrument(); };
        }
        else if (name == "dropped_older")
        {
            // An older model's program dropped where the converter makes this model's programs of it.
            j.before = [this] {
                std::vector<std::string> sources;
                const int target = ConversionTarget(sources);
                ASSERT_GE(target, 0) << "the model converts no older program";
                converted = unsigned(target);
                ASSERT_TRUE(WriteOlderProgram(sources, source, older)) << "no older program at hand";
            };
            DropOlder(j);
        }
        else if (name == "repair")
        {
            // The first program names the library's sound, which the instrument lacks; the sound's partition
            // is full, so the repair offers sounds no program uses for deleting, asks again, deletes them and then
            // downloads the sound and writes it.
            j.logged = true;
            j.full = true;
            // The library has read its catalogue before the repair asks it.
            j.before = [this] { SelectOfferedSound(); };
            j.start = [this] {
                ASSERT_NE(Show(0), nullptr);
                Menu("ID_MENUITEM_REPAIR");
            };
            j.result = [this] { return OfferedOnInstrument(); };
        }
        else if (name == "dropped_bundle")
        {
            // An older model's program bundle dropped on the program list, where the converter makes this
            // model's bundle of it.
            j.before = [this] {
                std::vector<std::string> sources, programs;
                const int target = BundleConversionTarget(sources);
                ASSERT_GE(target, 0) << "the model converts no older bundle";
                ASSERT_EQ(ConversionTarget(programs), target) << "the model converts no older program";
                converted = unsigned(target);
                ASSERT_TRUE(WriteOlderBundle(sources, programs, source, older)) << "no older bundle at hand";
            };
            DropOlder(j);
        }
        else if (name == "conversion")
        {
            j.older = true;
            j.start = [this] { PressConvert(); };
            j.result = [this] { return Shown("Conversion completed"); };
        }
        return j;
    }

    // Does the act, as inside the loop just entered, and lets the loop run
    // until the act has taken effect.
    void Act(EAction action)
    {
        switch (action)
        {
        case EAction::kNone: break;
        case EAction::kClose:
            frame->Close();
            RunUntil(
                [&] {
                    wxTheApp->ProcessIdle();
                    return !frame;
                },
                300);
            break;
        case EAction::kUnplug:
            instrument->Unplug();
            RunUntil([&] { return !frame || !frame->GetConnection()->IsPortConnected(); }, 3000);
            RunFor(100);
            break;
        case EAction::kCancel:
        {
            if (!JourneyTests::CLibraryOffer::LibraryList())
                Menu("ID_MENUITEM_SOUND_LIBRARY", true);
            auto* panel = JourneyTests::CLibraryOffer::LibraryList();
            if (!panel)
            {
                failures.push_back("no Sound Library list to choose Cancel all in");
                break;
            }
            waitingAtCancel = Waiting();
            wxCommandEvent cancel(wxEVT_MENU, JourneyTests::View::CSoundLibraryPanel::kMenuCancelPending);
            panel->GetEventHandler()->ProcessEvent(cancel);
            RunFor(100);
            break;
        }
        case EAction::kDrop:
        {
            CLibrarianCtrl* programs = Show(0);
            if (!programs)
            {
                failures.push_back("no program list to drop on");
                break;
            }
            DropFiles(*programs, {Program(kOutside, 4096)});
            break;
        }
        case EAction::kLibrary:
        {
            CLibrarianCtrl* pane = Show(offered.partition);
            if (!pane)
            {
                failures.push_back("no list for the Sound Library's sound");
                break;
            }
            pane->SetBank(offered.bank);
            Menu("ID_MENUITEM_SOUND_LIBRARY", true);
            if (!JourneyTests::CLibraryOffer::SelectOfferedSound())
            {
                failures.push_back("the Sound Library never listed its sound");
                break;
            }
            Menu("ID_MENUITEM_SOUND_DOWNLOAD");
            // The download ends while the loop still runs.
            RunUntil(
                [&] {
                    const std::string status = Logged(kLibrarySound);
                    return status != "<not logged>" && !Waiting().count(kLibrarySound);
                },
                5000);
            break;
        }
        }
        Note();
    }

    struct SCase
    {
        std::vector<std::string> reached;  // every nested loop entered, in order
        std::vector<std::string> failures;
        bool acted = false;
    };
    // Runs the journey on a window of its own, doing the act as the loop of that index is entered.
    SCase Run(const std::string& name, EAction action, size_t at)
    {
        SCase run;
        const SJourney j = Journey(name);
        failures.clear();
        statuses.clear();
        boxes.clear();
        featureDialogs.clear();
        waitingAtCancel.clear();
        chosen.clear();
        if (j.older)
        {
            Connect(SimInstrument::MakeVorta2Persona(), kOlderPages);
            if (frame)
            {
                EXPECT_FALSE(frame->GetProgramConvert().GetPartitionsToConvert().empty());
            }
        }
        else
        {
            SimInstrument::SInstrumentPersona made = Persona();
            if (j.byContent)
            {
                made.files.partitions[0].compareByDate = false;
                made.files.partitions[0].compareByCRC = true;
            }
            if (j.full)
            {
                // The repair's own steps, as the program starts them; the lists made on connecting take them.
                Brusk::FileManager::View::RegisterRepairSteps();
                // The name of the library's sound is known, as the library's catalogue teaches it.
                Brusk::CInstrumentList::S_Get().Sniff(Brusk::CInstrumentList::kMapSampLib,
                                                      wxString::FromUTF8(offered.fileName.substr(0, offered.fileName.find('.'))));
                // The first program names the library's sound, which the instrument lacks.
                SimInstrument::SPersonaPartition& programs = made.files.partitions[0];
                programs.depsSupported = true;
                const std::string base = offered.fileName.substr(0, offered.fileName.find('.'));
                programs.content = [size = programs.fileSize, sound = offered.partition, base](uint32_t index, unsigned,
                                                                                             unsigned) {
                    SimInstrument::SPersonaFile file;
                    file.data.resize(size);
                    for (uint32_t i = 0; i < size; ++i)
                        file.data[i] = uint8_t((index * 31 + i * 7) & 0xFF);
                    if (index == 0)
                    {
                        file.deps = {SimInstrument::DepByName(sound, base, false)};
                        file.deps.front().soundId = Pellix::Hash::Get(base.c_str());
                    }
                    return file;
                };
                SimInstrument::SPersonaPartition& sounds = made.files.partitions[offered.partition];
                sounds.totalBlocks = sounds.fileCnt * ((sounds.fileSize + sounds.blockSize - 1) / sounds.blockSize);
            }
            Connect(made, kPages);
        }
        if (testing::Test::HasFatalFailure())
            return run;
        // Every dialog shown by the window's own code (not through a feature) is answered in place of the user;
        // the answer counts as the dialog's loop.
        const CDialogLoop answer(
            [this](wxDialog& dialog) {
                boxes.push_back(Describe(dialog));
                return Answer(dialog);
            },
            CDialogLoop::kNamed);
        j.before();
        if (testing::Test::HasFatalFailure())
            return run;
        statuses.clear();
        featureDialogs.clear();
        boxes.clear();
        Brusk::Widget::CModalDepth::S_SetEntryHookForTests([&](const std::string& where) {
            Note();
            const size_t index = run.reached.size();
            run.reached.push_back(where);
            if (index != at || action == EAction::kNone)
                return;
            std::cout << "loop table: " << name << " #" << index << " " << where << " " << Name(action) << std::endl;
            run.acted = true;
            Note();
            actedAt = statuses.size();
            Act(action);
        });
        j.start();
        // Until the window has gone, or the connection has rested a while.
        wxStopWatch quiet;
        const bool settled = Until(
            [&] {
                if (!frame)
                    return true;
                const bool resting = (frame->IsConnected() ? Idle() : !frame->GetConnection()->IsPortConnected()) &&
                                     !Brusk::Widget::CModalDepth::Nested();
                if (!resting)
                    quiet.Start();
                return quiet.Time() > (j.result() ? 300 : 1000);
            },
            60000);
        // What still runs after a window that went (a worker, a posted call) runs now.
        RunFor(300);
        Brusk::Widget::CModalDepth::S_SetEntryHookForTests({});
        if (!settled)
            failures.push_back("the journey never came to rest");
        Judge(name, j, action);
        run.failures = failures;
        std::vector<SL::SoundTaskData> log;
        SL::CSoundLibrary::S_Get()->GetDownloadLog(log);
        downloadLog.clear();
        for (const SL::SoundTaskData& entry : log)
            downloadLog += "  download log: " + entry.name.utf8_string() + ": " +
                           SL::SoundTaskStatusToString(entry.status).utf8_string() + "\n";
        return run;
    }
    void Judge(const std::string& name, const SJourney& j, EAction action)
    {
        const bool gone = !frame;
        const bool done = j.result();
        if (action == EAction::kNone && !done)
            failures.push_back("the journey did not reach its result");
        if (action == EAction::kClose && !done)
            failures.push_back(gone ? "the window closed while the work was in progress, and the work was dropped"
                                    : "the close was refused, and the work did not complete");
        if (action != EAction::kClose && gone)
            failures.push_back("the window went");
        if (action == EAction::kUnplug && !done &&
            std::any_of(statuses.begin() + long(std::min(actedAt, statuses.size())), statuses.end(),
                        [](const std::string& status) { return status.find("successfully") != std::string::npos; }))
            failures.push_back("the unplugged work was reported a success");
        if (action == EAction::kCancel)
        {
            for (const std::string& waiting : waitingAtCancel)
                if (Logged(waiting) == "Transfer Complete")
                    failures.push_back("\"" + waiting + "\" was written after Cancel all");
            if (!j.logged && !done)
                failures.push_back("Cancel all reached the feature's own work");
        }
        if (action == EAction::kDrop)
        {
            if (!done)
                failures.push_back("the feature did not reach its own result with the drop");
            const std::string logged = Logged(kOutside);
            const bool told = Told(logged) || Shown(kOutside);
            if (!(instrument && OnInstrument(0, kOutside)) && !told)
                failures.push_back(std::string("the dropped file was neither written nor told (download log: ") + logged +
                                   ")");
        }
        if (action == EAction::kLibrary)
        {
            if (!done)
                failures.push_back("the feature did not reach its own result with the library transfer");
            const std::string logged = Logged(kLibrarySound);
            const bool told = Told(logged);
            if (!OfferedOnInstrument() && !told)
                failures.push_back("the library's sound was neither written nor told (download log: " + logged + ")");
        }
        // The window that stayed goes on: the next plug reaches Ready.
        if (frame && instrument && !instrument->IsPlugged())
        {
            Replug();
            if (!Until([&] { return Idle() && frame->GetNotebook()->GetPageCount() == pages; }, 20000))
                failures.push_back("the next plug never reached Ready");
        }
        (void)name;
    }
    void EndCase()
    {
        Brusk::Widget::CModalDepth::S_SetEntryHookForTests({});
        if (frame)
            frame->Destroy();
        WaitUntilGone();
        instrument.reset();
        RunFor(20);
        for (const wxString& written : {work + "/Whole.tv4b", Bundle()})
            if (wxFileExists(written))
                wxRemoveFile(written);
        wxFileName::Rmdir(exported, wxPATH_RMDIR_RECURSIVE);
        wxFileName::Rmdir(source, wxPATH_RMDIR_RECURSIVE);
        wxFileName::Mkdir(source, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        SL::CSoundLibrary::S_Get()->ClearDownloadLog(SL::kClearAll);
        Brusk::FileManager::View::RegisterTranscodeStep(nullptr);
        Brusk::FileManager::View::RegisterRestoreStep(nullptr);
        Brusk::FileManager::Feature::IBundleRestore::S_SetFactory(nullptr);
    }

    static constexpr const char* kOutside = "Outside Lead";
    static constexpr const char* kLibrarySound = "Journey Sound";
    JourneyTests::CLibraryOffer library;
    JourneyTests::SOffered offered;
    const wxString exported = work + "/lists";
    std::string bundled;
    SimInstrument::FtBytes bundledBytes;  // the bundled program's bytes on the instrument when it was bundled
    unsigned converted = 0;
    wxString older;
    TestSupport::CRecordingDesktop desktop;  // the conversion report opens here
    SimInstrument::CSnapshot backedUp;
    std::vector<std::string> statuses, boxes, failures;
    std::set<std::string> waitingAtCancel;
    size_t actedAt = 0;  // the statuses seen before the act
    std::string downloadLog;
};

// What the program does where Entering() names a place: shows a dialog (its
// loop runs until the user answers), yields to the event loop while a feature
// works (packs, unpacks, converts, waits), or runs code that may do either,
// whose dialogs and yields are then entered as places of their own.
enum class EKind
{
    kDialog,
    kYield,
    kGuard
};
EKind Kind(const std::string& where)
{
    static const char* const yields[] = {"CBackup::StageStep", "CBundle::OnProgress", "CProgramConverter::OnProgress",
                                         "CRestore::RequestDelete"};
    if (std::find(std::begin(yields), std::end(yields), where) != std::end(yields))
        return EKind::kYield;
    if (where.rfind("dialog ", 0) == 0 || where.find(" dialog ") != std::string::npos ||
        where == "CFileListCtrl::ShowPopupMenu")
        return EKind::kDialog;
    return EKind::kGuard;
}
bool Modal(const std::string& where) { return Kind(where) == EKind::kDialog; }

// Places and acts taken in turn, the shorter list starting over, until both are through.
bool InTurn(size_t place, size_t act, size_t places, size_t acts)
{
    for (size_t t = 0; t < std::max(places, acts); ++t)
        if (t % places == place && t % acts == act)
            return true;
    return false;
}

TEST_P(LoopJourney, ActAtEveryNestedLoop)
{
    const std::string name = GetParam();
    const std::string mode = Env("KORVALO_LOOP_TABLE");
    // The Sound Library offers a sound of the instrument's own, so that its list can be shown on every journey.
    ASSERT_TRUE(library.OfferSound(Persona(), offered, work));

    // The journey as it is: every loop it enters, named.
    SCase plain = Run(name, EAction::kNone, SIZE_MAX);
    EndCase();
    ASSERT_TRUE(plain.failures.empty()) << name << ": " << testing::PrintToString(plain.failures) << "\n" << Message();
    std::map<std::string, size_t> firstOf;
    for (size_t i = 0; i < plain.reached.size(); ++i)
    {
        std::cout << "loop table: " << name << " reached #" << i << " " << plain.reached[i]
                  << (Kind(plain.reached[i]) == EKind::kDialog  ? " (dialog)"
                      : Kind(plain.reached[i]) == EKind::kYield ? " (yield)"
                                                                : " (code that may show a dialog or yield)")
                  << std::endl;
        firstOf.emplace(plain.reached[i], i);
    }
    std::cout << "loop table: " << name << " reached " << plain.reached.size() << " loops at " << firstOf.size()
              << " places" << std::endl;
    if (plain.reached.empty())
        std::cout << "loop table: " << name << " entered no nested loop" << std::endl;
    if (mode == "list")
        return;

    std::vector<EAction> actions(std::begin(kActions), std::end(kActions));
    if (const std::string only = Env("KORVALO_LOOP_ACTIONS"); !only.empty())
        std::erase_if(actions, [&](EAction a) { return ("," + only + ",").find(std::string(",") + Name(a) + ",") == std::string::npos; });
    const size_t from = Env("KORVALO_LOOP_FROM").empty() ? 0 : size_t(std::stoul(Env("KORVALO_LOOP_FROM")));
    size_t runs = 0, failed = 0, skipped = 0;
    // The first entry of each run of loops from one place; the test command
    // takes the unplug at each dialog, and one act at each yield in turn, so
    // that every act and every yield is met.
    std::vector<size_t> places, yields;
    for (size_t i = 0; i < plain.reached.size(); ++i)
        if (Kind(plain.reached[i]) != EKind::kGuard && (i == 0 || plain.reached[i - 1] != plain.reached[i]))
        {
            places.push_back(i);
            if (!Modal(plain.reached[i]))
                yields.push_back(i);
        }
    for (size_t i = from; i < plain.reached.size(); ++i)
    {
        const std::string& loop = plain.reached[i];
        if (Kind(loop) == EKind::kGuard || (mode != "full" && std::find(places.begin(), places.end(), i) == places.end()))
            continue;
        for (const EAction action : actions)
        {
            // A modal dialog keeps the user from the main window: its close box, its lists and the
            // Sound Library's list take nothing while the dialog is shown.
            if (Modal(loop) && action != EAction::kUnplug)
                continue;
            const size_t turn = size_t(std::find(std::begin(kActions), std::end(kActions), action) - std::begin(kActions));
            const size_t yield = size_t(std::find(yields.begin(), yields.end(), i) - yields.begin());
            if ((mode.empty() || mode == "turns") && !Modal(loop) &&
                !InTurn(yield, turn, yields.size(), std::size(kActions)))
                continue;
            if (const SKnownFailing* known = FindKnown(name, loop, action); known && mode.empty())
            {
                ++skipped;
                std::cout << "loop table: " << name << " #" << i << " " << loop << " " << Name(action)
                          << ": known failing, left out (" << known->fault << ")" << std::endl;
                continue;
            }
            SCOPED_TRACE(name + " #" + std::to_string(i) + " " + loop + " " + Name(action));
            SCase run = Run(name, action, i);
            EndCase();
            ++runs;
            if (!run.acted)
                run.failures.push_back("the loop was not reached again");
            else if (run.reached.size() > i && run.reached[i] != loop)
                run.failures.push_back("another loop was entered there: " + run.reached[i]);
            std::string verdict = "ok";
            if (!run.failures.empty())
            {
                ++failed;
                verdict = "FAILED:";
                for (const std::string& failure : run.failures)
                    verdict += " " + failure + ";";
            }
            std::cout << "loop table: " << name << " #" << i << " " << loop << " " << Name(action) << ": " << verdict
                      << std::endl;
            EXPECT_TRUE(run.failures.empty()) << verdict << "\n" << Message();
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
    std::cout << "loop table " << name << ": " << runs << " runs, " << failed << " failed, " << skipped
              << " known failing left out" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Table, LoopJourney,
                         testing::Values("backup", "restore", "bundle_up", "bundle_down", "bundle_replace", "drop", "export",
                                         "substitute", "relink", "library_substitute", "library_transfer",
                                         "dropped_older", "dropped_bundle", "conversion", "repair"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
}  // namespace LoopJourneyTests
