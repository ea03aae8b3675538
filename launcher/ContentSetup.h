#pragma once
// Where the launcher's content comes from. The content root and the
// catalogue's public key come only from the application's read-only
// installation: the file InstalledSettingsFile(), which the build writes
// beside its packed default content and installs with it. The data folder,
// the environment and the command line cannot change them (DeploySettings
// reports both keys there as ignored). A root that is not an address is a folder relative to
// that file. The cache lies in the application's data folder (the persistent
// one on mobile platforms), under "Vireo/ContentCache".
#include <filesystem>

#include "launcher/DeploySettings.h"
#include "platform/content/ContentSettings.h"

namespace launcher {

class ContentSetup {
public:
    // share/vireo/content.settings beside the running program's bin/ folder.
    static std::filesystem::path InstalledSettingsFile();
    // The content settings of the installation file.
    static content::ContentSettings Settings(const std::filesystem::path& installed);
    // Installs the process-wide content system from the installation file,
    // logging the deployment settings' warnings (what was ignored or left
    // unset) and an error when the installation file is missing.
    static void Install(const DeploySettings& deploy, const std::filesystem::path& installed);
    static void Install() { Install(DeploySettings::Current(), InstalledSettingsFile()); }
};

} // namespace launcher
