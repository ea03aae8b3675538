/*
 * Turns the configured server choice into an address in two steps: the choice picks a settings
 * key, and the key is looked up in the current deployment settings. Both failures log an error and
 * return the same placeholder, so a caller cannot tell them apart from the result.
 */
#include "launcher/ZephSetting.h"

#include "launcher/DeploySettings.h"
#include "platform/corelib/Format.h"
#include "platform/engine/Log.h"

namespace launcher {

namespace {
// A value that matches no case falls out of the switch to nullptr, which the caller reports as an
// undefined choice.
const char* AddressKey(ZephConst::TcpServerAddress choice) {
    switch (choice) {
    case ZephConst::TcpServerAddress::Test248: return DeploySettings::TcpServerTest248;
    case ZephConst::TcpServerAddress::Harrow: return DeploySettings::TcpServerHarrow;
    case ZephConst::TcpServerAddress::Public98: return DeploySettings::TcpServerPublic98;
    }
    return nullptr;
}
} // namespace

std::string ZephSetting::ParseTcpServerAddress() const {
    const char* key = AddressKey(TcpServerAddr);
    if (!key) {
        engine::Log::Error("未定义的服务器地址！！！");
        return "0.0.0.0";
    }
    std::optional<std::string> address = DeploySettings::Current().Find(key);
    if (!address) {
        // Unset (or set in a form that was refused): said, never an empty address.
        engine::Log::Error(corelib::Format(
            "[Launcher] {0} is not set in the installation's deployment settings: the game server's address is unknown.", key));
        return "0.0.0.0";
    }
    return *address;
}

} // namespace launcher
