/*
 * Keeps the catalogue pair and the content files in one folder and checks them against size and
 * digest when they are used. A content file comes in through Download, which hashes the stream
 * while writing a temporary file and commits it only on a match. Has looks at the size alone,
 * while Verify and Read hash the bytes and discard what differs. Prepare makes the folders the
 * rest works in, so it runs first. The object holds nothing but two paths, so copies of it act on
 * the same files.
 */
#include "platform/content/ContentCache.h"

#include <optional>
#include <set>
#include <sys/stat.h>

#include "platform/content/Sha256.h"
#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"
#include "platform/corelib/RegularFile.h"
#include "platform/corelib/TemporaryFile.h"

namespace content {

namespace fs = std::filesystem;
using corelib::RegularFile;

namespace {

// Prepare deletes by this suffix and RemoveUnlisted skips by it, so every temporary file written
// here has to carry it.
constexpr const char* kTemporarySuffix = ".part";

bool IsTemporary(const fs::path& path) { return path.extension() == kTemporarySuffix; }

// lstat reports on the link itself, so a link to a folder gives false, as does a path that is
// missing or cannot be examined.
bool IsRealFolder(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The cached file's size and digest as read now (no link followed, nothing past the size).
bool Matches(const fs::path& path, const CatalogueEntry& entry, std::string* bytes) {
    Sha256 hash;
    std::int64_t size = 0;
    const RegularFile::Result read = RegularFile::ReadChunks(path, entry.Size, [&](const char* data, std::size_t n) {
        hash.Update(data, n);
        size += static_cast<std::int64_t>(n);
        // Bytes are handed over before the digest is known, so a caller that gets false must drop
        // what was appended.
        if (bytes) bytes->append(data, n);
        return true;
    });
    // The digests are compared as text, so the entry's must use the same letter case as FinishHex.
    return read && size == entry.Size && hash.FinishHex() == entry.Sha256;
}

} // namespace

ContentCache::ContentCache(fs::path folder, fs::path root) : folder_(std::move(folder)), root_(std::move(root)) {}

// The name is the digest, so entries with equal content share one file, and changed content gets a
// new name instead of overwriting the old one.
fs::path ContentCache::FilePath(const CatalogueEntry& entry) const { return folder_ / Catalogue::DataFolder / entry.Sha256; }

void ContentCache::Prepare(std::vector<std::string>& notes) const {
    std::vector<fs::path> folders;
    fs::path at = root_;
    const fs::path below = root_.empty() ? fs::path() : folder_.lexically_relative(root_);
    // With root /data and folder /data/game/cache, the relative path is game/cache. A folder
    // outside the root starts with ".." and takes the other branch, like an empty root.
    if (!below.empty() && *below.begin() != "..") {
        // The path grows by one part a turn, giving /data/game and then /data/game/cache. Parents
        // must come first, because create_directory below makes a single level.
        for (const fs::path& part : below) folders.push_back(at /= part);
    } else {
        // Above the cache nothing is trusted to check, so its parents are made as they come.
        std::error_code ec;
        // An error is ignored here since it shows up below: without its parent, folder_ cannot be
        // created and the loop throws.
        if (folder_.has_parent_path()) fs::create_directories(folder_.parent_path(), ec);
        folders.push_back(folder_);
    }
    folders.push_back(folder_ / Catalogue::DataFolder);
    for (const fs::path& folder : folders) {
        struct stat info {};
        // A real folder is left alone with its contents, and a missing one goes straight to
        // creation.
        if (::lstat(folder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
            // A link is removed itself: nothing is ever written through it.
            const bool link = S_ISLNK(info.st_mode);
            RegularFile::Discard(folder);
            notes.push_back(corelib::Format("The cache folder {0} was {1}; it is replaced by an empty folder.",
                                            folder.string(), link ? "a symbolic link" : "not a folder"));
        }
        std::error_code ec;
        fs::create_directory(folder, ec);
        // The result on disk decides, not ec: create_directory reports no error for a link that
        // leads to an existing folder. An obstacle that could not be discarded also ends here.
        if (!IsRealFolder(folder)) {
            throw corelib::Exception(corelib::Format("The cache folder {0} cannot be made: {1}.", folder.string(),
                                                     ec ? ec.message() : std::string("something else is in its place")));
        }
    }
    std::error_code ec;
    // The sweep comes after the loop above, once both folders are known to be real, so it does not
    // list a link's target. It does not descend into subfolders.
    for (const fs::path& folder : {folder_, folder_ / Catalogue::DataFolder}) {
        for (const auto& item : fs::directory_iterator(folder, ec)) {
            if (IsTemporary(item.path())) RegularFile::Discard(item.path());
        }
    }
}

bool ContentCache::Has(const CatalogueEntry& entry) const {
    std::int64_t size = 0;
    // A file altered without a change of size passes here; Verify and Read are the ones that
    // notice it.
    return RegularFile::IsRegular(FilePath(entry), &size) && size == entry.Size;
}

bool ContentCache::Verify(const CatalogueEntry& entry, std::vector<std::string>& notes) const {
    // A missing file or one of the wrong size gives false without a note and without removal. Only
    // a file of the right size that fails the hash or cannot be read is discarded and noted.
    if (!Has(entry)) return false;
    if (Matches(FilePath(entry), entry, nullptr)) return true;
    RegularFile::Discard(FilePath(entry));
    notes.push_back(ChangedOnDisk(entry));
    return false;
}

std::string ContentCache::ChangedOnDisk(const CatalogueEntry& entry) {
    return corelib::Format("{0}: the cached file was changed on disk; it is removed and downloaded again.", entry.Address);
}

bool ContentCache::Download(const RemoteFetcher& fetcher, const CatalogueEntry& entry, const std::atomic<bool>& cancel,
                            const std::function<void(std::int64_t)>& onBytes, std::string& error) const {
    const fs::path final = FilePath(entry);
    // Returns false so that an exit can set the message and fail in one statement; it replaces
    // whatever error held before.
    const auto cannotWrite = [&](const std::string& reason) {
        error = corelib::Format("{0}: the cache cannot be written: {1}.", entry.Address, reason);
        return false;
    };
    std::string reason;
    std::optional<corelib::TemporaryFile> out = corelib::TemporaryFile::Create(final, kTemporarySuffix, reason);
    if (!out) return cannotWrite(reason);
    Sha256 hash;
    std::int64_t received = 0;
    std::string writeError;
    const bool fetched = fetcher.Fetch(std::string(Catalogue::DataFolder) + "/" + entry.Sha256, entry.Size, entry.Size,
                                       [&](const char* data, std::size_t size) {
                                           // Writing comes first, so the hash and the count cover
                                           // only bytes that were written. Returning false refuses
                                           // the chunk and leaves the cause in writeError.
                                           if (!out->Write(data, size, writeError)) return false;
                                           hash.Update(data, size);
                                           received += static_cast<std::int64_t>(size);
                                           if (onBytes) onBytes(static_cast<std::int64_t>(size));
                                           return true;
                                       },
                                       cancel, error);
    // Tested before fetched: a refused chunk also makes the fetch fail, and the disk's reason is
    // the one to report.
    if (!writeError.empty()) return cannotWrite(writeError);
    if (!fetched) return false;
    // Checked ahead of the digest so that a short transfer is reported with its byte counts, not
    // as a mismatch.
    if (received != entry.Size) {
        error = corelib::Format("{0}: {1} bytes received, {2} expected.", entry.Address, received, entry.Size);
        return false;
    }
    if (hash.FinishHex() != entry.Sha256) {
        error = corelib::Format("{0}: the content does not match its SHA-256.", entry.Address);
        return false;
    }
    // A folder or anything else planted at the final name would make every later download fail.
    if (!RegularFile::IsRegular(final)) RegularFile::Discard(final);
    // The final name is first filled here, after size and digest have both matched; the failures
    // above leave an existing file there untouched.
    if (!out->Commit(reason)) return cannotWrite(reason);
    return true;
}

bool ContentCache::Read(const CatalogueEntry& entry, std::vector<std::uint8_t>& bytes, std::string& error,
                        bool& removed) const {
    removed = false;
    const fs::path path = FilePath(entry);
    struct stat info {};
    // lstat also finds a dangling link, which goes on to be removed below. A path with nothing
    // there is a plain miss, and removed stays false.
    if (::lstat(path.c_str(), &info) != 0) {
        error = corelib::Format("{0}: not in the cache.", entry.Address);
        return false;
    }
    std::string data;
    if (!Matches(path, entry, &data)) {
        RegularFile::Discard(path);
        removed = true;
        error = corelib::Format("{0}: the cached file was changed and is removed.", entry.Address);
        return false;
    }
    // The caller's buffer is filled only after the match, so a refused file leaves bytes as it
    // was.
    bytes.assign(data.begin(), data.end());
    return true;
}

bool ContentCache::LoadCatalogue(std::string& json, std::string& signature, std::int64_t maxCatalogueBytes,
                                 std::int64_t maxSignatureBytes, std::string& problem) const {
    problem.clear();
    const fs::path files[] = {folder_ / Catalogue::FileName, folder_ / Catalogue::SignatureFileName};
    const RegularFile::Result readJson = RegularFile::Read(files[0], maxCatalogueBytes, json);
    const RegularFile::Result readSignature = RegularFile::Read(files[1], maxSignatureBytes, signature);
    // Neither file present is the normal state before the first update, so it returns false with
    // an empty problem. One file without the other does not take this exit.
    if (readJson.Status == RegularFile::Status::Missing && readSignature.Status == RegularFile::Status::Missing) return false;
    if (!readJson) {
        problem = corelib::Format("{0} {1}", Catalogue::FileName, readJson.Reason);
    } else if (!readSignature) {
        problem = corelib::Format("{0} {1}", Catalogue::SignatureFileName, readSignature.Reason);
    }
    return problem.empty();
}

void ContentCache::StoreCatalogue(const std::string& json, const std::string& signature) const {
    fs::create_directories(folder_);
    // A crash between the two renames leaves a pair that fails verification,
    // which the next start discards.
    std::string reason;
    // The || stops at the first failure, so the catalogue is not replaced when its signature could
    // not be written, and reason belongs to the write that failed.
    if (!corelib::TemporaryFile::WriteAtomically(folder_ / Catalogue::SignatureFileName, signature, kTemporarySuffix, reason) ||
        !corelib::TemporaryFile::WriteAtomically(folder_ / Catalogue::FileName, json, kTemporarySuffix, reason)) {
        throw corelib::Exception("The cache cannot be written: " + reason + ".");
    }
}

void ContentCache::RemoveCatalogue() const {
    RegularFile::Discard(folder_ / Catalogue::FileName);
    RegularFile::Discard(folder_ / Catalogue::SignatureFileName);
}

ContentCache::Removed ContentCache::RemoveUnlisted(const Catalogue& catalogue) const {
    // A set, because several entries may carry the same digest and each file on disk needs a quick
    // look-up.
    std::set<std::string> listed;
    for (const CatalogueEntry& entry : catalogue.Entries()) listed.insert(entry.Sha256);
    Removed removed;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder_ / Catalogue::DataFolder, ec)) {
        const fs::path& path = item.path();
        // Another thread may still be writing this file; removing it would break that download.
        if (IsTemporary(path)) continue;
        std::int64_t size = 0;
        const bool regular = RegularFile::IsRegular(path, &size);
        // Both conditions count: a folder or link named like a listed digest is still removed.
        if (regular && listed.count(path.filename().string())) continue;
        if (RegularFile::Discard(path)) {
            ++removed.Files;
            // Something other than a regular file adds one to Files but nothing to Bytes. What
            // could not be discarded is not counted.
            removed.Bytes += regular ? size : 0;
        }
    }
    return removed;
}

} // namespace content
