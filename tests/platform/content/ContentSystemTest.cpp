/*
 * Drives the content system through whole runs against the local server and checks results, error
 * texts, cache contents and request counts. Many tests bring the catalogue up to date, then change
 * one thing, such as a served file, its pace or a cached byte, and look at both the operation and
 * what it left on disk. Operations complete only while frames run, so a test waits through Finish,
 * Await or its own loop around RunFrame. The last two tests need no server: they hand catalogue
 * text and entries straight to Parse and Add.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tests/platform/content/ContentFixture.h"

namespace {

using content::AsyncOperationStatus;
using contenttest::TestHttpServer;

const std::vector<std::string> kLabels = {"Config", "Prefab", "Texture", "Font", "Material", "Scene", "Sound", "HotFix"};

// Each test gets a new object of this class, and with it its own keys, server and system; nothing
// carries over from one test to the next.
class ContentSystemTest : public ::testing::Test, public contenttest::ContentFixture {
protected:
    // For the demo source this is 617367: fourteen small files with 17367 bytes in all, and two of
    // 300000. It equals the download size only while nothing is cached and no two files have the
    // same bytes.
    std::int64_t PublishedSize() const {
        std::int64_t total = 0;
        for (const auto& [address, file] : published) total += static_cast<std::int64_t>(file.Bytes.size());
        return total;
    }
    // Config, for example, gives 1000 + 1037 = 2037.
    std::int64_t LabelSize(const std::string& label) const {
        std::int64_t total = 0;
        for (const auto& [address, file] : published) {
            if (file.Label == label) total += static_cast<std::int64_t>(file.Bytes.size());
        }
        return total;
    }
    // The server knows data files by digest, not by address, so faults and paces are set on this
    // path. It follows published: after a new Publish a changed file has another path.
    std::string DataPathOf(const std::string& address) const { return "/data/" + CachedDigest(address); }
};

TEST_F(ContentSystemTest, FirstRunUpdatesTheCatalogueAndDownloadsEveryLabelWithGrowingProgress) {
    ASSERT_EQ(Finish(system->InitializeAsync()), AsyncOperationStatus::Succeeded);
    auto check = system->CheckForCatalogUpdates(false);
    ASSERT_EQ(Finish(check), AsyncOperationStatus::Succeeded);
    // The system starts with an empty catalogue, so the remote one differs and its id is reported.
    EXPECT_EQ(check.Result(), (std::vector<std::string>{"main"}));
    auto update = system->UpdateCatalogs(check.Result(), false);
    ASSERT_EQ(Finish(update), AsyncOperationStatus::Succeeded);
    ASSERT_EQ(update.Result().size(), 1u);
    EXPECT_EQ(update.Result()[0].LocatorId, "main");
    EXPECT_EQ(update.Result()[0].EntryCount, published.size());

    auto size = system->GetDownloadSizeAsync(kLabels);
    ASSERT_EQ(Finish(size), AsyncOperationStatus::Succeeded);
    EXPECT_EQ(size.Result(), PublishedSize());

    for (const auto& label : kLabels) {
        auto download = system->DownloadDependenciesAsync(label, false);
        content::DownloadStatus last;
        // The loop is written out, rather than left to Finish, to sample the progress between
        // frames. Neither the bytes nor the percentage may ever fall back, and the bytes may not
        // pass the label's total.
        while (!download.IsDone()) {
            const content::DownloadStatus status = download.GetDownloadStatus();
            EXPECT_GE(status.DownloadedBytes, last.DownloadedBytes) << label;
            EXPECT_GE(status.Percent(), last.Percent()) << label;
            EXPECT_LE(status.DownloadedBytes, LabelSize(label));
            last = status;
            engine.RunFrame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_EQ(download.Status(), AsyncOperationStatus::Succeeded) << download.OperationException();
        // The final figures are read before Release, because a released handle can no longer be
        // asked.
        EXPECT_EQ(download.GetDownloadStatus().DownloadedBytes, LabelSize(label));
        EXPECT_EQ(download.GetDownloadStatus().TotalBytes, LabelSize(label));
        EXPECT_FLOAT_EQ(download.GetDownloadStatus().Percent(), 1.0f);
        EXPECT_FLOAT_EQ(download.PercentComplete(), 1.0f);
        download.Release();
    }
    // Sixteen files have sixteen different digests, so equal counts also mean that no temporary
    // file was left among them.
    EXPECT_EQ(CachedFiles().size(), published.size());

    const std::string address = "Assets/AssetPackage/HotFix/File1.bytes";
    auto load = system->LoadAssetAsync(address);
    ASSERT_EQ(Finish(load), AsyncOperationStatus::Succeeded);
    EXPECT_EQ(std::string(load.Result().begin(), load.Result().end()), published.at(address).Bytes);

    // The next run finds its catalogue current and nothing to download.
    Restart();
    // Taken after the restart, so the count below covers the second run alone.
    const int requests = server.Requests();
    ASSERT_EQ(Finish(system->InitializeAsync()), AsyncOperationStatus::Succeeded);
    auto again = system->CheckForCatalogUpdates(false);
    ASSERT_EQ(Finish(again), AsyncOperationStatus::Succeeded);
    EXPECT_TRUE(again.Result().empty());
    auto none = system->GetDownloadSizeAsync(kLabels);
    ASSERT_EQ(Finish(none), AsyncOperationStatus::Succeeded);
    EXPECT_EQ(none.Result(), 0);
    EXPECT_EQ(server.Requests(), requests + 2); // the catalogue and its signature only
}

// One way for the server to spoil a file. The name becomes part of the test's name, so it must be
// unique and made of letters, digits or underscores.
struct FaultCase {
    const char* Name;
    TestHttpServer::Fault Fault;
    // GoogleTest finds this overload by argument-dependent lookup and prints the name instead of
    // the raw bytes of the struct.
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.Name; }
};

// Adds GetParam to the fixture; the test below runs once for each FaultCase.
class ContentFaultTest : public ContentSystemTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ContentFaultTest, AFaultyFileFailsTheDownloadAndLeavesTheCacheAsItWas) {
    InitAndUpdate();
    // Puts two files into the cache first, so the test can show that a later failure leaves
    // existing files alone.
    auto config = system->DownloadDependenciesAsync("Config", false);
    ASSERT_EQ(Finish(config), AsyncOperationStatus::Succeeded);
    const std::vector<std::string> before = CachedFiles();

    const std::string broken = "Assets/AssetPackage/HotFix/File1.bytes";
    server.SetFault(DataPathOf(broken), GetParam().Fault);
    auto download = system->DownloadDependenciesAsync("HotFix", false);
    // One bad file is enough to fail the whole label, though its other file arrives and is kept.
    ASSERT_EQ(Finish(download), AsyncOperationStatus::Failed);
    EXPECT_TRUE(download.HasException());
    // The good file of the label entered the cache; the broken one and any temporary file did not.
    std::vector<std::string> expected = before;
    expected.push_back(CachedDigest("Assets/AssetPackage/HotFix/File0.bytes"));
    // Digests have no relation to the order of addition, and CachedFiles returns sorted names.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(CachedFiles(), expected);
    // The fault is still set, so a direct load cannot obtain the file either, and its result stays
    // empty.
    auto load = system->LoadAssetAsync(broken);
    ASSERT_EQ(Finish(load), AsyncOperationStatus::Failed);
    EXPECT_TRUE(load.Result().empty());

    // Once the fault is gone a second run resumes: only the missing file is fetched.
    server.ClearFaults();
    Restart();
    ASSERT_EQ(Finish(system->InitializeAsync()), AsyncOperationStatus::Succeeded);
    auto size = system->GetDownloadSizeAsync(kLabels);
    ASSERT_EQ(Finish(size), AsyncOperationStatus::Succeeded);
    // Three files are cached by now: 617367 - 2037 - 300000 leaves 315330 bytes, of which 300000
    // belong to the broken file.
    EXPECT_EQ(size.Result(), PublishedSize() - LabelSize("Config") -
                                 static_cast<std::int64_t>(published.at("Assets/AssetPackage/HotFix/File0.bytes").Bytes.size()));
    auto retry = system->DownloadDependenciesAsync("HotFix", false);
    ASSERT_EQ(Finish(retry), AsyncOperationStatus::Succeeded) << retry.OperationException();
    // The total counts only what this download has to fetch, not the full 600000 bytes of the
    // label.
    EXPECT_EQ(retry.GetDownloadStatus().TotalBytes, static_cast<std::int64_t>(published.at(broken).Bytes.size()));
    auto reload = system->LoadAssetAsync(broken);
    ASSERT_EQ(Finish(reload), AsyncOperationStatus::Succeeded);
    EXPECT_EQ(std::string(reload.Result().begin(), reload.Result().end()), published.at(broken).Bytes);
}

INSTANTIATE_TEST_SUITE_P(Faults, ContentFaultTest,
                         ::testing::Values(FaultCase{"NotFound", TestHttpServer::Fault::NotFound},
                                           FaultCase{"ServerError", TestHttpServer::Fault::ServerError},
                                           FaultCase{"Stall", TestHttpServer::Fault::Stall},
                                           FaultCase{"Truncated", TestHttpServer::Fault::Truncated},
                                           FaultCase{"Tampered", TestHttpServer::Fault::Tampered}),
                         [](const auto& test) { return std::string(test.param.Name); });

TEST_F(ContentSystemTest, ATransferBelowTheMinimumRateFailsInsteadOfRunningOn) {
    // However far off the deadline (its arithmetic must not overflow), the minimum rate holds.
    content::ContentSettings settings = Settings();
    // Adding the seconds for the file's size to the largest long would overflow. A wrapped,
    // negative deadline would end the transfer at once and with another error text than the one
    // expected below.
    settings.DeadlineBaseSeconds = std::numeric_limits<long>::max();
    settings.DeadlineBytesPerSecond = 1;
    // The limits are handed over at construction, so the system is replaced before it is
    // initialised. Restart would not do, as it goes back to Settings().
    system = std::make_unique<content::ContentSystem>(settings);
    InitAndUpdate();
    // Headers at once, then a few bytes a second: the whole file would take a day.
    server.SetTrickle(DataPathOf("Assets/AssetPackage/HotFix/File1.bytes"), 4);
    const auto started = std::chrono::steady_clock::now();
    auto download = system->DownloadDependenciesAsync("HotFix", false);
    // Await is called directly because its wait must be longer than the 10 seconds checked below;
    // otherwise a slow failure would show up as a mere timeout.
    ASSERT_TRUE(Await(download, 15000));
    EXPECT_EQ(download.Status(), AsyncOperationStatus::Failed);
    // The status alone would not tell which limit ended the transfer; the text does.
    EXPECT_NE(download.OperationException().find("slower than 256 bytes per second"), std::string::npos)
        << download.OperationException();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(ContentSystemTest, TheDeadlineGrowsWithTheDeclaredSize) {
    // 8 KiB: the deadline is 1 s plus 4 s at 2 KiB/s. Both paces stay above the minimum rate.
    Publish({{"Assets/AssetPackage/Config/Big.bytes", {"Config", std::string(8192, 'b')}}});
    content::ContentSettings settings = Settings();
    settings.DeadlineBaseSeconds = 1;
    settings.DeadlineBytesPerSecond = 2048;
    system = std::make_unique<content::ContentSystem>(settings);
    InitAndUpdate();
    const std::string path = DataPathOf("Assets/AssetPackage/Config/Big.bytes");

    // 8192 bytes at 4096 per second take 2 seconds. A fixed deadline of 1 second would fail this
    // download, so its success shows that the size is counted in.
    server.SetTrickle(path, 4096); // about 2 s: past the base, within the deadline
    auto inTime = system->DownloadDependenciesAsync("Config", false);
    ASSERT_TRUE(Await(inTime, 15000));
    EXPECT_EQ(inTime.Status(), AsyncOperationStatus::Succeeded) << inTime.OperationException();

    // The first download left the file in the cache, and the second would then have nothing to
    // transfer.
    std::filesystem::remove(folder.Path() / "cache" / "data" / CachedDigest("Assets/AssetPackage/Config/Big.bytes"));
    // 512 bytes per second is twice the minimum rate, so only the deadline can end this transfer.
    server.SetTrickle(path, 512); // about 16 s
    const auto started = std::chrono::steady_clock::now();
    auto late = system->DownloadDependenciesAsync("Config", false);
    ASSERT_TRUE(Await(late, 15000));
    EXPECT_EQ(late.Status(), AsyncOperationStatus::Failed);
    // 1 + 8192 / 2048 = 5.
    EXPECT_NE(late.OperationException().find("deadline of 5 s"), std::string::npos) << late.OperationException();
    // Nine seconds lie between the deadline of 5 and the 16 that the full transfer would take, so
    // passing means that it was cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(9));
    EXPECT_TRUE(CachedFiles().empty());
}

TEST_F(ContentSystemTest, ACatalogueThatFailsToArriveOrToVerifyFailsTheCheck) {
    ASSERT_EQ(Finish(system->InitializeAsync()), AsyncOperationStatus::Succeeded);
    // Both files are needed for a check, so each is spoiled in turn: missing, refused by the
    // server, cut short or altered.
    const std::pair<const char*, TestHttpServer::Fault> faults[] = {
        {"/catalog.json", TestHttpServer::Fault::NotFound},   {"/catalog.sig", TestHttpServer::Fault::ServerError},
        {"/catalog.json", TestHttpServer::Fault::Truncated},  {"/catalog.json", TestHttpServer::Fault::Tampered},
        {"/catalog.sig", TestHttpServer::Fault::Tampered},
    };
    for (const auto& [path, fault] : faults) {
        // Clears the fault of the previous round, so that just one is active and the failure can
        // be put down to it.
        server.ClearFaults();
        server.SetFault(path, fault);
        auto check = system->CheckForCatalogUpdates(false);
        EXPECT_EQ(Finish(check), AsyncOperationStatus::Failed) << path;
        EXPECT_TRUE(check.HasException());
        // An update asked for by name after the failed check must not get round it; it fails under
        // the same fault.
        auto update = system->UpdateCatalogs({"main"}, false);
        EXPECT_EQ(Finish(update), AsyncOperationStatus::Failed) << path;
    }
    // Nothing was stored: the system still has the empty catalogue of a first run.
    EXPECT_TRUE(system->CurrentCatalogue()->Entries().empty());
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "cache" / "catalog.json"));

    // A catalogue signed by another key is refused just the same.
    server.ClearFaults();
    const auto stranger = content::Ed25519::Generate();
    // The catalogue text is unchanged and the signature is a proper one for it; only the key
    // differs from the PublicKey in the settings.
    contenttest::WriteFile(remote / "catalog.sig",
                           content::Ed25519::Sign(stranger.PrivateKey, contenttest::ReadFile(remote / "catalog.json")));
    auto check = system->CheckForCatalogUpdates(false);
    EXPECT_EQ(Finish(check), AsyncOperationStatus::Failed);
    EXPECT_NE(check.OperationException().find("signature"), std::string::npos);
}

TEST_F(ContentSystemTest, ATamperedCachedCatalogueIsDiscardedAtInitialisation) {
    InitAndUpdate();
    const auto cached = folder.Path() / "cache" / "catalog.json";
    std::string json = contenttest::ReadFile(cached);
    // Overwrites the first digit of the first size with 9. Published sizes begin with 1 or 3, so
    // the text always changes, yet it keeps its length and remains well-formed JSON: the signature
    // alone can reveal the edit. This relies on the space after the colon; without a match,
    // replace throws.
    json.replace(json.find("\"size\": "), 9, "\"size\": 9");
    contenttest::WriteFile(cached, json);
    Restart();
    // A bad cached catalogue is no reason to fail: the system goes on with an empty one, as on a
    // first run, and can fetch the remote one again.
    ASSERT_EQ(Finish(system->InitializeAsync()), AsyncOperationStatus::Succeeded);
    EXPECT_TRUE(system->CurrentCatalogue()->Entries().empty());
    EXPECT_FALSE(std::filesystem::exists(cached));
    EXPECT_EQ(Conditions(engine::LogType::Warning),
              (std::vector<std::string>{"The cached catalogue failed its signature check and is discarded."}));
    auto check = system->CheckForCatalogUpdates(false);
    ASSERT_EQ(Finish(check), AsyncOperationStatus::Succeeded);
    EXPECT_EQ(check.Result(), (std::vector<std::string>{"main"}));
}

TEST_F(ContentSystemTest, ACatalogueUpdateBringsOnlyTheChangedFiles) {
    InitAndUpdate();
    // The downloads fill the cache with the old version, so whatever is still missing later comes
    // from the new catalogue.
    for (const auto& label : kLabels) ASSERT_EQ(Finish(system->DownloadDependenciesAsync(label)), AsyncOperationStatus::Succeeded);

    // Works on a copy, because published has to describe what is being served until Publish
    // replaces it.
    contenttest::Source next = published;
    const std::string changed = "Assets/AssetPackage/Config/File0.bytes";
    next[changed].Bytes = "a new configuration";
    next["Assets/AssetPackage/Sound/New.bytes"] = {"Sound", "a new sound"};
    Publish(next);

    auto check = system->CheckForCatalogUpdates(false);
    ASSERT_EQ(Finish(check), AsyncOperationStatus::Succeeded);
    ASSERT_EQ(check.Result(), (std::vector<std::string>{"main"}));
    auto update = system->UpdateCatalogs(check.Result(), false);
    ASSERT_EQ(Finish(update), AsyncOperationStatus::Succeeded);
    auto size = system->GetDownloadSizeAsync(kLabels);
    ASSERT_EQ(Finish(size), AsyncOperationStatus::Succeeded);
    // The new Config/File0 has 19 bytes and Sound/New 11. The other fifteen files keep their
    // digests and so count as cached.
    EXPECT_EQ(size.Result(), 19 + 11);
    auto config = system->DownloadDependenciesAsync("Config", false);
    ASSERT_EQ(Finish(config), AsyncOperationStatus::Succeeded);
    // Config/File1 is unchanged and cached, so it adds nothing to the label's total.
    EXPECT_EQ(config.GetDownloadStatus().TotalBytes, 19);
    auto load = system->LoadAssetAsync(changed);
    ASSERT_EQ(Finish(load), AsyncOperationStatus::Succeeded);
    EXPECT_EQ(std::string(load.Result().begin(), load.Result().end()), "a new configuration");

    // The stored catalogue is the new one: the next run needs no update.
    Restart();
    ASSERT_EQ(Finish(system->InitializeAsync()), AsyncOperationStatus::Succeeded);
    auto again = system->CheckForCatalogUpdates(false);
    ASSERT_EQ(Finish(again), AsyncOperationStatus::Succeeded);
    EXPECT_TRUE(again.Result().empty());
}

TEST_F(ContentSystemTest, LoadsRefuseUnsafeUnknownAndChangedContent) {
    InitAndUpdate();
    // Parent steps at the start and in the middle, an absolute path, a backslash and a drive
    // letter: forms that could lead out of the content folder on one platform or another.
    for (const char* address : {"../catalog.json", "/etc/passwd", "Assets\\x", "C:/x", "Assets/../../x"}) {
        auto load = system->LoadAssetAsync(address);
        ASSERT_EQ(Finish(load), AsyncOperationStatus::Failed) << address;
        // The word sets a refused address apart from one that is merely absent from the catalogue.
        EXPECT_NE(load.OperationException().find("refused"), std::string::npos) << address;
    }
    // Well-formed but not listed, so there is no digest to fetch or to check.
    auto unknown = system->LoadAssetAsync("Assets/AssetPackage/None.bytes");
    EXPECT_EQ(Finish(unknown), AsyncOperationStatus::Failed);
}

TEST_F(ContentSystemTest, ACachedFileDamagedOnDiskIsFetchedOnceMoreByTheLoad) {
    InitAndUpdate();
    const std::string address = "Assets/AssetPackage/Font/File0.bytes";
    // No download came before: the load itself fetches the file and stores it in the cache.
    ASSERT_EQ(Finish(system->LoadAssetAsync(address)), AsyncOperationStatus::Succeeded);
    const auto path = folder.Path() / "cache" / "data" / CachedDigest(address);
    // Flips the lowest bit of the first byte, here 6 to 7. A second call without a repair in
    // between would undo the first, so each call below starts from an intact file.
    const auto damage = [&] {
        std::string bytes = contenttest::ReadFile(path);
        bytes[0] = static_cast<char>(bytes[0] ^ 1); // the size stays: the cache cannot tell
        contenttest::WriteFile(path, bytes);
    };

    damage();
    int requests = server.Requests();
    auto repaired = system->LoadAssetAsync(address);
    ASSERT_EQ(Finish(repaired), AsyncOperationStatus::Succeeded) << repaired.OperationException();
    EXPECT_EQ(std::string(repaired.Result().begin(), repaired.Result().end()), published.at(address).Bytes);
    // The repair reaches the disk as well as the result; otherwise each later load would fetch the
    // file again.
    EXPECT_EQ(contenttest::ReadFile(path), published.at(address).Bytes);
    // Exactly one more request: the catalogue is not fetched anew, and the file only once.
    EXPECT_EQ(server.Requests(), requests + 1);

    // Once only: when the remote copy is bad too, the load fails and nothing bad stays cached.
    damage();
    server.SetFault(DataPathOf(address), TestHttpServer::Fault::Tampered);
    requests = server.Requests();
    auto refused = system->LoadAssetAsync(address);
    ASSERT_EQ(Finish(refused), AsyncOperationStatus::Failed);
    EXPECT_NE(refused.OperationException().find("SHA-256"), std::string::npos) << refused.OperationException();
    EXPECT_EQ(server.Requests(), requests + 1);
    // The damaged copy is gone as well, so a later load cannot pick it up.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ContentSystemTest, OperationsCompleteOnALaterFrameAndReleaseInvalidatesEveryCopy) {
    auto init = system->InitializeAsync();
    int calls = 0;
    init.OnCompleted([&](const content::OperationHandle<>& h) {
        EXPECT_EQ(h.Status(), AsyncOperationStatus::Succeeded);
        ++calls;
    });
    // No frame runs during this pause, so however far the worker gets, neither status nor callback
    // may change.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(init.Status(), AsyncOperationStatus::None); // the worker is done, the main thread not yet
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(Await(init));
    EXPECT_EQ(calls, 1);
    init.OnCompleted([&](const content::OperationHandle<>&) { ++calls; });
    EXPECT_EQ(calls, 1); // registered on a finished operation: runs on the next frame
    engine.RunFrame();
    EXPECT_EQ(calls, 2);

    // Copies refer to one operation, so releasing it through any of them ends them all.
    content::OperationHandle<> copy = init;
    content::ContentSystem::Release(init);
    EXPECT_FALSE(init.IsValid());
    EXPECT_FALSE(copy.IsValid());
    EXPECT_THROW(copy.Status(), corelib::InvalidOperationException);
    copy.Release(); // releasing again does nothing

    // Released automatically once its callbacks ran.
    auto automatic = system->CheckForCatalogUpdates(true);
    bool completed = false;
    // The handle must still be valid inside the callback, which shows that the automatic release
    // comes after the callbacks and not before.
    automatic.OnCompleted([&](const auto& h) { completed = h.IsValid(); });
    // Waits for IsValid to turn false rather than for IsDone, since the handle is released on its
    // own. IsValid may be asked at any time, whereas Status throws on a released handle.
    for (int frame = 0; frame < 5000 && automatic.IsValid(); ++frame) {
        engine.RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(completed);
    EXPECT_FALSE(automatic.IsValid());
}

// The addresses are taken by value, so the coroutine owns them after the caller's temporary list
// is gone. The system and loaded are references and must outlive the routine.
engine::Routine LoadAll(content::ContentSystem& system, std::vector<std::string> addresses, std::vector<std::string>& loaded) {
    std::vector<content::OperationHandle<std::vector<std::uint8_t>>> loads;
    std::vector<engine::AsyncOperation*> waits;
    for (const auto& address : addresses) loads.push_back(system.LoadAssetAsync(address));
    // A second loop on purpose: loads has stopped growing, so no handle moves once a pointer has
    // been taken through it.
    for (auto& load : loads) waits.push_back(&load.AsOperation());
    co_await engine::WhenAll(waits);
    // Results come in the order of the addresses, whichever load finished first. A failed load
    // gives its status text, so one missing file does not hide the others.
    for (auto& load : loads) {
        loaded.push_back(load.Status() == AsyncOperationStatus::Succeeded
                             ? std::string(load.Result().begin(), load.Result().end()).substr(0, 4)
                             : content::ToText(load.Status()));
        load.Release();
    }
}

TEST_F(ContentSystemTest, ARoutineAwaitsSeveralLoadsAtOnce) {
    InitAndUpdate();
    std::vector<std::string> loaded;
    engine.StartRoutine(LoadAll(*system, {"Assets/AssetPackage/Sound/File0.bytes", "Assets/AssetPackage/Missing.bytes",
                                          "Assets/AssetPackage/Scene/File1.bytes"}, loaded));
    EXPECT_TRUE(loaded.empty());
    // The routine adds its three texts without suspending in between, so as soon as loaded is not
    // empty it is complete.
    for (int frame = 0; frame < 5000 && loaded.empty(); ++frame) {
        engine.RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Four bytes are enough to tell the files apart: Sound/File0 begins with byte 12, Scene/File1
    // with byte 11.
    EXPECT_EQ(loaded, (std::vector<std::string>{published.at("Assets/AssetPackage/Sound/File0.bytes").Bytes.substr(0, 4),
                                                "Failed",
                                                published.at("Assets/AssetPackage/Scene/File1.bytes").Bytes.substr(0, 4)}));
    EXPECT_EQ(system->RunningOperations(), 0u);
}

TEST_F(ContentSystemTest, BadSettingsFailTheInitialisationAndEverythingBeforeIt) {
    // Asked before InitializeAsync: the operation fails in the normal way, through its handle, and
    // its result stays 0.
    auto early = system->GetDownloadSizeAsync(kLabels);
    ASSERT_EQ(Finish(early), AsyncOperationStatus::Failed);
    EXPECT_EQ(early.Result(), 0);
    // Each case spoils either the root or the key and keeps the other valid, so a failure points
    // to one setting.
    const std::pair<std::string, std::string> cases[] = {
        {"ftp://127.0.0.1/x", keys.PublicKey}, {"file://relative", keys.PublicKey}, {server.Url(), "abcd"}, {server.Url(), ""}};
    for (const auto& [root, key] : cases) {
        content::ContentSettings settings = Settings();
        settings.RemoteRoot = root;
        settings.PublicKey = key;
        content::ContentSystem bad(settings);
        auto init = bad.InitializeAsync();
        EXPECT_EQ(Finish(init), AsyncOperationStatus::Failed) << root;
        // A null pointer, unlike the empty catalogue that a successful first initialisation
        // provides.
        EXPECT_EQ(bad.CurrentCatalogue(), nullptr);
    }
}

TEST(CatalogueTest, ParseRefusesUnsafeOrMalformedEntries) {
    const std::string digest(64, 'a');
    // The parts are inserted as raw text: size can be given a wrong JSON type, and escapes in an
    // address are left for the parser to decode.
    const auto json = [&](const std::string& address, const std::string& size, const std::string& sha) {
        return "{\"format\":1,\"id\":\"main\",\"entries\":[{\"address\":\"" + address + "\",\"labels\":[\"Config\"],\"size\":" +
               size + ",\"sha256\":\"" + sha + "\"}]}";
    };
    // The template itself is valid, so a refusal below comes from the part that was changed.
    EXPECT_EQ(content::Catalogue::Parse(json("Assets/A.bytes", "3", digest)).Entries().size(), 1u);
    const std::string bad[] = {
        json("../A", "3", digest),        json("/A", "3", digest),          json("A\\\\B", "3", digest),
        json("A/\\u0000B", "3", digest),  json("C:/A", "3", digest),        json("A//B", "3", digest),
        json("", "3", digest),            json("A", "-1", digest),          json("A", "3", "XYZ"),
        json("A", "\"3\"", digest),       "{\"format\":2,\"id\":\"x\",\"entries\":[]}", "not json",
        "{\"format\":1,\"id\":\"x\",\"entries\":[{\"address\":\"A\",\"labels\":[\"L\"],\"size\":1,\"sha256\":\"" + digest +
            "\"},{\"address\":\"A\",\"labels\":[\"L\"],\"size\":1,\"sha256\":\"" + digest + "\"}]}",
    };
    for (const auto& text : bad) EXPECT_THROW(content::Catalogue::Parse(text), corelib::Exception) << text;
}

TEST(CatalogueTest, SizesAreWholeByteCountsWhoseTotalFits) {
    const auto json = [](const std::vector<std::string>& sizes) {
        std::string entries;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            entries += std::string(i ? "," : "") + "{\"address\":\"A" + std::to_string(i) +
                       "\",\"labels\":[\"Config\"],\"size\":" + sizes[i] + ",\"sha256\":\"" +
                       std::string(64, static_cast<char>('a' + i)) + "\"}";
        }
        return "{\"format\":1,\"id\":\"main\",\"entries\":[" + entries + "]}";
    };
    const std::string largest = std::to_string(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(content::Catalogue::Parse(json({largest})).Entries()[0].Size, std::numeric_limits<std::int64_t>::max());
    // 2^62 + (2^62 - 1) = 2^63 - 1, the largest total that a signed 64-bit integer holds.
    EXPECT_EQ(content::Catalogue::Parse(json({"0", "4611686018427387904", "4611686018427387903"})).Entries().size(), 3u);
    // The form counts, not just the value: 74.0 and 1e3 are whole numbers but not written as plain
    // integers. 9223372036854775808 is 2^63, one too many. In the last two cases each size fits
    // and only the sum does not.
    const std::vector<std::string> refused[] = {
        {"74.9"}, {"74.0"}, {"1e3"}, {"9223372036854775808"}, {"-0.5"},
        {"4611686018427387904", "4611686018427387904"}, // together 2^63
        {largest, "1"},
    };
    for (const auto& sizes : refused) {
        // EXPECT_THROW would not show the text, which must name the size as the cause.
        try {
            content::Catalogue::Parse(json(sizes));
            ADD_FAILURE() << sizes[0] << " was accepted";
        } catch (const corelib::Exception& error) {
            EXPECT_NE(std::string(error.what()).find("size"), std::string::npos) << error.what();
        }
    }
    // Building a catalogue is held to the same total.
    content::Catalogue built("main");
    built.Add({"A", {"Config"}, std::numeric_limits<std::int64_t>::max(), std::string(64, 'a')});
    EXPECT_THROW(built.Add({"B", {"Config"}, 1, std::string(64, 'b')}), corelib::ArgumentException);
    // The refused entry was not added, so the catalogue remains usable after the exception.
    EXPECT_EQ(built.Entries().size(), 1u);
}

} // namespace
