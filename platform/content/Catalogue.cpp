/*
 * Holds the list of content entries and converts it to and from JSON. Parse checks the document's
 * structure and number types, then passes each entry to Add, which applies the rules for a single
 * entry and for the list as a whole. Entries built in code go through the same Add, so both routes
 * accept the same entries. The running total of sizes is kept in step with the list and is what
 * the overflow check relies on.
 */
#include "platform/content/Catalogue.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"

namespace content {

namespace {

// Held as unsigned so that it compares with unsigned JSON numbers without a sign conversion.
constexpr auto kLargestCount = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// A whole number from 0 to the largest 64-bit count: no fraction, no sign, nothing cut.
bool IsCount(const nlohmann::json& value) {
    // A number written with a fraction or exponent is stored as floating point, so 7.0 is refused
    // although its value is whole.
    if (!value.is_number_integer()) return false;
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= kLargestCount;
    return value.get<std::int64_t>() >= 0;
}

// Upper-case digits are refused, so one digest has one spelling and comparing the text is enough
// to recognise equal files.
bool IsDigest(const std::string& text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Returns a phrase that completes Add's message, or null when the entry is acceptable by itself.
// Repeated addresses and the total size depend on the other entries and are left to Add.
const char* EntryProblem(const CatalogueEntry& entry) {
    if (!Catalogue::IsSafeAddress(entry.Address)) return "an unsafe address";
    if (entry.Size < 0) return "a negative size";
    if (!IsDigest(entry.Sha256)) return "a malformed SHA-256";
    for (const auto& label : entry.Labels) {
        if (label.empty()) return "an empty label";
    }
    return nullptr;
}

} // namespace

bool CatalogueEntry::HasLabel(std::string_view label) const {
    return std::find(Labels.begin(), Labels.end(), label) != Labels.end();
}

bool Catalogue::IsSafeAddress(std::string_view address) {
    if (address.empty() || address.size() > 1024) return false;
    if (address.front() == '/' || address.back() == '/') return false;
    // Refused anywhere, not just as a whole segment, so "a..b" fails too.
    if (address.find("..") != std::string_view::npos) return false;
    if (address.find("//") != std::string_view::npos) return false;
    for (const char c : address) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the test below. The
        // cast lets non-ASCII text through.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '\\' || c == ':') return false;
    }
    return true;
}

// All checks come before the first change, so a refused entry leaves the catalogue as it was.
void Catalogue::Add(CatalogueEntry entry) {
    if (const char* problem = EntryProblem(entry)) {
        throw corelib::ArgumentException(corelib::Format("The catalogue entry has {0}.", problem), "entry");
    }
    if (Find(entry.Address)) throw corelib::ArgumentException("The catalogue already lists this address.", "entry");
    // Compares with the room left instead of adding first, which could overflow: with 10 bytes of
    // room a size of 11 is refused. It relies on the size having been found non-negative above.
    if (entry.Size > std::numeric_limits<std::int64_t>::max() - totalSize_) {
        throw corelib::ArgumentException("The catalogue's sizes add up to more than a 64-bit byte count holds.", "entry");
    }
    totalSize_ += entry.Size;
    entries_.push_back(std::move(entry));
}

// A linear search. The pointer refers into the entry list, so a later Add may invalidate it.
const CatalogueEntry* Catalogue::Find(std::string_view address) const {
    for (const auto& entry : entries_) {
        if (entry.Address == address) return &entry;
    }
    return nullptr;
}

std::vector<CatalogueEntry> Catalogue::EntriesWithLabels(const std::vector<std::string>& labels) const {
    std::vector<CatalogueEntry> found;
    std::set<std::string> files;
    for (const auto& entry : entries_) {
        const bool wanted = std::any_of(labels.begin(), labels.end(), [&](const std::string& l) { return entry.HasLabel(l); });
        // The digest is recorded only for a wanted entry. Recording it sooner would let an entry
        // without the label hide a later one that has it and shares the same file.
        if (wanted && files.insert(entry.Sha256).second) found.push_back(entry);
    }
    return found;
}

Catalogue Catalogue::Parse(std::string_view json) {
    nlohmann::json document;
    // Parsed in a block of its own so that broken syntax and a wrong structure give different
    // messages.
    try {
        document = nlohmann::json::parse(json.begin(), json.end());
    } catch (const nlohmann::json::exception&) {
        throw corelib::Exception("The catalogue is not valid JSON.");
    }
    try {
        // A missing format reads as 0 and is refused here, while one that is not a number raises a
        // JSON error handled at the end.
        if (!document.is_object() || document.value("format", 0) != 1) {
            throw corelib::Exception("The catalogue has an unknown format.");
        }
        std::int64_t release = 0;
        if (document.contains("release")) {
            if (!IsCount(document.at("release"))) {
                throw corelib::Exception("The catalogue's release is not a whole non-negative number.");
            }
            release = document.at("release").get<std::int64_t>();
        }
        Catalogue catalogue(document.at("id").get<std::string>(), release);
        if (catalogue.id_.empty()) throw corelib::Exception("The catalogue has no id.");
        const auto& entries = document.at("entries");
        if (!entries.is_array()) throw corelib::Exception("The catalogue's entries are not a list.");
        for (const auto& item : entries) {
            CatalogueEntry entry;
            entry.Address = item.at("address").get<std::string>();
            entry.Labels = item.at("labels").get<std::vector<std::string>>();
            // A fraction or a count beyond 64 bits would be cut to another value.
            const auto& size = item.at("size");
            // A negative size passes this test and is refused by Add, which names the problem more
            // exactly.
            if (!size.is_number_integer() || (size.is_number_unsigned() && size.get<std::uint64_t>() > kLargestCount)) {
                throw corelib::Exception("The catalogue has a size that is not a whole 64-bit byte count.");
            }
            entry.Size = size.get<std::int64_t>();
            entry.Sha256 = item.at("sha256").get<std::string>();
            try {
                catalogue.Add(std::move(entry));
            } catch (const corelib::ArgumentException& error) {
                // Callers of Parse are promised corelib::Exception, so Add's argument error is
                // raised again as one with the same text.
                throw corelib::Exception(error.what());
            }
        }
        return catalogue;
    } catch (const nlohmann::json::exception&) {
        throw corelib::Exception("The catalogue misses a field or has one of the wrong kind.");
    }
}

// Entries keep their order in the list, and the JSON library sorts the keys of each object, so
// equal catalogues give equal text.
std::string Catalogue::Serialize() const {
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& entry : entries_) {
        entries.push_back({{"address", entry.Address}, {"labels", entry.Labels}, {"size", entry.Size}, {"sha256", entry.Sha256}});
    }
    nlohmann::json document = {{"format", 1}, {"id", id_}, {"entries", entries}};
    // Left out at 0, so that a catalogue without a release reads back the same.
    if (release_ > 0) document["release"] = release_;
    return document.dump(1) + "\n";
}

} // namespace content
