// The launcher program: builds the first scene, starts the engine with a
// terminal presenter and runs until the player quits (or, with
// --exit-after-handover, a few frames after the game code took over).
//
//   vireo_launcher [--accept-consent] [--exit-after-handover] [--data DIR]
//                  [--settings FILE] [--max-frames N]
//
// --accept-consent answers the consent dialog with its OK button and takes no
// keyboard input (unattended runs); otherwise the player answers on stdin.
// The deployment settings come from --settings, else $VIREO_DEPLOY_SETTINGS
// or the data folder's deploy.settings; the content not set there is the
// content the build packed.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

#include "launcher/ContentSetup.h"
#include "launcher/DeploySettings.h"
#include "launcher/Main.h"
#include "launcher/ui/BuiltinResources.h"
#include "platform/content/ContentSystem.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/KeyboardAnswers.h"
#include "platform/engine/Log.h"
#include "platform/engine/ScriptedAnswers.h"
#include "platform/engine/TerminalPresenter.h"
#include "platform/javabridge/AndroidPlayer.h"
#include "platform/sdk/CrashReporter.h"

namespace {

struct Options {
    bool AcceptConsent = false;
    bool ExitAfterHandOver = false;
    std::string DataPath;
    std::string SettingsFile;
    long MaxFrames = 60 * 120;
};

// Ends the run a few frames after the game code took over.
class ExitAfterHandOver final : public engine::Component {
protected:
    void Update() override {
        launcher::Main* main = launcher::Main::Instance();
        if (main && main->assembly && ++frames_ > 3) engine::Application::Quit();
    }

private:
    int frames_ = 0;
};

bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (arg == "--accept-consent") {
            options.AcceptConsent = true;
        } else if (arg == "--exit-after-handover") {
            options.ExitAfterHandOver = true;
        } else if (arg == "--data") {
            if (!value(options.DataPath)) return false;
        } else if (arg == "--settings") {
            if (!value(options.SettingsFile)) return false;
        } else if (arg == "--max-frames") {
            std::string text;
            if (!value(text)) return false;
            options.MaxFrames = std::strtol(text.c_str(), nullptr, 10);
        } else {
            return false;
        }
    }
    return true;
}

// The settings asset as the first scene authors it.
launcher::ZephSetting& DemoSetting() {
    static launcher::ZephSetting setting;
    setting.ChannelType = launcher::ZephConst::ChannelType::TapTap;
    setting.PackageType = launcher::ZephConst::PackageType::Develop;
    setting.LogLevel = launcher::ZephConst::LogLevel::Debug;
    setting.GroMoreAppId = "vireo-demo";
    return setting;
}

void BuildFirstScene() {
    engine::GameObject* mainObject = engine::GameObject::Create("Main");
    engine::GameObject* canvas = engine::GameObject::Create("UICanvas", engine::TransformKind::Rect);
    canvas->GetTransform()->SetParent(mainObject->GetTransform(), false);
    engine::GameObject::Create("Dialog", engine::TransformKind::Rect)->GetTransform()->SetParent(canvas->GetTransform(), false);
    launcher::Main* main = mainObject->AddComponent<launcher::Main>();
    main->Setting = &DemoSetting();
    launcher::BuiltinResources::BuildLoadingView(*engine::GameObject::Create("LoadingView", engine::TransformKind::Rect));
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::cerr << "usage: vireo_launcher [--accept-consent] [--exit-after-handover] [--data DIR] [--settings FILE]"
                     " [--max-frames N]\n";
        return 2;
    }
    engine::EngineConfig config;
    config.DataPath = options.DataPath;
    engine::Engine engine(config);

    if (!options.SettingsFile.empty()) {
        launcher::DeploySettings::Install(launcher::DeploySettings::Load(options.SettingsFile));
    }
    launcher::ContentSetup::Install();

    // The platform side the launcher talks to.
    javabridge::AndroidPlayer::Define(launcher::Main::JavaPlayerClass());
    sdk::CrashReporter::DefineJavaStartupClass(launcher::Main::JavaCrashStartupClass());
    auto reporter = std::make_unique<sdk::CrashReporter>();
    reporter->SetCrashFile(engine.PersistentDataPath() + "/crash.txt");
    sdk::ICrashReporter::Install(std::move(reporter));
    launcher::BuiltinResources::Register();

    std::unique_ptr<engine::IAnswerSource> answers;
    if (options.AcceptConsent) {
        answers = std::make_unique<engine::ScriptedAnswers>(std::vector<std::string>{"同意"});
    } else {
        answers = std::make_unique<engine::KeyboardAnswers>(std::cin);
    }
    engine.SetPresenter(std::make_unique<engine::TerminalPresenter>(std::cout, std::move(answers), ::isatty(STDOUT_FILENO) != 0));

    BuildFirstScene();
    if (options.ExitAfterHandOver) engine::GameObject::Create("DemoExit")->AddComponent<ExitAfterHandOver>();
    engine.Run(options.MaxFrames);
    engine.Shutdown();
    content::ContentSystem::Uninstall();
    return 0;
}
