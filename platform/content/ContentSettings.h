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
    // plus its size in the catalogue at DeadlineBytesPerSecond. The catalogue
    // and its signature, whose size nothing vouches for, get the base alone,
    // whatever length the server announces. 0 or less in the base: no
    // deadline; in the rate: the base alone.
    long DeadlineBaseSeconds = 60;
    long DeadlineBytesPerSecond = 8192;
    // The largest catalogue and signature accepted, remote or cached.
    std::int64_t MaxCatalogueBytes = std::int64_t{16} << 20;
    std::int64_t MaxSignatureBytes = 1024;
    // The existing folder the cache lies below (the application's data
    // folder): every folder from it down to CacheFolder must be a real
    // folder, never a link. Empty: only the cache's own folders are checked.
    std::filesystem::path CacheRoot;
};

} // namespace content
