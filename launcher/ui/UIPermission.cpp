/*
 * Asks for consent and carries out the answer. Awake binds the child widgets that OnLoad wires to
 * the click handlers, so it has to run first. Both buttons share one answered flag, so whichever
 * is pressed first wins; a click on a link opens a page and leaves the question open.
 */
#include "launcher/ui/UIPermission.h"

#include <cctype>

#include "launcher/DeploySettings.h"
#include "launcher/Main.h"
#include "launcher/ui/ChildBinding.h"
#include "launcher/ui/TMPPointerClick.h"
#include "launcher/ui/UILoading.h"
#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"
#include "platform/corelib/Trim.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Preferences.h"

namespace launcher {

// A later instance does not replace the registered one, but it still binds its own widgets.
void UIPermission::Awake() {
    if (!mInstance) mInstance = this;
    Init();
}

// Each button is bound before its label because the label is searched for below the button's own
// transform.
void UIPermission::InitFindChildren() {
    btn_Cancel = ChildBinding::Find<engine::Button>(GetTransform(), "Bg_Window/@btn_Cancel");
    tmp_Cancel = ChildBinding::Find<engine::RichText>(btn_Cancel->GetTransform(), "@tmp_Cancel");
    btn_Ok = ChildBinding::Find<engine::Button>(GetTransform(), "Bg_Window/@btn_Ok");
    tmp_Ok = ChildBinding::Find<engine::RichText>(btn_Ok->GetTransform(), "@tmp_Ok");
    tmp_Content = ChildBinding::Find<engine::RichText>(GetTransform(), "Bg_Window/@tmp_Content");
}

void UIPermission::OnLoad(bool isFirst, const std::vector<std::any>&) {
    UILoading::Instance()->Hide();
    // Wiring is limited to the first load so that repeated loads do not register the handlers
    // again.
    if (isFirst) AddBtnClickEvent();
}

void UIPermission::AddBtnClickEvent() {
    btn_Cancel->AddListener([this] { OnClickCancel(); });
    btn_Ok->AddListener([this] { OnClickOk(); });
    auto* click = tmp_Content->GetComponent<TMPPointerClick>();
    if (!click) throw corelib::NullReferenceException("The content text has no link-click component.");
    click->OnClick = [this](const engine::LinkInfo& link) { ClickPrivacyLink(link); };
}

// A function-local static belongs to the process, not to the dialog, and is not saved: a new start
// begins with false.
bool& UIPermission::DeclinedFlag() {
    static bool declined = false;
    return declined;
}

void UIPermission::OnClickCancel() {
    if (answered) return;
    answered = true;
    // Set before Quit, so code that still runs until the application ends can see the refusal. No
    // consent is stored on this path.
    DeclinedFlag() = true;
    engine::Log::Info("[Launcher] The player declined the privacy policy and the user agreement: the application quits.");
    engine::Application::Quit();
}

void UIPermission::OnClickOk() {
    if (answered) return;
    answered = true;
    engine::Application::Prefs().SetInt("FirstEnterGame", 1);
    // The object lives on until the end of the frame, so the calls below still run on a valid
    // dialog. The loading view that OnLoad hid must come back before the SDK start-up.
    engine::Engine::Current().Destroy(GetGameObject());
    UILoading::Instance()->Show();
    Main::Instance()->InitSDK();
}

void UIPermission::ClickPrivacyLink(const engine::LinkInfo& linkInfo) {
    const std::string& id = linkInfo.GetLinkID();
    const char* key = id == "privacy" ? DeploySettings::PrivacyPolicyUrl
                      : id == "protocol" ? DeploySettings::UserAgreementUrl
                                         : nullptr;
    // An unknown link id is ignored silently, while a known id without an address logs a warning.
    if (!key) return;
    const std::optional<std::string> address = DeploySettings::Current().Find(key);
    if (!address) {
        engine::Log::Warning(corelib::Format(
            "[Launcher] {0} is not set in the installation's deployment settings: the {1} page cannot be opened.", key,
            id == "privacy" ? "privacy policy" : "user agreement"));
        return;
    }
    engine::Application::OpenURL(NormalizeUrl(*address));
}

std::string UIPermission::NormalizeUrl(const std::string& url) {
    std::string text = corelib::Trim(url);
    const std::size_t scheme = text.find("://");
    if (scheme != std::string::npos) {
        // The search starts after the three characters of "://", so its slashes do not end the
        // host. Text from the first '/', '?' or '#' on keeps its case, since paths and queries can
        // be case-sensitive.
        const std::size_t hostEnd = text.find_first_of("/?#", scheme + 3);
        const std::size_t stop = hostEnd == std::string::npos ? text.size() : hostEnd;
        for (std::size_t i = 0; i < stop; ++i) text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string normalized;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // A blank (0x20) becomes "%20" and the two UTF-8 bytes C3 A9 become "%C3%A9". A '%' is
        // copied as it is, so existing escapes are not encoded twice.
        if (u <= 0x20 || u >= 0x7f) {
            normalized += '%';
            normalized += digits[u >> 4];
            normalized += digits[u & 0xf];
        } else {
            normalized += c;
        }
    }
    return normalized;
}

} // namespace launcher
