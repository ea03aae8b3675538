#pragma once
// The store/login SDK's start-up configuration. The client token is a
// secret: nothing prints it.
#include <cstdint>
#include <string>

namespace sdk {

struct StoreConfig {
    static constexpr std::int32_t RegionChina = 0;

    std::string ClientID;
    std::string ClientToken;
    std::string ServerURL;
    std::int32_t RegionType = RegionChina;
    bool AnalyticsEnabled = false;
    std::string AnalyticsChannel;
    std::string GameVersion;
    bool AdvertiserIdCollection = false;
};

} // namespace sdk
