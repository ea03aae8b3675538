/*
 * Follows the file log through opening, writing and closing in a single test, comparing the
 * complete file text after each stage. The fixture's clock is set by hand, so the file name and
 * every time stamp are known in advance. The stages build on each other: once the log is closed,
 * later entries and even a new LogStart must leave the text as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "launcher/Logger.h"
#include "tests/launcher/LauncherScene.h"

namespace {

using launcher::Logger;
using engine::LogType;

// A file that cannot be opened gives an empty string, just like an empty file, so compare the
// result with text that is not empty.
std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class LogFileTest : public ::testing::Test, public launchertest::LauncherScene {};

// The file log is per process, so its whole life is one test.
TEST_F(LogFileTest, EntriesNameAndLifeOfTheFileLog) {
    clock->SetLocal({2026, 3, 4, 5, 6, 7});
    const auto logFolder = folder.Path() / "Vireo" / "Log";
    // The name comes from the clock at LogStart: 4 March 2026, 05:06:07. The file already holds a
    // line, which must survive because the logger appends.
    const auto file = logFolder / "03_04_2026_05_06_07_Log.txt";
    std::filesystem::create_directories(logFolder);
    std::ofstream(file, std::ios::binary) << "earlier entry\n";
    messages.clear();

    auto* logger = engine::GameObject::Create("Logger")->AddComponent<Logger>();
    logger->LogStart();
    EXPECT_EQ(Logger::DataPath(), folder.Path().string() + "/Vireo/");
    EXPECT_EQ(Conditions(LogType::Log), (std::vector<std::string>{"LogStart"})); // folders existed

    engine::Log::Write(LogType::Log, "hello 世界", "Main.Start");
    // One second later the entries are stamped 05:06:08, but they still go to the file named after
    // 05:06:07.
    clock->SetLocal({2026, 3, 4, 5, 6, 8});
    engine::Log::Warning("careful");
    engine::Log::Error("failed");
    engine::Log::Exception(corelib::InvalidOperationException("bad state"), "Routine");
    // An assert does not get a line of its own type: its text, its trace, its type name and a 1
    // come out as separate [Log] lines. In the other entries the trace stands in the second
    // brackets, empty when there is none.
    engine::Log::Write(LogType::Assert, "asserted", "trace");

    const std::string a = "03/04/2026 05:06:07";
    const std::string b = "03/04/2026 05:06:08";
    const std::string expected = "earlier entry\n" + a + " [Log][Main.Start] : hello 世界\n" + b +
                                 " [Warning][] : careful\n" + b + " [Error][] : failed\n" + b +
                                 " [Exception][Routine] : InvalidOperationException: bad state\n" + b +
                                 " [Log][] : Log content is null\n" + b + " [Log][] : asserted\n" + b +
                                 " [Log][] : trace\n" + b + " [Log][] : Assert\n" + b + " [Log][] : 1\n";
    EXPECT_EQ(ReadAll(file), expected);

    // A second logger destroyed closes the shared file: the first one's entries then go nowhere.
    auto* second = engine::GameObject::Create("Logger2")->AddComponent<Logger>();
    engine.DestroyImmediate(second->GetGameObject());
    EXPECT_NO_THROW(engine::Log::Info("after close"));
    engine.DestroyImmediate(logger->GetGameObject());
    engine::Log::Info("after destroy");
    EXPECT_EQ(ReadAll(file), expected);

    // Never a second file in this process.
    clock->SetLocal({2026, 3, 4, 5, 7, 0});
    // A newly opened file would be named 03_04_2026_05_07_00_Log.txt, so the count of one entry in
    // the folder shows that none was made.
    engine::GameObject::Create("Logger3")->AddComponent<Logger>()->LogStart();
    engine::Log::Info("ignored");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(logFolder), std::filesystem::directory_iterator()), 1);
    EXPECT_EQ(ReadAll(file), expected);
}

} // namespace
