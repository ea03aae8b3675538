#pragma once
// The launcher's root component on the first scene's "Main" object. This holds
// what the scene authors into it; the start-up sequence builds on it.
#include "launcher/MonoSingleton.h"
#include "launcher/ZephSetting.h"
#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"

namespace launcher {

class Main : public MonoSingleton<Main> {
public:
    // The settings asset, set with the scene (owned by whoever authored the scene).
    ZephSetting* Setting = nullptr;
    // For the game code; the launcher does not use it.
    engine::Ref<engine::GameObject> CharacterCamera;
    // The camera through which rich-text link clicks are tested.
    engine::Ref<engine::Camera> UICamera;

    // SDK start-up, then the content update; the consent dialog calls it on acceptance.
    void InitSDK();
};

} // namespace launcher
