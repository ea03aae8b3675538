#pragma once
// The local cache: the current catalogue with its signature, and the content
// files under data/<sha256>. A file enters the cache only after its size and
// SHA-256 matched the catalogue: it is written under a temporary name and
// renamed when verified, so an interrupted or failed download leaves the
// cache as it was. Safe to use from worker threads (distinct files).
//
// The cache lies in a folder that others can write, so nothing found there is
// trusted: only regular files are opened (never through a link, never a FIFO
// or device), no file is read past the size its catalogue allows, a link in
// place of one of the cache's folders is replaced by a real folder, and what
// cannot be used is removed so that the next run recovers. Notes describe
// each such repair for the log.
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
    // root: the existing folder the cache lies below; every folder from it
    // down to the cache's own is made a real folder (empty: the cache's
    // folder and its data folder only).
    explicit ContentCache(std::filesystem::path folder, std::filesystem::path root = {});

    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path FilePath(const CatalogueEntry& entry) const;

    // Creates the folders, replacing anything else in their place (a link,
    // a file), and removes temporary files an interrupted run left.
    void Prepare(std::vector<std::string>& notes) const;
    // The file is there, a regular file of the listed size (its digest was checked when it entered).
    bool Has(const CatalogueEntry& entry) const;
    // Has, and the bytes still match the digest; a file changed on disk is removed, so it counts as missing.
    bool Verify(const CatalogueEntry& entry, std::vector<std::string>& notes) const;
    // The note for a cached file found changed and removed, to be downloaded again.
    static std::string ChangedOnDisk(const CatalogueEntry& entry);

    // Downloads the entry's file and moves it into the cache once verified;
    // onBytes reports each chunk received. False, with the reason, otherwise.
    bool Download(const RemoteFetcher& fetcher, const CatalogueEntry& entry, const std::atomic<bool>& cancel,
                  const std::function<void(std::int64_t)>& onBytes, std::string& error) const;
    // The cached bytes, checked again against size and digest. A file that
    // does not match or cannot be read is removed (removed is then true) and refused.
    bool Read(const CatalogueEntry& entry, std::vector<std::uint8_t>& bytes, std::string& error, bool& removed) const;

    // The stored catalogue and signature, each read up to its limit. False
    // when there is none (problem empty) or when what is stored cannot be
    // used (problem says why; the caller discards it).
    bool LoadCatalogue(std::string& json, std::string& signature, std::int64_t maxCatalogueBytes,
                       std::int64_t maxSignatureBytes, std::string& problem) const;
    // Stores both, each through a temporary file and a rename; corelib::Exception with the system's reason.
    void StoreCatalogue(const std::string& json, const std::string& signature) const;
    void RemoveCatalogue() const;

    // Removes from data/ everything the catalogue does not list (and anything
    // that is not a regular file); downloads in progress are left alone.
    struct Removed {
        std::int64_t Files = 0;
        std::int64_t Bytes = 0;
    };
    Removed RemoveUnlisted(const Catalogue& catalogue) const;

private:
    std::filesystem::path folder_;
    std::filesystem::path root_;
};

} // namespace content
