/*
 * Counts frames while counting is on and turns them into a rate, a running average and the label's
 * text once per interval. Start caches the package type that Update tests, and SetMove clears the
 * sums so that an average covers one run of counting.
 */
#include "launcher/ui/ShowFps.h"

#include "launcher/ItemText.h"
#include "launcher/Main.h"
#include "platform/engine/Application.h"

namespace launcher {

void ShowFps::Start() {
    Main* main = Main::Instance();
    if (!main || !main->Setting) throw corelib::NullReferenceException("Object reference not set to an instance of an object.");
    packageType = main->Setting->PackageType;
    if (engine::Text* text = fpsTxt.Get()) text->SetEnabled(packageType != ZephConst::PackageType::Product);
    lastInterval = engine::Application::RealtimeSinceStartup();
    frames = 0;
}

void ShowFps::SetMove(bool move) {
    lastInterval = engine::Application::RealtimeSinceStartup();
    frames = 0;
    fpsSum = 0.0f;
    count = 0;
    beMove = move;
}

void ShowFps::Update() {
    if (packageType == ZephConst::PackageType::Product || !beMove) return;
    ++frames;
    const float now = engine::Application::RealtimeSinceStartup();
    if (now >= lastInterval + updateInterval) {
        // Divides by the time that really passed, since the closing frame lands past the interval:
        // 33 frames in 0.55 s give 60.
        fps = static_cast<float>(frames) / (now - lastInterval);
        fpsSum += fps;
        ++count;
        fpsAver = fpsSum / static_cast<float>(count);
        lastInterval = now;
        frames = 0;
        if (engine::Text* text = fpsTxt.Get()) text->SetText(FloatText(fps));
    }
}

} // namespace launcher
