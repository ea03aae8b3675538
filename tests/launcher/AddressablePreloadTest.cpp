/*
 * Drives the preload component frame by frame against a local HTTP server and compares its
 * reports, log lines and loading view with exact expectations. A test arranges the published
 * content, the server's faults or the settings, starts a run and pumps engine frames until the
 * callback has fired or a time limit passes. The fixture collects the callback's results and each
 * change of text and slider on the way. The content system is process-wide and built from a
 * settings object, so changed settings take effect only through another InstallContent before the
 * run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>

#include "launcher/AddressablePreload.h"
#include "launcher/Main.h"
#include "launcher/ZephSetting.h"
#include "launcher/ui/BuiltinResources.h"
#include "launcher/ui/UILoading.h"
#include "tests/platform/content/ContentFixture.h"

namespace {

using contenttest::TestHttpServer;
using engine::LogType;
using launcher::AddressablePreload;
using launcher::UILoading;

// Order plays no part here: the list is only turned into a set of byte totals. A label left out of
// it would make a correct total in the view look unknown.
const std::vector<std::string> kLabels = {"Config", "Prefab", "Texture", "Font", "Material", "Scene", "Sound", "HotFix"};

// The first scene's parts the update relies on, over signed content served on 127.0.0.1.
class AddressablePreloadTest : public ::testing::Test, public contenttest::ContentFixture {
protected:
    // Main points at the fixture's own setting member. The content system comes last and uses the
    // default settings; a test that needs others installs a new one over it.
    AddressablePreloadTest() {
        main = engine::GameObject::Create("Main")->AddComponent<launcher::Main>();
        main->Setting = &setting;
        main->SetEnabled(false); // only carries the settings: its start-up does not run here
        loading = launcher::BuiltinResources::BuildLoadingView(*engine::GameObject::Create("LoadingView"));
        InstallContent(Settings());
    }
    // This body runs before the base classes are torn down, so the content system is gone before
    // the fixture parts it was working with.
    ~AddressablePreloadTest() override { content::ContentSystem::Uninstall(); }

    // Calling it a second time in a test plays a restart of the application over the same cache
    // folder.
    void InstallContent(const content::ContentSettings& settings) {
        content::ContentSystem::Install(std::make_unique<content::ContentSystem>(settings));
    }

    // Starts a run and runs frames until it reports (bounded), recording what the view shows.
    void RunPreload(int maxMilliseconds = 15000) {
        // Results and messages describe the latest run only, while the shown pairs are kept and go
        // on growing over several runs.
        results.clear();
        messages.clear();
        AddressablePreload::Instance()->StartPrelaoad([this](bool ok) { results.push_back(ok); });
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMilliseconds);
        // On a timeout the results stay empty, so the caller's comparison fails and the test does
        // not hang.
        while (results.empty() && std::chrono::steady_clock::now() < until) {
            engine.RunFrame();
            Observe();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        for (int i = 0; i < 3; ++i) engine.RunFrame(); // a second report would show here
    }
    // Stores changes only: a frame that leaves both text and slider as they were adds nothing, so
    // neighbouring entries differ in at least one of the two.
    void Observe() {
        const std::string& text = loading->txt_Tips->GetText();
        const float value = loading->slider_Process->Value();
        if (shown.empty() || shown.back().first != text || shown.back().second != value) shown.emplace_back(text, value);
    }
    std::vector<std::string> Lines(LogType type) const { return Conditions(type); }
    std::size_t CachedCount() const { return CachedFiles().size(); }

    launcher::ZephSetting setting;
    launcher::Main* main = nullptr;
    UILoading* loading = nullptr;
    // One element per callback, so comparing with a single-element list checks both the value and
    // that it came just once.
    std::vector<bool> results;
    std::vector<std::pair<std::string, float>> shown;
};

TEST_F(AddressablePreloadTest, AFirstRunUpdatesTheCatalogueDownloadsEveryLabelAndReportsTrueOnce) {
    RunPreload();
    EXPECT_EQ(results, (std::vector<bool>{true}));
    EXPECT_EQ(Lines(LogType::Log), (std::vector<std::string>{"check catalog status Succeeded", "catalog  main",
                                                             "download catalog start ", "download catalog finish Succeeded"}));
    // The size line covers all labels together, so the expectation is summed from the published
    // files and follows any change to them.
    std::int64_t total = 0;
    for (const auto& [address, file] : published) total += static_cast<std::int64_t>(file.Bytes.size());
    EXPECT_EQ(Lines(LogType::Warning), (std::vector<std::string>{"加载文件大小：" + std::to_string(total)}));
    EXPECT_TRUE(Lines(LogType::Error).empty());
    EXPECT_EQ(CachedCount(), published.size());

    // Download texts count bytes of a label's total, shown from the label's first frame on; within
    // one label the bar only grows, each time by more than a tenth.
    std::set<long long> labelTotals;
    // Two labels of equal size collapse into one entry of the set, which is why the check below
    // asks whether a total is known and not which label it belongs to.
    for (const auto& label : kLabels) {
        long long size = 0;
        for (const auto& [address, file] : published) size += file.Label == label ? static_cast<long long>(file.Bytes.size()) : 0;
        labelTotals.insert(size);
    }
    bool sawDownload = false;
    std::optional<std::pair<std::string, float>> previous;
    for (const auto& [text, value] : shown) {
        const std::string prefix = "正在下载更新：";
        // Any other text clears the previous pair, so growth is judged only between neighbouring
        // download texts.
        if (text.rfind(prefix, 0) != 0) {
            previous.reset();
            continue;
        }
        sawDownload = true;
        long long done = 0, all = 0;
        // Both numbers must parse; otherwise the zeros they start with would be compared below.
        ASSERT_EQ(std::sscanf(text.c_str() + prefix.size(), "%lld / %lld", &done, &all), 2) << text;
        EXPECT_LE(done, all);
        EXPECT_EQ(labelTotals.count(all), 1u) << text;
        // A slider at zero is the start of another label and is exempt, as is a new text with an
        // unchanged slider. After 0.5, for example, the next value has to be above 0.55.
        if (previous && value != previous->second && value != 0.0f) {
            EXPECT_GT(static_cast<double>(value), static_cast<double>(previous->second) * 1.1) << text;
        }
        previous = std::make_pair(text, value);
    }
    // Without this the loop would also pass if no download text had ever been shown.
    EXPECT_TRUE(sawDownload);
}

// The first run fills the cache and makes the catalogue current; the second then finds the same
// catalogue on the server and has a download size of 0.
TEST_F(AddressablePreloadTest, ARunWithNothingToUpdateReportsTrueWithoutDownloading) {
    RunPreload();
    ASSERT_EQ(results, (std::vector<bool>{true}));
    InstallContent(Settings()); // the next start of the application, same cache
    // Taken after the first run, so that the difference below counts the second run's requests
    // alone.
    const int requests = server.Requests();
    RunPreload();
    EXPECT_EQ(results, (std::vector<bool>{true}));
    EXPECT_EQ(Lines(LogType::Log), (std::vector<std::string>{"check catalog status Succeeded", "dont need update catalogs"}));
    EXPECT_EQ(Lines(LogType::Warning), (std::vector<std::string>{"加载文件大小：0"}));
    EXPECT_EQ(server.Requests(), requests + 2); // catalogue and signature
}

TEST_F(AddressablePreloadTest, AnOlderSignedReleaseIsRefusedWithTheUsualLinesAndTheContentStays) {
    Publish(published, "main", 2);
    RunPreload();
    ASSERT_EQ(results, (std::vector<bool>{true}));
    contenttest::Source older = published;
    // Other bytes mean another digest, so accepting release 1 would call for a download. The size
    // of 0 expected below shows that none was due.
    older["Assets/AssetPackage/HotFix/File0.bytes"].Bytes = "release 1's module";
    Publish(older, "main", 1);
    InstallContent(Settings()); // the next start
    RunPreload();
    // A refused older release counts as nothing to update and not as a failure, so the run still
    // reports true.
    EXPECT_EQ(results, (std::vector<bool>{true}));
    EXPECT_EQ(Lines(LogType::Log), (std::vector<std::string>{"check catalog status Succeeded", "dont need update catalogs"}));
    EXPECT_EQ(Lines(LogType::Warning),
              (std::vector<std::string>{"The remote catalogue's release 1 is older than the current release 2: it is "
                                        "refused and the current content stays.",
                                        "加载文件大小：0"}));
    EXPECT_EQ(content::ContentSystem::Current().CurrentCatalogue()->Release(), 2);
}

TEST_F(AddressablePreloadTest, AFailedInitialisationReportsFalseOnce) {
    content::ContentSettings settings = Settings();
    settings.PublicKey = "not a key";
    InstallContent(settings);
    RunPreload();
    EXPECT_EQ(results, (std::vector<bool>{false}));
    EXPECT_EQ(Lines(LogType::Error), (std::vector<std::string>{"init addressable error"}));
    // A check would have logged its status, so the empty log shows that the run ended before
    // reaching it.
    EXPECT_TRUE(Lines(LogType::Log).empty());
}

TEST_F(AddressablePreloadTest, AFailedCatalogueCheckReportsFalseWithTheNetworkError) {
    server.SetFault("/catalog.json", TestHttpServer::Fault::ServerError);
    RunPreload();
    EXPECT_EQ(results, (std::vector<bool>{false}));
    EXPECT_EQ(Lines(LogType::Log), (std::vector<std::string>{"check catalog status Failed"}));
    EXPECT_EQ(Lines(LogType::Error), (std::vector<std::string>{"获取服务器 catalog 失败，请检查网络连接"}));
}

TEST_F(AddressablePreloadTest, AFailedCatalogueUpdateReportsFalse) {
    // Both the check and the update depend on the signature, so a fault that sets in between them
    // still stops the run, after the start line but before the finish line.
    server.SetFault("/catalog.sig", TestHttpServer::Fault::Tampered, 1); // the check passes, the update does not
    RunPreload();
    EXPECT_EQ(results, (std::vector<bool>{false}));
    EXPECT_EQ(Lines(LogType::Log), (std::vector<std::string>{"check catalog status Succeeded", "catalog  main",
                                                             "download catalog start ", "download catalog status Failed"}));
    EXPECT_EQ(Lines(LogType::Warning), (std::vector<std::string>{"[Content] the catalogue update failed: The remote "
                                                                 "catalogue failed its signature check."}));

    // The retry, as the message box starts it, runs on the same component.
    server.ClearFaults();
    // RunPreload drops the earlier false first, so the expected list holds the retry's report
    // alone.
    RunPreload();
    EXPECT_EQ(results, (std::vector<bool>{true}));
}

TEST_F(AddressablePreloadTest, AFailedLabelDownloadStopsTheLabelsAfterIt) {
    const std::string broken = "Assets/AssetPackage/Texture/File1.bytes";
    // Data files are served under their digest, so the fault goes on the digest path and not on
    // the asset's address.
    server.SetFault("/data/" + CachedDigest(broken), TestHttpServer::Fault::Truncated);
    RunPreload();
    EXPECT_EQ(results, (std::vector<bool>{false}));
    EXPECT_TRUE(Lines(LogType::Error).empty());
    // Config, Prefab and the good Texture file are in; nothing from Font on.
    std::vector<std::string> expected;
    // The same label's File0 is expected too: the fault on File1 ends the run but does not take
    // back a file that has already arrived.
    for (const auto& [address, file] : published) {
        if (file.Label == "Config" || file.Label == "Prefab" || address == "Assets/AssetPackage/Texture/File0.bytes") {
            expected.push_back(CachedDigest(address));
        }
    }
    // Walking by address yields the digests in no useful order, and the comparison is between
    // exact sequences.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(CachedFiles(), expected);
}

TEST_F(AddressablePreloadTest, DestroyingThePreloadWhileItsOperationsRunIsSafe) {
    // A destroy after one more frame each time: during the initialisation, the check, the update,
    // the size query and the downloads, until a run reports before its destroy.
    std::set<std::string> stages;
    for (int frames = 0;; ++frames) {
        // Bounds the sweep: should no run ever report, the test stops here and does not loop for
        // ever.
        ASSERT_LT(frames, 2000);
        InstallContent(Settings());
        // Each pass starts with an empty cache and so has the full work ahead. Leftovers of an
        // earlier pass would shorten the run, and the download stage might never be met.
        std::filesystem::remove_all(folder.Path() / "cache");
        results.clear();
        // Asked for again in each pass, because the previous component was destroyed together with
        // its object.
        AddressablePreload* preload = AddressablePreload::Instance();
        preload->StartPrelaoad([this](bool ok) { results.push_back(ok); });
        for (int i = 0; i < frames; ++i) {
            engine.RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!results.empty()) break;
        const std::string& shownText = loading->txt_Tips->GetText();
        // Cutting off dots and figures makes all texts of a stage equal. The search compares
        // single bytes, and the full-width colon is three of them in UTF-8; none of the three
        // occurs in 正在下载更新, so that name comes out whole.
        stages.insert(shownText.substr(0, shownText.find_first_of(".：")));
        engine.DestroyImmediate(preload->GetGameObject());
        // Lines logged up to the destroy are legitimate; only those from this index on count as
        // failures below.
        const std::size_t logged = messages.size();
        // Operations can outlive the component that started them. Frames go on until none is
        // running, so that late completions have their chance to call back or log.
        for (int i = 0; i < 5000 && content::ContentSystem::Current().RunningOperations() > 0; ++i) {
            engine.RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < 3; ++i) engine.RunFrame();
        EXPECT_TRUE(results.empty()) << frames;
        for (std::size_t i = logged; i < messages.size(); ++i) ADD_FAILURE() << frames << ": " << messages[i].Condition;
    }
    // Proves that the sweep was fine enough to destroy the preload during a download and not only
    // in the earlier stages.
    EXPECT_EQ(stages.count("正在下载更新"), 1u) << ::testing::PrintToString(stages);
}

// Each failure shows the same retry box; the content layer's warning tells them apart.
struct CauseCase {
    const char* Name;
    // Runs before the content system is built, so it may set server faults or edit the settings.
    // Cause is a fragment that the one logged warning must contain.
    std::function<void(AddressablePreloadTest&, content::ContentSettings&)> Arrange;
    const char* Cause;
    // GoogleTest finds this through argument-dependent lookup and prints the case's name in place
    // of its raw bytes.
    friend void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.Name; }
};

class PreloadCauseTest : public AddressablePreloadTest, public ::testing::WithParamInterface<CauseCase> {};

TEST_P(PreloadCauseTest, TheCauseOfAFailedRunIsLoggedOnceAsAWarningWithoutSecrets) {
    content::ContentSettings settings = Settings();
    // Has to precede InstallContent: it edits the local copy from which the new system is built.
    GetParam().Arrange(*this, settings);
    InstallContent(settings);
    RunPreload();
    EXPECT_EQ(results, (std::vector<bool>{false}));
    std::vector<std::string> causes;
    for (const std::string& line : Lines(LogType::Warning)) {
        // Other warnings, such as the download size, may appear as well; only lines with this
        // prefix count as causes.
        if (line.rfind("[Content] ", 0) == 0) causes.push_back(line);
    }
    ASSERT_EQ(causes.size(), 1u) << ::testing::PrintToString(Lines(LogType::Warning));
    EXPECT_NE(causes[0].find(GetParam().Cause), std::string::npos) << causes[0];
    // Looks through messages of every log type, not just the warnings: neither the public key nor
    // the server's URL may show up in one.
    for (const auto& message : messages) {
        EXPECT_EQ(message.Condition.find(keys.PublicKey), std::string::npos) << message.Condition;
        EXPECT_EQ(message.Condition.find(server.Url()), std::string::npos) << message.Condition;
    }
}

// The last argument names each instance after its case. GoogleTest wants those names unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Causes, PreloadCauseTest,
    ::testing::Values(
        CauseCase{"BadSignature",
                  [](AddressablePreloadTest& fixture, content::ContentSettings&) {
                      fixture.server.SetFault("/catalog.sig", TestHttpServer::Fault::Tampered);
                  },
                  "signature"},
        CauseCase{"WrongKey",
                  [](AddressablePreloadTest&, content::ContentSettings& s) { s.PublicKey = content::Ed25519::Generate().PublicKey; },
                  "signature"},
        CauseCase{"DigestMismatch",
                  [](AddressablePreloadTest& fixture, content::ContentSettings&) {
                      // The catalogue and its signature stay intact here, so the failure arises
                      // only when the downloaded bytes are hashed.
                      fixture.server.SetFault("/data/" + fixture.CachedDigest("Assets/AssetPackage/Font/File0.bytes"),
                                           TestHttpServer::Fault::Tampered);
                  },
                  "SHA-256"},
        CauseCase{"MissingFile",
                  [](AddressablePreloadTest& fixture, content::ContentSettings&) {
                      fixture.server.SetFault("/data/" + fixture.CachedDigest("Assets/AssetPackage/Sound/File1.bytes"),
                                           TestHttpServer::Fault::NotFound);
                  },
                  "404"},
        CauseCase{"Trickle",
                  [](AddressablePreloadTest& fixture, content::ContentSettings&) {
                      // The file does arrive, only slowly, so the limit on transfer speed ends the
                      // run and not an error status.
                      fixture.server.SetTrickle("/data/" + fixture.CachedDigest("Assets/AssetPackage/HotFix/File1.bytes"), 4);
                  },
                  "slower than"},
        CauseCase{"NoContentRoot", [](AddressablePreloadTest&, content::ContentSettings& s) { s.RemoteRoot.clear(); },
                  "No content root"}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST_F(AddressablePreloadTest, ACatalogueWhoseSizesOverflowIsRefusedInsteadOfSkippingTheDownloads) {
    // Two entries of 2^62 bytes: their total does not fit a signed 64-bit count.
    std::string entries;
    // The character ends the address and, repeated 64 times, forms a digest of valid shape, so the
    // two entries are distinct. 2^62 + 2^62 is 2^63, one more than the largest signed 64-bit
    // value.
    for (const char digit : {'a', 'b'}) {
        entries += std::string(entries.empty() ? "" : ",") + "{\"address\":\"Assets/AssetPackage/Config/" + digit +
                   "\",\"labels\":[\"Config\"],\"size\":4611686018427387904,\"sha256\":\"" + std::string(64, digit) +
                   "\"}";
    }
    const std::string json = "{\"format\":1,\"id\":\"main\",\"entries\":[" + entries + "]}";
    contenttest::WriteFile(remote / "catalog.json", json);
    // Signed with the real key over exactly the bytes written, so the refusal cannot be put down
    // to the signature.
    contenttest::WriteFile(remote / "catalog.sig", content::Ed25519::Sign(keys.PrivateKey, json) + "\n");
    RunPreload();
    EXPECT_EQ(results, (std::vector<bool>{false}));
    EXPECT_EQ(Lines(LogType::Log), (std::vector<std::string>{"check catalog status Failed"}));
}

TEST_F(AddressablePreloadTest, TheCheckShowsSimulatedProgressThatGrowsEachFrameUpToNinetyNinePercent) {
    // The check stalls for some seconds: long enough for the simulated progress to reach its cap.
    content::ContentSettings settings = Settings();
    // Bounds the stall, so that the check fails on its own well within the ten seconds the loop
    // allows.
    settings.LowSpeedWindowSeconds = 3;
    InstallContent(settings);
    server.SetFault("/catalog.json", TestHttpServer::Fault::Stall);
    AddressablePreload::Instance()->StartPrelaoad([this](bool ok) { results.push_back(ok); });
    const std::string label = "检查资源目录是否更新...";
    float expected = 0.0f;
    int checkFrames = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A loop of its own, since every frame's text and slider are compared. It does not sleep,
    // because nearly two thousand frames must fit into the stall.
    while (results.empty() && std::chrono::steady_clock::now() < until) {
        engine.RunFrame();
        const std::string& text = loading->txt_Tips->GetText();
        if (text.rfind(label, 0) != 0) continue;
        ++checkFrames;
        // Repeats the addition in float, since a product of frame count and step could round
        // differently. 0.99 / 0.0005 gives about 1980 frames to the cap.
        expected = std::min(expected + 0.0005f, 0.99f);
        // The text cuts off while the slider rounds to hundredths: at 0.0195, in frame 39, the
        // text says 1% and the slider stands at 0.02.
        ASSERT_EQ(text, label + std::to_string(static_cast<int>(expected * 100.0f)) + "%") << checkFrames;
        ASSERT_EQ(loading->slider_Process->Value(),
                  static_cast<float>(std::nearbyint(static_cast<double>(expected) * 100.0) / 100.0));
    }
    EXPECT_EQ(results, (std::vector<bool>{false}));
    // With fewer frames the cap might not have been reached, and the 99% below would not be due
    // yet.
    ASSERT_GT(checkFrames, 1980);
    EXPECT_EQ(loading->txt_Tips->GetText(), label + "99%");
    EXPECT_FLOAT_EQ(loading->slider_Process->Value(), 0.99f);
}

} // namespace
