/*
 * Offers the running engine's services as static calls that keep no state of their own and mostly
 * pass straight on to Engine::Current(). Opening a web address takes more: OpenURL checks it with
 * IsOpenableUrl, then gives it to the configured opener or, if there is none, to StartBrowser.
 */
#include "platform/engine/Application.h"

#include <cctype>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

extern char** environ;

namespace engine {

const std::string& Application::DataPath() { return Engine::Current().DataPath(); }
const std::string& Application::PersistentDataPath() { return Engine::Current().PersistentDataPath(); }
bool Application::IsMobilePlatform() { return Engine::Current().Config().MobilePlatform; }
const std::string& Application::ProductName() { return Engine::Current().Config().ProductName; }
int Application::TargetFrameRate() { return Engine::Current().TargetFrameRate(); }
void Application::SetTargetFrameRate(int rate) { Engine::Current().SetTargetFrameRate(rate); }
void Application::Quit() { Engine::Current().Quit(); }
// A float has 24 significant bits, so the steps grow with running time: after 131072 s, about 36
// hours, they are 1/64 s.
float Application::RealtimeSinceStartup() { return static_cast<float>(Engine::Current().Time()); }
std::string Application::LocalDateTimeText() { return Engine::Current().Clock().LocalNow().ToString(); }
Preferences& Application::Prefs() { return Engine::Current().Prefs(); }
ScreenOrientation Application::Orientation() { return Engine::Current().Orientation(); }

bool Application::IsOpenableUrl(const std::string& url) {
    std::string scheme;
    const std::size_t colon = url.find("://");
    if (colon == std::string::npos) return false;
    // Lower-cased for the comparison only, so "HTTPS" passes too.
    for (std::size_t i = 0; i < colon; ++i) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
    if (scheme != "http" && scheme != "https") return false;
    if (url.size() == colon + 3 || url.size() > 8192) return false;
    for (const char c : url) {
        // Unsigned, so that bytes of 0x80 and above are not taken for negative values and refused
        // as control characters.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return false; // no blanks or control characters
    }
    return true;
}

namespace {
bool StartBrowser(const std::string& url) {
    std::string program = "xdg-open";
    // A copy, because argv needs writable characters.
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // Success means that the process was started, not that a page was shown.
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // The child must be waited for, or it would remain as a zombie. Waiting blocks, so a detached
    // thread does it, with its own copy of pid because this function returns first.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}
} // namespace

bool Application::OpenURL(const std::string& url) {
    if (!IsOpenableUrl(url)) {
        Log::Warning("OpenURL refused: only http and https addresses are opened.");
        return false;
    }
    const auto& opener = Engine::Current().Config().UrlOpener;
    // A configured opener replaces the browser start and sees only addresses that passed the
    // check.
    const bool opened = opener ? opener(url) : StartBrowser(url);
    if (!opened) Log::Warning("OpenURL: the browser could not be started.");
    return opened;
}

} // namespace engine
