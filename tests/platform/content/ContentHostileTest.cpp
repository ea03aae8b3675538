// The content system against a hostile network and a hostile data folder:
// old signed releases, servers that lie about lengths or redirect, FIFOs,
// huge files and links in the cache, a disk that cannot take the download.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/platform/content/ContentFixture.h"

namespace {

using content::AsyncOperationStatus;
using contenttest::TestHttpServer;
namespace fs = std::filesystem;

// The same labels as DemoSource uses, two files each, so a download or size query over this list
// covers all 16 published files. A label added there and not here would leave its files out of the
// counts below.
const std::vector<std::string> kLabels = {"Config", "Prefab", "Texture", "Font", "Material", "Scene", "Sound", "HotFix"};
constexpr const char* kHotFix = "Assets/AssetPackage/HotFix/File1.bytes";

// FIFOs made by a test; a reader still blocked on one is let go when the test ends.
class Fifos {
public:
    // Opening for writing with O_NONBLOCK fails at once on a FIFO without a reader; if a reader is
    // blocked in its own open, this open succeeds and wakes it, and the close gives it end of
    // file. Without O_CREAT, a path that has been removed meanwhile stays removed. Tests keep this
    // object as a local, so it runs before the fixture and its content system are destroyed, also
    // after a failed ASSERT.
    ~Fifos() {
        for (const fs::path& path : paths_) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    }
    void Make(const fs::path& path) {
        std::error_code ec;
        // mkfifo fails when anything already stands at the path, so the cached file goes first.
        // The path is recorded only once the FIFO exists, because a failed ASSERT leaves this
        // function; the calling test still goes on.
        fs::remove_all(path, ec);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
        paths_.push_back(path);
    }

private:
    std::vector<fs::path> paths_;
};

class ContentHostileTest : public ::testing::Test, public contenttest::ContentFixture {
protected:
    fs::path Cache() const { return folder.Path() / "cache"; }
    // The name is the digest of the bytes published last, so the result changes for a file whose
    // bytes a later Publish replaces. Take the path or digest of the old version before publishing
    // the new one.
    fs::path CachedFile(const std::string& address) const { return Cache() / "data" / CachedDigest(address); }
    std::int64_t SizeOf(const std::string& address) const {
        return static_cast<std::int64_t>(published.at(address).Bytes.size());
    }
    // A failed ASSERT here ends only this helper; the test that called it carries on with an
    // incomplete cache.
    void DownloadAll() {
        for (const auto& label : kLabels) {
            auto download = system->DownloadDependenciesAsync(label, false);
            ASSERT_EQ(Finish(download), AsyncOperationStatus::Succeeded) << download.OperationException();
        }
    }
    std::string Load(const std::string& address) {
        auto load = system->LoadAssetAsync(address);
        EXPECT_EQ(Finish(load), AsyncOperationStatus::Succeeded) << load.OperationException();
        return std::string(load.Result().begin(), load.Result().end());
    }
    // The source with one file's bytes replaced.
    contenttest::Source With(const std::string& address, const std::string& bytes) const {
        // Starts from what was published last, so replacements add up over successive Publish
        // calls. The address must be a published one: operator[] would otherwise add an entry with
        // an empty label.
        contenttest::Source next = published;
        next[address].Bytes = bytes;
        return next;
    }
    static bool Contains(const std::vector<std::string>& lines, const std::string& part) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
};

// Follows one cache through releases 2, 1 and 3. The refusal has to hold in the check, in a direct
// update and after a restart, and must not stop a later, higher release from being taken.
TEST_F(ContentHostileTest, AnOlderSignedReleaseIsRefusedAndTheCurrentContentStays) {
    Publish(With(kHotFix, "release 2's module"), "main", 2);
    InitAndUpdate();
    DownloadAll();
    // Publish overwrites the published member, so this copy is what the test can compare with once
    // the server offers release 1.
    const contenttest::Source release2 = published;

    // The server is switched back to release 1, validly signed, with a module known to be bad.
    Publish(With(kHotFix, "release 1's bad module"), "main", 1);
    // The comparison of warnings below is exact; what the first update logged must not count.
    messages.clear();
    auto check = system->CheckForCatalogUpdates(false);
    ASSERT_EQ(Finish(check), AsyncOperationStatus::Succeeded) << check.OperationException();
    // A refused release is no error for the check: it succeeds, offers nothing and leaves only the
    // warning.
    EXPECT_TRUE(check.Result().empty());
    const std::string refusal = "The remote catalogue's release 1 is older than the current release 2: it is refused "
                                "and the current content stays.";
    EXPECT_EQ(Conditions(engine::LogType::Warning), (std::vector<std::string>{refusal}));
    // Asked for it all the same, the update refuses it too.
    auto update = system->UpdateCatalogs({"main"}, false);
    ASSERT_EQ(Finish(update), AsyncOperationStatus::Failed);
    EXPECT_EQ(update.OperationException(), refusal);
    EXPECT_EQ(Load(kHotFix), "release 2's module");

    // So does the next start, from the stored catalogue: release 2 is what it runs.
    Restart();
    ASSERT_EQ(Finish(system->InitializeAsync()), AsyncOperationStatus::Succeeded);
    EXPECT_EQ(system->CurrentCatalogue()->Release(), 2);
    auto again = system->CheckForCatalogUpdates(false);
    ASSERT_EQ(Finish(again), AsyncOperationStatus::Succeeded);
    EXPECT_TRUE(again.Result().empty());
    EXPECT_EQ(Load(kHotFix), release2.at(kHotFix).Bytes);

    // A newer release is taken.
    Publish(With(kHotFix, "release 3's module"), "main", 3);
    // The system is already initialised at this point, so InitAndUpdate also relies on a second
    // InitializeAsync succeeding.
    InitAndUpdate();
    EXPECT_EQ(system->CurrentCatalogue()->Release(), 3);
    EXPECT_EQ(Load(kHotFix), "release 3's module");
}

TEST_F(ContentHostileTest, ACatalogueWithoutAReleaseIsTakenUntilANumberedOneWas) {
    // Stored by an earlier version: no release field; it still loads at the next start.
    InitAndUpdate();
    Restart();
    ASSERT_EQ(Finish(system->InitializeAsync()), AsyncOperationStatus::Succeeded);
    EXPECT_EQ(system->CurrentCatalogue()->Release(), 0);
    EXPECT_EQ(system->CurrentCatalogue()->Entries().size(), published.size());
    // Another catalogue without a release is taken, as before; the first numbered one as well.
    Publish(With(kHotFix, "unnumbered"));
    // Both catalogues have release 0 and differ only in content, so an equal number must not lead
    // to a refusal here; only a lower one does, as 0 after 1 does at the end.
    InitAndUpdate();
    EXPECT_EQ(Load(kHotFix), "unnumbered");
    Publish(With(kHotFix, "numbered"), "main", 1);
    InitAndUpdate();
    EXPECT_EQ(Load(kHotFix), "numbered");
    // From then on, one without a release counts as older.
    Publish(With(kHotFix, "unnumbered again"));
    auto check = system->CheckForCatalogUpdates(false);
    ASSERT_EQ(Finish(check), AsyncOperationStatus::Succeeded);
    EXPECT_TRUE(check.Result().empty());
    EXPECT_EQ(Load(kHotFix), "numbered");
}

// The trickle sends 2560 / 20 = 128 bytes every 50 ms, ten times the 256 bytes per second of the
// low-speed rule, so that rule does not end the transfer. The announced 16777216 bytes would take
// about 6554 seconds; a deadline that grew with this length would outlast the wait of 10 seconds.
TEST_F(ContentHostileTest, TheCatalogueDeadlineDoesNotGrowWithTheLengthTheServerAnnounces) {
    content::ContentSettings settings = Settings();
    settings.DeadlineBaseSeconds = 1;
    system = std::make_unique<content::ContentSystem>(settings);
    ASSERT_EQ(Finish(system->InitializeAsync()), AsyncOperationStatus::Succeeded);
    // 16 MiB announced, 128 bytes every 50 ms: above the minimum rate, and endless for a start-up.
    server.SetTrickle("/catalog.json", 2560, std::int64_t{16} << 20);
    const auto started = std::chrono::steady_clock::now();
    auto check = system->CheckForCatalogUpdates(false);
    ASSERT_TRUE(Await(check, 10000));
    EXPECT_EQ(check.Status(), AsyncOperationStatus::Failed);
    EXPECT_NE(check.OperationException().find("deadline of 1 s"), std::string::npos) << check.OperationException();
    // Leaves room above the deadline of 1 second for a slow machine, yet stays below the 10
    // seconds Await allows.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// File is relative to the cache folder, Plant puts something else in its place, and Reason is
// compared word for word as the end of the warning, for example "catalog.json is a FIFO." PrintTo
// makes the test framework show the name instead of the raw bytes of the struct.
struct CachedCatalogueCase {
    const char* Name;
    const char* File;
    std::function<void(const fs::path& path, Fifos& fifos)> Plant;
    const char* Reason;
    friend void PrintTo(const CachedCatalogueCase& c, std::ostream* os) { *os << c.Name; }
};

class CachedCatalogueTest : public ContentHostileTest, public ::testing::WithParamInterface<CachedCatalogueCase> {};

// The cache is filled completely before the planting, so that the end can show that only the
// catalogue was lost: the size query returns 0 bytes although the system started with an empty
// catalogue in between.
TEST_P(CachedCatalogueTest, WhatCannotBeUsedInPlaceOfTheCachedCatalogueIsDiscardedAndTheNextUpdateRecovers) {
    InitAndUpdate();
    DownloadAll();
    const fs::path path = Cache() / GetParam().File;
    Fifos fifos;
    GetParam().Plant(path, fifos);
    Restart();
    messages.clear();
    auto init = system->InitializeAsync();
    // Await rather than Finish, so that an initialisation blocked on a FIFO or reading an endless
    // device stops the test here with a clear message.
    ASSERT_TRUE(Await(init, 10000)) << "the initialisation hangs";
    ASSERT_EQ(init.Status(), AsyncOperationStatus::Succeeded) << init.OperationException();
    EXPECT_EQ(Conditions(engine::LogType::Warning),
              (std::vector<std::string>{std::string("The cached catalogue is discarded: ") + GetParam().File + " " +
                                        GetParam().Reason + "."}));
    // symlink_status looks at the entry itself. A plain exists would follow a link and judge its
    // target instead.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    EXPECT_TRUE(system->CurrentCatalogue()->Entries().empty());
    // The catalogue comes again; the content files it lists were kept.
    InitAndUpdate();
    auto size = system->GetDownloadSizeAsync(kLabels);
    ASSERT_EQ(Finish(size), AsyncOperationStatus::Succeeded);
    EXPECT_EQ(size.Result(), 0);
    EXPECT_EQ(Load(kHotFix), published.at(kHotFix).Bytes);
}

// The sparse case grows the valid catalogue to 67108864 bytes, four times the limit named in the
// warning, without filling the disk. The device case never reaches an end of file, so its size
// cannot be found out by reading.
INSTANTIATE_TEST_SUITE_P(
    Planted, CachedCatalogueTest,
    ::testing::Values(
        CachedCatalogueCase{"FifoCatalogue", "catalog.json", [](const fs::path& p, Fifos& f) { f.Make(p); }, "is a FIFO"},
        CachedCatalogueCase{"FifoSignature", "catalog.sig", [](const fs::path& p, Fifos& f) { f.Make(p); }, "is a FIFO"},
        CachedCatalogueCase{"SparseCatalogue", "catalog.json",
                            [](const fs::path& p, Fifos&) { fs::resize_file(p, std::uintmax_t{64} << 20); },
                            "is larger than 16777216 bytes"},
        CachedCatalogueCase{"LinkToADevice", "catalog.json",
                            [](const fs::path& p, Fifos&) {
                                // create_symlink fails on an existing path, so the cached file has
                                // to go first.
                                fs::remove(p);
                                fs::create_symlink("/dev/zero", p);
                            },
                            "is a symbolic link"},
        CachedCatalogueCase{"Folder", "catalog.sig",
                            [](const fs::path& p, Fifos&) {
                                fs::remove(p);
                                // The inner folder makes this one non-empty, so a plain remove of
                                // a single entry would fail on it; discarding it takes a recursive
                                // removal.
                                fs::create_directories(p / "inside");
                            },
                            "is a folder"}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST_F(ContentHostileTest, ACachedContentFileThatIsAFifoALinkOrOversizedIsReplacedNotRead) {
    InitAndUpdate();
    DownloadAll();
    Fifos fifos;
    const std::string fifo = "Assets/AssetPackage/Font/File0.bytes";
    const std::string link = "Assets/AssetPackage/Sound/File1.bytes";
    const std::string sparse = "Assets/AssetPackage/Scene/File0.bytes";
    fifos.Make(CachedFile(fifo));
    const fs::path outside = folder.Path() / "outside.bytes";
    // Has exactly the size the catalogue lists for the linked file, so a check that follows the
    // link and compares sizes alone would accept it.
    contenttest::WriteFile(outside, std::string(static_cast<std::size_t>(SizeOf(link)), 'x'));
    fs::remove(CachedFile(link));
    fs::create_symlink(outside, CachedFile(link));
    fs::resize_file(CachedFile(sparse), std::uintmax_t{1} << 30);

    Restart();
    ASSERT_EQ(Finish(system->InitializeAsync()), AsyncOperationStatus::Succeeded);
    auto size = system->GetDownloadSizeAsync(kLabels);
    ASSERT_TRUE(Await(size, 10000)) << "the size query hangs";
    // The three damaged files count in full and the 13 others not at all: 1222 + 1481 + 1370 =
    // 4073 bytes.
    EXPECT_EQ(size.Result(), SizeOf(fifo) + SizeOf(link) + SizeOf(sparse));
    DownloadAll();
    for (const auto& address : {fifo, link, sparse}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(CachedFile(address)))) << address;
        EXPECT_EQ(Load(address), published.at(address).Bytes) << address;
    }
    // The download must have replaced the link itself; writing through it would have changed this
    // file.
    EXPECT_EQ(contenttest::ReadFile(outside), std::string(static_cast<std::size_t>(SizeOf(link)), 'x'));
}

// Two rounds: first the cache folder itself is a link to victim, then it is a real folder whose
// data entry links to victim/data. The files planted in victim end in .part like unfinished
// downloads, so a clean-up that went through the link could take them for its own.
TEST_F(ContentHostileTest, LinksInPlaceOfTheCacheFoldersAreReplacedAndNothingIsWrittenOrRemovedThroughThem) {
    // The cache lies below the data folder: a link may stand at any level.
    const fs::path victim = folder.Path() / "victim";
    contenttest::WriteFile(victim / "keep.part", "someone else's");
    contenttest::WriteFile(victim / "data" / "keep.part", "someone else's");
    for (const fs::path& link : {Cache(), Cache() / "data"}) {
        // On a link, remove_all deletes the link and not what it points to, so resetting the cache
        // leaves victim as it was.
        fs::remove_all(folder.Path() / "cache");
        fs::create_directories(Cache().parent_path());
        if (link != Cache()) fs::create_directories(Cache());
        fs::create_symlink(victim / (link == Cache() ? "" : "data"), link);
        content::ContentSettings settings = Settings();
        // The root lies above both links. The content system gets it at construction, hence a new
        // system in each round.
        settings.CacheRoot = folder.Path();
        system = std::make_unique<content::ContentSystem>(settings);
        // Cleared after the system is constructed, so the warning has to come from the calls that
        // follow, and exactly once.
        messages.clear();
        InitAndUpdate();
        DownloadAll();
        EXPECT_EQ(Conditions(engine::LogType::Warning),
                  (std::vector<std::string>{"The cache folder " + link.string() +
                                            " was a symbolic link; it is replaced by an empty folder."}));
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(link))) << link;
        EXPECT_EQ(CachedFiles().size(), published.size());
        std::vector<std::string> left;
        for (const auto& item : fs::recursive_directory_iterator(victim)) left.push_back(item.path().string());
        std::sort(left.begin(), left.end());
        // The listing is complete and sorted, so it shows a file added to victim as well as one
        // removed from it.
        EXPECT_EQ(left, (std::vector<std::string>{(victim / "data").string(), (victim / "data" / "keep.part").string(),
                                                  (victim / "keep.part").string()}));
    }
}

TEST_F(ContentHostileTest, ACacheWithoutATrustedRootAboveItIsMadeWithAllItsParents) {
    // No root at all (the default), and a root the cache does not lie below.
    for (const fs::path& root : {fs::path(), folder.Path() / "elsewhere"}) {
        // Removes what the previous round made; otherwise the second root would find the parents
        // already there and prove nothing.
        fs::remove_all(folder.Path() / "a");
        content::ContentSettings settings = Settings();
        settings.CacheFolder = folder.Path() / "a" / "b" / "cache";
        settings.CacheRoot = root;
        system = std::make_unique<content::ContentSystem>(settings);
        auto init = system->InitializeAsync();
        ASSERT_EQ(Finish(init), AsyncOperationStatus::Succeeded) << root << ": " << init.OperationException();
        EXPECT_TRUE(fs::is_directory(settings.CacheFolder / "data")) << root;
    }
}

// Making the cache takes two steps here: the link is replaced by a real folder, then the
// 300-character name below it cannot be created. The initialisation fails at the second step, but
// the first has already changed the disk and must still be logged.
TEST_F(ContentHostileTest, ALinkReplacedBeforeTheCacheFailsToBeMadeIsStillReported) {
    const fs::path link = folder.Path() / "link";
    fs::create_directories(folder.Path() / "victim");
    fs::create_symlink(folder.Path() / "victim", link);
    content::ContentSettings settings = Settings();
    settings.CacheRoot = folder.Path();
    settings.CacheFolder = link / std::string(300, 'n'); // longer than any file name may be
    system = std::make_unique<content::ContentSystem>(settings);
    ASSERT_EQ(Finish(system->InitializeAsync()), AsyncOperationStatus::Failed);
    EXPECT_TRUE(Contains(Conditions(engine::LogType::Warning),
                         "The cache folder " + link.string() + " was a symbolic link; it is replaced by an empty folder."));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(link)));
}

struct CauseCase {
    const char* Name;
    TestHttpServer::Fault Fault;
    const char* Cause;
    friend void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.Name; }
};

class DownloadCauseTest : public ContentHostileTest, public ::testing::WithParamInterface<CauseCase> {};

// The fault is set after the catalogue has been applied and hits one of the label's two files. No
// request is spared, so asking again meets the same fault, and the operation for the whole label
// fails with the cause in its text.
TEST_P(DownloadCauseTest, AFailedDownloadSaysWhatHappened) {
    InitAndUpdate();
    server.SetFault("/data/" + CachedDigest(kHotFix), GetParam().Fault);
    auto download = system->DownloadDependenciesAsync("HotFix", false);
    ASSERT_EQ(Finish(download), AsyncOperationStatus::Failed);
    EXPECT_NE(download.OperationException().find(GetParam().Cause), std::string::npos) << download.OperationException();
}

// Following the redirect would end in a 404, since nothing is published at its target, so status
// 302 shows that it was not followed. Truncated announces 300000 bytes and sends 150000. Tampered
// keeps the length and changes one byte, which only the digest reveals.
INSTANTIATE_TEST_SUITE_P(Causes, DownloadCauseTest,
                         ::testing::Values(CauseCase{"Redirect", TestHttpServer::Fault::Redirect, "HTTP status 302"},
                                           CauseCase{"NotFound", TestHttpServer::Fault::NotFound, "HTTP status 404"},
                                           CauseCase{"Truncated", TestHttpServer::Fault::Truncated, "partial file"},
                                           CauseCase{"Tampered", TestHttpServer::Fault::Tampered, "SHA-256"}),
                         [](const auto& test) { return std::string(test.param.Name); });

TEST_F(ContentHostileTest, ADiskThatCannotTakeTheFileIsNamedWithTheSystemsReason) {
    InitAndUpdate();
    // A file-size limit stands in for a full disk: writes past it fail as they would there.
    struct Limit {
        rlimit saved{};
        void (*handler)(int) = SIG_DFL;
        Limit() {
            // Exceeding the limit raises SIGXFSZ, which by default ends the process. Ignored, it
            // lets the write fail with the error "File too large" instead, so it must be ignored
            // before the limit is lowered.
            handler = std::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &saved);
            rlimit small = saved;
            // Only the soft limit changes, since an unprivileged process cannot raise a lowered
            // hard limit again. Each HotFix file has 300000 bytes and so runs into these 65536.
            small.rlim_cur = 65536;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        // Undone in reverse order: the limit goes back up before the signal gets its old handler.
        ~Limit() {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, handler);
        }
    };
    std::string cause;
    {
        // The limit holds for the whole process, so the block ends it before the results are
        // checked, also when the ASSERT leaves early.
        Limit limit;
        auto download = system->DownloadDependenciesAsync("HotFix", false);
        ASSERT_EQ(Finish(download), AsyncOperationStatus::Failed);
        cause = download.OperationException();
    }
    EXPECT_NE(cause.find("Assets/AssetPackage/HotFix/File0.bytes: the cache cannot be written: File too large."),
              std::string::npos)
        << cause;
    // Nothing was downloaded before, so any name found here would be a partial or temporary file
    // left by the failed write.
    EXPECT_TRUE(CachedFiles().empty());
}

// One flipped bit keeps the size at 1185 bytes, so only a digest check can notice it. The first
// half lets the size query find the change after a restart, the second lets a load find it in the
// running system.
TEST_F(ContentHostileTest, AFileChangedOnDiskIsCountedByTheSizeQueryLoggedAndDownloadedAgain) {
    InitAndUpdate();
    DownloadAll();
    const std::string address = "Assets/AssetPackage/Texture/File1.bytes";
    std::string bytes = contenttest::ReadFile(CachedFile(address));
    bytes[7] = static_cast<char>(bytes[7] ^ 1); // same size
    contenttest::WriteFile(CachedFile(address), bytes);

    Restart();
    ASSERT_EQ(Finish(system->InitializeAsync()), AsyncOperationStatus::Succeeded);
    messages.clear();
    auto size = system->GetDownloadSizeAsync(kLabels);
    ASSERT_EQ(Finish(size), AsyncOperationStatus::Succeeded);
    EXPECT_EQ(size.Result(), SizeOf(address));
    EXPECT_EQ(Conditions(engine::LogType::Warning),
              (std::vector<std::string>{address + ": the cached file was changed on disk; it is removed and downloaded again."}));
    auto texture = system->DownloadDependenciesAsync("Texture", false);
    ASSERT_EQ(Finish(texture), AsyncOperationStatus::Succeeded);
    // The label's other file is still intact in the cache and does not count towards the total.
    EXPECT_EQ(texture.GetDownloadStatus().TotalBytes, SizeOf(address));
    EXPECT_EQ(Load(address), published.at(address).Bytes);

    // A load that meets a changed file says so as well.
    contenttest::WriteFile(CachedFile(address), bytes);
    messages.clear();
    // The same system verified this file a moment ago, so the load has to check the bytes on disk
    // anew and fetch the file itself.
    EXPECT_EQ(Load(address), published.at(address).Bytes);
    EXPECT_EQ(Conditions(engine::LogType::Warning),
              (std::vector<std::string>{address + ": the cached file was changed on disk; it is removed and downloaded again."}));
}

TEST_F(ContentHostileTest, FilesNoCatalogueListsAreRemovedOnceTheNewCatalogueIsInUse) {
    InitAndUpdate();
    DownloadAll();
    const std::string changed = "Assets/AssetPackage/Config/File0.bytes";
    // Digest and size are taken now, because both helpers answer for the new bytes once Publish
    // has run.
    const std::string oldDigest = CachedDigest(changed);
    const std::int64_t oldSize = SizeOf(changed);

    // A failed update removes nothing.
    Publish(With(changed, "bad"));
    // Changes one byte in the middle of the signature, so the update has to fail although the
    // catalogue itself arrives intact.
    server.SetFault("/catalog.sig", TestHttpServer::Fault::Tampered);
    auto failed = system->UpdateCatalogs({"main"}, false);
    ASSERT_EQ(Finish(failed), AsyncOperationStatus::Failed);
    server.ClearFaults();
    EXPECT_TRUE(fs::exists(Cache() / "data" / oldDigest));

    Publish(With(changed, "the next configuration"), "main", 1);
    // A download of another run under way is left alone.
    const fs::path downloading = Cache() / "data" / (std::string(64, 'd') + ".1-2.part");
    contenttest::WriteFile(downloading, "in flight");
    messages.clear();
    auto update = system->UpdateCatalogs({"main"}, false);
    ASSERT_EQ(Finish(update), AsyncOperationStatus::Succeeded) << update.OperationException();
    EXPECT_FALSE(fs::exists(Cache() / "data" / oldDigest));
    EXPECT_TRUE(fs::exists(downloading));
    // One file of 1000 bytes: the old version of the changed file. The unfinished download is
    // neither removed nor counted.
    EXPECT_EQ(Conditions(engine::LogType::Warning),
              (std::vector<std::string>{"1 cached files that no catalogue lists any more were removed (" +
                                        std::to_string(oldSize) + " bytes)."}));
    // Every other file the catalogue in use lists is still there.
    auto size = system->GetDownloadSizeAsync(kLabels);
    ASSERT_EQ(Finish(size), AsyncOperationStatus::Succeeded);
    // The length of "the next configuration", the only listed file not in the cache yet.
    EXPECT_EQ(size.Result(), 22);

    // Left over by a run that stopped before it could clean up: removed at the next start.
    contenttest::WriteFile(Cache() / "data" / std::string(64, 'e'), "stale");
    // Folders are removed with their contents too; this one counts as one entry of 0 bytes, which
    // with the 5 bytes of "stale" gives the figures in the warning.
    fs::create_directories(Cache() / "data" / std::string(64, 'f') / "nested");
    Restart();
    messages.clear();
    ASSERT_EQ(Finish(system->InitializeAsync()), AsyncOperationStatus::Succeeded);
    EXPECT_EQ(Conditions(engine::LogType::Warning),
              (std::vector<std::string>{"2 cached files that no catalogue lists any more were removed (5 bytes)."}));
    // The 15 unchanged files remain and the new configuration was never downloaded. The unfinished
    // download from before the restart must be gone as well, or there would be 16 names, although
    // the warning does not count it.
    EXPECT_EQ(CachedFiles().size(), published.size() - 1);
}

} // namespace
