/*
 * Keeps downloaded content and the current catalogue on disk. New bytes go to a temporary file
 * beside their destination and take the final name by a rename, so a failed write leaves the
 * earlier file in place. Download needs the data folder that Prepare creates. Has compares the
 * size alone, while Read hashes the bytes again and removes a file that no longer matches, so that
 * Has then reports it as absent.
 */
#include "platform/content/ContentCache.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "platform/content/Sha256.h"
#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"

namespace content {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTemporarySuffix = ".part";

// An empty file counts as read: inserting an empty buffer sets the fail bit of text, not of in.
// When the file cannot be opened, bytes keeps its old value.
bool ReadWhole(const fs::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    bytes = text.str();
    return !in.bad();
}

} // namespace

ContentCache::ContentCache(fs::path folder) : folder_(std::move(folder)) {}

fs::path ContentCache::FilePath(const CatalogueEntry& entry) const { return folder_ / Catalogue::DataFolder / entry.Sha256; }

// The counter separates calls within this process, and the random part makes a clash with another
// process unlikely. The generator is per thread because it has no locking of its own. A result
// looks like name.7-1234.part, whose extension is just .part, the one Prepare looks for.
fs::path ContentCache::TemporaryPath(const fs::path& final) const {
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    return fs::path(final.string() + "." + std::to_string(++counter) + "-" + std::to_string(random() % 1000000) +
                    kTemporarySuffix);
}

void ContentCache::Prepare() const {
    fs::create_directories(folder_ / Catalogue::DataFolder);
    std::error_code ec;
    // The iterator does not descend into subfolders, so the data folder is listed separately. A
    // failure to list or remove is ignored, but one to create the folders raises.
    for (const fs::path& folder : {folder_, folder_ / Catalogue::DataFolder}) {
        for (const auto& item : fs::directory_iterator(folder, ec)) {
            if (item.path().extension() == kTemporarySuffix) fs::remove(item.path(), ec);
        }
    }
}

bool ContentCache::Has(const CatalogueEntry& entry) const {
    std::error_code ec;
    const auto size = fs::file_size(FilePath(entry), ec);
    return !ec && static_cast<std::int64_t>(size) == entry.Size;
}

bool ContentCache::Download(const RemoteFetcher& fetcher, const CatalogueEntry& entry, const std::atomic<bool>& cancel,
                            const std::function<void(std::int64_t)>& onBytes, std::string& error) const {
    const fs::path final = FilePath(entry);
    const fs::path temporary = TemporaryPath(final);
    std::error_code ec;
    bool ok = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "The cache cannot be written.";
            return false;
        }
        Sha256 hash;
        std::int64_t received = 0;
        ok = fetcher.Fetch(std::string(Catalogue::DataFolder) + "/" + entry.Sha256, entry.Size, entry.Size,
                           [&](const char* data, std::size_t size) {
                               out.write(data, static_cast<std::streamsize>(size));
                               // A failed write is reported before the hash and the count take the
                               // chunk, so both cover only bytes the stream accepted.
                               if (!out) return false;
                               hash.Update(data, size);
                               received += static_cast<std::int64_t>(size);
                               if (onBytes) onBytes(static_cast<std::int64_t>(size));
                               return true;
                           },
                           cancel, error);
        // Closing flushes the buffer, so a late write error such as a full disk shows in the check
        // of out below. It also releases the file before the rename.
        out.close();
        if (ok && (!out || received != entry.Size)) {
            error = corelib::Format("{0}: {1} bytes received, {2} expected.", entry.Address, received, entry.Size);
            ok = false;
        }
        if (ok && hash.FinishHex() != entry.Sha256) {
            error = corelib::Format("{0}: the content does not match its SHA-256.", entry.Address);
            ok = false;
        }
    }
    if (ok) fs::rename(temporary, final, ec);
    // The rename's result must be read before the removal below, which overwrites ec.
    if (ok && ec) {
        error = "The cache cannot be written.";
        ok = false;
    }
    if (!ok) fs::remove(temporary, ec);
    return ok;
}

bool ContentCache::Read(const CatalogueEntry& entry, std::vector<std::uint8_t>& bytes, std::string& error) const {
    std::string data;
    if (!ReadWhole(FilePath(entry), data)) {
        error = corelib::Format("{0}: not in the cache.", entry.Address);
        return false;
    }
    if (static_cast<std::int64_t>(data.size()) != entry.Size || Sha256::Hex(data) != entry.Sha256) {
        std::error_code ec;
        fs::remove(FilePath(entry), ec);
        error = corelib::Format("{0}: the cached file was changed and is removed.", entry.Address);
        return false;
    }
    // Reached only after both checks, so a refused file leaves the caller's bytes untouched.
    bytes.assign(data.begin(), data.end());
    return true;
}

bool ContentCache::LoadCatalogue(std::string& json, std::string& signature) const {
    return ReadWhole(folder_ / Catalogue::FileName, json) && ReadWhole(folder_ / Catalogue::SignatureFileName, signature);
}

void ContentCache::WriteAtomically(const fs::path& path, const std::string& bytes) const {
    const fs::path temporary = TemporaryPath(path);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // One check covers opening, writing and closing, because a failed stream stays failed
        // through the later calls.
        if (!out) {
            std::error_code ec;
            fs::remove(temporary, ec);
            throw corelib::Exception("The cache cannot be written.");
        }
    }
    fs::rename(temporary, path);
}

void ContentCache::StoreCatalogue(const std::string& json, const std::string& signature) const {
    fs::create_directories(folder_);
    // A crash between the two renames leaves a pair that fails verification,
    // which the next start discards.
    WriteAtomically(folder_ / Catalogue::SignatureFileName, signature);
    WriteAtomically(folder_ / Catalogue::FileName, json);
}

// Missing files are no error here. The content files stay, so a later catalogue listing the same
// digests can use them without a download.
void ContentCache::RemoveCatalogue() const {
    std::error_code ec;
    fs::remove(folder_ / Catalogue::FileName, ec);
    fs::remove(folder_ / Catalogue::SignatureFileName, ec);
}

} // namespace content
