#pragma once
// Where the launcher's content comes from: the deployment settings
// content_remote_root and content_public_key, and where they are not set,
// the default content this build packed (its content.settings file). The
// cache lies in the application's data folder (the persistent one on mobile
// platforms), under "Vireo/ContentCache".
#include <filesystem>

#include "launcher/DeploySettings.h"
#include "platform/content/ContentSettings.h"

namespace launcher {

class ContentSetup {
public:
    static content::ContentSettings Settings(const DeploySettings& deploy);
    // Installs the process-wide content system with Settings(DeploySettings::Current()).
    static void Install();
    // The settings file the build wrote next to its default content.
    static std::filesystem::path DefaultContentSettingsFile();
};

} // namespace launcher
