/*
 * Checks how a server choice becomes an address and how deployment settings are loaded and judged.
 * Before each ZephSettingTest test, a fixed set of settings is installed through a static call,
 * and ParseTcpServerAddress is compared with it, along with the error it logs when the choice or
 * its value is absent. The loading test writes real files in a temporary folder and compares both
 * the values kept and the exact list of warnings. A table at the end checks the accepted form of
 * values for five of the keys.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include "launcher/DeploySettings.h"
#include "launcher/ZephSetting.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

using launcher::DeploySettings;
using launcher::ZephConst;
using launcher::ZephSetting;

// The members folder, messages and Conditions used by the tests below are not declared here; they
// come from the inherited EngineFixture.
class ZephSettingTest : public ::testing::Test, public enginetest::EngineFixture {
protected:
    // Install is static, so what it sets does not go away with the fixture object. Installing
    // again before each test replaces whatever an earlier one left, such as the empty settings of
    // the unset-address test.
    void SetUp() override {
        DeploySettings fake;
        fake.Set(DeploySettings::TcpServerTest248, "192.0.2.48");
        fake.Set(DeploySettings::TcpServerHarrow, "192.0.2.77");
        fake.Set(DeploySettings::TcpServerPublic98, "198.51.100.98");
        DeploySettings::Install(fake);
    }
};

TEST_F(ZephSettingTest, ANewAssetHoldsZeroInEveryField) {
    // A const object without an initializer compiles only when its type supplies the starting
    // values itself, so the zeros checked here come from ZephSetting and not from this
    // declaration.
    const ZephSetting setting;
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
    // The three addresses differ, so two choices mapped to each other's key would fail.
    const std::pair<ZephConst::TcpServerAddress, const char*> cases[] = {
        {ZephConst::TcpServerAddress::Test248, "192.0.2.48"},
        {ZephConst::TcpServerAddress::Harrow, "192.0.2.77"},
        {ZephConst::TcpServerAddress::Public98, "198.51.100.98"},
    };
    // One object is reused for the three choices, so an address remembered from the first call
    // would be caught.
    for (const auto& [choice, address] : cases) {
        setting.TcpServerAddr = choice;
        EXPECT_EQ(setting.ParseTcpServerAddress(), address);
    }
    EXPECT_TRUE(messages.empty()); // addresses are never logged
}

TEST_F(ZephSettingTest, AnUndefinedChoiceLogsOncePerCallAndGivesZeros) {
    ZephSetting setting;
    // Neither 3 nor -1 belongs to an enumerator. The casts stand for a stored number that matches
    // no choice, once above the range and once below it.
    setting.TcpServerAddr = static_cast<ZephConst::TcpServerAddress>(3);
    EXPECT_EQ(setting.ParseTcpServerAddress(), "0.0.0.0");
    setting.TcpServerAddr = static_cast<ZephConst::TcpServerAddress>(-1);
    EXPECT_EQ(setting.ParseTcpServerAddress(), "0.0.0.0");
    // Two failing calls must leave two equal entries: the error is logged on each call, not just
    // on the first.
    EXPECT_EQ(Conditions(engine::LogType::Error), (std::vector<std::string>{"未定义的服务器地址！！！", "未定义的服务器地址！！！"}));
}

TEST_F(ZephSettingTest, AnAddressTheInstallationDoesNotSetIsReportedNotEmpty) {
    // The choice below is a valid one, so the failure can come only from the missing value. That
    // case has its own message, which names the key.
    DeploySettings::Install(DeploySettings());
    ZephSetting setting;
    setting.TcpServerAddr = ZephConst::TcpServerAddress::Harrow;
    EXPECT_EQ(setting.ParseTcpServerAddress(), "0.0.0.0");
    EXPECT_EQ(Conditions(engine::LogType::Error),
              (std::vector<std::string>{"[Launcher] tcp_server_harrow is not set in the installation's deployment settings: "
                                        "the game server's address is unknown."}));
}

TEST_F(ZephSettingTest, DeploySettingsComeOnlyFromTheInstallationAndInTheirForm) {
    const auto installed = folder.Path() / "install" / "deploy.settings";
    const auto data = folder.Path() / "deploy.settings";
    std::filesystem::create_directories(installed.parent_path());
    // Mixes lines that are kept with lines that are refused. Spaces around a key or value are
    // dropped, and only the first equals sign splits a line, so the agreement page keeps its
    // query. The comment line and the line without an equals sign add no warning.
    std::ofstream(installed) << "# the operator's values\n tcp_server_test248 = 192.0.2.48 \ntcp_server_harrow=attacker.example\n"
                                "tap_client_id=abcdefghij01234567\ntap_client_token=short\n"
                                "tap_host_api=https://store.example.test:8443/v1\nprivacy_policy_url=http://pages.example.test/p\n"
                                "user_agreement_url=https://pages.example.test/a?x=1\njava_player_class=com.example.Player$1\n"
                                "java_crash_startup_class=not a class\nno equals sign\n";
    // Whoever can write the data folder or the environment points the game elsewhere.
    std::ofstream(data) << "tcp_server_public98=203.0.113.99\ntap_host_api=https://attacker.example\n";
    ::setenv("VIREO_TCP_SERVER_TEST248", "203.0.113.98", 1);
    ::setenv("VIREO_DEPLOY_SETTINGS", data.c_str(), 1);
    // The variables must be set while Load runs and removed right after, since they belong to the
    // process and would reach the later Load and other tests.
    const DeploySettings settings = DeploySettings::Load(installed, data);
    ::unsetenv("VIREO_TCP_SERVER_TEST248");
    ::unsetenv("VIREO_DEPLOY_SETTINGS");

    EXPECT_EQ(settings.Get(DeploySettings::TcpServerTest248), "192.0.2.48");
    EXPECT_EQ(settings.Get(DeploySettings::StoreClientId), "abcdefghij01234567");
    EXPECT_EQ(settings.Get(DeploySettings::StoreHostApi), "https://store.example.test:8443/v1");
    EXPECT_EQ(settings.Get(DeploySettings::UserAgreementUrl), "https://pages.example.test/a?x=1");
    EXPECT_EQ(settings.Get(DeploySettings::JavaPlayerClass), "com.example.Player$1");
    // Harrow, the token, the policy page and the startup class were refused for their form.
    // Public98 is well formed but appears only in the data folder's file, so it stays unset too.
    for (const char* unset : {DeploySettings::TcpServerHarrow, DeploySettings::TcpServerPublic98, DeploySettings::StoreClientToken,
                              DeploySettings::PrivacyPolicyUrl, DeploySettings::JavaCrashStartupClass}) {
        EXPECT_FALSE(settings.Find(unset).has_value()) << unset;
    }
    const std::string in = " in " + installed.string() + " is not ";
    const std::string ignored = " is ignored: deployment settings come only from the installation (share/vireo/deploy.settings).";
    // The vector comparison fixes the order as well: refused values in file order, then keys found
    // in the data folder, then the environment. A key that the installation already sets, such as
    // tap_host_api, is still reported.
    EXPECT_EQ(settings.Warnings(),
              (std::vector<std::string>{
                  "[Launcher] tcp_server_harrow" + in + "a dotted IPv4 address; it is left unset.",
                  "[Launcher] tap_client_token" + in + "40 letters and digits; it is left unset.",
                  "[Launcher] privacy_policy_url" + in + "a secure web address (https://host/...); it is left unset.",
                  "[Launcher] java_crash_startup_class" + in + "a Java class name; it is left unset.",
                  "[Launcher] tcp_server_public98 in " + data.string() + ignored,
                  "[Launcher] tap_host_api in " + data.string() + ignored,
                  "[Launcher] tcp_server_test248 in $VIREO_TCP_SERVER_TEST248" + ignored,
                  "[Launcher] $VIREO_DEPLOY_SETTINGS" + ignored}));
    for (const std::string& line : settings.Warnings()) {
        // A warning names the key and the source but must not repeat the value, so pieces of the
        // refused and ignored values are searched for.
        for (const char* value : {"attacker", "203.0.113", "short", "not a class"}) {
            EXPECT_EQ(line.find(value), std::string::npos) << line;
        }
    }
    // A data folder file that cannot be read (a FIFO) is named without being opened.
    std::filesystem::remove(data);
    // Opening a FIFO for reading normally blocks until a writer appears, so a Load that opened it
    // would hang here. The regular file is removed first because mkfifo fails on an existing path.
    ASSERT_EQ(::mkfifo(data.c_str(), 0600), 0);
    EXPECT_EQ(DeploySettings::Load(installed, data).Warnings().back(), "[Launcher] " + data.string() + ignored);
}

TEST(DeploySettingsTest, ValuesAreHeldToTheirKeysForm) {
    // Pairs each key with values and whether HasForm accepts them. Many refused values sit just
    // past a limit: 256 after 255, 17 characters instead of 18, 39 instead of 40, port 99999. A
    // trailing space is refused here although Load accepted one in the file, so trimming has to
    // happen before this check.
    const std::pair<const char*, std::vector<std::pair<const char*, bool>>> cases[] = {
        {DeploySettings::TcpServerPublic98,
         {{"198.51.100.98", true}, {"0.0.0.0", true}, {"255.255.255.255", true}, {"256.1.1.1", false}, {"1.2.3", false},
          {"1.2.3.4.5", false}, {"01.2.3.4", false}, {"1.2.3.4 ", false}, {"a.b.c.d", false}, {"", false}, {"1..2.3", false}}},
        {DeploySettings::StoreClientId,
         {{"abcdefghij01234567", true}, {"Abcdefghij01234567", false}, {"abcdefghij0123456", false}, {"abcdefghij-1234567", false}}},
        {DeploySettings::StoreClientToken,
         {{"Secret0Token1Of2Forty3Characters4567890A", true}, {"Secret0Token1Of2Forty3Characters4567890", false},
          {"Secret0Token1Of2Forty3Characters4567890_", false}}},
        {DeploySettings::StoreHostApi,
         {{"https://store.example.test", true}, {"https://store.example.test/v1?a=b#c", true}, {"https://10.0.0.1:443/x", true},
          {"http://store.example.test", false}, {"https://user@store.example.test", false}, {"https://", false},
          {"https://store.example.test:0", false}, {"https://store.example.test:99999", false}, {"https://-a.test", false},
          {"https://a b.test", false}, {"https://a.test/\x01", false}, {"javascript:alert(1)", false}}},
        {DeploySettings::JavaCrashStartupClass,
         {{"com.vireo.launcher.CrashReportStartup", true}, {"Outer$Inner", true}, {"com..x", false}, {"1com.x", false},
          {"com.x;", false}, {"", false}}},
    };
    for (const auto& [key, values] : cases) {
        for (const auto& [value, ok] : values) EXPECT_EQ(DeploySettings::HasForm(key, value), ok) << key << " " << value;
    }
}

} // namespace
