// Transfers over real TLS from a server the test starts on 127.0.0.1 with a
// certificate authority made for the run; the catalogue refresh over it; the
// speed cap setting and the download share of the progress bar.
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/SoundLibrary/tests/HttpsFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

namespace SoundLibraryTests
{
using namespace Brusk::SoundLibrary;

TEST_F(CHttps, Transfers)
{
    std::string body;
    // 7919 is odd, so the low byte after the shift runs through all 256 values, including zero and
    // line ends; a transfer that treated the data as text would show. The product reaches about
    // 2.38 thousand million, which is too large for a signed 32-bit int, hence the unsigned
    // arithmetic.
    for (int i = 0; i < 300000; ++i)
        body += char((unsigned(i) * 7919u) >> 3);
    WriteFile(Served(wxS("data.bin")), body);
    WriteFile(Served(wxS("with blank.tpno")), "blank");
    struct SCase
    {
        char const* name;
        std::string path;
        // 0 is success. Otherwise it is the HTTP status, such as 404, or a libcurl code, such as 1
        // for a protocol that isn't allowed.
        int result;
        std::string content;  // of the destination when the result is 0
    };
    std::vector<SCase> const cases = {
        {"200 byte-identical", "files/data.bin", 0, body},
        {"404 leaves nothing", "files/absent.bin", 404, ""},
        {"redirect followed", "redirect/data.bin", 0, body},
        {"redirect to http refused", "redirect-http/data.bin", 1, ""},
        {"blank sent encoded", "files/with blank.tpno", 0, "blank"},
    };
    CProgress progress;
    CSoundLibrary& library = Library();
    // A new library has its catalogue refresh queued. Taking the job out without running it leaves
    // the transfers below as the only ones.
    CSoundLibrary::SoundLibraryJob refresh;
    ASSERT_TRUE(library.DequeueJob(refresh));
    library.SetProgressCallback(&progress);
    for (SCase const& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Removes the file of the row before, so that the existence check below speaks for this
        // row only.
        Brusk::FileSystem::Fix_RemoveFile(Destination());
        EXPECT_EQ(library.DownloadFile(Destination(), Url(row.path)), row.result);
        // Data is collected under this name first; neither success nor failure may leave it
        // behind.
        EXPECT_FALSE(Brusk::FileSystem::Fix_DoesFileExist(Destination() + wxS(".tmp")));
        EXPECT_EQ(Brusk::FileSystem::Fix_DoesFileExist(Destination()), row.result == 0);
        // Compares inside EXPECT_TRUE so that a mismatch does not print 300000 bytes.
        if (row.result == 0)
            EXPECT_TRUE(ReadAll(Destination()) == row.content);
    }
    // The line end is part of the match, so the logged path has to stop right there.
    EXPECT_THAT(Requests(), testing::HasSubstr("/files/with%20blank.tpno\n"));
    EXPECT_GT(progress.m_calls, 0);
    EXPECT_EQ(progress.m_lastOverall, 0.0) << "a transfer outside a download job has no file share";
}

TEST_F(CHttps, CertificateOfAnotherAuthorityIsRefused)
{
    WriteFile(Served(wxS("data.bin")), "data");
    // Set before the first Library() call, so the library works with an authority that did not
    // sign the server's certificate.
    m_config.caFile = m_folder + wxS("/other.pem");
    WriteFile(Destination(), "old");
    // 60 is libcurl's code for a peer certificate that could not be verified.
    EXPECT_EQ(Library().DownloadFile(Destination(), Url("files/data.bin")), 60);
    EXPECT_EQ(ReadAll(Destination()), "old");
    // The handshake fails before any HTTP is sent, so the server has no request to log.
    EXPECT_EQ(Requests(), "");
}

TEST_F(CHttps, StalledTransfersEnd)
{
    struct SCase
    {
        char const* name;
        std::string path;
        std::function<void(CSoundLibrary&)> stop;  // null: the low-speed limit ends it
        int result;
    };
    // 23 and 28 are libcurl's codes for a write error and a timeout. A cancelled transfer reports
    // the first, whether or not data had arrived; one that is merely too slow reports the second.
    std::vector<SCase> const cases = {
        {"cancel during silence", "stall", [](CSoundLibrary&) { s_abortCurlTransfer = true; }, 23},
        {"cancel after some data", "stall-after-some", [](CSoundLibrary&) { s_abortCurlTransfer = true; }, 23},
        {"low-speed limit", "stall", nullptr, 28},
    };
    CSoundLibrary& library = Library();
    for (SCase const& row : cases)
    {
        SCOPED_TRACE(row.name);
        // The flag is global and the row before may have left it set, which would end this
        // transfer at once.
        s_abortCurlTransfer = false;
        auto const start = Clock::now();
        // The launch policy is needed: without it the call may be put off until get(), and
        // wait_for() would then never report it ready. The future waits for the thread when it is
        // destroyed, so the references it captures stay valid even if the assertion below ends the
        // test.
        auto transfer = std::async(std::launch::async, [&] { return library.DownloadFile(Destination(), Url(row.path)); });
        if (row.stop)
        {
            // Gives the transfer time to connect and fall silent, so that the cancel meets it
            // while it is waiting.
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            row.stop(library);
        }
        ASSERT_EQ(transfer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(transfer.get(), row.result);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
        EXPECT_FALSE(Brusk::FileSystem::Fix_DoesFileExist(Destination() + wxS(".tmp")));
    }
    s_abortCurlTransfer = false;
}

TEST_F(CHttps, StoppingTheWorkerEndsASilentTransfer)
{
    m_config.worker = true;
    // Far above the 20 seconds allowed below, so the low-speed limit cannot be what ends the
    // transfer.
    m_config.lowSpeedSeconds = 60;
    CSoundLibrary& library = Library();
    std::promise<int> result;
    library.EnqueueJob({[&] { result.set_value(library.DownloadFile(Destination(), Url("stall"))); }, Url("stall"), 0});
    auto const deadline = Clock::now() + std::chrono::seconds(30);
    // Waits until the worker has picked up the job; stopping earlier might find it still in the
    // queue, and the promise would never be set. The deadline keeps a failure from hanging the
    // test.
    while (!library.FileIsDownloading(Url("stall")) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto const start = Clock::now();
    library.StopBackgroundThreads();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    auto done = result.get_future();
    // A wait of zero: by the time StopBackgroundThreads() returns, the job must have ended and
    // delivered its result.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(done.get(), 23);
}

// The refresh replaces the local copy only with a document that was fetched and read successfully.
// In the other rows the old file stays byte for byte and its date is still the one shown.
TEST_F(CHttps, CatalogueRefresh)
{
    std::string const old = R"(<veldra datetime="old"/>)";
    struct SCase
    {
        char const* name;
        std::string served;  // empty: nothing served (404)
        // Dates the local copy a day ahead instead of a day back, in which case no request may be
        // sent.
        bool futureCopy;
        wxString status;
        wxString date;
        bool requested;
    };
    std::vector<SCase> const cases = {
        {"fresh copy", R"(<veldra datetime="new"/>)", false, wxS("Sound Library Updated"), wxS("new"), true},
        {"broken body keeps the old copy", "<veldra><sound", false, wxS("Using Cached Sound Library"), wxS("old"),
         true},
        {"wrong root keeps the old copy", R"(<Veldra datetime="new"/>)", false, wxS("Using Cached Sound Library"),
         wxS("old"), true},
        {"fetch failure", "", false, wxS("Using Cached Sound Library"), wxS("old"), true},
        {"future-dated copy is kept", R"(<veldra datetime="new"/>)", true, wxS("Using Cached Sound Library"),
         wxS("old"), false},
    };
    for (SCase const& row : cases)
    {
        SCOPED_TRACE(row.name);
        WriteCatalogue(old);
        // The log and the served file of the row before would otherwise count for this one;
        // without a served file the server answers 404.
        Brusk::FileSystem::Fix_RemoveFile(m_folder + wxS("/requests.log"));
        Brusk::FileSystem::Fix_RemoveFile(Served(wxS("veldra_sound_libraries.xml")));
        if (!row.served.empty())
            WriteFile(Served(wxS("veldra_sound_libraries.xml")), row.served);
        // Applied after the file is written, because writing it sets the time to now.
        wxDateTime const stamp = wxDateTime::Now() + (row.futureCopy ? wxTimeSpan::Day() : -wxTimeSpan::Day());
        ASSERT_TRUE(Brusk::FileSystem::Fix_SetFileTimes(m_folder + wxS("/veldra.xml"), &stamp, &stamp, nullptr));
        CStatus status;
        CSoundLibrary& library = Library();
        library.SetStatusBar(&status);
        // The refresh is the first job of a new library, so running one job is enough.
        ASSERT_TRUE(library.RunNextJob());
        EXPECT_EQ(status.Texts().back(), wxS("0:") + row.status);
        EXPECT_EQ(library.XmlDateString(), row.date);
        // Both sides must agree: the file is unchanged exactly in those rows that still expect the
        // old date.
        EXPECT_EQ(ReadAll(m_folder + wxS("/veldra.xml")) == old, row.date == wxS("old"));
        EXPECT_EQ(!Requests().empty(), row.requested);
        EXPECT_FALSE(Brusk::FileSystem::Fix_DoesFileExist(m_folder + wxS("/veldra.xml.new")));
        // Lets the next row start with a new library that reads the old copy again and queues its
        // own refresh. It also ends the library before the status object it points to goes out of
        // scope.
        CSoundLibrary::S_DestroyForTests();
    }
}

TEST(DownloadLimit, SettingText)
{
    struct SCase
    {
        char const* name;
        wxString text;
        int64_t bytesPerSecond;
    };
    // The text is in units of 1000 bytes and may hold digits only; anything else gives 0, the same
    // as "0". The largest value is 9223372036854775, since times 1000 it is 9223372036854775000
    // and still below the 64-bit limit of 9223372036854775807. One more would pass that limit and
    // gives 0 instead of wrapping round.
    std::vector<SCase> const cases = {
        {"kilobytes", wxS("500"), 500000},
        {"unit letter", wxS("500k"), 0},
        {"empty", wxS(""), 0},
        {"negative", wxS("-5"), 0},
        {"zero", wxS("0"), 0},
        {"largest", wxS("9223372036854775"), 9223372036854775000},
        {"one past the largest", wxS("9223372036854776"), 0},
        {"twenty digits", wxS("12345678901234567890"), 0},
        {"blank before", wxS(" 5"), 0},
        {"sign", wxS("+5"), 0},
    };
    for (SCase const& row : cases)
        EXPECT_EQ(DownloadLimitFromText(row.text), row.bytesPerSecond) << row.name;
}

TEST(DownloadShare, FromTheMeasuredRate)
{
    struct SCase
    {
        char const* name;
        int64_t received;
        int64_t milliseconds;
        int64_t toDownload;
        int64_t toTransfer;
        double share;
        double cached;  // afterwards
    };
    // The measured rate is 1000000 bytes a second in the first four rows. In the first, 10000000
    // bytes to download take 10 s and 3000000 to send on take another 10 s at 300000 a second, so
    // the share is 10 / 20 = 0.5. In the second it is 0.2 / (0.2 + 0.3) = 0.4, which whole seconds
    // would lose. A share of 0 leaves the cached value at 0.25.
    std::vector<SCase> const cases = {
        {"ten and ten seconds", 1000000, 1000, 10000000, 3000000, 0.5, 0.5},
        {"both under a second", 1000000, 1000, 200000, 90000, 0.4, 0.4},
        {"nothing to send on, under a second", 1000000, 1000, 1000, 0, 1.0, 1.0},
        {"nothing to download", 1000000, 1000, 0, 3000000, 0.0, 0.25},
        {"no time measured", 0, 0, 10000000, 0, 0.0, 0.25},
        {"rate rounds to 0", 1, 2000, 10000000, 0, 0.0, 0.25},
    };
    for (SCase const& row : cases)
    {
        ProgressBarHelper helper;
        helper.cachedFraction = 0.25;
        helper.counter.StartTransfer();
        helper.counter.TransferUpdate(row.received, row.milliseconds);
        helper.downloadBytes = row.toDownload;
        helper.transferBytes = row.toTransfer;
        // Has to run before the cached value is checked, because this call is what updates it.
        EXPECT_DOUBLE_EQ(helper.CalculateDowloadProgressFraction(), row.share) << row.name;
        EXPECT_DOUBLE_EQ(helper.CachedDowloadProgressFraction(), row.cached) << row.name;
    }
    ProgressBarHelper queued;
    // The second argument says whether the bytes also go on to the instrument: 100 count for both
    // sums, the 50 after them for the download only.
    queued.AddDownloadData(100, 1);
    queued.AddDownloadData(50, 0);
    EXPECT_EQ(queued.downloadBytes, 150);
    EXPECT_EQ(queued.transferBytes, 100);
    // The rate counts every transfer; a new one starts its own deltas.
    ProgressBarHelper helper;
    helper.counter.TransferUpdate(500, 1000);
    helper.counter.StartTransfer();
    helper.counter.TransferUpdate(1500, 1000);
    // Together 500 + 1500 bytes in 1000 + 1000 ms, so 1000 a second. Without the new start the
    // second update would count only as the difference from the first, adding no time at all.
    EXPECT_EQ(helper.counter.GetTransferRate(), 1000);
    helper.ProgressComplete();
    EXPECT_EQ(helper.downloadBytes, 0);
    // Completing clears the byte sums but keeps the measured rate for the next estimate.
    EXPECT_EQ(helper.counter.GetTransferRate(), 1000);
}
}  // namespace SoundLibraryTests
