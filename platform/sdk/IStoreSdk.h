#pragma once
// The store/login SDK.
#include <memory>

#include "platform/sdk/StoreConfig.h"

namespace sdk {

class IStoreSdk {
public:
    virtual ~IStoreSdk() = default;
    virtual void Init(const StoreConfig& config) = 0;

    // The process-wide SDK (a StoreSdk unless one was installed).
    static IStoreSdk& Current();
    static void Install(std::unique_ptr<IStoreSdk> sdk);
};

} // namespace sdk
