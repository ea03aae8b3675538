#pragma once
// Deployment values that must not live in the code: game-server addresses,
// the store/login SDK's identifier, token and API host, the consent pages'
// addresses and the Java-side class names. They come only from the
// application's read-only installation, InstalledFile() (share/vireo/
// deploy.settings beside the program's bin/ folder), which the operator
// writes: key=value lines, "#" starts a comment. The data folder and the
// environment are writable by others, so their deploy.settings and $VIREO_*
// variables, which earlier versions read, are ignored, and Load says so.
// Each value's form is checked when it is read; a value of the wrong form is
// left unset, with a warning naming the key. Values are never logged.
//
// The content root and the catalogue's public key live in the installation
// too, in their own file (ContentSetup); in the data folder they are ignored
// with their own warning.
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
    // Of the installation's content settings (ContentSetup), not of this file.
    static constexpr const char* ContentRemoteRoot = "content_remote_root";
    static constexpr const char* ContentPublicKey = "content_public_key";

    DeploySettings() = default;
    // The installation's file, checked value by value; whatever else tries to
    // set a deployment setting (the data folder's file, the environment) is
    // ignored, each with a line in Warnings().
    static DeploySettings Load(const std::filesystem::path& installed, const std::filesystem::path& dataFolderFile);
    // Every key=value of the file as it stands, unchecked (a missing file, or
    // anything but a regular file of at most 64 KiB, gives none).
    static DeploySettings ReadFile(const std::filesystem::path& file);
    // share/vireo/deploy.settings beside the running program's bin/ folder.
    static std::filesystem::path InstalledFile();
    // "<data folder>/deploy.settings", where earlier versions looked.
    static std::filesystem::path DataFolderFile();

    // The process-wide settings: loaded from the installation on first use unless installed.
    static const DeploySettings& Current();
    static void Install(DeploySettings settings);

    std::optional<std::string> Find(std::string_view key) const;
    // The value, or the empty text when the key is not set.
    std::string Get(std::string_view key) const { return Find(key).value_or(std::string()); }
    void Set(std::string key, std::string value) { values_[std::move(key)] = std::move(value); }
    // What Load ignored or left unset, each a whole log line (naming keys, never values).
    const std::vector<std::string>& Warnings() const { return warnings_; }

    // Whether the value has the form the key needs ("a dotted IPv4 address"
    // and so on, see Form); any value of an unknown key has.
    static bool HasForm(std::string_view key, std::string_view value);
    // The form the key's values must have, for messages.
    static const char* Form(std::string_view key);
    static std::string EnvironmentName(std::string_view key);
    // The warning for a source of settings other than the installation: "[Launcher] <what> is ignored: ...".
    static std::string IgnoredLine(std::string_view what);

private:
    std::map<std::string, std::string, std::less<>> values_;
    std::vector<std::string> warnings_;
};

} // namespace launcher
