/*
 * Checks when a panel's size watcher calls its callback. Each test changes the rectangle or the
 * screen orientation, runs frames where needed, and reads the call counter. Size changes are
 * reported during the setter, orientation changes in the next frame.
 */
#include <gtest/gtest.h>

#include "launcher/ui/DimensionChange.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

class DimensionChangeTest : public ::testing::Test, public enginetest::EngineFixture {
protected:
    DimensionChangeTest() {
        // Created as a Rect object, which makes the cast to RectTransform below valid.
        object = engine::GameObject::Create("Panel", engine::TransformKind::Rect);
        watcher = object->AddComponent<launcher::DimensionChange>();
        watcher->callback = [this] { ++calls; };
        rect = static_cast<engine::RectTransform*>(object->GetTransform());
    }
    engine::GameObject* object = nullptr;
    launcher::DimensionChange* watcher = nullptr;
    engine::RectTransform* rect = nullptr;
    int calls = 0;
};

TEST_F(DimensionChangeTest, OnlyARealSizeChangeCalls) {
    rect->SetSizeDelta({0.0f, 0.0f}); // what the watcher saw last: (0, 0)
    EXPECT_EQ(calls, 0);
    rect->SetSizeDelta({1e-6f, 0.0f}); // closer than the tolerance
    EXPECT_EQ(calls, 0);
    rect->SetSizeDelta({50.0f, 20.0f});
    EXPECT_EQ(calls, 1);
    // A change on one axis is enough; the width stays 50.
    rect->SetSizeDelta({50.0f, 21.0f});
    EXPECT_EQ(calls, 2);
}

TEST_F(DimensionChangeTest, OrientationChangeCallsOnceOnTheNextFrame) {
    // Lets the watcher take in the starting orientation, so that the change below is the one it
    // reports.
    engine.RunFrame();
    engine.SetOrientation(engine::ScreenOrientation::LandscapeLeft);
    EXPECT_EQ(calls, 0);
    engine.RunFrame();
    EXPECT_EQ(calls, 1);
    engine.RunFrame();
    EXPECT_EQ(calls, 1);
}

TEST_F(DimensionChangeTest, WithoutACallbackChangesAreOnlyRecorded) {
    watcher->callback = nullptr;
    rect->SetSizeDelta({10.0f, 10.0f});
    engine.RunFrame();
    engine.SetOrientation(engine::ScreenOrientation::LandscapeRight);
    engine.RunFrame();
    watcher->callback = [this] { ++calls; };
    // The same (10, 10) as before: the watcher recorded it while it had no callback, so setting
    // one later does not replay the missed change.
    rect->SetSizeDelta({10.0f, 10.0f});
    engine.RunFrame();
    EXPECT_EQ(calls, 0);
}

} // namespace
