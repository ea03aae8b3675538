#pragma once
// The part of the first scene the launcher's components rely on: a "Main"
// object carrying Main with its settings asset.
#include <memory>

#include "launcher/Main.h"
#include "launcher/ZephSetting.h"
#include "tests/platform/engine/EngineFixture.h"

namespace launchertest {

class LauncherScene : public enginetest::EngineFixture {
public:
    LauncherScene() : setting(std::make_unique<launcher::ZephSetting>()) {
        mainObject = engine::GameObject::Create("Main");
        main = mainObject->AddComponent<launcher::Main>();
        main->Setting = setting.get();
    }

    std::unique_ptr<launcher::ZephSetting> setting;
    engine::GameObject* mainObject = nullptr;
    launcher::Main* main = nullptr;
};

} // namespace launchertest
