#include "launcher/DeploySettings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "platform/corelib/Format.h"
#include "platform/corelib/RegularFile.h"
#include "platform/corelib/Trim.h"
#include "platform/engine/Application.h"

namespace launcher {

namespace {

std::unique_ptr<DeploySettings>& Installed() {
    static std::unique_ptr<DeploySettings> installed;
    return installed;
}

constexpr std::int64_t kMaxFileBytes = 64 * 1024;

const char* const kKnownKeys[] = {DeploySettings::TcpServerTest248, DeploySettings::TcpServerHarrow,
                                  DeploySettings::TcpServerPublic98, DeploySettings::StoreClientId,
                                  DeploySettings::StoreClientToken,  DeploySettings::StoreHostApi,
                                  DeploySettings::PrivacyPolicyUrl,  DeploySettings::UserAgreementUrl,
                                  DeploySettings::JavaPlayerClass,   DeploySettings::JavaCrashStartupClass};
const char* const kContentKeys[] = {DeploySettings::ContentRemoteRoot, DeploySettings::ContentPublicKey};

constexpr const char* kOnlyInstallation =
    "is ignored: deployment settings come only from the installation (share/vireo/deploy.settings).";
constexpr const char* kOnlyInstallationContent =
    "is ignored: the content root and its key come only from the installation.";

bool IsContentKey(std::string_view key) {
    return std::find(std::begin(kContentKeys), std::end(kContentKeys), key) != std::end(kContentKeys);
}

bool All(std::string_view text, int (*allowed)(int)) {
    return std::all_of(text.begin(), text.end(), [allowed](char c) { return allowed(static_cast<unsigned char>(c)) != 0; });
}
int IsLowerOrDigit(int c) { return std::islower(c) || std::isdigit(c); }
int IsLetterOrDigit(int c) { return std::isalnum(c); }

// Whether the text splits at dots into parts that each pass the test (the number of parts too).
template <class Test>
bool DotParts(std::string_view text, Test test) {
    std::size_t count = 0;
    for (std::size_t at = 0;; ++count) {
        const std::size_t dot = text.find('.', at);
        if (!test(text.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at))) return false;
        if (dot == std::string_view::npos) return test.Count(count + 1);
        at = dot + 1;
    }
}

int IsDigit(int c) { return std::isdigit(c); }

// Four decimal numbers of 0 to 255, without leading zeros.
bool IsDottedIpv4(std::string_view text) {
    struct {
        bool operator()(std::string_view part) const {
            return !part.empty() && part.size() <= 3 && All(part, IsDigit) && (part.size() == 1 || part.front() != '0') &&
                   std::stoi(std::string(part)) <= 255;
        }
        bool Count(std::size_t n) const { return n == 4; }
    } octet;
    return DotParts(text, octet);
}

// Letters, digits and inner hyphens, joined by dots.
bool IsHostName(std::string_view host) {
    struct {
        bool operator()(std::string_view label) const {
            return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
                   All(label, [](int c) { return std::isalnum(c) || c == '-' ? 1 : 0; });
        }
        bool Count(std::size_t) const { return true; }
    } label;
    return host.size() <= 253 && DotParts(host, label);
}

// https://host[:port][/path][?query][#fragment]: no user part, no blank or control character.
bool IsSecureWebAddress(std::string_view text) {
    constexpr std::string_view scheme = "https://";
    if (text.size() > 2048 || text.substr(0, scheme.size()) != scheme) return false;
    if (!All(text, [](int c) { return c > 0x20 && c < 0x7f ? 1 : 0; })) return false;
    const std::string_view rest = text.substr(scheme.size());
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    const std::size_t colon = authority.find(':');
    if (!IsHostName(authority.substr(0, colon))) return false;
    if (colon == std::string_view::npos) return true;
    const std::string_view port = authority.substr(colon + 1);
    return !port.empty() && port.size() <= 5 && All(port, IsDigit) && std::stoi(std::string(port)) >= 1 &&
           std::stoi(std::string(port)) <= 65535;
}

// Identifiers (letters, digits, "_" and "$", not starting with a digit) joined by dots.
bool IsJavaClassName(std::string_view text) {
    struct {
        bool operator()(std::string_view part) const {
            return !part.empty() && !std::isdigit(static_cast<unsigned char>(part.front())) &&
                   All(part, [](int c) { return std::isalnum(c) || c == '_' || c == '$' ? 1 : 0; });
        }
        bool Count(std::size_t) const { return true; }
    } identifier;
    return text.size() <= 256 && DotParts(text, identifier);
}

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

const char* DeploySettings::Form(std::string_view key) {
    if (key == TcpServerTest248 || key == TcpServerHarrow || key == TcpServerPublic98) return "a dotted IPv4 address";
    if (key == StoreClientId) return "18 lower-case letters and digits";
    if (key == StoreClientToken) return "40 letters and digits";
    if (key == StoreHostApi || key == PrivacyPolicyUrl || key == UserAgreementUrl) {
        return "a secure web address (https://host/...)";
    }
    if (key == JavaPlayerClass || key == JavaCrashStartupClass) return "a Java class name";
    return "any text";
}

bool DeploySettings::HasForm(std::string_view key, std::string_view value) {
    if (key == TcpServerTest248 || key == TcpServerHarrow || key == TcpServerPublic98) return IsDottedIpv4(value);
    if (key == StoreClientId) return value.size() == 18 && All(value, IsLowerOrDigit);
    if (key == StoreClientToken) return value.size() == 40 && All(value, IsLetterOrDigit);
    if (key == StoreHostApi || key == PrivacyPolicyUrl || key == UserAgreementUrl) return IsSecureWebAddress(value);
    if (key == JavaPlayerClass || key == JavaCrashStartupClass) return IsJavaClassName(value);
    return true;
}

DeploySettings DeploySettings::ReadFile(const std::filesystem::path& file) {
    DeploySettings settings;
    std::string text;
    if (!corelib::RegularFile::Read(file, kMaxFileBytes, text)) return settings;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string trimmed = corelib::Trim(std::string_view(text).substr(at, end - at));
        at = end + 1;
        if (trimmed.empty() || trimmed.front() == '#') continue;
        const std::size_t equals = trimmed.find('=');
        if (equals == std::string::npos) continue;
        std::string key = corelib::Trim(std::string_view(trimmed).substr(0, equals));
        if (!key.empty()) settings.values_[std::move(key)] = corelib::Trim(std::string_view(trimmed).substr(equals + 1));
    }
    return settings;
}

DeploySettings DeploySettings::Load(const std::filesystem::path& installed, const std::filesystem::path& dataFolderFile) {
    DeploySettings settings;
    const DeploySettings file = ReadFile(installed);
    for (const char* key : kKnownKeys) {
        const std::optional<std::string> value = file.Find(key);
        if (!value) continue;
        if (HasForm(key, *value)) {
            settings.values_[key] = *value;
        } else {
            settings.warnings_.push_back(corelib::Format("[Launcher] {0} in {1} is not {2}; it is left unset.", key,
                                                         installed.string(), Form(key)));
        }
    }

    // Elsewhere, only what tries to set something is reported; nothing is taken.
    const auto ignored = [&settings](const char* key, const std::string& where) {
        const std::string what = corelib::Format("{0} in {1}", key, where);
        settings.warnings_.push_back(IsContentKey(key) ? corelib::Format("[Launcher] {0} {1}", what, kOnlyInstallationContent)
                                                       : IgnoredLine(what));
    };
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(dataFolderFile, ec))) {
        const DeploySettings foreign = ReadFile(dataFolderFile);
        const std::size_t before = settings.warnings_.size();
        for (const char* key : kContentKeys) {
            if (foreign.Find(key)) ignored(key, dataFolderFile.string());
        }
        for (const char* key : kKnownKeys) {
            if (foreign.Find(key)) ignored(key, dataFolderFile.string());
        }
        if (settings.warnings_.size() == before) settings.warnings_.push_back(IgnoredLine(dataFolderFile.string()));
    }
    for (const char* key : kContentKeys) {
        if (std::getenv(EnvironmentName(key).c_str())) ignored(key, "$" + EnvironmentName(key));
    }
    for (const char* key : kKnownKeys) {
        if (std::getenv(EnvironmentName(key).c_str())) ignored(key, "$" + EnvironmentName(key));
    }
    if (std::getenv("VIREO_DEPLOY_SETTINGS")) settings.warnings_.push_back(IgnoredLine("$VIREO_DEPLOY_SETTINGS"));
    return settings;
}

std::filesystem::path DeploySettings::InstalledFile() {
    std::error_code ec;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    // The same place relative to the program in the build tree and in an installation.
    return (executable.parent_path() / VIREO_INSTALLED_DEPLOY_SETTINGS).lexically_normal();
}

std::filesystem::path DeploySettings::DataFolderFile() {
    return std::filesystem::path(engine::Application::DataPath()) / "deploy.settings";
}

std::string DeploySettings::IgnoredLine(std::string_view what) {
    return corelib::Format("[Launcher] {0} {1}", std::string(what), kOnlyInstallation);
}

const DeploySettings& DeploySettings::Current() {
    auto& installed = Installed();
    if (!installed) installed = std::make_unique<DeploySettings>(Load(InstalledFile(), DataFolderFile()));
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
