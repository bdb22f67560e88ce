/*
 * Checks how local sample files are compared with those on a fake instrument, which of them are
 * then downloaded, and what the user is asked on the way. The fixture sets up an instrument with
 * two partitions; Samples chooses the comparison mode, OnInstrument places a file there and Local
 * writes its counterpart to disk. Both sides derive their CRC from one content byte, so equal
 * bytes mean equal content. Message boxes and the file dialog are answered by wxWidgets' modal
 * test hooks, so the tests run without a user.
 */
#include "External/Brusk/FileManager/Rules/CmpFiles.h"
#include "External/Brusk/FileManager/Rules/DownloadDialog.h"

#include "External/Brusk/FileManager/Rules/tests/FakeInstrument.h"
#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"
#include "External/Brusk/FileSystem/TempFolder.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/stopwatch.h>
#include <wx/testing.h>

namespace RulesTests::CmpTests
{
using namespace FileStreamFixtures;
using namespace Brusk::FileManager::Util;

// The index of "Samp Lib", which SetUp adds second; swapping the AddImage calls would send the
// tests to the piano partition.
constexpr unsigned kSampLib = 1;
constexpr unsigned kNone = 0xFFFFFFFF;
// A fixed date in whole seconds, shared by both sides by default, so a test has a date difference
// only where it asks for one.
const wxDateTime kInstrumentDate(1, wxDateTime::Mar, 2021, 12, 0, 0);

// Answers a message box and keeps its text.
class CAnswer : public wxExpectModalBase<wxMessageDialog>
{
public:
    // The text goes out through a pointer because OnInvoked is const and the object itself cannot
    // keep it. The string must outlive the dialog.
    CAnswer(int id, wxString* text) : m_id(id), m_text(text) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        *m_text = dialog->GetMessage();
        return m_id;
    }

private:
    int m_id;
    wxString* m_text;
};

class CmpFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseKaldo5();
        m_command.AddImage(wxS("Piano"));
        m_command.AddImage(wxS("Samp Lib"));
        m_command.Connect();
    }

    // Sets the properties that steer the comparison. The last argument is stored inverted: unique
    // names mean m_namesMayRepeat is false.
    CPartition& Samples(bool crcListed, bool byDate, bool byCRC, bool namesUnique)
    {
        CPartition& image = *m_command.GetPartition(kSampLib);
        image.GetProps().m_crcSupported = crcListed;
        image.GetProps().m_flag8 = byDate;
        image.GetProps().m_usageUnknown = byCRC;
        image.GetProps().m_namesMayRepeat = !namesUnique;
        return image;
    }

    // A sample container whose payload gives its CRC, modified at the time given.
    CLocalFilePtr Local(std::string const& name, uint8_t content, wxDateTime const& modified = kInstrumentDate)
    {
        SVbin v;
        v.type = "tsmp";
        v.payload = Bytes{content, 1, 2, 3};
        const wxString path = WriteFile(m_dir, name, MakeVbin(v));
        // The date is set after the write, which would otherwise leave the current time on the
        // file. The null pointers leave the other two times alone.
        wxFileName(path).SetTimes(nullptr, &modified, nullptr);
        return CLocalFile::S_GetPtr(path);
    }

    // Must use the same four bytes as the payload in Local, or files meant to be identical would
    // differ.
    static unsigned Crc(uint8_t content) { return PayloadCrc(Bytes{content, 1, 2, 3}); }

    // Places the file in bank 0, so the address the tests expect is SFileSpec(kSampLib, 0,
    // location).
    void OnInstrument(wxString const& name, unsigned location, uint8_t content,
                      wxDateTime const& date = kInstrumentDate)
    {
        m_command.GetPartition(kSampLib)->AddFile(
            CFakeCommand::File(kSampLib, 0, location, name, Crc(content), date));
    }

    CFakeCommand m_command;
    Brusk::FileSystem::CTempFolder m_dir{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
};

// The instrument holds content 7 in each case, so local content 7 means the same CRC and 8
// another. In the expected flags 1 marks a file already there, 2 other content, 4 an older and 8 a
// newer local file. An hour later with content 8 thus gives 1 | 2 | 8, while content 7 an hour
// later gives only 1.
TEST_F(CmpFilesTest, CompareOneFile)
{
    const wxDateTime hourLater = kInstrumentDate + wxTimeSpan::Hour();
    const wxDateTime dayEarlier = kInstrumentDate - wxTimeSpan::Day();
    struct SCase
    {
        char const* name;
        bool crcListed, byDate, byCRC, namesUnique;
        uint8_t localContent;
        wxDateTime localDate;
        int result;
        uint32_t flags;
    } const cases[] = {
        {"repeatable names without CRC are always new", true, false, false, false, 7, kInstrumentDate, 0, 0},
        {"CRC mode, repeatable names, other CRC is new", true, false, true, false, 8, kInstrumentDate, 0, 0},
        {"CRC mode, repeatable names, same CRC matches", true, false, true, false, 7, kInstrumentDate, 0, 1},
        {"CRC mode, unique names, other CRC differs", true, false, true, true, 8, kInstrumentDate, 0, 1 | 2},
        {"same CRC an hour apart is already there", true, true, false, true, 7, hourLater, 0, 1},
        {"other CRC an hour later is newer content", true, true, false, true, 8, hourLater, 0, 1 | 2 | 8},
        {"older without listed CRCs", false, true, false, true, 8, dayEarlier, 0, 1 | 4},
        {"equal dates need no CRC", true, true, false, true, 8, kInstrumentDate, 0, 1},
    };
    for (SCase const& c : cases)
    {
        // Clears the file of the case before; otherwise "Strings" would be listed once more with
        // each round.
        m_command.GetPartition(kSampLib)->FreeFileList();
        Samples(c.crcListed, c.byDate, c.byCRC, c.namesUnique);
        OnInstrument(wxS("Strings"), 4, 7);
        SCmpFileResult result;
        EXPECT_EQ(CmpFile(*m_command.GetPartition(kSampLib), Local("Strings.tsmp", c.localContent, c.localDate),
                          &result),
                  c.result)
            << c.name;
        EXPECT_EQ(result.flags, c.flags) << c.name;
        // Without flag 1 there is no match, so no address is expected.
        if (c.flags & 1)
            EXPECT_EQ(result.address, SFileSpec(kSampLib, 0, 4)) << c.name;
    }
}

// Keeps two failures apart: 1 for a local file that is not there, 2 for one whose CRC is needed
// but cannot be read.
TEST_F(CmpFilesTest, MissingAndUnreadableLocalFiles)
{
    Samples(true, false, true, true);
    OnInstrument(wxS("Strings"), 4, 7);
    SCmpFileResult missing;
    EXPECT_EQ(CmpFile(*m_command.GetPartition(kSampLib), CLocalFile::S_GetPtr(m_dir.GetDir() + wxS("/No.tsmp")),
                      &missing),
              1);
    EXPECT_EQ(missing.text, wxS("Local file does not exist"));

    // A container of a header version no reader takes gives no CRC; with
    // equal dates nothing asks for one.
    SVbin refused;
    refused.headerVersion = 2;
    const wxString plain = WriteFile(m_dir, "Strings.tsmp", MakeVbin(refused));
    SCmpFileResult unreadable;
    EXPECT_EQ(CmpFile(*m_command.GetPartition(kSampLib), CLocalFile::S_GetPtr(plain), &unreadable), 2);
    EXPECT_FALSE(unreadable.text.empty());

    // The same unreadable file now passes, because the comparison goes by date. Its time must be
    // set to the instrument's first, since writing it left the current time.
    Samples(true, true, false, true);
    wxFileName(plain).SetTimes(nullptr, &kInstrumentDate, nullptr);
    SCmpFileResult sameDate;
    EXPECT_EQ(CmpFile(*m_command.GetPartition(kSampLib), CLocalFile::S_GetPtr(plain), &sameDate), 0);
    EXPECT_EQ(sameDate.flags, 1u);
}

// A shift of 400 milliseconds stays within the same second and counts as equal. The last column is
// for the looser check, which is expected to forgive exactly one hour or one day here, but not 90
// minutes or 25 hours.
TEST_F(CmpFilesTest, DatesInWholeSeconds)
{
    const CInstrFile file = CFakeCommand::File(kSampLib, 0, 0, wxS("x"), 0, kInstrumentDate);
    struct SCase
    {
        char const* name;
        wxTimeSpan shift;
        bool equal;
        EDate date;
        bool tzEqual;
    } const cases[] = {
        {"same second", wxTimeSpan::Milliseconds(400), true, kDate_Equal, true},
        {"one hour later", wxTimeSpan::Hour(), false, kDate_Newer, true},
        {"one day earlier", -wxTimeSpan::Day(), false, kDate_Older, true},
        {"ninety minutes later", wxTimeSpan::Minutes(90), false, kDate_Newer, false},
        {"25 hours earlier", -wxTimeSpan::Hours(25), false, kDate_Older, false},
    };
    for (SCase const& c : cases)
    {
        CLocalFilePtr local = Local("Dated.tsmp", 1, kInstrumentDate + c.shift);
        EDate date = EDate(-1);
        EXPECT_EQ(IsDateEqual(file, local, &date), c.equal) << c.name;
        EXPECT_EQ(date, c.date) << c.name;
        EXPECT_EQ(IsDateEqual_TZ_DST_Hack(file, local), c.tzEqual) << c.name;
    }
}

// Both files differ from the instrument's in content, so two questions come up. The answers are
// used in the order of the files: No goes to Choir, Yes to Organ.
TEST_F(CmpFilesTest, AskNoThenYes)
{
    CPartition& image = Samples(true, false, true, true);
    OnInstrument(wxS("Choir"), 1, 1);
    OnInstrument(wxS("Organ"), 2, 2);
    CLocalFileCollection files;
    files.Add(Local("Choir.tsmp", 11));
    files.Add(Local("Organ.tsmp", 12));
    CLocalFileCollection download, differing;
    SCmpRes result;
    wxString first, second;
    // Starts as an error, so the success expected below has to come from the call.
    ICommand::EResult got = ICommand::kResult_GenericError;
    wxTEST_DIALOG(got = CmpFiles(image, files, download, differing, ICommand::kReplaceAsk, &result),
                  CAnswer(wxID_NO, &first), CAnswer(wxID_YES, &second));
    EXPECT_EQ(got, ICommand::kResult_Success);
    EXPECT_EQ(first, wxS("The sample Choir does already exist in the instrument, but its content differs.\n\n"
                         "Do you want to replace this file?"));
    ASSERT_EQ(download.GetCnt(), 1u);
    EXPECT_EQ(download.Get(0)->GetName(), wxS("Organ"));
    // Holds both files, as a file that differs is listed whatever the answer was.
    EXPECT_EQ(differing.GetCnt(), 2u);
    EXPECT_TRUE(result.dialogShown);
    EXPECT_EQ(result.text, wxS("The sample \"Choir\" already exists in instrument and will not be downloaded."));
}

// Content byte 1 is on both sides and the CRC is not listed, so the question rests on the date
// alone: the local file is a day older. Cancel must leave the action at 0.
TEST_F(CmpFilesTest, DateQuestionAndCancel)
{
    CPartition& image = Samples(false, true, false, true);
    OnInstrument(wxS("Choir"), 1, 1);
    SDownloadActionResult action;
    wxString question;
    ICommand::EResult got = ICommand::kResult_GenericError;
    wxTEST_DIALOG(got = GetDownloadAction(image, Local("Choir.tsmp", 1, kInstrumentDate - wxTimeSpan::Day()),
                                          wxS("Download"), ICommand::kReplaceAsk, &action),
                  CAnswer(wxID_CANCEL, &question));
    EXPECT_EQ(got, ICommand::kResult_Cancelled);
    EXPECT_EQ(action.action, 0u);
    EXPECT_EQ(question, wxS("The sample Choir does already exist in instrument. The file you are downloading is older "
                            "than the one in the instrument.\n\nDo you want to replace this file?"));

    // Any other mode replaces without asking.
    EXPECT_EQ(GetDownloadAction(image, Local("Choir.tsmp", 1, kInstrumentDate - wxTimeSpan::Day()), wxS("Download"),
                                ICommand::kReplaceAlways, &action),
              ICommand::kResult_Success);
    EXPECT_EQ(action.action, 3u);
}

TEST_F(CmpFilesTest, IdenticalFilesAreLeftOut)
{
    CPartition& image = Samples(true, false, true, true);
    CLocalFileCollection files;
    // The loop counter is location and content at once, so each pad matches its own counterpart
    // and no other.
    for (uint8_t i = 0; i < 3; ++i)
    {
        const std::string name = "Pad" + std::to_string(i);
        OnInstrument(wxString(name), i, i);
        files.Add(Local(name + ".tsmp", i));
    }
    // This path is never written, which makes it the one file the comparison cannot match.
    files.Add(CLocalFile::S_GetPtr(m_dir.GetDir() + wxS("/Gone.tsmp")));
    CLocalFileCollection download, differing;
    SCmpRes result;
    EXPECT_EQ(CmpFiles(image, files, download, differing, ICommand::kReplaceAsk, &result), ICommand::kResult_Success);
    ASSERT_EQ(download.GetCnt(), 1u) << "a missing local file is downloaded and reports itself";
    EXPECT_EQ(download.Get(0)->GetName(), wxS("Gone"));
    EXPECT_EQ(result.text, wxS("3 samples already exist in instrument and will not be downloaded."));
    EXPECT_FALSE(result.dialogShown);

    // Index 3 is the missing file, added after the three pads. Without it nothing is left to
    // download, and the result turns from success to up to date.
    files.Remove(CLocalFileCollection::CIterator(&files, 3));
    // Fresh collections, so the zero counts cannot be mixed up with entries from the first call.
    CLocalFileCollection none, noDiff;
    EXPECT_EQ(CmpFiles(image, files, none, noDiff, ICommand::kReplaceAsk, &result), ICommand::kResult_UpToDate);
    EXPECT_EQ(none.GetCnt(), 0u);
    EXPECT_EQ(noDiff.GetCnt(), 0u);
}

// The local pad equals the one on the instrument and would be left out by a plain comparison. With
// the filter refusing it, it is downloaded and no text is given.
TEST_F(CmpFilesTest, FilterKeepsFilesOutOfTheComparison)
{
    class CSkipAll : public ICmpFilesEx
    {
    public:
        bool IsCmpFile(SFileSpec const&) const override { return false; }
    };
    CPartition& image = Samples(true, false, true, true);
    OnInstrument(wxS("Pad"), 0, 5);
    CLocalFileCollection files;
    files.Add(Local("Pad.tsmp", 5));
    CLocalFileCollection download, differing;
    SCmpRes result;
    EXPECT_EQ(CmpFilesEx(CSkipAll(), image, files, download, differing, ICommand::kReplaceAsk, &result),
              ICommand::kResult_Success);
    EXPECT_EQ(download.GetCnt(), 1u);
    EXPECT_TRUE(result.text.empty());
}

TEST_F(CmpFilesTest, DownloadDialogFillsTheCollection)
{
    const wxString chosen = WriteFile(m_dir, "Chosen.tsmp", Bytes{1});
    m_command.SetWorkingDir(m_dir.GetDir());
    // Answers for the target extension tsmp only, so finding *.wav in the wildcard shows that the
    // dialog asked with the partition's own extension.
    SetConvertibleExtensionsProvider([](int, wxString const& target) {
        return target == wxS("tsmp") ? wxArrayString(1, wxS("wav")) : wxArrayString();
    });
    CLocalFileCollection files;
    // The stale path and the folder flag are there to be replaced: at the end one file, the chosen
    // one, and no folder flag must remain.
    files.Add(wxS("/old/Stale.tsmp"));
    files.SetFolder(true);
    wxString wildcard, title;
    class CChoose : public wxExpectModalBase<wxFileDialog>
    {
    public:
        CChoose(wxString path, wxString* wildcard, wxString* title) : m_path(path), m_wildcard(wildcard), m_title(title)
        {
        }

    protected:
        int OnInvoked(wxFileDialog* dialog) const override
        {
            *m_wildcard = dialog->GetWildcard();
            *m_title = dialog->GetMessage();
            dialog->SetPath(m_path);
            // The toolkit's chooser takes the selection asynchronously.
            for (wxStopWatch watch; dialog->GetPath().empty() && watch.Time() < 20000;)
                wxYield();
            return wxID_OK;
        }

    private:
        wxString m_path;
        wxString* m_wildcard;
        wxString* m_title;
    };
    int code = 0;
    // Bank and location stay open, since the dialog reads only the partition of the target.
    wxTEST_DIALOG(code = ShowDownloadDialog(m_command, SFileSpec(kSampLib, kNone, kNone), files, kDownloadDlg_Sound,
                                            kSelection_One),
                  CChoose(chosen, &wildcard, &title));
    // The provider is shared by the whole process, so it is cleared before the checks; a failing
    // ASSERT_EQ would leave the test early and keep it set for later ones.
    SetConvertibleExtensionsProvider(nullptr);
    EXPECT_EQ(code, wxID_OK);
    EXPECT_EQ(title, wxS("Sound Download"));
    EXPECT_TRUE(wildcard.Contains(wxS("*.tsmp"))) << wildcard;
    EXPECT_TRUE(wildcard.Contains(wxS("*.wav"))) << wildcard;
    ASSERT_EQ(files.GetCnt(), 1u);
    EXPECT_EQ(files.Get(0)->GetFullPath(), chosen);
    EXPECT_FALSE(files.IsFolder());
}
}  // namespace RulesTests::CmpTests
