// The file list control with 10,000 rows, each figure printed beside a plain
// virtual list control holding the same rows as formatted texts, in one run:
// - rebuild and paint one page (reference: format every text, set the count,
//   paint a page);
// - sort by Name, by Category and by Info (reference: std::sort of the text
//   rows by that column); sorting by Info formats every Info text through the
//   owner's dependency lookups in a 10,000-file image;
// - scroll one page down and paint it;
// - a librarian pane's full refresh from a partition report, with its
//   dependency pass over the 10,000 files of the image, and one search
//   keystroke's refresh (reference: the plain list's rebuild and paint).
// Goals: rebuild and paint at most 3x, sort by Name or Category 2x, by Info
// 10x, pane refresh and search keystroke 3x.
// Then librarian panes over a piano partition of n sounds and a program
// partition of n programs (two sounds each), at n = 1,000, 10,000 and 30,000,
// each figure with its growth from 1x to 30x (goal: at most 40 times): select
// all programs with the marking of the sounds they need, the selection's size
// and deletable test, sort the sounds by Info (their users), focus 1,000
// programs.
// Needs a display (run it under xvfb-run where there is none).
#include "External/Brusk/FileManager/Rules/tests/FakeCommand.h"
#include "External/Brusk/FileManager/View/FileListCtrl.h"
#include "External/Brusk/FileManager/View/LibrarianCtrl.h"
#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"
#include "bench/BestTime.h"
#include "bench/GuiBench.h"

#include <wx/frame.h>
#include <wx/srchctrl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace FileListBench
{
using namespace Brusk::FileManager::View;
namespace FT = Brusk::Protocol::FileTransfer;
namespace PFT = Pellix::Protocol::FileTransfer;
using BenchSupport::BestSeconds;

// Times the file list control and the librarian pane against a plain virtual list in RunOnce, then
// lets RunScaling time pane work at three sizes. Run passes the goals through g_goals, which Print
// and RunScaling report to, so both need it set. The order inside RunOnce matters: the rebuild
// reference fills the plain list's rows, the sort and scroll references then read them, and the
// pane figures are compared with that same rebuild time. The files are made with new and shared by
// pointer, so the windows showing them are destroyed before the files are freed.
constexpr unsigned kBanks = 10;
constexpr unsigned kPerBank = 1000;
// Has to match the position of "Program" in the command that RunOnce builds later, where "Piano"
// is added first as 0 and "Program" second as 1.
constexpr unsigned kPartition = 1;

class CFormatter final : public IFormatter
{
public:
    // Entries count from 0 inside and from 1 on screen, so entry 0 shows as 001.
    wxString FormatEntry(unsigned v) const override { return wxString::Format(wxS("%03u"), v + 1); }
    wxString FormatCategory(unsigned v) const override { return wxString::Format(wxS("Category %u"), v % 23); }
    wxString FormatName(const wxString& n) const override { return n; }
    // Gives the part after the last underscore, "C" for "Sound 05831_C". A name without an
    // underscore comes back whole.
    wxString FormatExtra(const wxString& n) const override { return n.AfterLast('_'); }
    wxString FormatVersion(unsigned v) const override { return wxString::Format(wxS("%u.%02u"), v / 100, v % 100); }
    // Rounds up to whole kilobytes: 20000 bytes become 21023 / 1024, shown as 20 KB.
    wxString FormatSize(unsigned v) const override { return wxString::Format(wxS("%u KB"), (v + 1023) / 1024); }
};

// Dependency texts looked up in the partition image, as the pane does.
class COwner final : public IFileListCtrl
{
public:
    // Keeps a reference, so the image has to outlive this owner. RunOnce declares the image first
    // for that reason.
    explicit COwner(const FT::CFilePtrList& image) : m_image(image) {}
    wxDragResult OnFilesDropped(const SFileSpec&, wxFileDataObject*, wxDragResult d) override { return d; }
    wxDragResult OnListDataDropped(const SFileSpec&, IDListDataObject*, wxDragResult d) override { return d; }
    unsigned GetCurrentPartition() const override { return kPartition; }
    wxString GetCurrentPartitionName() const override { return wxS("Program"); }
    int GetCurrentBank() const override { return 0; }
    wxString GetBankName(unsigned bank) const override { return wxString::Format(wxS("Bank %c"), char('A' + bank)); }
    bool IsAllBanks() const override { return true; }
    bool IsOneBank() const override { return false; }
    void SetStatusLabel(const wxString&) override {}
    // Rounds up to whole blocks of 4096 bytes, so 20037 bytes take five blocks, 20480. A size that
    // is already a multiple stays as it is.
    uint64_t GetActualFileSize(uint64_t size) const override { return (size + 4095) / 4096 * 4096; }
    // Lists the dependencies whose address holds no file in the image and returns their number in
    // count. File 10 of FillImage points its second dependency at bank 3, location 1003, past the
    // 1000 entries of a bank, and yields "Not found: 4:1004" with count 1. When all are found, the
    // text is empty and count is 0.
    wxString GetItemDepString(CItem* row, unsigned& count) override
    {
        count = 0;
        wxString text;
        for (const PFT::SDepSpec& dep : row->GetDeps())
            if (!m_image.Find(SFileSpec(dep.partition, dep.bank, dep.location)))
            {
                // count still holds the number of missing files before this one, so 0 selects the
                // heading and a higher value the comma. It may only be raised after this line.
                text += wxString::Format(wxS("%s%u:%u"), count ? wxS(", ") : wxS("Not found: "), dep.bank + 1,
                                         dep.location + 1);
                ++count;
            }
        return text;
    }
    wxString GetItemRefString(CItem*, unsigned& count) override
    {
        count = 0;
        return wxString();
    }
    // The function returns a reference and this owner has no command to give, so a call ends the
    // program at once.
    Brusk::FileManager::ICommandEx& GetCmd() override { std::abort(); }
    wxString GetItemSelectedString(CItem*) override { return wxString(); }

private:
    const FT::CFilePtrList& m_image;
};

// Fills the image with 10,000 files made with new. The list holds plain pointers, and RunOnce
// calls Free on it at the very end.
void FillImage(FT::CFilePtrList& image)
{
    for (unsigned bank = 0; bank < kBanks; ++bank)
        for (unsigned entry = 0; entry < kPerBank; ++entry)
        {
            const unsigned n = bank * kPerBank + entry;
            // Multiplying by 7919 modulo the prime 10007 shuffles the numbers without repeating
            // one: files 0, 1 and 2 are named 00000, 07919 and 05831. Sorting by Name therefore
            // has real work to do after a sort by Bank. The other values are derived from n too,
            // so each run measures the same data.
            auto* file = new FT::CFile(SFileSpec(kPartition, bank, entry),
                                       wxString::Format(wxS("Sound %05u_%c"), (n * 7919) % 10007, char('A' + n % 26)),
                                       0, 20000 + n * 37, Brusk::FileSystem::CFileType(),
                                       wxDateTime(time_t(1600000000 + n * 3600)), 100 + n % 50, n % 23 << 16, 0,
                                       PFT::eFileStatusOK);
            std::vector<PFT::SDepSpec> deps(2);
            for (unsigned k = 0; k < 2; ++k)
            {
                deps[k].status = 0;
                deps[k].refKind = PFT::SDepSpec::eRefByAddress;
                deps[k].partition = kPartition;
                // The two dependencies of a file lie three banks apart: file 12 points to banks 2
                // and 5. The bank stays inside the image, so only the location below can make a
                // dependency missing.
                deps[k].bank = (n + k * 3) % kBanks;
                // One file in ten names a location past the image.
                deps[k].location = n % 10 == 0 && k == 1 ? kPerBank + n % 7 : (n * 31 + k) % kPerBank;
            }
            file->SetDeps(deps);
            file->SetDepState(FT::eDepStateValid);
            image.Add(file);
        }
}

// The reference: a plain virtual list over prepared text rows.
class CPlainList final : public wxListCtrl
{
public:
    CPlainList(wxWindow* parent) : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                              wxLC_REPORT | wxLC_VIRTUAL) {}
    // The control asks for texts by row and column without a check here, so rows has to be filled
    // before SetItemCount announces the rows. The columns inserted in RunOnce must not outnumber
    // kColCount.
    wxString OnGetItemText(long item, long column) const override { return rows[size_t(item)][size_t(column)]; }
    std::vector<std::array<wxString, kColCount>> rows;
};

wxArrayString Titles()
{
    wxArrayString titles;
    for (const char* t : {"Bank", "Location", "Name", "Info", "Version", "Category", "Size", "Date", ""})
        titles.Add(t);
    return titles;
}

// Refresh only marks the window as needing a repaint, and Update then paints it at once. Without
// Update the painting would wait for the event loop and fall outside the timed step.
void Paint(wxWindow* window)
{
    window->Refresh(false);
    window->Update();
}

// The goals of the try being measured.
BenchSupport::CGoals* g_goals = nullptr;

// Times come in as seconds and are printed as milliseconds. The goal is a factor on the reference
// and the limit itself still passes: 6 ms against 2.5 ms with a goal of 3 is below 7.5 ms, so it
// is met at ratio 2.40. g_goals must be set.
void Print(const char* what, double ours, double reference, double goal)
{
    const bool met = ours <= goal * reference;
    g_goals->Judge(what, met);
    std::printf("%-34s ours %9.2f ms   reference %9.2f ms   ratio %6.2f   goal <= %.0fx%s\n", what, ours * 1e3,
                reference * 1e3, ours / reference, goal, met ? "" : "  MISSED");
}

// A piano partition of n sounds and a program partition of n programs, each
// program using two sounds by address.
struct SScaleImages
{
    RulesTests::CFakeCommand command;
    FT::CFilePtrList sounds, programs;
    FT::CPartInfo soundInfo, programInfo;

    explicit SScaleImages(unsigned n)
    {
        // Rounds up, so 1500 files would take two banks. The sizes used, 1000, 10000 and 30000,
        // fill 1, 10 and 30 banks completely.
        const unsigned banks = (n + kPerBank - 1) / kPerBank;
        // Edits a copy of the partition's info and hands it back with SetInfo, without which the
        // image would keep its old layout. The copy stays in soundInfo or programInfo, because
        // SScalePanes later reports the same info to the panes.
        const auto place = [&](Brusk::FileManager::CPartition& image, FT::CPartInfo& info, bool deps) {
            info = image.GetInfo();
            info.m_props.m_bankCnt = banks;
            info.m_props.m_blockSize = 4096;
            info.m_props.m_depsSupported = deps;
            for (unsigned bank = 0; bank < banks; ++bank)
                info.m_props.m_banks[bank].SetEntryCnt(kPerBank);
            image.SetInfo(info);
        };
        // Piano is added first and Program second, which fits the partition numbers 0 and 1
        // written into the file addresses below and given to the panes.
        Brusk::FileManager::CPartition& piano = command.AddImage(wxS("Piano"));
        Brusk::FileManager::CPartition& program = command.AddImage(wxS("Program"));
        place(piano, soundInfo, false);
        place(program, programInfo, true);
        for (unsigned i = 0; i < n; ++i)
        {
            auto* sound = new FT::CFile(SFileSpec(0, i / kPerBank, i % kPerBank), wxString::Format(wxS("Grand %05u"), i),
                                        0, 20000 + i, Brusk::FileSystem::CFileType(), wxDateTime(time_t(1600000000)),
                                        100, 0, 0, PFT::eFileStatusOK);
            sounds.Add(sound);
            // The file goes to both places: the sounds list serves as the partition report for the
            // pane, and the image answers the lookups made through the command. The two have to
            // agree.
            piano.AddFile(*sound);
            auto* prog = new FT::CFile(SFileSpec(1, i / kPerBank, i % kPerBank), wxString::Format(wxS("Prog %05u"), i),
                                       0, 2000, Brusk::FileSystem::CFileType(), wxDateTime(time_t(1600000000)), 100, 0,
                                       0, PFT::eFileStatusOK);
            std::vector<PFT::SDepSpec> deps(2);
            for (unsigned k = 0; k < 2; ++k)
            {
                // With n = 10000, program 5000 uses sounds 5000 and 35001 % 10000 = 5001, the
                // latter at bank 5, location 1. As 7 shares no factor with any of the three sizes,
                // every sound has exactly two users, so the number of users per sound does not
                // grow with n.
                const unsigned used = k == 0 ? i : (i * 7 + 1) % n;
                deps[k].status = 0;
                deps[k].refKind = PFT::SDepSpec::eRefByAddress;
                deps[k].partition = 0;
                deps[k].bank = used / kPerBank;
                deps[k].location = used % kPerBank;
            }
            prog->SetDeps(deps);
            prog->SetDepState(FT::eDepStateValid);
            programs.Add(prog);
            program.AddFile(*prog);
        }
    }
    // Runs after the body of ~SScalePanes, when the panes that were given these lists have already
    // been destroyed.
    ~SScaleImages()
    {
        sounds.Free();
        programs.Free();
    }
};

// The panes of one size: programs using sounds, and the sounds.
struct SScalePanes
{
    SScalePanes(wxFrame* frame, unsigned n) : images(n)
    {
        SConfig programConfig, soundConfig;
        programConfig.hasDependencies = true;
        soundConfig.hasReferences = true;
        programs = new CLibrarianCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(700, 880));
        programs->SetPartition(1);
        programs->Hack_ConnectCommandEx(&images.command);
        programs->SetConfig(programConfig);
        // Plays the part of a finished listing: the pane gets a successful result with the info
        // and files directly. It comes after the partition, command and configuration are set, so
        // the pane is complete when the files arrive.
        programs->OnPartitionState(1, Brusk::FileManager::ICallback::kResult_Success, images.programInfo,
                                   images.programs, wxString(), false);
        sounds = new CLibrarianCtrl(frame, wxID_ANY, wxPoint(700, 0), wxSize(700, 880));
        sounds->SetPartition(0);
        sounds->Hack_ConnectCommandEx(&images.command);
        sounds->SetConfig(soundConfig);
        sounds->OnPartitionState(0, Brusk::FileManager::ICallback::kResult_Success, images.soundInfo, images.sounds,
                                 wxString(), false);
        for (unsigned k = 0; k < 1000; ++k)
        {
            // Spreads 1000 picks evenly over n programs. With n = 30000 they are 30 apart and the
            // last is 29970, in bank 29 at location 970; with n = 1000 they are all the programs.
            // The wide type keeps k * n from overflowing for larger n.
            const unsigned i = unsigned(uint64_t(k) * n / 1000);
            wanted.emplace_back(1, i / kPerBank, i % kPerBank);
        }
    }
    ~SScalePanes()
    {
        programs->Destroy();
        sounds->Destroy();
        // Delivers the events still queued while the images and their command exist, since those
        // members go only after this body ends.
        wxTheApp->ProcessPendingEvents();
    }
    // A copy would hold the same two window pointers and destroy the panes a second time.
    SScalePanes(const SScalePanes&) = delete;
    SScalePanes& operator=(const SScalePanes&) = delete;

    SScaleImages images;
    CLibrarianCtrl* programs = nullptr;
    CLibrarianCtrl* sounds = nullptr;
    std::vector<SFileSpec> wanted;  // 1,000 files spread over the programs
};

void RunScaling(wxFrame* frame)
{
    const unsigned sizes[3] = {1000, 10000, 30000};
    // The 1e9 seconds are a starting value that the first real timing replaces, because only the
    // smaller figure is kept.
    BenchSupport::SScaling selectAll{"pane select all with dependencies", {1e9, 1e9, 1e9}};
    BenchSupport::SScaling selectionTests{"pane selection size and deletable", {1e9, 1e9, 1e9}};
    BenchSupport::SScaling sortInfo{"pane sort sounds by Info", {1e9, 1e9, 1e9}};
    BenchSupport::SScaling focus{"pane focus 1,000 files", {1e9, 1e9, 1e9}};
    std::unique_ptr<SScalePanes> panes[3];
    // All three sizes are built before the first timing, so the turns can switch between them and
    // construction is not measured.
    for (int s = 0; s < 3; ++s)
        panes[s] = std::make_unique<SScalePanes>(frame, sizes[s]);
    // The sizes take turns, a few timings each, and the best of every turn
    // counts: a moment when the shared machine is busy falls on each size
    // alike, where timing one size after the other lets it fall on one alone.
    // Each timing adds up runs until it stands above the noise.
    const int turns = 4, runs = 3;
    bool emptySelection = false;
    for (int turn = 0; turn < turns; ++turn)
        for (int s = 0; s < 3; ++s)
        {
            CLibrarianCtrl* programs = panes[s]->programs;
            CLibrarianCtrl* sounds = panes[s]->sounds;
            const auto selectNone = [&] {
                programs->ListCtrlSelectNone();
                wxTheApp->ProcessPendingEvents();
            };
            const auto best = [](double& figure, double seconds) { figure = std::min(figure, seconds); };
            // The pending events are handled inside the timed step, so work that the selection
            // puts off to an event counts as well. selectNone is passed separately, so that a run
            // has something to select again.
            best(selectAll.ours[s], BenchSupport::BestSecondsPerRun(
                                        [&] {
                                            programs->ListCtrlSelectAll();
                                            wxTheApp->ProcessPendingEvents();
                                        },
                                        runs, selectNone));
            uint64_t bytes = 0;
            bool deletable = false;
            // Works on the full selection left by the timing above, so the two must stay in this
            // order.
            best(selectionTests.ours[s], BenchSupport::BestSecondsPerRun(
                                             [&] {
                                                 bytes = programs->GetSelectionSizeBytes();
                                                 deletable = programs->IsSelectionDeletable();
                                             },
                                             runs));
            // Remembers over all turns and sizes whether a selection had no bytes or could not be
            // deleted, since timings of such a selection would say little. It leads to a printed
            // note and does not change the verdict.
            emptySelection = emptySelection || bytes == 0 || !deletable;

            best(sortInfo.ours[s], BenchSupport::BestSecondsPerRun(
                                       [&] {
                                           sounds->GetList()->GetSortHelper().SetSort(kColInfo,
                                                                                      CFileListSort::kSortAscending);
                                           sounds->GetList()->SortList();
                                       },
                                       runs,
                                       [&] {
                                           // Puts the rows back in bank order and empties the
                                           // cache, so that the sort by Info has to reorder the
                                           // rows and find the texts again.
                                           sounds->GetList()->GetSortHelper().SetSort(kColBank,
                                                                                      CFileListSort::kSortAscending);
                                           sounds->GetList()->SortList();
                                           sounds->GetList()->ClearDependencyCache();
                                       }));

            best(focus.ours[s], BenchSupport::BestSecondsPerRun(
                                    [&] {
                                        // The number of files to select stays at 1000 while the
                                        // list grows, so growth in this figure comes from the size
                                        // of the partition.
                                        programs->GetList()->SelectEntries(panes[s]->wanted);
                                        wxTheApp->ProcessPendingEvents();
                                    },
                                    runs, selectNone));
            // The panes of every size share one list of selected dependencies.
            selectNone();
        }
    if (emptySelection)
        std::printf("(the full selection came out empty)\n");
    // The panes are children of the frame, and their destructor calls Destroy on them, so this has
    // to happen before RunOnce destroys the frame.
    for (auto& size : panes)
        size.reset();
    for (const BenchSupport::SScaling* row : {&selectAll, &selectionTests, &sortInfo, &focus})
        g_goals->Judge(row->what, BenchSupport::PrintScaling(*row, sizes, "rows"));
}

void RunOnce()
{
    FT::CFilePtrList image;
    FillImage(image);
    COwner owner(image);
    CFormatter formatter;
    SConfig config;
    // The configuration points to the local formatter, which therefore has to live as long as the
    // windows that use it.
    config.formatter = &formatter;
    config.showColCategory = true;
    config.showColExtra = true;
    config.showColDate = true;
    config.hasDependencies = true;

    auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("File list bench"), wxPoint(0, 0), wxSize(1400, 900));
    auto* list = new CFileListCtrl(&owner, frame, kFileListCtrlId, wxPoint(0, 0), wxSize(1400, 440),
                                   wxLC_REPORT | wxLC_VIRTUAL);
    auto* plain = new CPlainList(frame);
    plain->SetSize(0, 450, 1400, 440);
    list->SetConfig(config);
    CFileListCtrl::SProps props;
    props.dateSupported = true;
    list->RefreshProps(props);
    list->Enable(true);
    frame->Show();
    // Lets the events of the first showing run before the timing starts, so they do not land in
    // the first figure.
    wxTheApp->Yield();
    const wxArrayString titles = Titles();
    for (size_t i = 0; i < titles.size(); ++i)
        plain->InsertColumn(long(i), titles[i], wxLIST_FORMAT_LEFT, 120);

    const double ourRebuild = BestSeconds([&] {
        list->GetSortHelper().SetSort(kColBank, CFileListSort::kSortAscending);
        list->RefreshList(titles, image, false, false);
        Paint(list);
    });
    // The same texts the list shows, formatted once per row.
    std::vector<CItem*> order;
    // Takes the rows in the order the list shows them, which is by bank after the rebuild. The
    // plain list thus gets the same rows in the same order.
    for (unsigned i = 0; i < list->GetRowCount(); ++i)
        order.push_back(list->GetItemData(i));
    const double refRebuild = BestSeconds([&] {
        plain->rows.assign(order.size(), {});
        for (size_t r = 0; r < order.size(); ++r)
        {
            CItem* row = order[r];
            auto& cells = plain->rows[r];
            cells[kColBank] = list->FormatBank(row->GetBank());
            cells[kColEntry] = list->FormatEntry(row->GetEntry());
            cells[kColName] = list->FormatName(row->GetName());
            cells[kColExtra] = list->FormatExtra(row->GetName());
            cells[kColVersion] = list->FormatVersion(row->GetVersion());
            cells[kColCategory] = list->FormatCategory(row->GetCategory());
            cells[kColSize] = list->FormatSize(row->GetSize());
            cells[kColDate] = CFileListCtrl::FormatDate(row->GetDate());
            unsigned count = 0;
            cells[kColInfo] = owner.GetItemDepString(row, count);
        }
        // Follows the filling of the rows, because from here on the control may ask for the text
        // of any of them.
        plain->SetItemCount(long(plain->rows.size()));
        Paint(plain);
    });
    Print("rebuild and paint a page", ourRebuild, refRebuild, 3);

    struct SSort
    {
        const char* name;
        EColumn column;
        double goal;
    } sorts[] = {{"sort by Name", kColName, 2}, {"sort by Category", kColCategory, 2}, {"sort by Info", kColInfo, 10}};
    for (const SSort& s : sorts)
    {
        const double ours = BestSeconds(
            [&] {
                list->GetSortHelper().SetSort(s.column, CFileListSort::kSortAscending);
                list->SortList();
            },
            5,
            [&] {
                // Returns to bank order and clears the cached dependency texts, so a run does not
                // start with rows already sorted or Info texts already made.
                list->GetSortHelper().SetSort(kColBank, CFileListSort::kSortAscending);
                list->SortList();
                list->ClearDependencyCache();
            });
        using SRow = std::array<wxString, kColCount>;
        // The reference sorts pointers and leaves plain->rows untouched. Those rows stay in bank
        // order, and the list of pointers is filled from them again in the preparation step.
        std::vector<const SRow*> rows;
        const double reference = BestSeconds(
            [&] {
                std::sort(rows.begin(), rows.end(),
                          [&](const SRow* a, const SRow* b) { return (*a)[s.column].CmpNoCase((*b)[s.column]) < 0; });
            },
            5,
            [&] {
                rows.clear();
                for (const SRow& row : plain->rows)
                    rows.push_back(&row);
            });
        Print(s.name, ours, reference, s.goal);
    }

    long top = 0;
    auto scroll = [&](wxListCtrl* ctrl) {
        const long page = ctrl->GetCountPerPage();
        // Moves one page on and wraps before the end. With 20 rows to a page, 9960 + 20 gives 9980
        // % 9980 = 0, and the row asked for below stays under 10000. The page has to be shorter
        // than the whole list.
        top = (top + page) % (long(kBanks * kPerBank) - page);
        ctrl->EnsureVisible(top + page - 1);
        ctrl->Update();
    };
    const double ourScroll = BestSeconds([&] { scroll(list); }, 20);
    // Sends the plain list through the same positions from the start, as scroll shares one top
    // between both controls.
    top = 0;
    const double refScroll = BestSeconds([&] { scroll(plain); }, 20);
    Print("scroll a page and paint it", ourScroll, refScroll, 3);

    // The pane reads dependencies through partition images, as it does over the connection.
    RulesTests::CFakeCommand command;
    command.AddImage(wxS("Piano"));
    Brusk::FileManager::CPartition& program = command.AddImage(wxS("Program"));
    FT::CPartInfo info = program.GetInfo();
    info.m_props.m_bankCnt = kBanks;
    info.m_props.m_blockSize = 4096;
    for (unsigned bank = 0; bank < kBanks; ++bank)
        info.m_props.m_banks[bank].SetEntryCnt(kPerBank);
    program.SetInfo(info);
    for (auto it = image.Begin(); it != image.End(); ++it)
        program.AddFile(*it->second);
    list->Hide();
    plain->Hide();
    auto* pane = new CLibrarianCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(1400, 880));
    pane->SetPartition(kPartition);
    pane->Hack_ConnectCommandEx(&command);
    pane->SetConfig(config);
    const double ourRefresh = BestSeconds([&] {
        pane->OnPartitionState(kPartition, Brusk::FileManager::ICallback::kResult_Success, info, image, wxString(),
                               false);
        Paint(pane);
    });
    Print("pane refresh with dependencies", ourRefresh, refRebuild, 3);
    // ChangeValue sets the text without sending a change event, so the search first runs in the
    // timed DoSearch call.
    pane->GetSearchBox()->ChangeValue(wxS("sound 01"));
    const double ourSearch = BestSeconds([&] {
        pane->DoSearch();
        Paint(pane);
    });
    std::printf("(the search matched %u files)\n", pane->GetMatchedCount());
    Print("search keystroke", ourSearch, refRebuild, 3);

    // The pane was given the address of the local command and is destroyed while that still
    // exists.
    pane->Destroy();
    RunScaling(frame);
    frame->Destroy();
    wxTheApp->Yield();
    // Comes last, since the list and the pane were given these files and the frame with its
    // windows has to be gone first.
    image.Free();
}

int Run()
{
    // The lambda can be called again when a goal is missed. g_goals is set only around RunOnce, as
    // goals belongs to a single call.
    return BenchSupport::MeasureUntilMet("bench_file_list", [](BenchSupport::CGoals& goals) {
        g_goals = &goals;
        RunOnce();
        g_goals = nullptr;
    })
               ? 0
               : 1;
}

}  // namespace FileListBench

// Supplies the application object without a main function, because this program defines its own
// below.
wxIMPLEMENT_APP_NO_MAIN(BenchSupport::CBenchApp);

int main(int argc, char** argv)
{
    return BenchSupport::RunWithToolkit(argc, argv, "bench_file_list", FileListBench::Run);
}
