#pragma once
// For the game code: re-parents its object under a transform and shows it first among its siblings.
#include "launcher/MonoSingleton.h"

namespace launcher {

class UIWorld : public MonoSingleton<UIWorld> {
public:
    // With a transform, becomes its child keeping the local placement; then
    // moves to the first place among its siblings and activates.
    void Show(engine::Transform* uiTrans = nullptr);
    void Hide();
};

} // namespace launcher
