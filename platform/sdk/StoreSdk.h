/*
 * Keeps a copy of the latest start-up configuration, client token included, and counts the calls
 * to Init.
 */
#pragma once
// The default store/login SDK: records its start-up.
#include <optional>

#include "platform/sdk/IStoreSdk.h"

namespace sdk {

class StoreSdk final : public IStoreSdk {
public:
    void Init(const StoreConfig& config) override {
        config_ = config;
        ++initCount_;
    }
    const std::optional<StoreConfig>& Config() const { return config_; }
    int InitCount() const { return initCount_; }

private:
    // Empty until the first Init, which tells "not started" from "started with default values".
    std::optional<StoreConfig> config_;
    int initCount_ = 0;
};

} // namespace sdk
