#pragma once
// The settings asset: authored with the first scene, read by the launcher and
// offered to the game code. A new asset holds zero or empty in every field.
#include <cstdint>
#include <string>

#include "launcher/ZephConst.h"
#include "platform/engine/Asset.h"

namespace launcher {

class ZephSetting : public engine::Asset {
public:
    ZephSetting() = default;

    ZephConst::TcpServerAddress TcpServerAddr{};
    std::int32_t TcpServerPort = 0;
    ZephConst::ChannelType ChannelType{};
    ZephConst::PackageType PackageType{};
    std::string AnnouncementServerAddr;
    ZephConst::Environment Environment{};
    ZephConst::LogLevel LogLevel{};
    std::string BuriedPointServerAddr;
    bool EnableDrawer = false;
    std::string GroMoreAppId;

    // The dotted IPv4 address of the game server TcpServerAddr chooses (a
    // deployment setting); for any other choice logs "未定义的服务器地址！！！"
    // as an error and gives "0.0.0.0". An address the installation does not
    // set is logged as an error naming its key and gives "0.0.0.0" as well.
    std::string ParseTcpServerAddress() const;
};

} // namespace launcher
