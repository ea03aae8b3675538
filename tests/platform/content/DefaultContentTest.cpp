/*
 * Reads the settings file that the build writes, points a content system at the content folder
 * beside it and goes through a first run: initialise, check, update, download each label, load one
 * asset. No server is involved; the order is the same as over HTTP, since downloads need the
 * catalogue that the update brings.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "tests/platform/content/ContentFixture.h"

namespace {

// The content the build packs, read through file:// with the generated key.
TEST(DefaultContentTest, TheBuiltContentVerifiesAndLoadsFromItsFileRoot) {
    // Declared before the system, so the engine and the data folder outlive it.
    enginetest::EngineFixture fixture;
    std::map<std::string, std::string> values;
    std::ifstream in(VIREO_CONTENT_SETTINGS);
    ASSERT_TRUE(in) << "the build writes the content settings";
    for (std::string line; std::getline(in, line);) {
        // Splits at the first equals sign, so a value may contain more of them. A repeated key
        // keeps its last value.
        const auto equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
        values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    content::ContentSettings settings;
    // The root is the content folder, relative to the settings file: the two are installed together.
    const std::filesystem::path settingsFolder = std::filesystem::path(VIREO_CONTENT_SETTINGS).parent_path();
    // A missing key reads as an empty string here and fails the comparison.
    ASSERT_EQ(values["content_remote_root"], "content");
    settings.RemoteRoot = "file://" + (settingsFolder / "content").generic_string();
    settings.PublicKey = values["content_public_key"];
    // The cache starts empty, so the check has to report an update.
    settings.CacheFolder = fixture.folder.Path() / "cache";
    content::ContentSystem system(settings);
    // Bounded by frames, not by the clock: 5000 rounds of at least 1 ms. When they run out, the
    // unfinished status is returned and fails the caller's comparison.
    const auto finish = [&](const auto& handle) {
        for (int frame = 0; frame < 5000 && !handle.IsDone(); ++frame) {
            fixture.engine.RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return handle.Status();
    };
    ASSERT_EQ(finish(system.InitializeAsync()), content::AsyncOperationStatus::Succeeded);
    auto check = system.CheckForCatalogUpdates(false);
    ASSERT_EQ(finish(check), content::AsyncOperationStatus::Succeeded) << check.OperationException();
    ASSERT_EQ(finish(system.UpdateCatalogs(check.Result(), false)), content::AsyncOperationStatus::Succeeded);
    const std::vector<std::string> labels = {"Config", "Prefab", "Texture", "Font", "Material", "Scene", "Sound", "HotFix"};
    for (const auto& label : labels) {
        // Checked separately from the download, so a label that no entry carries is reported by
        // name.
        bool listed = false;
        for (const auto& entry : system.CurrentCatalogue()->Entries()) listed = listed || entry.HasLabel(label);
        EXPECT_TRUE(listed) << label;
        auto download = system.DownloadDependenciesAsync(label, false);
        EXPECT_EQ(finish(download), content::AsyncOperationStatus::Succeeded) << download.OperationException();
    }
    auto load = system.LoadAssetAsync("Assets/AssetPackage/Config/GameConfig.json");
    ASSERT_EQ(finish(load), content::AsyncOperationStatus::Succeeded);
    EXPECT_FALSE(load.Result().empty());
}

} // namespace
