/*
 * Checks the launcher's setting asset and the deploy settings that supply its server addresses.
 * The fixture installs fake addresses before each test, and ParseTcpServerAddress turns the chosen
 * enum value into one of them. The last test bypasses the installed set and loads one from a file,
 * with the environment on top.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "launcher/DeploySettings.h"
#include "launcher/ZephSetting.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

using launcher::DeploySettings;
using launcher::ZephConst;
using launcher::ZephSetting;

class ZephSettingTest : public ::testing::Test, public enginetest::EngineFixture {
protected:
    void SetUp() override {
        DeploySettings fake;
        fake.Set(DeploySettings::TcpServerTest248, "192.0.2.48");
        fake.Set(DeploySettings::TcpServerHarrow, "192.0.2.77");
        fake.Set(DeploySettings::TcpServerPublic98, "198.51.100.98");
        DeploySettings::Install(fake);
    }
};

TEST_F(ZephSettingTest, ANewAssetHoldsZeroInEveryField) {
    const ZephSetting setting;
    // Channel members start at 1, so a zero prints as a number, while zero is a real member for
    // the three enums checked below.
    EXPECT_EQ(launcher::ToText(setting.ChannelType), "0"); // none of the channels
    EXPECT_EQ(setting.PackageType, ZephConst::PackageType::Develop);
    EXPECT_EQ(setting.LogLevel, ZephConst::LogLevel::Verbose);
    EXPECT_EQ(setting.TcpServerAddr, ZephConst::TcpServerAddress::Test248);
    EXPECT_EQ(setting.TcpServerPort, 0);
    EXPECT_TRUE(setting.GroMoreAppId.empty());
    EXPECT_FALSE(setting.EnableDrawer);
}

TEST_F(ZephSettingTest, TheServerChoiceGivesItsConfiguredAddress) {
    ZephSetting setting;
    const std::pair<ZephConst::TcpServerAddress, const char*> cases[] = {
        {ZephConst::TcpServerAddress::Test248, "192.0.2.48"},
        {ZephConst::TcpServerAddress::Harrow, "192.0.2.77"},
        {ZephConst::TcpServerAddress::Public98, "198.51.100.98"},
    };
    for (const auto& [choice, address] : cases) {
        // One setting object serves all cases, so an address remembered from an earlier call would
        // fail the next one.
        setting.TcpServerAddr = choice;
        EXPECT_EQ(setting.ParseTcpServerAddress(), address);
    }
    EXPECT_TRUE(messages.empty()); // addresses are never logged
}

TEST_F(ZephSettingTest, AnUndefinedChoiceLogsOncePerCallAndGivesZeros) {
    ZephSetting setting;
    // The values lie on either side of the defined choices: 3 is one above Public98 (2), and -1 is
    // below Test248 (0).
    setting.TcpServerAddr = static_cast<ZephConst::TcpServerAddress>(3);
    EXPECT_EQ(setting.ParseTcpServerAddress(), "0.0.0.0");
    setting.TcpServerAddr = static_cast<ZephConst::TcpServerAddress>(-1);
    EXPECT_EQ(setting.ParseTcpServerAddress(), "0.0.0.0");
    // Two calls give two errors, so the message is not held back after its first use.
    EXPECT_EQ(Conditions(engine::LogType::Error), (std::vector<std::string>{"未定义的服务器地址！！！", "未定义的服务器地址！！！"}));
}

TEST_F(ZephSettingTest, DeploySettingsComeFromTheFileAndTheEnvironment) {
    const auto file = folder.Path() / "deploy.settings";
    // The temporary stream closes at the end of the statement, so the text is on disk before Load
    // reads it. The lines cover a comment, spaces around key and value, a value with its own
    // equals sign, and a line without one.
    std::ofstream(file) << "# fake values\n tap_client_id = fake-client \nprivacy_policy_url=https://example.invalid/p?a=b\n"
                           "tcp_server_harrow=203.0.113.1\nno equals sign\n";
    ::setenv("VIREO_TCP_SERVER_HARROW", "203.0.113.2", 1);
    // The variable is set only around this call, so the values checked below must have been
    // captured during Load.
    const DeploySettings settings = DeploySettings::Load(file);
    ::unsetenv("VIREO_TCP_SERVER_HARROW");
    EXPECT_EQ(settings.Get(DeploySettings::StoreClientId), "fake-client");
    // The line splits at its first equals sign; "a=b" stays in the value.
    EXPECT_EQ(settings.Get(DeploySettings::PrivacyPolicyUrl), "https://example.invalid/p?a=b");
    // The environment's .2 wins over the file's .1.
    EXPECT_EQ(settings.Get(DeploySettings::TcpServerHarrow), "203.0.113.2");
    EXPECT_FALSE(settings.Find(DeploySettings::StoreClientToken).has_value());
    // The name is the key in capitals behind "VIREO_", as in tcp_server_harrow and
    // VIREO_TCP_SERVER_HARROW.
    EXPECT_EQ(DeploySettings::EnvironmentName(DeploySettings::StoreHostApi), "VIREO_TAP_HOST_API");
    // A missing file gives a set without this value and does not throw.
    EXPECT_FALSE(DeploySettings::Load(folder.Path() / "missing").Find(DeploySettings::StoreClientId).has_value());
}

} // namespace
