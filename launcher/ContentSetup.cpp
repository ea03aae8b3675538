#include "launcher/ContentSetup.h"

#include <memory>

#include "platform/content/ContentSystem.h"
#include "platform/engine/Application.h"

namespace launcher {

std::filesystem::path ContentSetup::DefaultContentSettingsFile() { return VIREO_DEFAULT_CONTENT_SETTINGS; }

content::ContentSettings ContentSetup::Settings(const DeploySettings& deploy) {
    content::ContentSettings settings;
    settings.RemoteRoot = deploy.Get(DeploySettings::ContentRemoteRoot);
    settings.PublicKey = deploy.Get(DeploySettings::ContentPublicKey);
    if (settings.RemoteRoot.empty() || settings.PublicKey.empty()) {
        const DeploySettings packed = DeploySettings::Load(DefaultContentSettingsFile());
        if (settings.RemoteRoot.empty()) settings.RemoteRoot = packed.Get(DeploySettings::ContentRemoteRoot);
        if (settings.PublicKey.empty()) settings.PublicKey = packed.Get(DeploySettings::ContentPublicKey);
    }
    const std::string& data =
        engine::Application::IsMobilePlatform() ? engine::Application::PersistentDataPath() : engine::Application::DataPath();
    settings.CacheFolder = std::filesystem::path(data) / "Vireo" / "ContentCache";
    return settings;
}

void ContentSetup::Install() {
    content::ContentSystem::Install(std::make_unique<content::ContentSystem>(Settings(DeploySettings::Current())));
}

} // namespace launcher
