/*
 * Looks up the address of the chosen server in the deployment settings on each call and keeps no
 * copy.
 */
#include "launcher/ZephSetting.h"

#include "launcher/DeploySettings.h"
#include "platform/engine/Log.h"

namespace launcher {

std::string ZephSetting::ParseTcpServerAddress() const {
    switch (TcpServerAddr) {
    case ZephConst::TcpServerAddress::Test248: return DeploySettings::Current().Get(DeploySettings::TcpServerTest248);
    case ZephConst::TcpServerAddress::Harrow: return DeploySettings::Current().Get(DeploySettings::TcpServerHarrow);
    case ZephConst::TcpServerAddress::Public98: return DeploySettings::Current().Get(DeploySettings::TcpServerPublic98);
    }
    // Reached only by a number that is no member, such as 7, since each member's case returns.
    engine::Log::Error("未定义的服务器地址！！！");
    return "0.0.0.0";
}

} // namespace launcher
