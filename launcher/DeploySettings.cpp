/*
 * Parses key=value text into a map and lays environment values over it. ReadFile only parses; Load
 * builds on it, first removing the installation-only keys and then applying the overrides. One
 * process-wide instance sits behind Installed(), filled by Current on first use or set by Install.
 */
#include "launcher/DeploySettings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/corelib/Trim.h"
#include "platform/engine/Application.h"

namespace launcher {

namespace {

std::unique_ptr<DeploySettings>& Installed() {
    static std::unique_ptr<DeploySettings> installed;
    return installed;
}

// Load looks up environment overrides for these keys only; a key not listed here can still come
// from the file.
const char* const kKnownKeys[] = {DeploySettings::TcpServerTest248, DeploySettings::TcpServerHarrow,
                                  DeploySettings::TcpServerPublic98, DeploySettings::StoreClientId,
                                  DeploySettings::StoreClientToken,  DeploySettings::StoreHostApi,
                                  DeploySettings::PrivacyPolicyUrl,  DeploySettings::UserAgreementUrl,
                                  DeploySettings::JavaPlayerClass,   DeploySettings::JavaCrashStartupClass};
const char* const kInstallationOnlyKeys[] = {DeploySettings::ContentRemoteRoot, DeploySettings::ContentPublicKey};

} // namespace

std::string DeploySettings::EnvironmentName(std::string_view key) {
    std::string name = "VIREO_";
    for (const char c : key) {
        // The character functions are undefined for negative char values, hence the cast. Other
        // characters become '_', so "a.b" and "a_b" share the name VIREO_A_B.
        const auto u = static_cast<unsigned char>(c);
        name += std::isalnum(u) ? static_cast<char>(std::toupper(u)) : '_';
    }
    return name;
}

DeploySettings DeploySettings::ReadFile(const std::filesystem::path& file) {
    DeploySettings settings;
    std::ifstream in(file);
    std::string line;
    while (in && std::getline(in, line)) {
        const std::string trimmed = corelib::Trim(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        // Splits at the first '=', so "a = b=c" gives the key "a" and the value "b=c". A repeated
        // key keeps its last value, and "a=" stores an empty text.
        const std::size_t equals = trimmed.find('=');
        if (equals == std::string::npos) continue;
        std::string key = corelib::Trim(std::string_view(trimmed).substr(0, equals));
        if (!key.empty()) settings.values_[std::move(key)] = corelib::Trim(std::string_view(trimmed).substr(equals + 1));
    }
    return settings;
}

DeploySettings DeploySettings::Load(const std::filesystem::path& file) {
    DeploySettings settings = ReadFile(file);
    for (const char* key : kInstallationOnlyKeys) {
        // Only the key and the place are recorded, never the value. A variable counts as met even
        // when it is empty.
        if (settings.values_.erase(key)) settings.refused_.push_back(std::string(key) + " in " + file.string());
        const std::string variable = EnvironmentName(key);
        if (std::getenv(variable.c_str())) settings.refused_.push_back(std::string(key) + " in $" + variable);
    }
    // Runs after the file was read, so the environment wins; a variable that is set but empty
    // replaces the file's value with an empty text.
    for (const char* key : kKnownKeys) {
        if (const char* value = std::getenv(EnvironmentName(key).c_str())) settings.values_[key] = value;
    }
    return settings;
}

std::filesystem::path DeploySettings::DefaultFile() {
    // An empty variable counts as unset.
    if (const char* env = std::getenv("VIREO_DEPLOY_SETTINGS"); env && *env) return env;
    return std::filesystem::path(engine::Application::DataPath()) / "deploy.settings";
}

const DeploySettings& DeploySettings::Current() {
    auto& installed = Installed();
    if (!installed) installed = std::make_unique<DeploySettings>(Load(DefaultFile()));
    return *installed;
}

// Destroys the previous object, so references obtained from Current earlier must not be used
// afterwards. Called before the first Current, it keeps the default file from being read.
void DeploySettings::Install(DeploySettings settings) { Installed() = std::make_unique<DeploySettings>(std::move(settings)); }

std::optional<std::string> DeploySettings::Find(std::string_view key) const {
    // The map's transparent comparator accepts the view without building a string.
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

} // namespace launcher
