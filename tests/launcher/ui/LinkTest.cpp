/*
 * Runs the link routine against a real content system and checks that it stays alive until both
 * the load and the given sequence are finished. The content system is installed globally for each
 * test, and the engine shuts down before it is removed, so no routine is left using it.
 */
#include <gtest/gtest.h>

#include "launcher/ui/Link.h"
#include "tests/platform/content/ContentFixture.h"

namespace {

class LinkTest : public ::testing::Test, public contenttest::ContentFixture {
protected:
    LinkTest() { content::ContentSystem::Install(std::move(system)); }
    ~LinkTest() override {
        engine.Shutdown();
        content::ContentSystem::Uninstall();
    }
};

TEST_F(LinkTest, AsyncRoutineWaitsForTheLoadAFrameAndTheSequence) {
    engine::AsyncOperation sequence;
    engine.StartRoutine(launcher::Link::InitLinkAsync(sequence));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Gives the routine a frame to begin its load; otherwise the loop could see no running
    // operation and end at once.
    engine.RunFrame();
    while (content::ContentSystem::Current().RunningOperations() > 0 && std::chrono::steady_clock::now() < until) {
        engine.RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Spare frames in which a routine that ignored the sequence would have ended.
    for (int frame = 0; frame < 3; ++frame) engine.RunFrame();
    EXPECT_EQ(engine.RunningRoutines(), 1u); // the load is over; the sequence is not
    sequence.Complete();
    engine.RunFrame();
    engine.RunFrame();
    EXPECT_EQ(engine.RunningRoutines(), 0u);
}

} // namespace
