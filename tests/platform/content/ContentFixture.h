#pragma once
// A signed remote content folder served over HTTP on 127.0.0.1, and a content
// system on a test engine whose cache lies in the test's data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/content/Catalogue.h"
#include "platform/content/ContentSystem.h"
#include "platform/content/Ed25519.h"
#include "platform/content/Sha256.h"
#include "tests/platform/content/TestHttpServer.h"
#include "tests/platform/engine/EngineFixture.h"

namespace contenttest {

struct SourceFile {
    std::string Label;
    std::string Bytes;
};
using Source = std::map<std::string, SourceFile>; // by address

// A file that cannot be opened gives an empty string, just as an empty file does; callers that
// must tell the two apart ask the file system.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
// The temporary stream closes at the end of its statement, so the bytes are ready to be read or
// served on return.
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The eight labels, with a few files each (HotFix the largest).
inline Source DemoSource() {
    Source source;
    const char* labels[] = {"Config", "Prefab", "Texture", "Font", "Material", "Scene", "Sound", "HotFix"};
    int n = 0;
    for (const char* label : labels) {
        for (int i = 0; i < 2; ++i, ++n) {
            const std::size_t size = std::string(label) == "HotFix" ? 300000 : 1000 + static_cast<std::size_t>(n) * 37;
            std::string bytes(size, '\0');
            // n runs from 0 to 15 across the labels and shifts every byte, so no two files share a
            // digest, not even the two HotFix files of 300000 bytes. The first byte is n itself, 6
            // for Font/File0.
            for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>((k * 131 + static_cast<std::size_t>(n)) & 0xff);
            source["Assets/AssetPackage/" + std::string(label) + "/File" + std::to_string(i) + ".bytes"] = {label, bytes};
        }
    }
    return source;
}

class ContentFixture : public enginetest::EngineFixture {
public:
    ContentFixture() : keys(content::Ed25519::Generate()), remote(folder.Path() / "remote"), server(remote) {
        Publish(DemoSource());
    }

    // Writes the folder the server serves: data files, catalogue, signature
    // (release 0: a catalogue without a release, as written before releases existed).
    void Publish(const Source& source, const std::string& id = "main", std::int64_t release = 0) {
        content::Catalogue catalogue(id, release);
        for (const auto& [address, file] : source) {
            content::CatalogueEntry entry{address, {file.Label}, static_cast<std::int64_t>(file.Bytes.size()),
                                          content::Sha256::Hex(file.Bytes)};
            WriteFile(remote / "data" / entry.Sha256, file.Bytes);
            catalogue.Add(entry);
        }
        const std::string json = catalogue.Serialize();
        WriteFile(remote / "catalog.json", json);
        WriteFile(remote / "catalog.sig", content::Ed25519::Sign(keys.PrivateKey, json) + "\n");
        published = source;
    }

    content::ContentSettings Settings() const {
        content::ContentSettings settings;
        settings.RemoteRoot = server.Url();
        settings.PublicKey = keys.PublicKey;
        settings.CacheFolder = folder.Path() / "cache";
        settings.ConnectTimeoutSeconds = 2;
        settings.LowSpeedBytesPerSecond = 256;
        settings.LowSpeedWindowSeconds = 1;
        return settings;
    }
    // A new run: a fresh system over the same cache.
    void Restart() {
        // The old system goes first, so that two never share the cache folder. Settings a test
        // changed by hand are lost here: the new system takes those of Settings().
        system.reset();
        system = std::make_unique<content::ContentSystem>(Settings());
    }

    // Runs frames (real time passes for the workers) until the operation is done; bounded.
    template <class T>
    bool Await(const content::OperationHandle<T>& handle, int maxMilliseconds = 10000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMilliseconds);
        // False means only that time ran out; a failed operation is done too and gives true.
        while (!handle.IsDone()) {
            if (std::chrono::steady_clock::now() > until) return false;
            engine.RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    template <class T>
    content::AsyncOperationStatus Finish(const content::OperationHandle<T>& handle) {
        // A timeout is recorded without leaving the function, so the caller still gets a status to
        // compare.
        EXPECT_TRUE(Await(handle));
        return handle.Status();
    }

    // Initialises, and applies the remote catalogue when it differs.
    void InitAndUpdate() {
        // A failed ASSERT leaves this function only; the calling test runs on.
        ASSERT_EQ(Finish(system->InitializeAsync()), content::AsyncOperationStatus::Succeeded);
        // With false the handle stays valid after completion, so its result and error text can
        // still be read.
        auto check = system->CheckForCatalogUpdates(false);
        ASSERT_EQ(Finish(check), content::AsyncOperationStatus::Succeeded) << check.OperationException();
        if (check.Result().empty()) return;
        auto update = system->UpdateCatalogs(check.Result(), false);
        ASSERT_EQ(Finish(update), content::AsyncOperationStatus::Succeeded) << update.OperationException();
    }

    // Everything in the cache folder below data/ (names), and whether temporary files remain.
    std::vector<std::string> CachedFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        // Thanks to the error code, a folder that does not exist yet gives an empty list instead
        // of an exception.
        for (const auto& item : std::filesystem::directory_iterator(folder.Path() / "cache" / "data", ec)) {
            names.push_back(item.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Works from the published bytes, not from the cache, so it tells which file name to expect
    // there. An unpublished address throws std::out_of_range.
    std::string CachedDigest(const std::string& address) const { return content::Sha256::Hex(published.at(address).Bytes); }

    content::Ed25519::KeyPair keys;
    std::filesystem::path remote;
    TestHttpServer server;
    Source published;
    std::unique_ptr<content::ContentSystem> system = std::make_unique<content::ContentSystem>(Settings());
};

} // namespace contenttest
