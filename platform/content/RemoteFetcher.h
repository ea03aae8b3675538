#pragma once
// Reads files below the remote root: file:// from the local file system,
// http:// and https:// through libcurl (no redirects, no other protocols).
// Runs on a worker thread; the bytes go to a sink as they arrive.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/content/ContentSettings.h"

namespace content {

class RemoteFetcher {
public:
    // Returns false to stop the transfer.
    using Sink = std::function<bool(const char* data, std::size_t size)>;

    explicit RemoteFetcher(const ContentSettings& settings);

    // True for a root the fetcher can read (the scheme is checked, nothing is opened).
    static bool IsSupportedRoot(const std::string& root);

    // Streams the file at root + "/" + relative into the sink. More than
    // maxBytes, an HTTP status other than 200 OK, a time-out, a transfer
    // below the minimum rate or past its deadline, a refusal by the sink or
    // the cancel flag fail it: false, with the reason in error (which never
    // holds the root, a deployment setting). The deadline is the base plus
    // deadlineBytes at the deadline rate: what the caller knows the file to
    // hold, never what the server announces.
    bool Fetch(const std::string& relative, std::int64_t maxBytes, std::int64_t deadlineBytes, const Sink& sink,
               const std::atomic<bool>& cancel, std::string& error) const;
    // The whole file into text, within the base deadline alone.
    bool FetchText(const std::string& relative, std::int64_t maxBytes, std::string& text, const std::atomic<bool>& cancel,
                   std::string& error) const;

private:
    bool FetchFile(const std::string& relative, std::int64_t maxBytes, const Sink& sink, const std::atomic<bool>& cancel,
                   std::string& error) const;
    bool FetchHttp(const std::string& relative, std::int64_t maxBytes, std::int64_t deadlineBytes, const Sink& sink,
                   const std::atomic<bool>& cancel, std::string& error) const;

    std::string root_;
    long connectTimeout_;
    long lowSpeedBytesPerSecond_;
    long lowSpeedWindowSeconds_;
    long deadlineBaseSeconds_;
    long deadlineBytesPerSecond_;
};

} // namespace content
