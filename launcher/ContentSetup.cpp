#include "launcher/ContentSetup.h"

#include <memory>
#include <system_error>

#include "platform/content/ContentSystem.h"
#include "platform/corelib/Format.h"
#include "platform/corelib/RegularFile.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"

namespace launcher {

namespace {

bool IsAddress(const std::string& root) { return root.find("://") != std::string::npos; }

} // namespace

std::filesystem::path ContentSetup::InstalledSettingsFile() {
    std::error_code ec;
    // The link names the running executable whatever the working directory is. If it cannot be
    // read, the empty path returned here makes Install log the missing file.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    // The same place relative to the program in the build tree and in an installation.
    return (executable.parent_path() / VIREO_INSTALLED_CONTENT_SETTINGS).lexically_normal();
}

content::ContentSettings ContentSetup::Settings(const std::filesystem::path& installed) {
    const DeploySettings file = DeploySettings::ReadFile(installed);
    content::ContentSettings settings;
    settings.RemoteRoot = file.Get(DeploySettings::ContentRemoteRoot);
    settings.PublicKey = file.Get(DeploySettings::ContentPublicKey);
    if (!settings.RemoteRoot.empty() && !IsAddress(settings.RemoteRoot)) {
        // The installation may move: its content folder is found from the file's place.
        const std::filesystem::path folder =
            (std::filesystem::absolute(installed).parent_path() / settings.RemoteRoot).lexically_normal();
        settings.RemoteRoot = "file://" + folder.generic_string();
    }
    const std::string& data =
        engine::Application::IsMobilePlatform() ? engine::Application::PersistentDataPath() : engine::Application::DataPath();
    settings.CacheFolder = std::filesystem::path(data) / "Vireo" / "ContentCache";
    settings.CacheRoot = data;
    return settings;
}

void ContentSetup::Install(const DeploySettings& deploy, const std::filesystem::path& installed) {
    for (const std::string& warning : deploy.Warnings()) engine::Log::Warning(warning);
    if (!corelib::RegularFile::IsRegular(installed)) {
        engine::Log::Error(corelib::Format("[Launcher] The installation's content settings are missing: {0}",
                                           installed.string()));
    }
    content::ContentSystem::Install(std::make_unique<content::ContentSystem>(Settings(installed)));
}

} // namespace launcher
