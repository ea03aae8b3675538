#pragma once
// Everything the host decides about the engine it starts.
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/IClock.h"
#include "platform/engine/ScreenOrientation.h"

namespace engine {

struct EngineConfig {
    // The application's data folder; empty: $VIREO_DATA_PATH, else "./data".
    std::string DataPath;
    // The persistent data folder; empty: the data folder.
    std::string PersistentDataPath;
    std::string ProductName = "Vireo";
    bool MobilePlatform = false;
    int ScreenWidth = 1080;
    int ScreenHeight = 1920;
    ScreenOrientation Orientation = ScreenOrientation::Portrait;
    // null: the system clock.
    std::shared_ptr<IClock> Clock;
    // Opens a checked http(s) address; null: starts the system browser (xdg-open) without a shell.
    std::function<bool(const std::string& url)> UrlOpener;
};

} // namespace engine
