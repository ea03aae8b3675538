/*
 * Keeps typed values in one map in memory and mirrors it to a JSON file with a section for each
 * type. The constructor first clears old temporary files, then loads the map. Getters read only
 * the map, while setters change it and rewrite the whole file through Save. A file that cannot be
 * read or written leads to a log message, and the program goes on with what is in memory.
 */
#include "platform/engine/Preferences.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/corelib/RegularFile.h"
#include "platform/corelib/TemporaryFile.h"
#include "platform/engine/Log.h"

namespace engine {

namespace {
// Section names in the file, shared by loading and Save. Renaming one makes the values in existing
// files go unnoticed, since a missing section is skipped.
const char* const kInts = "int";
const char* const kFloats = "float";
const char* const kStrings = "string";
// Far more than any preferences need; a larger file is not read.
constexpr std::int64_t kMaxFileBytes = std::int64_t{1} << 20;
constexpr const char* kTemporarySuffix = ".tmp";

// Each save writes a freshly named "<file>.*.tmp" first; a crash mid-save
// leaves it behind, so whatever is left from earlier runs goes at load.
// Links are left alone: they were never ours.
void RemoveLeftoverTemporaries(const std::filesystem::path& file) {
    const std::string prefix = file.filename().string() + ".";
    const std::string suffix = kTemporarySuffix;
    // A bare file name has an empty parent path, which cannot be listed, so the current folder
    // stands in.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    // Never throws: a folder that cannot be listed just keeps what it holds.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The length test keeps prefix and suffix from sharing a dot: for "prefs.json" they take
        // 11 and 4 characters, so "prefs.json.tmp" with 14 is kept, while "prefs.json.x.tmp" with
        // 16 is a leftover.
        if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
        std::error_code ignored;
        if (corelib::RegularFile::IsRegular(it->path())) std::filesystem::remove(it->path(), ignored);
    }
}
} // namespace

Preferences::Preferences(std::filesystem::path file) : file_(std::move(file)) {
    // Only a regular file of sensible size is read: a FIFO or a huge file
    // there must not block or exhaust the start. The next save replaces it.
    RemoveLeftoverTemporaries(file_);
    std::string text;
    const corelib::RegularFile::Result read = corelib::RegularFile::Read(file_, kMaxFileBytes, text);
    // No file is the normal first start, so it passes without a warning.
    if (read.Status == corelib::RegularFile::Status::Missing) return;
    if (!read) {
        Log::Warning("Stored preferences could not be read (the file " + read.Reason + "); starting without them.");
        return;
    }
    try {
        const nlohmann::json doc = nlohmann::json::parse(text);
        if (doc.contains(kInts)) {
            // The map holds one value per key, so a key present in several sections ends up with
            // the one loaded last: float replaces int, string replaces both.
            for (const auto& [key, value] : doc.at(kInts).items()) values_[key] = value.get<std::int32_t>();
        }
        if (doc.contains(kFloats)) {
            for (const auto& [key, value] : doc.at(kFloats).items()) values_[key] = value.get<float>();
        }
        if (doc.contains(kStrings)) {
            for (const auto& [key, value] : doc.at(kStrings).items()) values_[key] = value.get<std::string>();
        }
    } catch (const std::exception&) {
        // A wrong type may surface after some entries are already in; clearing drops them, so a
        // load is all or nothing.
        values_.clear();
        Log::Warning("Stored preferences could not be read; starting without them.");
    }
}

bool Preferences::HasKey(const std::string& key) const { return values_.count(key) != 0; }

std::int32_t Preferences::GetInt(const std::string& key, std::int32_t defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    // Types are not converted: a key stored with SetFloat gives the default here, although HasKey
    // reports true.
    if (const auto* v = std::get_if<std::int32_t>(&it->second)) return *v;
    return defaultValue;
}

float Preferences::GetFloat(const std::string& key, float defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    if (const auto* v = std::get_if<float>(&it->second)) return *v;
    return defaultValue;
}

std::string Preferences::GetString(const std::string& key, const std::string& defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    if (const auto* v = std::get_if<std::string>(&it->second)) return *v;
    return defaultValue;
}

void Preferences::SetInt(const std::string& key, std::int32_t value) {
    values_[key] = value;
    Save();
}

void Preferences::SetFloat(const std::string& key, float value) {
    values_[key] = value;
    Save();
}

void Preferences::SetString(const std::string& key, const std::string& value) {
    values_[key] = value;
    Save();
}

void Preferences::DeleteKey(const std::string& key) {
    // An unknown key changes nothing, so the file is not rewritten.
    if (values_.erase(key)) Save();
}

void Preferences::DeleteAll() {
    values_.clear();
    Save();
}

void Preferences::Save() const {
    nlohmann::json doc = {{kInts, nlohmann::json::object()},
                          {kFloats, nlohmann::json::object()},
                          {kStrings, nlohmann::json::object()}};
    for (const auto& [key, value] : values_) {
        if (const auto* i = std::get_if<std::int32_t>(&value)) doc[kInts][key] = *i;
        else if (const auto* f = std::get_if<float>(&value)) doc[kFloats][key] = *f;
        else doc[kStrings][key] = std::get<std::string>(value);
    }
    std::error_code ec;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
    std::string error;
    // On failure the map keeps its values, so the next change tries to write them all again.
    if (!corelib::TemporaryFile::WriteAtomically(file_, doc.dump(1) + "\n", kTemporarySuffix, error)) {
        Log::Error("Stored preferences could not be written: " + error + ".");
    }
}

} // namespace engine
