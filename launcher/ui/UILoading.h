#pragma once
// The loading view placed in the first scene: a tip text and a progress bar
// shown while the content is brought up to date.
#include <string>

#include "launcher/MonoSingleton.h"
#include "platform/engine/Image.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Slider.h"
#include "platform/engine/Text.h"

namespace launcher {

class UILoading : public MonoSingleton<UILoading> {
public:
    engine::Ref<engine::Image> img_Bg;
    engine::Ref<engine::Text> txt_Tips;
    engine::Ref<engine::Slider> slider_Process; // 0 to 1

    void SetData(const std::string& text, float percent);
    void SetData(float percent);
    void Show();
    void Hide();

protected:
    // Registers this view when none is registered, then Init.
    void Awake() override;
    void Init() override { InitFindChildren(); }
    void InitFindChildren();

    const std::string ResName = "Assets/AssetPackage/UI/Loading/LoadingView";
};

} // namespace launcher
