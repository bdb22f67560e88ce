// One journey of a musician through the main window, for an instrument of
// every model family: plug in, download by drop, upload, organise, back up
// and restore, bundles, conversion and the Sound Library. Steps that the
// connected model does not offer are skipped by what its description says.
#include "tests/journeys/JourneyFixture.h"
#include "tests/journeys/LibraryOffer.h"
#include "tests/SimInstrument/Plug/FamilyPersonas.h"

#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/View/DlgRename.h"
#include "External/Brusk/FileStream/VbinOutputStream.h"
#include "External/Brusk/Widget/Wildcard.h"
#include "External/Brusk/SoundLibrary/tests/HttpsFixture.h"
#include "External/Brusk/SoundLibraryPanel/SoundLibraryPanel.h"
#include "Src/Dialog/DialogUpload.h"
#include "Src/Dialog/tests/DialogTestSupport.h"
#include "program-converter/frontend/ProgramConverter.h"

#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <iostream>

namespace JourneyTests
{
namespace Product = Brusk::Product;

// A file of another family's instrument whose extension is one of these, kept on the computer.
bool WriteOlderProgram(const std::vector<std::string>& extensions, const wxString& folder, wxString& path)
{
    // Families are tried in the order the persona list gives them, and the first file whose
    // extension is wanted ends the search. False means that no family holds such a file, or that
    // writing the copy failed.
    for (const std::string& family : SimInstrument::FamilyPersonaNames())
    {
        const SimInstrument::SInstrumentPersona older = SimInstrument::MakeFamilyPersona(family);
        // The result may be null, which the loop condition below catches: that family is passed
        // over without touching its partitions.
        std::unique_ptr<Product::CProductBase> model(
            Product::CreateForReadOnly(Pellix::EInstrumentId(older.identity.productId)));
        for (unsigned p = 0; model && p < older.files.partitions.size(); ++p)
        {
            // The persona's partitions are matched to the model's by name, so the two lists need
            // not share an order here.
            const Product::SPartition* partition = model->GetPartitionByName(older.files.partitions[p].name);
            if (!partition)
                continue;
            // A fresh storage is filled from the persona for this partition alone. The file
            // pointer taken from it is used only inside this iteration, while the storage is still
            // alive.
            SimInstrument::CSimFileTransfer storage;
            SimInstrument::ApplyPersona(storage, older.files);
            const SimInstrument::SSimFile* file = FirstFile(storage, p);
            if (!file)
                continue;
            // The extension depends on the kind of the file and not only on its partition, so it
            // is asked for with a file object built from the one found.
            const std::string ext =
                partition->GetCreateFileExtension(Brusk::Protocol::FileTransfer::CFile(KindOf(*file))).GetString().utf8_string();
            if (std::find(extensions.begin(), extensions.end(), ext) == extensions.end())
                continue;
            // The path is set only once a match is found. The result of the write is returned as
            // it is, so a failed write ends the search instead of trying the next family.
            path = folder + "/Journey Older." + ext;
            return WriteComputerCopy(path, *file, "Journey Older");
        }
    }
    return false;
}

// Answers the feature's own file chooser with a path, its other dialogs with OK.
int ChoosePath(wxDialog& dialog, const wxString& path)
{
    // The cast yields null for a dialog that is not a file chooser, so such a dialog goes straight
    // to OK.
    if (auto* chooser = dynamic_cast<wxFileDialog*>(&dialog))
        PickPath(*chooser, path);
    return wxID_OK;
}

// Used inside wxTEST_DIALOG, where the chooser is one of the dialogs the test expects. ChoosePath
// does the same picking for dialogs that arrive through answerFeature. The path is captured by
// value, so the expectation does not depend on the caller's string.
DialogTests::CExpectActing<wxFileDialog> ExpectChooser(const wxString& path)
{
    return DialogTests::CExpectActing<wxFileDialog>([path](wxFileDialog& chooser) { PickPath(chooser, path); },
                                                    wxID_OK);
}

// The parameter is a family name, so each family gets its own test with its own fixture. The
// helpers below read the persona, the model and the simulated instrument to work out what Road can
// ask of this family.
class Journey : public CJourney, public ::testing::WithParamInterface<std::string>
{
protected:
    // The visible partition whose files the journey handles: the programs where
    // the model has them, else the first one holding files of a kind it accepts.
    int WorkPartition()
    {
        // Holds the fallback, the first partition with a file of an accepted kind, while the
        // search for programs goes on.
        int found = -1;
        for (unsigned p = 0; p < persona.files.partitions.size(); ++p)
        {
            const SimInstrument::SPersonaPartition& part = persona.files.partitions[p];
            // The persona's partition index is used as the model's index too, so both must count
            // the same partitions in the same order.
            const Product::SPartition* model = Product::Get()->GetPartition(p);
            const SimInstrument::SSimFile* file = FirstFile(*instrument->FileSystem(), p);
            if (part.hidden || model->m_hidden || !file)
                continue;
            // Programs or performances win at once, even after a fallback was noted. With samples
            // at 0 and programs at 1, found becomes 0 but 1 is returned.
            if (model->GetType() == Product::kPartitionTypeProgram || model->GetType() == Product::kPartitionTypePerformance)
                return int(p);
            // The test on found keeps the first fallback and ignores later ones. A result of 0
            // from GetFileTypeSupported counts as accepted.
            if (found < 0 && (model->m_acceptAnyFile || model->GetFileTypeSupported(Brusk::FileSystem::CFileType(file->type)) == 0))
                found = int(p);
        }
        return found;
    }
    // The tabs the window shows, and the model's partitions it should show.
    std::vector<std::string> ShownTabs()
    {
        // Labels are kept in the order of the buttons. Since the result is compared with
        // ExpectedTabs as a whole vector, a wrong order fails just like a missing tab.
        std::vector<std::string> shown;
        for (auto* button : frame->GetTabButtons())
            if (button->IsShown())
                shown.push_back(button->GetLabel().utf8_string());
        return shown;
    }
    std::vector<std::string> ExpectedTabs()
    {
        // A partition is left out when either the persona or the model hides it. The name is
        // upper-cased through wxString because the tab labels are compared exactly.
        std::vector<std::string> expected;
        for (unsigned p = 0; p < persona.files.partitions.size(); ++p)
            if (!persona.files.partitions[p].hidden && !Product::Get()->GetPartition(p)->m_hidden)
                expected.push_back(wxString::FromUTF8(persona.files.partitions[p].name).Upper().utf8_string());
        return expected;
    }
    std::string ConnectedText()
    {
        // The version is held in hundredths, and only an odd one shows its build number. Version
        // 123 with build 7 gives "v1.23 b7", while version 124 gives "v1.24" alone.
        const SimInstrument::SIdentity& id = persona.identity;
        std::string text = "Connected to " + id.product + wxString::Format(" v%.02f", id.version / 100.0).utf8_string();
        if (id.version % 2 == 1)
            text += " b" + std::to_string(id.build);
        return text;
    }
    // Runs a menu command and waits until the connection is Ready again.
    bool RunCommand(const char* item)
    {
        // The result is that of WaitReady, so true says that the connection became Ready, not that
        // the command had the wanted effect. Callers check the effect in the instrument's storage.
        Menu(item);
        return WaitReady();
    }

    // A file of a partition whose model takes bundles, one that depends on sounds where there is one.
    bool BundleSource(SFileSpec& spec)
    {
        bool found = false;
        // Held for the whole scan, because banks refers directly into the simulator's storage.
        std::lock_guard lock(instrument->FileSystem()->Lock());
        for (unsigned p = 0; p < persona.files.partitions.size(); ++p)
        {
            if (persona.files.partitions[p].hidden || !Product::Get()->GetPartition(p)->IsBundleSupported())
                continue;
            const auto& banks = instrument->FileSystem()->Partition(p).banks;
            for (unsigned bank = 0; bank < banks.size(); ++bank)
                for (const auto& [location, file] : banks[bank].files)
                {
                    // The first file found serves as a fallback and is replaced only by one with
                    // dependencies, which ends the search at once. If three files have none, the
                    // first of them stays in spec. When nothing is found spec is left untouched.
                    if (!found || !file.deps.empty())
                        spec = SFileSpec(p, bank, location);
                    found = true;
                    if (!file.deps.empty())
                        return true;
                }
        }
        return found;
    }
    // The first bank of a partition with a free place, or -1.
    int BankWithRoom(unsigned partition)
    {
        // A bank is full when it holds as many files as it has entries, so one with 4 files and 4
        // entries is passed over. The lock covers the reading of the storage through the banks
        // reference.
        std::lock_guard lock(instrument->FileSystem()->Lock());
        const auto& banks = instrument->FileSystem()->Partition(partition).banks;
        for (unsigned bank = 0; bank < banks.size(); ++bank)
            if (banks[bank].files.size() < banks[bank].entryCnt)
                return int(bank);
        return -1;
    }
    // The files a program depends on, where the instrument holds them.
    std::vector<SFileSpec> Dependencies(const SFileSpec& spec)
    {
        // A dependency the instrument does not hold is dropped from the result, so each returned
        // place can be looked up again. Step 5 relies on this when it copies the files.
        std::vector<SFileSpec> found;
        const SimInstrument::SSimFile* file = instrument->FileSystem()->FindFile(spec.partition, spec.bank, spec.location);
        // A program that is not found gives an empty list here instead of a null access. The
        // conditional makes a temporary copy of the dependencies, which lives as long as the loop.
        for (const auto& dep : file ? file->deps : std::vector<Pellix::Protocol::FileTransfer::SDepSpec>{})
        {
            // A reference by address names the exact place, so only its presence is checked. The
            // continue keeps an absent one from being looked up by name below.
            if (dep.refKind == dep.eRefByAddress)
            {
                if (instrument->FileSystem()->FindFile(dep.partition, dep.bank, dep.location))
                    found.emplace_back(dep.partition, dep.bank, dep.location);
                continue;
            }
            // A reference by name carries no usable place, so the bank and location come from the
            // file that Stored finds under that name.
            if (const SStored sound = Stored(dep.partition, dep.name); sound.found)
                found.emplace_back(dep.partition, sound.bank, sound.location);
        }
        return found;
    }

    // The visible partition whose files the converter makes from older models' files, with the
    // extensions it converts from; -1 when the connected model takes no file after conversion.
    int ConversionTarget(std::vector<std::string>& sources)
    {
        const int id = int(Product::Get()->GetCaps().id);
        for (unsigned p = 0; p < persona.files.partitions.size(); ++p)
        {
            // Conversion is asked for by target extension, which depends on the kind of a file, so
            // a partition without files cannot be a target here.
            const SimInstrument::SSimFile* file = FirstFile(*instrument->FileSystem(), p);
            const Product::SPartition* model = Product::Get()->GetPartition(p);
            if (persona.files.partitions[p].hidden || !model || model->m_hidden || !file)
                continue;
            const wxString ext = model->GetCreateFileExtension(Brusk::Protocol::FileTransfer::CFile(KindOf(*file))).GetString();
            // Overwritten for each partition tried, and a result that is not empty returns at
            // once. A return of -1 therefore never leaves extensions from a partition that was
            // turned down.
            sources = programConverter::CProgramConverter::S_Get().GetConvertableExtensions(id, ext.utf8_string());
            if (!sources.empty())
                return int(p);
        }
        return -1;
    }

    View::CSoundLibraryPanel* LibraryList() { return CLibraryOffer::LibraryList(); }
    bool OfferSound(const SimInstrument::SInstrumentPersona& made, SOffered& offered)
    {
        return library.OfferSound(made, offered, work);
    }

    // Must stay declared ahead of server and cache: members are initialised in declaration order,
    // and both are references into this object.
    CLibraryOffer library;
    CLibraryServer& server = library.server;
    const wxString& cache = library.cache;
    void Road();
    void PrintSteps()
    {
        // Gives the summary of a completed journey on one line. Ran has already reported each step
        // on its own.
        std::cout << "[journey " << GetParam() << "] steps run: ";
        for (const std::string& step : ran)
            std::cout << step << "; ";
        std::cout << std::endl;
    }
    void Ran(const std::string& step)
    {
        // Kept for the summary and also printed at once with a flush. An ASSERT that leaves Road
        // early skips PrintSteps, and the last line printed then tells how far the journey came.
        ran.push_back(step);
        std::cout << "[journey " << GetParam() << "] " << step << std::endl;
    }

    // Names of the steps completed, in the order they ran. A step is added only after its checks,
    // so one cut short by an ASSERT is absent.
    std::vector<std::string> ran;
};

// The steps build on one another's state: the file dropped in step 2 is the one uploaded, renamed,
// moved and deleted in steps 3 and 4. A failed ASSERT returns from here, so later steps do not
// start on a state they cannot use, while a failed EXPECT lets the journey go on.
void Journey::Road()
{
    const std::string family = GetParam();
    const SimInstrument::SInstrumentPersona made = SimInstrument::MakeFamilyPersona(family);
    const auto table = Product::GetModelTable();
    // A product id missing from the model table makes the window start with the extra switch
    // below.
    const bool known = std::any_of(table.begin(), table.end(),
                                   [&](const Product::SModelEntry& e) { return e.id == made.identity.productId; });
    std::vector<const char*> switches;
    if (!known)
        switches.push_back("-g");

    // Prepared before the window connects. The flag declared next hides the fixture's member of
    // the same name, so within Road "library" means only whether a sound is on offer.
    SOffered offered;
    const bool library = OfferSound(made, offered);
    // A fatal failure inside OfferSound returns only from that function, so it has to be asked for
    // here to stop the journey.
    ASSERT_FALSE(HasFatalFailure());

    // 1. Plugged in: Ready, the model's partitions as tabs, the instrument named in the status bar.
    ASSERT_TRUE(Connect(made, switches)) << frame->GetStatusLabel().utf8_string();
    EXPECT_EQ(ShownTabs(), ExpectedTabs());
    // The connection field is read separately from the default status text, which the later steps
    // use for results and error messages.
    EXPECT_EQ(frame->GetStatusLabel(PM::ICallback::kConnectionField).utf8_string(), ConnectedText());
    Ran("plug");

    // 2. A copy of one of the instrument's own files, dropped from the computer under a new name.
    const int work_ = WorkPartition();
    // Checked before the conversion to unsigned, where -1 would become a huge index.
    ASSERT_GE(work_, 0) << "no partition holds files of a kind the model accepts";
    const unsigned partition = unsigned(work_);
    View::CLibrarianCtrl* pane = Show(partition);
    ASSERT_NE(pane, nullptr);
    const SimInstrument::SSimFile* original = FirstFile(*instrument->FileSystem(), partition);
    ASSERT_NE(original, nullptr);
    const std::string name = "Journey";
    // The extension follows the kind of the original file, so the copy on the computer looks like
    // one the model would write itself.
    const wxString ext = Product::Get()
                             ->GetPartition(partition)
                             ->GetCreateFileExtension(Brusk::Protocol::FileTransfer::CFile(KindOf(*original)))
                             .GetString();
    const wxString dropped = work + "/" + name + "." + ext;
    ASSERT_TRUE(WriteComputerCopy(dropped, *original, name));
    // Taken from the file as written, not from the original in the instrument. These bytes are the
    // reference for the download here and for the rename and the move in step 4.
    const Bytes droppedBytes = InstrumentBytes(ReadBytes(dropped));
    std::vector<std::string> dropBoxes;
    // A message box may appear but need not. Its text is collected instead of failing inside the
    // macro, and the check that follows prints whatever was said.
    wxTEST_DIALOG(
        {
            DropFiles(*pane, {dropped});
            WaitReady();
        },
        CExpectBox(&dropBoxes).Optional());
    EXPECT_TRUE(dropBoxes.empty()) << ::testing::PrintToString(dropBoxes);
    // The wait inside the dialog block drops its result, so readiness is asserted once more before
    // the storage is read.
    ASSERT_TRUE(WaitReady()) << frame->GetStatusLabel().utf8_string();
    SStored stored = Stored(partition, name);
    ASSERT_TRUE(stored.found) << frame->GetStatusLabel().utf8_string() << ": "
                              << frame->GetConnection()->GetDetailedErrorString().utf8_string();
    EXPECT_TRUE(stored.file.data == droppedBytes);
    const auto names = ListNames(*pane);
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
    Ran("download by drop");

    // 3. Uploaded back to the computer: the container holds the instrument's bytes.
    {
        // A new folder, so that whatever is found below it afterwards came from this upload.
        const wxString folder = work + "/upload";
        ASSERT_TRUE(wxFileName::Mkdir(folder));
        Select(*pane, {SFileSpec(partition, stored.bank, stored.location)});
        std::vector<std::string> boxes;
        // Waits for a file and for an idle connection, since the file may exist before the
        // transfer has finished with it.
        wxTEST_DIALOG(
            {
                Menu("ID_MENUITEM_SOUND_UPLOAD");
                RunUntil([&] { return !FilesBelow(folder).empty() && frame->GetConnection()->IsIdle(); }, 10000);
            },
            DialogTests::CExpectActing<CDialogUpload>([](CDialogUpload&) {}, 0), DialogTests::ExpectDirDialog(folder),
            CExpectBox(&boxes).Optional());
        EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
        const auto uploaded = FilesBelow(folder);
        // Must be exactly one, because the name and the contents are then read from the first
        // entry of the result.
        ASSERT_EQ(uploaded.size(), 1u) << frame->GetStatusLabel().utf8_string();
        EXPECT_EQ(uploaded.begin()->first, name + "." + ext.utf8_string());
        EXPECT_TRUE(InstrumentBytes(uploaded.begin()->second) == stored.file.data);
        Ran("upload");
    }

    // 4. Renamed (with another category where the model has categories), moved, deleted.
    {
        const std::string renamed = "Journey Renamed";
        // Starts as the file's present category and changes only if the dialog offers another. The
        // check after the renaming thus also covers models without categories, where it must have
        // stayed the same.
        unsigned category = stored.file.category;
        bool categories = false;
        Select(*pane, {SFileSpec(partition, stored.bank, stored.location)});
        wxTEST_DIALOG(EXPECT_TRUE(RunCommand("ID_MENUITEM_RENAME")),
                      DialogTests::CExpectActing<View::CDlgRename>(
                          [&](View::CDlgRename& dialog) {
                              wxDynamicCast(dialog.FindWindow("text"), wxTextCtrl)->SetValue(renamed);
                              auto* choice = wxDynamicCast(dialog.FindWindow("choice"), wxChoice);
                              // With no visible choice, or with a single entry, there is nothing
                              // to change to, and only the name is edited.
                              if (!choice || !choice->IsShown() || choice->GetCount() < 2)
                                  return;
                              categories = true;
                              // Selects entries from the first on until the dialog reports another
                              // category than the present one. If entry 0 is the present category,
                              // entry 1 is selected next and the loop stops; if the present one
                              // stands further down, entry 0 already differs.
                              for (unsigned i = 0; i < choice->GetCount() && dialog.GetCategory() == category; ++i)
                                  choice->SetSelection(int(i));
                              // Read back from the dialog, because the index of an entry need not
                              // equal the category it stands for.
                              category = dialog.GetCategory();
                          },
                          wxID_OK));
        // Waits for the new name in the instrument's own storage, so the checks below do not read
        // it too early.
        RunUntil([&] { return Stored(partition, renamed).found; }, 10000);
        EXPECT_TRUE(WaitReady());
        stored = Stored(partition, renamed);
        ASSERT_TRUE(stored.found) << frame->GetStatusLabel().utf8_string();
        EXPECT_TRUE(stored.file.data == droppedBytes);
        EXPECT_EQ(stored.file.category, category);
        const auto listed = ListNames(*pane);
        EXPECT_NE(std::find(listed.begin(), listed.end(), renamed), listed.end());
        // The old name must be gone from the list as well, otherwise a copy under the new name
        // would pass for a renaming.
        EXPECT_EQ(std::find(listed.begin(), listed.end(), name), listed.end());
        Ran(categories ? "rename and re-categorise" : "rename");

        // Dragged in organize mode to the first free place of its bank.
        SFileSpec to(partition, stored.bank, 0);
        {
            // Counts up from 0 to the first location not in use: with 0, 1 and 3 taken it stops at
            // 2. The file's own place is taken, so the target always differs from the source. The
            // lock ends with this block, before the window acts on the storage.
            std::lock_guard lock(instrument->FileSystem()->Lock());
            const auto& files = instrument->FileSystem()->Partition(partition).banks[to.bank].files;
            while (files.count(to.location))
                ++to.location;
        }
        Menu("ID_MENUITEM_SHOW_EMPTY", true);
        pane->SetBank(to.bank);
        // Stands in for the data a real drag would carry: the partition, the one row dragged and
        // the connection it came from.
        View::IDListDataObject rows(partition);
        rows.Add(stored.bank, stored.location);
        // Dragged on this connection's list.
        rows.SetOrigin(frame->GetConnection()->GetConnection());
        std::vector<std::string> boxes;
        // The drop must report a move, not a copy or a refusal. The handler is called directly, so
        // no mouse is simulated.
        wxTEST_DIALOG(
            {
                EXPECT_EQ(pane->OnListDataDropped(to, &rows, wxDragMove), wxDragMove)
                    << frame->GetStatusLabel().utf8_string();
                WaitReady();
            },
            CExpectBox(&boxes).Optional());
        EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
        // Waiting on the location is enough, as the target lies in the same bank. The tie below
        // then compares both bank and location.
        RunUntil([&] { return Stored(partition, renamed).location == to.location; }, 10000);
        ASSERT_TRUE(WaitReady());
        Menu("ID_MENUITEM_SHOW_EMPTY", false);
        const SStored moved = Stored(partition, renamed);
        ASSERT_TRUE(moved.found);
        EXPECT_EQ(std::tie(moved.bank, moved.location), std::tie(to.bank, to.location));
        EXPECT_TRUE(moved.file.data == droppedBytes);
        // An empty old place tells a move from a copy.
        EXPECT_EQ(instrument->FileSystem()->FindFile(partition, stored.bank, stored.location), nullptr);
        Ran("move");

        // The file is selected at its new place, since stored still holds the old one.
        Select(*pane, {to});
        std::vector<std::string> asked;
        // Unlike the boxes of the other steps this one is not optional: deleting has to ask,
        // exactly once, and is answered with Yes.
        wxTEST_DIALOG(EXPECT_TRUE(RunCommand("ID_MENUITEM_DELETE")), CExpectBox(&asked, wxID_YES));
        EXPECT_EQ(asked.size(), 1u);
        RunUntil([&] { return !Stored(partition, renamed).found; }, 10000);
        EXPECT_TRUE(WaitReady());
        EXPECT_FALSE(Stored(partition, renamed).found);
        const auto left = ListNames(*pane);
        EXPECT_EQ(std::find(left.begin(), left.end(), renamed), left.end());
        Ran("delete");
    }

    // 5. A bundle uploaded with the sounds its program needs, then downloaded onto an instrument that lost them.
    if (SFileSpec source; BundleSource(source))
    {
        const Product::SPartition& model = *Product::Get()->GetPartition(source.partition);
        pane = Show(source.partition);
        ASSERT_NE(pane, nullptr);
        // The program comes first and its sounds follow. The order matters, because sent below is
        // filled in parallel and its front is taken as the program.
        std::vector<SFileSpec> travelling = {source};
        for (const SFileSpec& sound : Dependencies(source))
            travelling.push_back(sound);
        std::vector<SimInstrument::SSimFile> sent;
        // Full copies made before anything is deleted, with sent[i] belonging to travelling[i].
        // The pointer can be used directly because the specs were gathered only from files the
        // instrument holds.
        for (const SFileSpec& spec : travelling)
            sent.push_back(*instrument->FileSystem()->FindFile(spec.partition, spec.bank, spec.location));

        const wxString bundle = work + "/Journey Bundle." + model.GetBundleExt().GetString();
        // A user selects the program where the list shows it: in its own bank.
        pane->SetBank(source.bank);
        Select(*pane, {source});
        // The upload works on the selection, so a wrong one would make a bundle of something else
        // and fail later with a less clear message.
        ASSERT_EQ(frame->GetPartition()->GetSelection(), std::vector<SFileSpec>{source});
        std::vector<std::string> boxes;
        // The event goes straight to the frame's handler instead of through a menu item, and the
        // chooser is answered with the bundle's path.
        wxTEST_DIALOG(
            {
                wxCommandEvent upload(View::EVT_FILELISTCTRL_BUNDLE_UPLOAD_SELECTION);
                frame->GetEventHandler()->ProcessEvent(upload);
                RunUntil([&] { return wxFileExists(bundle) && frame->GetConnection()->IsIdle(); }, 20000);
            },
            ExpectChooser(bundle), CExpectBox(&boxes).Optional());
        ASSERT_TRUE(wxFileExists(bundle)) << frame->GetStatusLabel().utf8_string() << ::testing::PrintToString(boxes);

        // Deleted at the instrument's panel, the program and its sounds come back with the bundle.
        for (const SFileSpec& spec : travelling)
            instrument->FileSystem()->PanelDeleteFile(spec.partition, spec.bank, spec.location);
        // The change reports reach the program and it reads the partitions again.
        const auto forgotten = [&] {
            // Asks the program's own image of each partition, not the simulator. No image, an
            // error code or a null file all count as forgotten; one file still known makes the
            // condition false.
            for (const SFileSpec& spec : travelling)
            {
                const Brusk::FileManager::CPartition* image = frame->GetConnection()->GetPartitionConst(spec.partition);
                Brusk::FileManager::CPartition::CFile* file = nullptr;
                if (image && image->GetFile(spec, &file) == 0 && file)
                    return false;
            }
            return frame->GetConnection()->IsIdle();
        };
        ASSERT_TRUE(RunUntil(forgotten, 20000)) << "the program never read the deletions at the panel";
        ASSERT_TRUE(WaitReady());
        // The wait ends when the program itself is back and the connection is idle. The loop that
        // follows then checks the sounds too.
        wxTEST_DIALOG(
            {
                Menu("ID_MENUITEM_BUNDLE_DOWNLOAD");
                RunUntil([&] { return Stored(source.partition, sent.front().name).found && frame->GetConnection()->IsIdle(); },
                         20000);
            },
            ExpectChooser(bundle), CExpectBox(&boxes).Optional());
        EXPECT_TRUE(WaitReady());
        for (size_t i = 0; i < travelling.size(); ++i)
        {
            // Looked up by name, since a file coming back from a bundle may be given another place
            // than it had.
            const SStored back = Stored(travelling[i].partition, sent[i].name);
            EXPECT_TRUE(back.found && back.file.data == sent[i].data)
                << sent[i].name << " " << frame->GetStatusLabel().utf8_string() << " " << ::testing::PrintToString(boxes)
                << ::testing::PrintToString(featureDialogs);
        }
        // The program is not counted among the sounds: three travelling files are reported as
        // "bundle with 2 sounds".
        Ran(travelling.size() > 1 ? "bundle with " + std::to_string(travelling.size() - 1) + " sounds"
                                            : "bundle");
    }
    else
    {
        // The model takes no bundles: no page offers them, in the menus or in its list's context menu.
        for (unsigned p = 0; p < persona.files.partitions.size(); ++p)
        {
            const Product::SPartition* model = Product::Get()->GetPartition(p);
            // Checked for hidden partitions too. BundleSource also fails when a partition that
            // takes bundles holds no file, and such a persona is caught here instead of passing as
            // a model without bundles.
            EXPECT_FALSE(model && model->IsBundleSupported()) << p;
            if (persona.files.partitions[p].hidden || !model || model->m_hidden)
                continue;
            View::CLibrarianCtrl* shown = Show(p);
            ASSERT_NE(shown, nullptr);
            EXPECT_FALSE(MenuEnabled("ID_MENUITEM_BUNDLE_UPLOAD")) << p;
            EXPECT_FALSE(MenuEnabled("ID_MENUITEM_BUNDLE_DOWNLOAD")) << p;
            // The menu is built with one row selected where the list has any, so that a missing
            // entry is not merely due to an empty selection.
            shown->GetList()->SelectNone();
            if (shown->GetList()->GetRowCount() > 0)
                shown->GetList()->SelectIndices({0}, true);
            EXPECT_EQ(shown->GetList()->BuildPopupMenu()->FindItem(View::CFileListCtrl::kMenuBundleUpload), nullptr) << p;
        }
        Ran("no bundles offered");
    }

    // 6. The whole instrument backed up, changed behind the program's back, restored.
    {
        // One map for each partition, keyed by bank and location, as the state the restore has to
        // bring back.
        const auto before = Snapshots();
        const wxString archive = work + "/Journey." + Product::Get()->GetExt_Backup().GetString();
        // Stays in force for backup and restore alike, so the archive written by the first is the
        // one picked for the second. It refers to the local archive path and is cleared at the end
        // of this block.
        answerFeature = [&](wxDialog& dialog) { return ChoosePath(dialog, archive); };
        std::vector<std::string> boxes;
        wxTEST_DIALOG(
            {
                Menu("ID_MENUITEM_BACKUP");
                RunUntil([&] { return wxFileExists(archive) && frame->GetConnection()->IsIdle(); }, 20000);
            },
            CExpectBox(&boxes).Optional());
        ASSERT_TRUE(wxFileExists(archive) && WaitReady())
            << frame->GetStatusLabel().utf8_string() << " " << ::testing::PrintToString(featureDialogs) << " "
            << frame->GetConnection()->GetWorkingDir().utf8_string();
        EXPECT_EQ(frame->GetStatusLabel().utf8_string(), "Backup completed successfully.");

        // Changed at the instrument's panel: a file deleted, another renamed.
        const SimInstrument::SSimFile* first = FirstFile(*instrument->FileSystem(), partition);
        ASSERT_NE(first, nullptr);
        // The place is copied out by name before the deletion, after which the pointer may no
        // longer be valid.
        const SStored gone = Stored(partition, first->name);
        instrument->FileSystem()->PanelDeleteFile(partition, gone.bank, gone.location);
        // With the first file gone this finds the next one. A partition that held a single file
        // has none left, and the deletion alone is then the change.
        if (const SimInstrument::SSimFile* other = FirstFile(*instrument->FileSystem(), partition))
        {
            const SStored renamed = Stored(partition, other->name);
            // The renaming is made of a deletion and a new file with the same bytes at the same
            // place, so only the name differs from the backup.
            instrument->FileSystem()->PanelDeleteFile(partition, renamed.bank, renamed.location);
            instrument->FileSystem()->PanelPutFile(partition, renamed.bank, renamed.location, "Changed", renamed.file.data);
        }
        // The program takes up the panel's changes before anything else is asked of it.
        RunUntil([&] { return !frame->GetConnection()->IsIdle(); }, 5000);
        ASSERT_TRUE(WaitReady());
        // Without a real difference the comparison after the restore would prove nothing.
        ASSERT_NE(Snapshots(), before);
        // Emptied so that a failure message below shows only the dialogs of the restore.
        featureDialogs.clear();
        // Accepts every idle status that begins with "Restore", a failure as well, so that the
        // wait need not run out. The exact text is checked afterwards.
        const auto restored = [&] {
            return frame->GetStatusLabel().StartsWith("Restore") && frame->GetConnection()->IsIdle();
        };
        wxTEST_DIALOG(
            {
                Menu("ID_MENUITEM_RESTORE");
                RunUntil(restored, 120000);
            },
            CExpectBox(&boxes).Optional());
        ASSERT_TRUE(restored())
            << frame->GetStatusLabel().utf8_string() << " " << ::testing::PrintToString(featureDialogs)
            << ::testing::PrintToString(boxes);
        EXPECT_EQ(frame->GetStatusLabel().utf8_string(), "Restore completed successfully.");
        const auto after = Snapshots();
        // Each file from before must stand at the same bank and location with equal contents. The
        // search by place means that a file restored elsewhere counts as lost.
        for (size_t p = 0; p < before.size(); ++p)
            for (const auto& [at, file] : before[p])
            {
                const auto found = after[p].find(at);
                EXPECT_TRUE(found != after[p].end() && found->second == file)
                    << "partition " << p << " bank " << std::get<0>(at) << " location " << std::get<1>(at) << " "
                    << file.name << " came back as "
                    << (found == after[p].end() ? std::string("nothing") : found->second.name);
            }
        // The loop above sees only files that existed before; equal counts also rule out
        // additional ones.
        for (size_t p = 0; p < before.size(); ++p)
            EXPECT_EQ(after[p].size(), before[p].size()) << "partition " << p;
        // Cleared because the handler refers to archive, which ends with this block.
        answerFeature = {};
        Ran("backup and restore");
    }

    // 7. An older model's program dropped for conversion, with its report; or no conversion offered.
    {
        std::vector<std::string> sources;
        const int target = ConversionTarget(sources);
        const int id = int(Product::Get()->GetCaps().id);
        View::IProgramConverter& road = View::GetProgramConverter();
        if (target < 0)
        {
            // None of the other families' programs asks for a conversion here.
            for (const std::string& family : SimInstrument::FamilyPersonaNames())
            {
                std::unique_ptr<Product::CProductBase> other(
                    Product::CreateForReadOnly(Pellix::EInstrumentId(SimInstrument::MakeFamilyPersona(family).identity.productId)));
                // A family whose model cannot be created yields an empty map, so nothing is
                // checked for it.
                for (const auto& [partitionName, model] : other ? other->GetPartitions() : Product::CProductBase::PartitionMap{})
                {
                    const auto wildcard = model->GetDialogWildcard();
                    for (const wxString& e : wildcard.GetExts())
                        EXPECT_FALSE(road.ProgramRequiresConversion(Pellix::EInstrumentId(id), e.utf8_string()))
                            << family << " " << e;
                }
            }
            Ran("no conversion offered");
        }
        else
        {
            wxString older;
            // The extensions in sources were filled by ConversionTarget for this very partition,
            // so a file with one of them is what the drop below needs.
            ASSERT_TRUE(WriteOlderProgram(sources, work, older)) << "no older program at hand";
            const unsigned programs = unsigned(target);
            pane = Show(programs);
            ASSERT_NE(pane, nullptr);
            // Dropped onto a bank with room: a full bank refuses downloads, as it should.
            const int roomy = BankWithRoom(programs);
            ASSERT_GE(roomy, 0) << "no bank of the programs has a free place";
            pane->SetBank(unsigned(roomy));
            // Has to exist before the drop, as it records what is opened on the desktop; the
            // report's path is read from it afterwards.
            TestSupport::CRecordingDesktop desktop;
            std::vector<std::string> boxes;
            // The boxes are not optional here: the drop has to ask, and Yes lets it go on.
            wxTEST_DIALOG(
                {
                    DropFiles(*pane, {older});
                    RunUntil([&] { return Stored(programs, "Journey Older").found && frame->GetConnection()->IsIdle(); },
                             20000);
                },
                CExpectBox(&boxes, wxID_YES));
            EXPECT_TRUE(WaitReady());
            EXPECT_TRUE(Stored(programs, "Journey Older").found) << frame->GetStatusLabel().utf8_string();
            // Asserted, because the following lines read the first entry.
            ASSERT_EQ(desktop.opened.size(), 1u) << ::testing::PrintToString(boxes);
            EXPECT_TRUE(desktop.opened[0].ends_with("/Conversion-Report.html"));
            const Bytes page = ReadBytes(wxString::FromUTF8(desktop.opened[0]));
            EXPECT_NE(std::string(page.begin(), page.end()).find("Journey Older"), std::string::npos);
            // Removes the report's whole folder, only after the page has been read.
            wxFileName::Rmdir(wxFileName(wxString::FromUTF8(desktop.opened[0])).GetPath(), wxPATH_RMDIR_RECURSIVE);
            Ran("conversion with report");
        }
    }

    // 8. A sound of the Sound Library fetched over HTTPS into the file cache and sent on to the instrument.
    if (library)
    {
        // Runs only when OfferSound prepared a sound before connecting. The earlier steps must
        // have left the connection Ready.
        ASSERT_TRUE(WaitReady());
        pane = Show(offered.partition);
        ASSERT_NE(pane, nullptr);
        // The bank the sound belongs to: the library lists the catalogue banks of its categories.
        pane->SetBank(offered.bank);
        Menu("ID_MENUITEM_SOUND_LIBRARY", true);
        ASSERT_TRUE(CLibraryOffer::SelectOfferedSound())
            << "the catalogue never listed the sound: " << server.Requests() << ::testing::PrintToString(server.Notes());
        // The name up to the first dot, so "Tone.a.b" becomes "Tone". Without a dot the whole name
        // is kept, as substr accepts npos as its length.
        const std::string base = offered.fileName.substr(0, offered.fileName.find('.'));
        std::vector<std::string> boxes;
        wxTEST_DIALOG(
            {
                Menu("ID_MENUITEM_SOUND_DOWNLOAD");
                RunUntil([&] { return Stored(offered.partition, base).found && frame->GetConnection()->IsIdle(); },
                         20000);
            },
            CExpectBox(&boxes).Optional());
        const SStored arrived = Stored(offered.partition, base);
        ASSERT_TRUE(arrived.found) << frame->GetStatusLabel().utf8_string() << ::testing::PrintToString(boxes);
        EXPECT_TRUE(arrived.file.data == offered.bytes);
        // The file name in the server's request log shows that the sound was asked of the server
        // and not merely found in the cache.
        EXPECT_NE(server.Requests().find(offered.fileName), std::string::npos) << server.Requests();
        bool cached = false;
        // A file counts as cached only if its name ends with the offered one and its instrument
        // bytes match, wherever below the cache folder it lies.
        for (const auto& [path, bytes] : FilesBelow(cache))
            cached = cached || (path.ends_with(offered.fileName) && InstrumentBytes(bytes) == offered.bytes);
        EXPECT_TRUE(cached) << ::testing::PrintToString(FilesBelow(cache).size());
        Menu("ID_MENUITEM_SOUND_LIBRARY", false);
        Ran("Sound Library fetch");
    }

    // Reached only when no ASSERT has ended the journey early.
    PrintSteps();
}

// The body lives in Road, a member of the fixture class, and runs once for each family name.
TEST_P(Journey, ThroughTheMainWindow)
{
    Road();
}

// GoogleTest allows only letters, digits and underscores in these names, so spaces are replaced:
// "Family Two" is listed as "Family_Two". Two families must not end up with the same name.
INSTANTIATE_TEST_SUITE_P(Families, Journey, ::testing::ValuesIn(SimInstrument::FamilyPersonaNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });
}  // namespace JourneyTests
