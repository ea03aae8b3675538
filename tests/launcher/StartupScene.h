/*
 * Publishes a content source, installs the process-wide services, builds the scene objects and
 * then lets a test pump frames until an expected state appears. The constructor does everything up
 * to the first frame, in a fixed order: content first, then the Java classes and SDKs, then the
 * objects that use them. Each SDK is handed over as a unique_ptr while the scene keeps a plain
 * pointer for inspection. Tests then drive the engine with RunUntil or RunFrames and read the
 * outcome from the messages that the base fixture collects. The destructor takes the shared state
 * down again, engine first.
 */
#pragma once
// The first scene and its services for the start-up tests: a "Main" object
// with "UICanvas/Dialog" and its settings, the loading view, the Java side,
// recording SDKs, and a content system over a published folder holding the
// nine metadata images and the test game module.
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "launcher/Main.h"
#include "launcher/ui/BuiltinResources.h"
#include "launcher/ui/MessageBox.h"
#include "platform/javabridge/AndroidPlayer.h"
#include "platform/runtime/MetadataImage.h"
#include "platform/sdk/AdsSdk.h"
#include "platform/sdk/CrashReporter.h"
#include "platform/sdk/StoreSdk.h"
#include "tests/platform/content/ContentFixture.h"

namespace launchertest {

// Records like the default reporter, without a process-wide signal handler.
class RecordingCrashReporter final : public sdk::ICrashReporter {
public:
    void Init(std::shared_ptr<javabridge::JavaObject> context) override { Context = std::move(context); }
    void SetDebugMode(bool on) override { DebugMode = on; }
    void EnableExceptionHandler() override { HandlerEnabled = true; }
    std::shared_ptr<javabridge::JavaObject> Context;
    bool DebugMode = false;
    bool HandlerEnabled = false;
};

inline const std::string kRoot = "Assets/AssetPackage/HotFixDll/";

// The content of a start-up: the eight labels' demo files, the nine images and the game module.
inline contenttest::Source GameSource() {
    contenttest::Source source = contenttest::DemoSource();
    // Each image carries its own file name as assembly name and is stored under the folder, that
    // name and an extra ".bytes". The iterator-range string keeps zero bytes that a C string would
    // cut off.
    for (const std::string& file : launcher::Main::AOTMetaAssemblyFiles()) {
        runtime::MetadataImage image;
        image.Flags = runtime::MetadataImage::SupersetFlag;
        image.AssemblyName = file;
        const auto bytes = image.Write();
        source[kRoot + file + ".bytes"] = {"HotFix", std::string(bytes.begin(), bytes.end())};
    }
    // The key has the same shape as those of the images:
    // "Assets/AssetPackage/HotFixDll/Vireo.HotFix.dll.bytes".
    source[kRoot + "Vireo.HotFix.dll.bytes"] = {"HotFix", contenttest::ReadFile(LAUNCHER_TEST_GAME_MODULE)};
    return source;
}

class StartupScene : public contenttest::ContentFixture {
public:
    explicit StartupScene(const contenttest::Source& source = GameSource()) : setting(std::make_unique<launcher::ZephSetting>()) {
        Publish(source);
        // The fixture gives up its content system here, so publishing comes first and later code
        // goes through ContentSystem.
        content::ContentSystem::Install(std::move(system));
        launcher::BuiltinResources::Register();
        javabridge::AndroidPlayer::Define(launcher::Main::JavaPlayerClass());
        sdk::CrashReporter::DefineJavaStartupClass(launcher::Main::JavaCrashStartupClass());
        auto reporter = std::make_unique<RecordingCrashReporter>();
        // Taken before the move, because the unique_ptr is empty afterwards; the same holds for
        // store and ads below.
        crash = reporter.get();
        sdk::ICrashReporter::Install(std::move(reporter));
        auto store = std::make_unique<sdk::StoreSdk>();
        // The local variable hides the member of the same name, hence this->.
        this->store = store.get();
        sdk::IStoreSdk::Install(std::move(store));
        auto ads = std::make_unique<sdk::AdsSdk>();
        this->ads = ads.get();
        sdk::IAdsSdk::Install(std::move(ads));

        mainObject = engine::GameObject::Create("Main");
        engine::GameObject* canvas = engine::GameObject::Create("UICanvas", engine::TransformKind::Rect);
        canvas->GetTransform()->SetParent(mainObject->GetTransform(), false);
        dialogs = engine::GameObject::Create("Dialog", engine::TransformKind::Rect);
        dialogs->GetTransform()->SetParent(canvas->GetTransform(), false);
        main = mainObject->AddComponent<launcher::Main>();
        // Main gets a plain pointer, so the scene has to keep the setting alive as long as the
        // engine runs Main.
        main->Setting = setting.get();
        launcher::BuiltinResources::BuildLoadingView(*engine::GameObject::Create("LoadingView", engine::TransformKind::Rect));
    }
    ~StartupScene() {
        // Explicit, because derived members are destroyed before the base class: without it the
        // setting would be gone while the engine still held Main.
        engine.Shutdown();
        content::ContentSystem::Uninstall();
        // The box lists are static and would otherwise carry over into the next test.
        launcher::MessageBox::Dispose();
    }

    // Runs frames (real time passes for the content workers) until done() holds; bounded.
    bool RunUntil(const std::function<bool()>& done, int maxMilliseconds = 10000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMilliseconds);
        // The condition is tested before the limits, so a state that already holds returns true
        // without a frame, and one reached in the same frame as a quit still counts.
        while (!done()) {
            if (std::chrono::steady_clock::now() > until || engine.QuitRequested()) return false;
            engine.RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Runs the full number even after a quit request; zero or less runs none.
    void RunFrames(int frames) {
        for (int i = 0; i < frames; ++i) {
            engine.RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    int Count(const std::string& prefix) const {
        int n = 0;
        // rfind with position 0 matches at the start of the text only, so a prefix found further
        // inside does not count.
        for (const auto& m : messages) n += m.Condition.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    bool Logged(const std::string& prefix) const { return Count(prefix) > 0; }
    // The prefix ends before "shared Main: yes" or "no", so this holds for either result.
    bool HandedOver() const { return Logged("[TestGame] StartHotFix"); }

    std::unique_ptr<launcher::ZephSetting> setting;
    // These pointers own nothing: the engine holds the objects, and Install took the services.
    engine::GameObject* mainObject = nullptr;
    engine::GameObject* dialogs = nullptr;
    launcher::Main* main = nullptr;
    RecordingCrashReporter* crash = nullptr;
    sdk::StoreSdk* store = nullptr;
    sdk::AdsSdk* ads = nullptr;
};

} // namespace launchertest
