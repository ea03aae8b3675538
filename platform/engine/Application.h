#pragma once
// Application services of the running engine.
#include <string>

#include "platform/engine/ScreenOrientation.h"

namespace engine {

class Preferences;

class Application {
public:
    // The engine's data folder, and the persistent one (used on mobile platforms).
    static const std::string& DataPath();
    static const std::string& PersistentDataPath();
    static bool IsMobilePlatform();
    static const std::string& ProductName();
    static int TargetFrameRate();
    static void SetTargetFrameRate(int rate);
    // Ends the frame loop after the current frame; every object is then destroyed.
    static void Quit();
    // Seconds of real time since the engine started.
    static float RealtimeSinceStartup();
    // The local date and time in the device's default text form.
    static std::string LocalDateTimeText();
    static Preferences& Prefs();
    static ScreenOrientation Orientation();
    // Opens an http or https address in the system's browser, without a shell.
    // Anything else is refused (false). The address itself is never logged.
    static bool OpenURL(const std::string& url);
    // The check OpenURL applies.
    static bool IsOpenableUrl(const std::string& url);
};

} // namespace engine
