/*
 * Binds the view's children by path on awakening and then passes tip text and progress on to them,
 * so SetData needs the children bound first.
 */
#include "launcher/ui/UILoading.h"

#include "launcher/ui/ChildBinding.h"

namespace launcher {

void UILoading::Awake() {
    // The first view to awake stays registered; a later one still binds its own children.
    if (!mInstance) mInstance = this;
    Init();
}

void UILoading::InitFindChildren() {
    img_Bg = ChildBinding::Find<engine::Image>(GetTransform(), "@root/@img_Bg");
    txt_Tips = ChildBinding::Find<engine::Text>(GetTransform(), "@root/@txt_Tips");
    slider_Process = ChildBinding::Find<engine::Slider>(GetTransform(), "@root/@slider_Process");
}

void UILoading::SetData(const std::string& text, float percent) {
    txt_Tips->SetText(text);
    slider_Process->SetValue(percent);
}

void UILoading::SetData(float percent) { slider_Process->SetValue(percent); }

void UILoading::Show() { GetGameObject()->SetActive(true); }

void UILoading::Hide() { GetGameObject()->SetActive(false); }

} // namespace launcher
