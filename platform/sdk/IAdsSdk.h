#pragma once
// The ads SDK.
#include <memory>
#include <string>

#include "platform/sdk/AdsUserConfig.h"

namespace sdk {

class IAdsSdk {
public:
    virtual ~IAdsSdk() = default;
    virtual void Setup(const std::string& appId, const std::string& appName, const AdsUserConfig& config) = 0;

    // The process-wide SDK (an AdsSdk unless one was installed).
    static IAdsSdk& Current();
    static void Install(std::unique_ptr<IAdsSdk> sdk);
};

} // namespace sdk
