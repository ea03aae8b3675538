/*
 * Checks which log calls get through at each level, how their items become text, and how the log
 * file is named. Messages that pass are collected by the engine fixture and compared in order. The
 * level outlives a single test, so a test that depends on it creates a logger first, and the test
 * of the initial state has to run before any other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/Logger.h"
#include "tests/launcher/LauncherScene.h"

namespace {

using launcher::Logger;
using launcher::ZephConst;
using engine::LogType;

class LoggerTest : public ::testing::Test, public launchertest::LauncherScene {
protected:
    // A logger copies the level from Main's settings when it is created.
    void UseLevel(ZephConst::LogLevel level) {
        // The setting must change before the component is added; a logger that already exists
        // would not pick it up. With several loggers in the scene the latest one decides the
        // level.
        setting->LogLevel = level;
        engine::GameObject::Create("Logger")->AddComponent<Logger>();
    }
    void CallAll() {
        Logger::Verbose("v");
        Logger::Debug("d");
        Logger::Log("l");
        Logger::LogWarning("w");
        Logger::LogError("e");
    }
    // Verbose, Debug and Log all arrive with the engine type Log, so only the text tells them
    // apart, as in "Log:v" and "Log:d".
    std::vector<std::string> Received() const {
        std::vector<std::string> texts;
        for (const auto& m : messages) texts.push_back(engine::ToText(m.Type) + ":" + m.Condition);
        return texts;
    }
};

// Runs first in this program: the level is per process.
TEST_F(LoggerTest, EveryCallPassesBeforeAnyLoggerExists) {
    CallAll();
    EXPECT_EQ(Received(), (std::vector<std::string>{"Log:v", "Log:d", "Log:l", "Warning:w", "Error:e"}));
}

TEST_F(LoggerTest, TheLevelGatesEachCall) {
    struct Case {
        ZephConst::LogLevel level;
        std::vector<std::string> received;
    };
    // A level lets through its own calls and the more severe ones: Info drops v and d and keeps
    // three. The value 5 lies above Error and silences everything.
    const Case cases[] = {
        {ZephConst::LogLevel::Verbose, {"Log:v", "Log:d", "Log:l", "Warning:w", "Error:e"}},
        {ZephConst::LogLevel::Debug, {"Log:d", "Log:l", "Warning:w", "Error:e"}},
        {ZephConst::LogLevel::Info, {"Log:l", "Warning:w", "Error:e"}},
        {ZephConst::LogLevel::Warning, {"Warning:w", "Error:e"}},
        {ZephConst::LogLevel::Error, {"Error:e"}},
        {static_cast<ZephConst::LogLevel>(5), {}},
    };
    for (const auto& c : cases) {
        UseLevel(c.level);
        // Cleared after the logger is created, so that only the five calls are compared.
        messages.clear();
        CallAll();
        EXPECT_EQ(Received(), c.received) << launcher::ToText(c.level);
    }
}

TEST_F(LoggerTest, ItemsAreConcatenatedAsText) {
    UseLevel(ZephConst::LogLevel::Verbose);
    messages.clear();
    const std::string name = "catalog";
    // A bool becomes "True", a named enumerator its name, and ChannelType 0 its number. A call
    // without items still sends an empty message.
    Logger::Log("download ", name, " ", 42, " ", true, " ", 0.5f, " ", ZephConst::PackageType::Product, " ",
                static_cast<ZephConst::ChannelType>(0));
    Logger::Log();
    EXPECT_EQ(Received(), (std::vector<std::string>{"Log:download catalog 42 True 0.5 Product 0", "Log:"}));
}

TEST_F(LoggerTest, AnAbsentItemFailsOnlyWhenTheGatePasses) {
    UseLevel(ZephConst::LogLevel::Warning);
    const char* absent = nullptr;
    // At Warning the Log call is stopped before its items are turned into text, so the null
    // pointer is not touched. LogWarning passes the gate and throws on it.
    EXPECT_NO_THROW(Logger::Log("x", absent));
    EXPECT_THROW(Logger::LogWarning("x", absent), corelib::NullReferenceException);
}

TEST_F(LoggerTest, TheLoggerIsFoundButNotRegisteredByItsOwnCreation) {
    auto* logger = engine::GameObject::Create("Logger")->AddComponent<Logger>();
    EXPECT_EQ(launcher::MonoSingleton<Logger>::Instance(), logger);
    EXPECT_TRUE(Logger::DataPath().empty()); // the file log was not started
}

TEST_F(LoggerTest, LogFileNameReplacesBlanksSlashesAndColons) {
    // Each blank, slash and colon becomes one underscore and "_Log.txt" is appended. The digits
    // are not padded and other characters stay, as the second case shows.
    EXPECT_EQ(Logger::LogFileName("12/27/2026 09:05:03"), "12_27_2026_09_05_03_Log.txt");
    EXPECT_EQ(Logger::LogFileName("2026/1/2 上午 3:04:05"), "2026_1_2_上午_3_04_05_Log.txt");
}

} // namespace
