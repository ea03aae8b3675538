#pragma once
// The ads SDK's user configuration.

namespace sdk {

struct AdsUserConfig {
    bool LogEnabled = false;
};

} // namespace sdk
