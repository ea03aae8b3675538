#pragma once
// Stored preferences: integers, floats and texts by key, kept in one file.
// Every change is written at once, atomically (a temporary file renamed over
// the old one), so a crash never leaves a half-written file.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace engine {

class Preferences {
public:
    // Loads the file when it exists; an unreadable file is reported and starts empty.
    explicit Preferences(std::filesystem::path file);

    bool HasKey(const std::string& key) const;
    std::int32_t GetInt(const std::string& key, std::int32_t defaultValue = 0) const;
    float GetFloat(const std::string& key, float defaultValue = 0.0f) const;
    std::string GetString(const std::string& key, const std::string& defaultValue = {}) const;
    void SetInt(const std::string& key, std::int32_t value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    void DeleteKey(const std::string& key);
    void DeleteAll();
    // Writes the file (changes already do).
    void Save() const;

    const std::filesystem::path& File() const { return file_; }

private:
    using Value = std::variant<std::int32_t, float, std::string>;
    std::filesystem::path file_;
    std::map<std::string, Value> values_;
};

} // namespace engine
