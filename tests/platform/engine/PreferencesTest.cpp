/*
 * Checks that preferences persist through a JSON file, and that loading and saving cope with
 * whatever already lies at that path or at its temporary names. Each test works in its own
 * temporary folder, so files are shared only between the objects inside one test. The first test
 * goes through a whole engine and its global accessor; the others build the store directly on a
 * path. Saved values are checked through a second instance that reads the file again, since the
 * writer's own memory would prove nothing about the disk.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/engine/Application.h"
#include "platform/engine/Preferences.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

TEST(PreferencesTest, SurviveARestartOfTheEngine) {
    engine::Log::SetEcho(nullptr);
    enginetest::TempFolder folder;
    {
        // The inner scope destroys this engine before the second one starts on the same folder, so
        // the values can only come back from disk.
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
    EXPECT_EQ(prefs.GetFloat("Volume"), 0.25f);
    EXPECT_EQ(prefs.GetInt("Name", 7), 7); // wrong kind gives the default
    EXPECT_TRUE(prefs.File().string().starts_with(folder.Path().string()));
    for (const auto& item : std::filesystem::directory_iterator(folder.Path())) EXPECT_NE(item.path().extension(), ".tmp");
}

TEST(PreferencesTest, AnUnreadableFileStartsEmpty) {
    engine::Log::SetEcho(nullptr);
    enginetest::TempFolder folder;
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
    // closed before the load below.
    std::ofstream(folder.Path() / "prefs.json") << "{ not json";
    engine::Preferences prefs(folder.Path() / "prefs.json");
    EXPECT_FALSE(prefs.HasKey("anything"));
    prefs.SetInt("k", 2);
    // The first instance is still alive here, so the value must have been written by SetInt itself
    // and not by a destructor.
    EXPECT_EQ(engine::Preferences(folder.Path() / "prefs.json").GetInt("k"), 2);
}

TEST(PreferencesTest, AFifoOrAHugeFileInPlaceOfTheFileStartsEmptyAndTheNextSaveReplacesIt) {
    engine::Log::SetEcho(nullptr);
    enginetest::TempFolder folder;
    const auto file = folder.Path() / "prefs.json";
    for (const bool fifo : {true, false}) {
        // Clears the regular file that the first pass saved; on that first pass nothing exists
        // yet, which remove reports without throwing.
        std::filesystem::remove(file);
        if (fifo) {
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        } else {
            std::ofstream(file) << "{}";
            std::filesystem::resize_file(file, std::uintmax_t{1} << 30);
        }
        // Read on a thread of its own, so that a read that blocks fails the test instead of hanging it.
        std::unique_ptr<engine::Preferences> prefs;
        std::atomic<bool> done{false};
        std::thread reader([&] {
            prefs = std::make_unique<engine::Preferences>(file);
            done = true;
        });
        // Waits at most 500 × 10 ms, about 5 s, and stops early once the load is done.
        for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool blocked = !done;
        if (blocked) {
            // Opening the write end releases a reader stuck on the FIFO, and closing it gives that
            // reader end of file, so the join can return. O_NONBLOCK keeps this open from hanging
            // in turn when nobody reads.
            const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        // Join before any ASSERT: an early return would destroy a joinable thread, which
        // terminates the process. It also makes prefs visible to this thread.
        reader.join();
        ASSERT_FALSE(blocked) << (fifo ? "a FIFO" : "a 1 GiB file") << " blocked the read";
        EXPECT_FALSE(prefs->HasKey("FirstEnterGame"));
        prefs->SetInt("FirstEnterGame", 1);
        // symlink_status does not follow links, so a link to a regular file would fail here too.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
        EXPECT_EQ(engine::Preferences(file).GetInt("FirstEnterGame"), 1);
    }
}

TEST(PreferencesTest, ALinkAtATemporaryNameIsNeverWrittenThrough) {
    engine::Log::SetEcho(nullptr);
    enginetest::TempFolder folder;
    const auto file = folder.Path() / "prefs.json";
    const auto victim = folder.Path() / "victim.txt";
    std::ofstream(victim) << "someone else's";
    std::filesystem::create_symlink(victim, file.string() + ".tmp");
    engine::Preferences prefs(file);
    prefs.SetInt("FirstEnterGame", 1);
    std::ifstream in(victim);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "someone else's");
    EXPECT_EQ(engine::Preferences(file).GetInt("FirstEnterGame"), 1);
}

TEST(PreferencesTest, TemporariesLeftByAnEarlierCrashAreRemovedAtLoadButLinksAndOthersStay) {
    engine::Log::SetEcho(nullptr);
    enginetest::TempFolder folder;
    const auto at = [&](const char* name) { return folder.Path() / name; };
    std::ofstream(at("victim.txt")) << "someone else's";
    std::ofstream(at("prefs.json")) << R"({"int":{"k":3}})";
    // Only the first two names have both the "prefs.json." prefix and the ".tmp" ending; the
    // others miss one of them and must survive.
    for (const char* name : {"prefs.json.1-123.tmp", "prefs.json.2-456.tmp", "other.json.1-1.tmp", "prefs.json.tmpx"})
        std::ofstream(at(name)) << "{}";
    // This name fits the pattern as well, so only its being a link keeps it.
    std::filesystem::create_symlink(at("victim.txt"), at("prefs.json.3-789.tmp"));
    engine::Preferences prefs(at("prefs.json"));
    EXPECT_EQ(prefs.GetInt("k"), 3);
    std::vector<std::string> left;
    for (const auto& item : std::filesystem::directory_iterator(folder.Path())) left.push_back(item.path().filename().string());
    // Directory iteration has no specified order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"other.json.1-1.tmp", "prefs.json", "prefs.json.3-789.tmp", "prefs.json.tmpx",
                                              "victim.txt"}));
}

} // namespace
