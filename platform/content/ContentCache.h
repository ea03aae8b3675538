#pragma once
// The local cache: the current catalogue with its signature, and the content
// files under data/<sha256>. A file enters the cache only after its size and
// SHA-256 matched the catalogue: it is written under a temporary name and
// renamed when verified, so an interrupted or failed download leaves the
// cache as it was. Safe to use from worker threads (distinct files).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/content/Catalogue.h"
#include "platform/content/RemoteFetcher.h"

namespace content {

class ContentCache {
public:
    explicit ContentCache(std::filesystem::path folder);

    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path FilePath(const CatalogueEntry& entry) const;

    // Creates the folders and removes temporary files an interrupted run left.
    void Prepare() const;
    // The file is there with the listed size (its digest was checked when it entered).
    bool Has(const CatalogueEntry& entry) const;

    // Downloads the entry's file and moves it into the cache once verified;
    // onBytes reports each chunk received. False, with the reason, otherwise.
    bool Download(const RemoteFetcher& fetcher, const CatalogueEntry& entry, const std::atomic<bool>& cancel,
                  const std::function<void(std::int64_t)>& onBytes, std::string& error) const;
    // The cached bytes, checked again against size and digest (a file changed
    // on disk is removed and refused).
    bool Read(const CatalogueEntry& entry, std::vector<std::uint8_t>& bytes, std::string& error) const;

    // The stored catalogue and signature; false when either is missing.
    bool LoadCatalogue(std::string& json, std::string& signature) const;
    // Stores both, each through a temporary file and a rename.
    void StoreCatalogue(const std::string& json, const std::string& signature) const;
    void RemoveCatalogue() const;

private:
    std::filesystem::path TemporaryPath(const std::filesystem::path& final) const;
    void WriteAtomically(const std::filesystem::path& path, const std::string& bytes) const;

    std::filesystem::path folder_;
};

} // namespace content
