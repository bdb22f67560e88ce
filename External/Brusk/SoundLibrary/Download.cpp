/*
 * Fetches one file at a time over HTTPS with libcurl and turns the bytes received into progress
 * figures. DownloadFile writes to a temporary file and renames it to the destination once the
 * whole body is on disk. While curl_easy_perform blocks, curlCallback stores each block, feeds the
 * shared transfer counter and calls ReportProgress. The handler, the counter and the abort flag
 * are globals, so two downloads must not run at once.
 */
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/SoundLibrary/Catalogue.h"

#include <wx/datetime.h>

#include <curl/curl.h>

#include <cstdlib>
#include <fstream>

namespace Brusk::SoundLibrary
{
// DownloadFile does not reset this flag, so one left set ends the next transfer too.
std::atomic<bool> s_abortCurlTransfer{false};
ProgressBarHelper s_progressBarHelper;

namespace
{
// The one running transfer.
struct CurlHandler
{
    std::ofstream file;
    std::atomic<int64_t> bytesReceived{0};
    std::function<void(int64_t)> progress;
    wxDateTime startTime;

    // Closing a stream does not clear its error bits, so they are dropped separately.
    // bytesReceived keeps its last value until this runs.
    void Reset()
    {
        if (file.is_open())
            file.close();
        file.clear();
        bytesReceived = 0;
        progress = nullptr;
        startTime = wxDateTime();
    }
};
CurlHandler s_curlHandler;

// Returning a count other than n makes libcurl stop with CURLE_WRITE_ERROR, which serves for both
// a cancel and a failed write. A file that never opened fails here at the first block.
size_t curlCallback(char* data, size_t size, size_t count, void* handlerData)
{
    auto& handler = *static_cast<CurlHandler*>(handlerData);
    size_t const n = size * count;
    handler.file.write(data, std::streamsize(n));
    bool const written = bool(handler.file);
    handler.bytesReceived += int64_t(n);
    s_progressBarHelper.counter.TransferUpdate(handler.bytesReceived,
                                               (wxDateTime::UNow() - handler.startTime).GetMilliseconds().GetValue());
    if (handler.progress)
        handler.progress(handler.bytesReceived);
    return s_abortCurlTransfer || !written ? 0 : n;
}

// Lets a cancel end a transfer that receives nothing at all.
int AbortCheck(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return s_abortCurlTransfer ? 1 : 0;
}

// Frees the handle and the list on every way out of DownloadFile. libcurl does not copy the list,
// so it has to live until the transfer is over.
struct CEasy
{
    CURL* handle = curl_easy_init();
    curl_slist* resolve = nullptr;
    ~CEasy()
    {
        curl_slist_free_all(resolve);
        curl_easy_cleanup(handle);
    }
};
}  // namespace

int64_t TransferBytesReceived()
{
    return s_curlHandler.bytesReceived;
}

// Resets just the per-transfer marks; the totals run on, so the rate averages over several files.
void TransferCounter::StartTransfer()
{
    lastBytes = 0;
    lastMilliseconds = 0;
}

// Takes running totals and adds the differences: (1000, 100) followed by (3000, 250) adds 1000 and
// 2000 bytes, 100 and 150 ms. Without StartTransfer before a new file the first difference would
// be wrong.
void TransferCounter::TransferUpdate(int64_t bytesSoFar, int64_t elapsedMs)
{
    bytes += bytesSoFar - lastBytes;
    milliseconds += elapsedMs - lastMilliseconds;
    lastBytes = bytesSoFar;
    lastMilliseconds = elapsedMs;
}

int64_t TransferCounter::GetTransferRate() const
{
    // Read once, so that the zero test and the division see the same value. 5000 bytes in 2000 ms
    // give 2500 per second.
    int64_t const ms = milliseconds;
    return ms == 0 ? 0 : bytes * 1000 / ms;
}

void ProgressBarHelper::AddDownloadData(int64_t bytes, int hint)
{
    downloadBytes += bytes;
    if (hint == 1)
        transferBytes += bytes;
}

void ProgressBarHelper::ProgressComplete()
{
    downloadBytes = 0;
    transferBytes = 0;
    cachedFraction = 0.0;
}

// The share of the download in the estimated time for download and transfer to the instrument
// together: 10 s and 30 s give 0.25. With nothing to download or no rate yet it returns 0.0 and
// leaves cachedFraction alone.
double ProgressBarHelper::CalculateDowloadProgressFraction()
{
    int64_t const toDownload = downloadBytes;
    int64_t const toTransfer = transferBytes;
    int64_t const rate = counter.GetTransferRate();
    if (toDownload == 0 || counter.milliseconds == 0 || rate == 0)
        return 0.0;
    int64_t const downloadSeconds = toDownload / rate;
    int64_t const transferSeconds = toTransfer / kInstrumentBytesPerSecond;
    double fraction = 1.0;
    if (downloadSeconds + transferSeconds != 0)
        fraction = double(downloadSeconds) / double(downloadSeconds + transferSeconds);
    else
    {
        // Both estimates under a second: share by the unrounded times.
        double const download = double(toDownload) / double(rate);
        double const transfer = double(toTransfer) / double(kInstrumentBytesPerSecond);
        if (download + transfer != 0.0)
            fraction = download / (download + transfer);
    }
    cachedFraction = fraction;
    return fraction;
}

int64_t DownloadLimitFromText(wxString const& text)
{
    // The largest count whose product with 1000 fits int64_t; it has 16 digits, hence the length
    // limit. IsNumber lets a sign through, so signs are refused separately. "500" gives 500000,
    // and 0 means no limit.
    int64_t constexpr kMaxKb = 9223372036854775;
    if (text.empty() || text.length() > 16 || !text.IsNumber() || text[0] == '-' || text[0] == '+')
        return 0;
    bool whole = false;
    int64_t const kb = LeadingNumber(text, &whole);
    return whole && kb >= 1 && kb <= kMaxKb ? kb * 1000 : 0;
}

void CSoundLibrary::ReportProgress(wxString const& url, int64_t bytes)
{
    int32_t expected = 0;
    {
        // Held just for the read, as UpdateDownloadLog takes m_mutex itself.
        std::lock_guard lock(m_mutex);
        expected = m_currentJob.expectedSize;
    }
    // The catalogue refresh (size 0) has no line in the download list.
    if (expected != 0)
        UpdateDownloadLog(url, kDownloading, bytes);
    double const filePercent = expected > 0 ? double(bytes) * 100.0 / expected : 0.0;
    int pending = 0;
    int total = 0;
    GetQueueSize(pending, total);
    ISoundLibraryProgress* receiver = m_progressCallback;
    if (!receiver)
        return;
    // The file in progress is not among the pending ones, hence the -1. With 4 in total, 1 pending
    // and this one at 40 percent, 50 + 10 gives 60.
    double const overall =
        total > 0 ? (total - pending - 1) * 100.0 / total + filePercent / total : filePercent;
    // The flag is tested and the receiver called under one lock, so code that sets the flag and
    // then takes this lock sees no later progress call.
    std::lock_guard hold(m_progressLock);
    // A cancelled batch has already shown its end.
    if (s_abortCurlTransfer)
        return;
    receiver->OnSoundLibraryProgress(overall, s_progressBarHelper.CalculateDowloadProgressFraction());
}

// Returns 0 on success, else a libcurl code or an HTTP status from 400 up. Spaces are escaped for
// the request alone; progress goes by the url as given, which the download log is searched for.
int CSoundLibrary::DownloadFile(wxString const& destination, wxString const& url)
{
    wxString requestUrl = url;
    requestUrl.Replace(wxS(" "), wxS("%20"));
    wxString const temporary = destination + wxS(".tmp");
    s_progressBarHelper.counter.StartTransfer();
    CEasy easy;
    if (!easy.handle)
        return CURLE_FAILED_INIT;

    s_curlHandler.Reset();
    s_curlHandler.file.open(static_cast<char const*>(temporary.fn_str()),
                            std::ios::binary | std::ios::out | std::ios::trunc);
    s_curlHandler.startTime = wxDateTime::UNow();
    s_curlHandler.progress = [this, url](int64_t bytes) { ReportProgress(url, bytes); };

    STestConfig const& test = TestConfig();
    CURL* curl = easy.handle;
    std::string const request(requestUrl.mb_str());
    curl_easy_setopt(curl, CURLOPT_URL, request.c_str());
    curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 604800L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (char const* limit = std::getenv("SOUND_LIBRARY_DOWNLOAD_LIMIT_KB"))
        if (int64_t const cap = DownloadLimitFromText(wxString(limit)))
            curl_easy_setopt(curl, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t(cap));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, curlCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &s_curlHandler);
    // Only HTTPS, also after a redirect; no transfer can hang for ever.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, test.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, test.lowSpeedSeconds);
    // libcurl calls the progress function only when this is switched off, so AbortCheck depends on
    // it.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, AbortCheck);
    std::string const caFile(test.caFile.mb_str());
    if (!caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    for (std::string const& entry : test.resolve)
        easy.resolve = curl_slist_append(easy.resolve, entry.c_str());
    if (easy.resolve)
        curl_easy_setopt(curl, CURLOPT_RESOLVE, easy.resolve);

    CURLcode code = curl_easy_perform(curl);
    // Asked before close, after which is_open is false. The close flushes the last bytes, and its
    // failure shows in the stream state tested before the rename.
    bool const opened = s_curlHandler.file.is_open();
    s_curlHandler.file.close();
    // Gives a cancel the same code whether AbortCheck or curlCallback noticed it.
    if (code == CURLE_ABORTED_BY_CALLBACK)
        code = CURLE_WRITE_ERROR;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // libcurl counts a 404 as a completed transfer, so the status is checked here; the error page
    // went to the temporary file and is removed with it.
    int result = code != CURLE_OK ? int(code) : status >= 400 ? int(status) : 0;
    // A body that never reached the disk is no success.
    if (result == 0 && (!opened || !s_curlHandler.file || !FileSystem::Fix_RenameFile(temporary, destination)))
        result = CURLE_WRITE_ERROR;
    if (result != 0)
        FileSystem::Fix_RemoveFile(temporary);
    // The callback holds this, so it must not outlast the call.
    s_curlHandler.progress = nullptr;
    return result;
}
}  // namespace Brusk::SoundLibrary
