/*
 * Checks that stored preferences can be read back from disk and that a damaged file does not
 * prevent a start. Separate engine or Preferences objects on the same folder stand in for separate
 * runs of the program.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine/Application.h"
#include "platform/engine/Preferences.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

TEST(PreferencesTest, SurviveARestartOfTheEngine) {
    engine::Log::SetEcho(nullptr);
    enginetest::TempFolder folder;
    {
        // The inner scope destroys the first engine before the second one opens the same folder.
        engine::Engine first(enginetest::TestConfig(folder.Path(), std::make_shared<engine::ManualClock>()));
        EXPECT_FALSE(engine::Application::Prefs().HasKey("FirstEnterGame"));
        engine::Application::Prefs().SetInt("FirstEnterGame", 1);
        engine::Application::Prefs().SetString("Name", "player \"one\"");
        engine::Application::Prefs().SetFloat("Volume", 0.25f);
    }
    engine::Engine second(enginetest::TestConfig(folder.Path(), std::make_shared<engine::ManualClock>()));
    auto& prefs = engine::Application::Prefs();
    EXPECT_TRUE(prefs.HasKey("FirstEnterGame"));
    EXPECT_EQ(prefs.GetInt("FirstEnterGame"), 1);
    EXPECT_EQ(prefs.GetString("Name"), "player \"one\"");
    // 0.25 has an exact binary form, so comparing for equality is sound after the trip through
    // text.
    EXPECT_EQ(prefs.GetFloat("Volume"), 0.25f);
    EXPECT_EQ(prefs.GetInt("Name", 7), 7); // wrong kind gives the default
    EXPECT_TRUE(prefs.File().string().starts_with(folder.Path().string()));
    EXPECT_FALSE(std::filesystem::exists(prefs.File().string() + ".tmp"));
}

TEST(PreferencesTest, AnUnreadableFileStartsEmpty) {
    engine::Log::SetEcho(nullptr);
    enginetest::TempFolder folder;
    // The temporary stream closes at the end of the statement, so the broken text is on disk
    // before it is read.
    std::ofstream(folder.Path() / "prefs.json") << "{ not json";
    engine::Preferences prefs(folder.Path() / "prefs.json");
    EXPECT_FALSE(prefs.HasKey("anything"));
    prefs.SetInt("k", 2);
    // The first object is still alive here, so the value must have reached the file without
    // waiting for its destructor.
    EXPECT_EQ(engine::Preferences(folder.Path() / "prefs.json").GetInt("k"), 2);
}

} // namespace
