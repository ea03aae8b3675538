// The launcher program: builds the first scene, starts the engine with a
// terminal presenter and runs until the player quits (or, with
// --exit-after-handover, a few frames after the game code took over, or a
// second after the start-up stopped short of it).
//
//   vireo_launcher [--accept-consent] [--exit-after-handover] [--data DIR]
//                  [--settings FILE] [--max-frames N]
//
// --accept-consent answers the consent dialog with its OK button and takes no
// keyboard input (unattended runs); otherwise the player answers on stdin.
// The deployment settings and the content root and key come only from the
// installation beside the program (share/vireo/deploy.settings and
// content.settings: launcher::DeploySettings, launcher::ContentSetup);
// --settings, kept for earlier callers, is ignored with a warning.
//
// Exit status: 0 when the game code took over and no error went unhandled;
// 1 otherwise, with a last line on stderr saying why; 2 for bad arguments.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

#include "launcher/ContentSetup.h"
#include "launcher/DeploySettings.h"
#include "launcher/Main.h"
#include "launcher/ui/BuiltinResources.h"
#include "launcher/ui/UIPermission.h"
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

// What the run came to, for the exit status and the last line.
struct RunReport {
    bool HandedOver = false;
    bool Stopped = false;   // the start-up stopped short of the hand-over
    bool Unhandled = false; // an error escaped to the engine
    // The last problem logged (an error, an unhandled error or the content
    // system's cause of a failed operation), and the cause logged right before
    // it, which tells what the launcher's own line does not.
    std::string LastProblem;
    std::string CauseBefore;

    void Observe(const std::string& condition, engine::LogType type) {
        const bool contentCause = type == engine::LogType::Warning && condition.rfind("[Content] ", 0) == 0;
        if (type != engine::LogType::Error && type != engine::LogType::Exception && !contentCause) return;
        if (type == engine::LogType::Exception) Unhandled = true;
        CauseBefore = !contentCause && lastWasCause_ ? LastProblem : std::string();
        LastProblem = condition;
        lastWasCause_ = contentCause;
    }

private:
    bool lastWasCause_ = false;
};

// Records whether the game code took over; for an unattended run also ends the
// run a few frames after that, or once the start-up has stopped short of it:
// a second without a content operation or a routine running.
class HandOverWatch final : public engine::Component {
public:
    RunReport* Report = nullptr;
    bool QuitWhenSettled = false;

protected:
    void Update() override {
        launcher::Main* main = launcher::Main::Instance();
        if (main && main->assembly) {
            Report->HandedOver = true;
            if (QuitWhenSettled && ++handOverFrames_ > 3) engine::Application::Quit();
            return;
        }
        const content::ContentSystem* content = content::ContentSystem::TryCurrent();
        const bool busy = (content && content->RunningOperations() > 0) || engine::Engine::Current().RunningRoutines() > 0;
        idleFrames_ = busy ? 0 : idleFrames_ + 1;
        if (QuitWhenSettled && idleFrames_ >= kIdleFrames) {
            Report->Stopped = true;
            engine::Application::Quit();
        }
    }

private:
    static constexpr int kIdleFrames = 60;
    int handOverFrames_ = 0;
    int idleFrames_ = 0;
};

// The last line of a failed run.
std::string FailureLine(const RunReport& report) {
    std::string line = "vireo_launcher: ";
    if (launcher::UIPermission::Declined()) return line + "the player declined the privacy policy and the user agreement";
    if (report.HandedOver) {
        line += "an error went unhandled once the game code was loaded";
    } else {
        line += report.Stopped ? "the start-up stopped before the hand-over" : "the run ended before the hand-over";
    }
    if (!report.LastProblem.empty()) line += ": " + report.LastProblem;
    if (!report.CauseBefore.empty()) line += " (" + report.CauseBefore + ")";
    return line;
}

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
    RunReport report;
    const engine::Log::HandlerId watch = engine::Log::AddHandler(
        [&report](const std::string& condition, const std::string&, engine::LogType type) { report.Observe(condition, type); });

    if (!options.SettingsFile.empty()) {
        engine::Log::Warning(launcher::DeploySettings::IgnoredLine("--settings " + options.SettingsFile));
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
    auto* watcher = engine::GameObject::Create("HandOverWatch")->AddComponent<HandOverWatch>();
    watcher->Report = &report;
    watcher->QuitWhenSettled = options.ExitAfterHandOver;
    engine.Run(options.MaxFrames);
    engine.Shutdown();
    engine::Log::RemoveHandler(watch);
    content::ContentSystem::Uninstall();
    if (report.HandedOver && !report.Unhandled) return 0;
    std::cout << std::flush;
    std::cerr << FailureLine(report) << std::endl;
    return 1;
}
