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
    // A transfer that moves no byte for this long fails.
    long StallTimeoutSeconds = 30;
    std::int64_t MaxCatalogueBytes = std::int64_t{16} << 20;
};

} // namespace content
