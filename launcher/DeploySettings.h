#pragma once
// Deployment values that must not live in the code: server addresses, SDK
// identifiers and tokens, page addresses. They are read from a key=value file
// ("# " starts a comment) and may be overridden by environment variables named
// VIREO_ + the key in upper case (tcp_server_harrow: VIREO_TCP_SERVER_HARROW).
// Values are never logged or shown; errors name the key only.
//
// The content root and the catalogue's public key are not deployment settings
// of this kind: the data folder and the environment are writable by others,
// so those two come only from the installation (ContentSetup). Load refuses
// them and remembers that it did.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

class DeploySettings {
public:
    // Keys.
    static constexpr const char* TcpServerTest248 = "tcp_server_test248";
    static constexpr const char* TcpServerHarrow = "tcp_server_harrow";
    static constexpr const char* TcpServerPublic98 = "tcp_server_public98";
    static constexpr const char* StoreClientId = "tap_client_id";
    static constexpr const char* StoreClientToken = "tap_client_token";
    static constexpr const char* StoreHostApi = "tap_host_api";
    static constexpr const char* PrivacyPolicyUrl = "privacy_policy_url";
    static constexpr const char* UserAgreementUrl = "user_agreement_url";
    // Java-side class names: the engine's player class and the crash reporter's start-up class.
    static constexpr const char* JavaPlayerClass = "java_player_class";
    static constexpr const char* JavaCrashStartupClass = "java_crash_startup_class";
    // Installation only: the content root (file://, http://, https:// or a
    // folder relative to the installation's file) and the catalogue's Ed25519
    // public key (hex). Refused by Load.
    static constexpr const char* ContentRemoteRoot = "content_remote_root";
    static constexpr const char* ContentPublicKey = "content_public_key";

    DeploySettings() = default;
    // The file's values (a missing file gives none), then the environment's;
    // the installation-only keys are left out and listed in Refused().
    static DeploySettings Load(const std::filesystem::path& file);
    // Every key=value of the file as it stands, nothing from the environment.
    static DeploySettings ReadFile(const std::filesystem::path& file);
    // The settings file: $VIREO_DEPLOY_SETTINGS, else "<data folder>/deploy.settings".
    static std::filesystem::path DefaultFile();

    // The process-wide settings: loaded from DefaultFile() on first use unless installed.
    static const DeploySettings& Current();
    static void Install(DeploySettings settings);

    std::optional<std::string> Find(std::string_view key) const;
    // The value, or the empty text when the key is not set.
    std::string Get(std::string_view key) const { return Find(key).value_or(std::string()); }
    void Set(std::string key, std::string value) { values_[std::move(key)] = std::move(value); }
    // Where Load met installation-only keys: "<key> in <file>" or "<key> in $<variable>".
    const std::vector<std::string>& Refused() const { return refused_; }

    static std::string EnvironmentName(std::string_view key);

private:
    std::map<std::string, std::string, std::less<>> values_;
    std::vector<std::string> refused_;
};

} // namespace launcher
