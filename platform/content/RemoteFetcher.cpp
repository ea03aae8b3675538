/*
 * Streams one file at a time into a caller's sink and turns each way a transfer can stop into
 * false with a reason. Fetch picks the path by the scheme of the root: a local read through
 * RegularFile, or a blocking libcurl transfer on the calling thread. On the HTTP path a Transfer
 * carries the limits into the two libcurl callbacks and brings back which of them stopped it, as
 * libcurl reports only a general write or abort error. Bytes reach the sink before the outcome is
 * known, so a caller must discard them when the result is false.
 */
#include "platform/content/RemoteFetcher.h"

#include <algorithm>
#include <chrono>
#include <curl/curl.h>
#include <mutex>

#include "platform/corelib/Format.h"
#include "platform/corelib/RegularFile.h"

namespace content {

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// libcurl's global set-up must be complete before a worker uses it; workers arriving together wait
// here for the first.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Far beyond any real transfer, and small enough for the clock's arithmetic.
constexpr std::int64_t kLongestDeadlineSeconds = std::int64_t{1} << 32;

// Lives in FetchHttp's frame during the blocking transfer, so the borrowed sink and cancel
// pointers stay valid. The fields without defaults are filled by position there, so their order
// matters.
struct Transfer {
    const RemoteFetcher::Sink* sink;
    const std::atomic<bool>* cancel;
    std::int64_t maxBytes;
    std::int64_t deadlineBytes;
    long deadlineBaseSeconds;
    long deadlineBytesPerSecond;
    std::int64_t received = 0;
    bool tooLarge = false;
    bool refused = false;
    bool late = false;
    std::int64_t deadlineSeconds = 0;
    // Taken when the struct is built, so the deadline also covers name lookup and connecting.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    // The base plus the size at the deadline rate, rounded up.
    std::int64_t DeadlineSeconds() const {
        const std::int64_t size = std::max<std::int64_t>(deadlineBytes, 0);
        std::int64_t forSize = 0;
        // With a base of 30 s, 1000 bytes at 300 per second give 3 + 1 = 4, so 34 s in all. A rate
        // of zero or less leaves the base alone.
        if (deadlineBytesPerSecond > 0) forSize = size / deadlineBytesPerSecond + (size % deadlineBytesPerSecond != 0);
        // Each part is capped first, so the sum cannot overflow.
        return std::min(std::min<std::int64_t>(deadlineBaseSeconds, kLongestDeadlineSeconds) +
                            std::min(forSize, kLongestDeadlineSeconds),
                        kLongestDeadlineSeconds);
    }
};

std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Tested before the sink is called, so the sink never sees more than maxBytes. With a limit of
    // 10 and 8 received, a block of 3 is refused whole.
    if (transfer.received + static_cast<std::int64_t>(bytes) > transfer.maxBytes) {
        transfer.tooLarge = true;
        // A count that differs from the block size makes libcurl end the transfer with a write
        // error.
        return 0;
    }
    transfer.received += static_cast<std::int64_t>(bytes);
    if (!(*transfer.sink)(data, bytes)) {
        transfer.refused = true;
        return 0;
    }
    return bytes;
}

// Cancels, and fails a transfer past its deadline. libcurl calls it at least
// once a second, also while no byte moves; the minimum rate is libcurl's own.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.cancel->load()) return 1;
    // A base of zero or less switches the deadline off altogether, whatever the rate.
    if (transfer.deadlineBaseSeconds <= 0) return 0;
    if (std::chrono::steady_clock::now() - transfer.start > std::chrono::seconds(transfer.deadlineSeconds)) {
        transfer.late = true;
        return 1;
    }
    return 0;
}

} // namespace

RemoteFetcher::RemoteFetcher(const ContentSettings& settings)
    : root_(settings.RemoteRoot), connectTimeout_(settings.ConnectTimeoutSeconds),
      lowSpeedBytesPerSecond_(settings.LowSpeedBytesPerSecond), lowSpeedWindowSeconds_(settings.LowSpeedWindowSeconds),
      deadlineBaseSeconds_(settings.DeadlineBaseSeconds), deadlineBytesPerSecond_(settings.DeadlineBytesPerSecond) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

bool RemoteFetcher::IsSupportedRoot(const std::string& root) {
    if (StartsWith(root, "file://")) return root.size() > 7 && root[7] == '/';
    return (StartsWith(root, "http://") && root.size() > 7) || (StartsWith(root, "https://") && root.size() > 8);
}

bool RemoteFetcher::Fetch(const std::string& relative, std::int64_t maxBytes, std::int64_t deadlineBytes, const Sink& sink,
                          const std::atomic<bool>& cancel, std::string& error) const {
    if (!IsSupportedRoot(root_)) {
        error = "The content root is neither file://, http:// nor https://.";
        return false;
    }
    return StartsWith(root_, "file://") ? FetchFile(relative, maxBytes, sink, cancel, error)
                                        : FetchHttp(relative, maxBytes, deadlineBytes, sink, cancel, error);
}

bool RemoteFetcher::FetchText(const std::string& relative, std::int64_t maxBytes, std::string& text,
                              const std::atomic<bool>& cancel, std::string& error) const {
    text.clear();
    // The deadline size of 0 leaves just the base. After a failure text may hold the part that had
    // arrived.
    return Fetch(relative, maxBytes, 0, [&text](const char* data, std::size_t size) {
        text.append(data, size);
        return true;
    }, cancel, error);
}

bool RemoteFetcher::FetchFile(const std::string& relative, std::int64_t maxBytes, const Sink& sink,
                              const std::atomic<bool>& cancel, std::string& error) const {
    // ReadChunks reports any stop by its sink as Failed, so this flag tells a refusal from a read
    // error.
    bool refused = false;
    const corelib::RegularFile::Result read =
        corelib::RegularFile::ReadChunks(root_.substr(7) + "/" + relative, maxBytes, [&](const char* data, std::size_t size) {
            if (cancel.load()) return false;
            refused = !sink(data, size);
            return !refused;
        });
    if (read) return true;
    if (cancel.load()) {
        error = "Cancelled.";
    } else if (refused) {
        error = corelib::Format("{0}: refused.", relative);
    } else if (read.Status == corelib::RegularFile::Status::Missing) {
        error = corelib::Format("{0}: not found.", relative);
    } else if (read.Status == corelib::RegularFile::Status::TooLarge) {
        error = corelib::Format("{0}: larger than expected.", relative);
    } else {
        // Reason is a phrase such as "is a folder", so it follows the name without a colon.
        error = corelib::Format("{0} {1}.", relative, read.Reason);
    }
    return false;
}

bool RemoteFetcher::FetchHttp(const std::string& relative, std::int64_t maxBytes, std::int64_t deadlineBytes,
                              const Sink& sink, const std::atomic<bool>& cancel, std::string& error) const {
    GlobalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = "The HTTP client could not be started.";
        return false;
    }
    Transfer transfer{&sink, &cancel, maxBytes, deadlineBytes, deadlineBaseSeconds_, deadlineBytesPerSecond_};
    transfer.deadlineSeconds = transfer.DeadlineSeconds();
    char curlError[CURL_ERROR_SIZE] = {};
    const std::string url = root_ + "/" + relative;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its time-outs, which would be unsafe with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Statuses of 400 and above become an error code; lower ones still end as CURLE_OK, which is
    // why the status is compared with 200 afterwards.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectTimeout_);
    if (lowSpeedBytesPerSecond_ > 0 && lowSpeedWindowSeconds_ > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, lowSpeedBytesPerSecond_);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, lowSpeedWindowSeconds_);
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Progress calls are off by default; without them a stalled transfer would notice neither the
    // cancel flag nor the deadline.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Stays 0 when no connection was made. Connect and low-speed time-outs share one error code,
    // and this value tells them apart.
    curl_off_t connected = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
    curl_easy_cleanup(curl);
    // Redirects are not followed, and no other success status carries the file.
    if (code == CURLE_OK && status != 200) {
        error = corelib::Format("{0}: HTTP status {1}.", relative, status);
        return false;
    }
    if (code == CURLE_OK) return true;
    // Cancelling and lateness both surface as the same abort code, so the flags are asked before
    // the code is interpreted.
    if (cancel.load()) {
        error = "Cancelled.";
    } else if (transfer.late) {
        error = corelib::Format("{0}: the transfer took longer than its deadline of {1} s.", relative, transfer.deadlineSeconds);
    } else if (code == CURLE_OPERATION_TIMEDOUT && connected > 0) {
        error = corelib::Format("{0}: the transfer was slower than {1} bytes per second for {2} s.", relative,
                                lowSpeedBytesPerSecond_, lowSpeedWindowSeconds_);
    } else if (transfer.tooLarge) {
        error = corelib::Format("{0}: larger than expected.", relative);
    } else if (transfer.refused) {
        error = corelib::Format("{0}: refused.", relative);
    } else if (code == CURLE_HTTP_RETURNED_ERROR) {
        error = corelib::Format("{0}: HTTP status {1}.", relative, status);
    } else {
        // The library's fixed text for the code cannot name the host, which keeps the root out of
        // error.
        error = corelib::Format("{0}: {1}.", relative, std::string(curl_easy_strerror(code)));
    }
    return false;
}

} // namespace content
