#pragma once
// The content catalogue: its release number and every entry's address,
// labels, size and SHA-256. Stored as JSON:
//   {"format": 1, "id": "main", "release": 7,
//    "entries": [{"address": "...", "labels": ["Config"], "size": 12, "sha256": "..."}]}
// The release grows with every catalogue published, so that an older signed
// catalogue can be told from a newer one; catalogues written before it
// existed have none and read as release 0.
// Content files are stored remotely and in the cache under data/<sha256>, so
// an address never becomes a file path; addresses are still held to the safe
// form because they arrive with downloaded content.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace content {

struct CatalogueEntry {
    std::string Address;
    std::vector<std::string> Labels;
    std::int64_t Size = 0;
    std::string Sha256; // 64 lower-case hex digits

    bool HasLabel(std::string_view label) const;
};

class Catalogue {
public:
    static constexpr const char* FileName = "catalog.json";
    static constexpr const char* SignatureFileName = "catalog.sig";
    static constexpr const char* DataFolder = "data";

    Catalogue() = default;
    explicit Catalogue(std::string id, std::int64_t release = 0) : id_(std::move(id)), release_(release) {}

    // Raises corelib::Exception naming what is wrong: malformed JSON, a
    // missing or mistyped field, a release that is not a whole non-negative number, an unsafe or repeated address, a bad digest,
    // a size that is not a whole non-negative 64-bit byte count, or sizes
    // whose total does not fit one (so every sum of sizes is safe).
    static Catalogue Parse(std::string_view json);
    std::string Serialize() const;

    // Relative, at most 1024 bytes, no "..", no backslash, no NUL or other
    // control character, no colon (drive letters, schemes), no empty segment.
    static bool IsSafeAddress(std::string_view address);

    const std::string& Id() const { return id_; }
    std::int64_t Release() const { return release_; }
    const std::vector<CatalogueEntry>& Entries() const { return entries_; }
    // Raises corelib::ArgumentException for an entry Parse would refuse.
    void Add(CatalogueEntry entry);
    const CatalogueEntry* Find(std::string_view address) const;
    // The entries carrying any of the labels, each file once, in catalogue order.
    std::vector<CatalogueEntry> EntriesWithLabels(const std::vector<std::string>& labels) const;

private:
    std::string id_;
    std::int64_t release_ = 0;
    std::vector<CatalogueEntry> entries_;
    std::int64_t totalSize_ = 0;
};

} // namespace content
