#pragma once
// Measures the frame rate and shows it on a text label, in builds other than
// Product. Counting is off until SetMove(true) (or the scene) switches it on.
#include <cstdint>

#include "launcher/ZephConst.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Text.h"

namespace launcher {

class ShowFps : public engine::Component {
public:
    bool beMove = false;
    float updateInterval = 0.5f;
    float fps = 0.0f;
    engine::Ref<engine::Text> fpsTxt;
    float fpsAver = 0.0f;

    // Restarts the measurement and the average, and switches counting.
    void SetMove(bool move);

protected:
    void Start() override;
    void Update() override;

private:
    float lastInterval = 0.0f;
    std::int32_t frames = 0;
    float fpsSum = 0.0f;
    std::int32_t count = 0;
    ZephConst::PackageType packageType = ZephConst::PackageType::Develop;
};

} // namespace launcher
