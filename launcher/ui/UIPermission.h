#pragma once
// The first-start consent dialog: accepting stores the consent, closes the
// dialog, shows the loading view and starts the SDK start-up; declining quits.
// Its content text links to the privacy policy ("privacy") and the user
// agreement ("protocol").
#include <any>
#include <string>
#include <vector>

#include "launcher/MonoSingleton.h"
#include "platform/engine/Button.h"
#include "platform/engine/LinkInfo.h"
#include "platform/engine/Ref.h"
#include "platform/engine/RichText.h"

namespace launcher {

class UIPermission : public MonoSingleton<UIPermission> {
public:
    engine::Ref<engine::Button> btn_Cancel;
    engine::Ref<engine::RichText> tmp_Cancel;
    engine::Ref<engine::Button> btn_Ok;
    engine::Ref<engine::RichText> tmp_Ok;
    engine::Ref<engine::RichText> tmp_Content;

    // Hides the loading view; on the first start wires the buttons and links.
    void OnLoad(bool isFirst, const std::vector<std::any>& paras = {});

    // The address as the engine's web request would send it: scheme and host
    // in lower case, blanks, control and non-ASCII bytes percent-encoded.
    static std::string NormalizeUrl(const std::string& url);
    // Whether a player declined in this process (the application then quits).
    static bool Declined() { return DeclinedFlag(); }

protected:
    void Awake() override;
    void Init() override { InitFindChildren(); }
    void InitFindChildren();

    const std::string ResName = "Assets/AssetPackage/UI/Login/PermissionView";

private:
    void AddBtnClickEvent();
    void OnClickCancel();
    void OnClickOk();
    void ClickPrivacyLink(const engine::LinkInfo& linkInfo);
    static bool& DeclinedFlag();

    // The player answers once: a second press before the dialog is gone at
    // the end of the frame must not start the SDKs again.
    bool answered = false;
};

} // namespace launcher
