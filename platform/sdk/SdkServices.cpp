// The process-wide store and ads SDKs.
#include "platform/sdk/AdsSdk.h"
#include "platform/sdk/StoreSdk.h"

namespace sdk {

namespace {
// The slot is created on the first call, so it is ready even for a caller that runs during static
// initialisation.
std::unique_ptr<IStoreSdk>& Store() {
    static std::unique_ptr<IStoreSdk> store;
    return store;
}
std::unique_ptr<IAdsSdk>& Ads() {
    static std::unique_ptr<IAdsSdk> ads;
    return ads;
}
} // namespace

IStoreSdk& IStoreSdk::Current() {
    if (!Store()) Store() = std::make_unique<StoreSdk>();
    return *Store();
}
// The replaced SDK is destroyed, so references from an earlier Current end here. Installing null
// makes the next Current create the default.
void IStoreSdk::Install(std::unique_ptr<IStoreSdk> sdk) { Store() = std::move(sdk); }

IAdsSdk& IAdsSdk::Current() {
    if (!Ads()) Ads() = std::make_unique<AdsSdk>();
    return *Ads();
}
void IAdsSdk::Install(std::unique_ptr<IAdsSdk> sdk) { Ads() = std::move(sdk); }

} // namespace sdk
