#include <gtest/gtest.h>

#include "launcher/ContentSetup.h"
#include "platform/content/ContentSystem.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

using launcher::ContentSetup;
using launcher::DeploySettings;

class ContentSetupTest : public ::testing::Test, public enginetest::EngineFixture {};

TEST_F(ContentSetupTest, DeploymentSettingsWinAndTheBuiltContentFillsTheRest) {
    DeploySettings deploy;
    deploy.Set(DeploySettings::ContentRemoteRoot, "https://content.example.test/v1");
    content::ContentSettings settings = ContentSetup::Settings(deploy);
    EXPECT_EQ(settings.RemoteRoot, "https://content.example.test/v1");
    const DeploySettings packed = DeploySettings::Load(ContentSetup::DefaultContentSettingsFile());
    ASSERT_EQ(packed.Get(DeploySettings::ContentPublicKey).size(), 64u);
    EXPECT_EQ(settings.PublicKey, packed.Get(DeploySettings::ContentPublicKey));
    EXPECT_EQ(settings.CacheFolder, folder.Path() / "Vireo" / "ContentCache");

    settings = ContentSetup::Settings(DeploySettings());
    EXPECT_EQ(settings.RemoteRoot.rfind("file:///", 0), 0u);
    EXPECT_EQ(settings.RemoteRoot, packed.Get(DeploySettings::ContentRemoteRoot));
}

} // namespace
