/*
 * Checks where the launcher takes its content root and public key from and how they reach the
 * content system. The tests write settings files under the fixture's folder and either read them
 * back as settings or install a content system from them. In the longest one, two content folders
 * are signed with different keys, and the bytes of a loaded asset tell which folder was used.
 * Asynchronous operations are completed by running engine frames through Finish.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "launcher/ContentSetup.h"
#include "platform/content/Catalogue.h"
#include "platform/content/ContentSystem.h"
#include "platform/content/Ed25519.h"
#include "platform/content/Sha256.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

using launcher::ContentSetup;
using launcher::DeploySettings;

constexpr const char* kAddress = "Assets/AssetPackage/Config/GameConfig.json";

class ContentSetupTest : public ::testing::Test, public enginetest::EngineFixture {
protected:
    // Install leaves a process-wide system behind, which would otherwise carry over into the next
    // test.
    ~ContentSetupTest() override { content::ContentSystem::Uninstall(); }

    // Creates missing parent folders and replaces an existing file. Binary mode keeps the bytes as
    // given, on which digests and signatures depend.
    static void Write(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    // A content folder holding one file at kAddress, its catalogue signed with the key.
    static void Pack(const std::filesystem::path& folder, const std::string& privateKey, const std::string& bytes) {
        content::Catalogue catalogue("main");
        catalogue.Add({kAddress, {"Config"}, static_cast<std::int64_t>(bytes.size()), content::Sha256::Hex(bytes)});
        // The file is stored under its own SHA-256, the same value its catalogue entry carries.
        Write(folder / "data" / content::Sha256::Hex(bytes), bytes);
        // The signature covers the exact bytes of catalog.json, so a single string is both written
        // and signed.
        const std::string json = catalogue.Serialize();
        Write(folder / "catalog.json", json);
        Write(folder / "catalog.sig", content::Ed25519::Sign(privateKey, json) + "\n");
    }
    // Runs up to 5000 frames with a pause of a millisecond after each. On a timeout it returns the
    // status reached so far, which the callers' comparison then rejects.
    template <class T>
    content::AsyncOperationStatus Finish(const content::OperationHandle<T>& handle) {
        for (int frame = 0; frame < 5000 && !handle.IsDone(); ++frame) {
            engine.RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return handle.Status();
    }
};

TEST_F(ContentSetupTest, TheInstallationFileGivesTheRootRelativeToItselfAndTheKey) {
    const auto installed = folder.Path() / "install" / "share" / "vireo" / "content.settings";
    // Covers a comment line and an equals sign both with and without spaces around it. The
    // relative root is resolved against the folder of this file, not the working directory.
    Write(installed, "# built\ncontent_remote_root = content\ncontent_public_key=" + std::string(64, 'a') + "\n");
    content::ContentSettings settings = ContentSetup::Settings(installed);
    EXPECT_EQ(settings.RemoteRoot, "file://" + (folder.Path() / "install" / "share" / "vireo" / "content").generic_string());
    EXPECT_EQ(settings.PublicKey, std::string(64, 'a'));
    EXPECT_EQ(settings.CacheFolder, folder.Path() / "Vireo" / "ContentCache");

    // A root that already has a scheme is taken over unchanged.
    Write(installed, "content_remote_root=https://content.example.test/v1\n");
    EXPECT_EQ(ContentSetup::Settings(installed).RemoteRoot, "https://content.example.test/v1");

    // A file that does not exist yields an empty root and key and throws nothing.
    settings = ContentSetup::Settings(folder.Path() / "missing.settings");
    EXPECT_TRUE(settings.RemoteRoot.empty());
    EXPECT_TRUE(settings.PublicKey.empty());
}

TEST_F(ContentSetupTest, AForeignRootAndKeyInTheDataFolderOrTheEnvironmentAreRefusedAndTheLogSaysWhy) {
    const content::Ed25519::KeyPair ours = content::Ed25519::Generate();
    const content::Ed25519::KeyPair foreign = content::Ed25519::Generate();
    const auto installed = folder.Path() / "install" / "share" / "vireo" / "content.settings";
    Pack(installed.parent_path() / "content", ours.PrivateKey, "genuine");
    Write(installed, "content_remote_root=content\ncontent_public_key=" + ours.PublicKey + "\n");
    // Whoever can write the data folder signs content of their own and points the launcher at it.
    const auto elsewhere = folder.Path() / "elsewhere";
    // The foreign content is complete and correctly signed in its own right, so only the source of
    // root and key decides which of the two gets loaded.
    Pack(elsewhere, foreign.PrivateKey, "foreign");
    const auto deployFile = folder.Path() / "deploy.settings";
    Write(deployFile, "tap_client_id=abc\ncontent_remote_root=file://" + elsewhere.generic_string() +
                          "\ncontent_public_key=" + foreign.PublicKey + "\n");
    // Makes sure the file just written is the one the launcher looks up in the data folder;
    // otherwise the refusals below would prove nothing.
    ASSERT_EQ(DeploySettings::DataFolderFile(), deployFile);
    ::setenv("VIREO_CONTENT_PUBLIC_KEY", foreign.PublicKey.c_str(), 1);
    // The environment variable has to be set during this call and is removed right after it. The
    // first file is never written, so no accepted value can come from there.
    const DeploySettings deploy = DeploySettings::Load(installed.parent_path() / "deploy.settings", deployFile);
    ::unsetenv("VIREO_CONTENT_PUBLIC_KEY");
    EXPECT_FALSE(deploy.Find(DeploySettings::StoreClientId).has_value());
    EXPECT_FALSE(deploy.Find(DeploySettings::ContentRemoteRoot).has_value());
    EXPECT_FALSE(deploy.Find(DeploySettings::ContentPublicKey).has_value());

    ContentSetup::Install(deploy, installed);
    content::ContentSystem& system = content::ContentSystem::Current();
    ASSERT_EQ(Finish(system.InitializeAsync()), content::AsyncOperationStatus::Succeeded);
    // The handle is kept because its result is what the update takes as input.
    auto check = system.CheckForCatalogUpdates(false);
    ASSERT_EQ(Finish(check), content::AsyncOperationStatus::Succeeded) << check.OperationException();
    ASSERT_EQ(Finish(system.UpdateCatalogs(check.Result(), false)), content::AsyncOperationStatus::Succeeded);
    auto load = system.LoadAssetAsync(kAddress);
    ASSERT_EQ(Finish(load), content::AsyncOperationStatus::Succeeded);
    // The asset has the same address in both folders, so only its bytes tell them apart.
    EXPECT_EQ(std::string(load.Result().begin(), load.Result().end()), "genuine");

    const std::string why = " is ignored: the content root and its key come only from the installation.";
    // The comparison includes the order: the content settings of the data folder, then its
    // deployment setting, then the environment.
    EXPECT_EQ(Conditions(engine::LogType::Warning),
              (std::vector<std::string>{"[Launcher] content_remote_root in " + deployFile.string() + why,
                                        "[Launcher] content_public_key in " + deployFile.string() + why,
                                        "[Launcher] tap_client_id in " + deployFile.string() +
                                            " is ignored: deployment settings come only from the installation "
                                            "(share/vireo/deploy.settings).",
                                        "[Launcher] content_public_key in $VIREO_CONTENT_PUBLIC_KEY" + why}));
    // The warnings name a setting and its source but not its value, so neither the keys nor the
    // foreign folder may appear.
    for (const auto& message : messages) {
        EXPECT_EQ(message.Condition.find(foreign.PublicKey), std::string::npos) << message.Condition;
        EXPECT_EQ(message.Condition.find(ours.PublicKey), std::string::npos) << message.Condition;
        EXPECT_EQ(message.Condition.find(elsewhere.string()), std::string::npos) << message.Condition;
    }
}

TEST_F(ContentSetupTest, AMissingInstallationFileIsLoggedAndTheInitialisationFails) {
    const auto installed = folder.Path() / "nowhere" / "content.settings";
    // A missing file does not stop the installation: it is logged at once, and the failure then
    // surfaces when the system is initialised.
    ContentSetup::Install(DeploySettings(), installed);
    EXPECT_EQ(Conditions(engine::LogType::Error),
              (std::vector<std::string>{"[Launcher] The installation's content settings are missing: " + installed.string()}));
    auto init = content::ContentSystem::Current().InitializeAsync();
    EXPECT_EQ(Finish(init), content::AsyncOperationStatus::Failed);
    EXPECT_EQ(init.OperationException(), "No content root is configured.");
}

} // namespace
