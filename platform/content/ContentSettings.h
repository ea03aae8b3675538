#pragma once
// Where the content system finds its catalogue and content, how it checks
// them and where it keeps what it downloaded.
#include <cstdint>
#include <filesystem>
#include <string>

namespace content {

struct ContentSettings {
    // The remote content folder: file:///absolute/path, http://host[:port]/path or https://...
    std::string RemoteRoot;
    // The Ed25519 public key the catalogue's signature is checked against (64 hex digits).
    std::string PublicKey;
    // The local cache; only verified files enter it.
    std::filesystem::path CacheFolder;
    long ConnectTimeoutSeconds = 10;
    // A transfer slower than LowSpeedBytesPerSecond for LowSpeedWindowSeconds
    // on end fails (0 in either: no minimum rate).
    long LowSpeedBytesPerSecond = 1024;
    long LowSpeedWindowSeconds = 30;
    // Every transfer fails once it has taken longer than DeadlineBaseSeconds
    // plus its declared size at DeadlineBytesPerSecond (a content file's size
    // in the catalogue, else the length the server announces, at most the
    // largest size allowed). 0 or less in the base: no deadline; in the rate:
    // the base alone.
    long DeadlineBaseSeconds = 60;
    long DeadlineBytesPerSecond = 8192;
    std::int64_t MaxCatalogueBytes = std::int64_t{16} << 20;
};

} // namespace content
