/*
 * Keeps the arguments of the latest Setup in memory and counts the calls, so that a caller can
 * read back what was passed.
 */
#pragma once
// The default ads SDK: records its set-up.
#include <string>

#include "platform/sdk/IAdsSdk.h"

namespace sdk {

class AdsSdk final : public IAdsSdk {
public:
    void Setup(const std::string& appId, const std::string& appName, const AdsUserConfig& config) override {
        appId_ = appId;
        appName_ = appName;
        config_ = config;
        // Counts each call, while the fields above hold the last one's values only.
        ++setupCount_;
    }
    const std::string& AppId() const { return appId_; }
    const std::string& AppName() const { return appName_; }
    const AdsUserConfig& Config() const { return config_; }
    int SetupCount() const { return setupCount_; }

private:
    std::string appId_;
    std::string appName_;
    AdsUserConfig config_;
    int setupCount_ = 0;
};

} // namespace sdk
