/*
 * Runs the frame-rate overlay in a launcher scene and checks the rate it computes, the average it
 * keeps and the two settings that stop it counting. Each test builds the overlay through
 * MakeOverlay, which already runs one frame, then steps the scene's clock and engine through
 * Frames and reads the overlay's fields or the label. That first frame has to be included when
 * working out an expected rate.
 */
#include <gtest/gtest.h>

#include "launcher/ui/ShowFps.h"
#include "tests/launcher/LauncherScene.h"

namespace {

using launcher::ZephConst;

class ShowFpsTest : public ::testing::Test, public launchertest::LauncherScene {
protected:
    launcher::ShowFps* MakeOverlay(ZephConst::PackageType type, bool counting) {
        setting->PackageType = type;
        engine::GameObject* object = engine::GameObject::Create("Fps");
        label = object->AddComponent<engine::Text>();
        launcher::ShowFps* overlay = object->AddComponent<launcher::ShowFps>();
        overlay->fpsTxt = label;
        overlay->beMove = counting;
        engine.RunFrame(); // start, and the first counted frame
        return overlay;
    }
    // frames - 1 frames without time passing, then one after the given seconds.
    void Frames(int frames, double seconds) {
        for (int i = 1; i < frames; ++i) engine.RunFrame();
        clock->Advance(seconds);
        engine.RunFrame();
    }
    engine::Text* label = nullptr;
};

TEST_F(ShowFpsTest, MeasuresTheRateAndItsAverage) {
    launcher::ShowFps* overlay = MakeOverlay(ZephConst::PackageType::Develop, true);
    EXPECT_TRUE(label->Enabled());
    Frames(29, 0.5); // 30 frames with the one of the start
    EXPECT_EQ(overlay->fps, 60.0f);
    EXPECT_EQ(label->GetText(), "60");
    // Twenty frames in 0.5 s give 40. The average of 50 fits both the mean of 60 and 40 and 50
    // frames over one second.
    Frames(20, 0.5);
    EXPECT_EQ(overlay->fps, 40.0f);
    EXPECT_EQ(overlay->fpsAver, 50.0f);
}

TEST_F(ShowFpsTest, SetMoveRestartsTheAverage) {
    launcher::ShowFps* overlay = MakeOverlay(ZephConst::PackageType::Stable, true);
    Frames(29, 0.5);
    overlay->SetMove(true);
    Frames(20, 0.5);
    // Only the frames after SetMove count here; had the first 60 been kept, this would read 50.
    EXPECT_EQ(overlay->fpsAver, 40.0f);
}

TEST_F(ShowFpsTest, ProductBuildDisablesTheLabelAndCountsNothing) {
    launcher::ShowFps* overlay = MakeOverlay(ZephConst::PackageType::Product, true);
    EXPECT_FALSE(label->Enabled());
    Frames(30, 1.0);
    EXPECT_EQ(overlay->fps, 0.0f);
    EXPECT_EQ(label->GetText(), "");
}

TEST_F(ShowFpsTest, NothingIsCountedWhileCountingIsOff) {
    launcher::ShowFps* overlay = MakeOverlay(ZephConst::PackageType::Develop, false);
    Frames(30, 1.0);
    EXPECT_EQ(overlay->fps, 0.0f);
}

} // namespace
