#pragma once
// The content catalogue and download system: initialise, check for and apply
// catalogue updates, query the download size of labels, download a label's
// content, load an asset's bytes by address, release operations.
//
// Every operation runs on a worker thread and completes on the main thread of
// the running engine in a later frame, through its callbacks or an await.
// The catalogue is signed (Ed25519, key in the settings) and every content
// file is checked against its catalogue size and SHA-256 before it enters the
// cache; content that fails a check is never cached or loaded, and the
// operation fails. The cause of each failed operation is written once to the
// engine log as a warning beginning with "[Content] " (causes never hold the
// content root or the key). Destroying the system cancels and joins its workers.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/content/Catalogue.h"
#include "platform/content/ContentCache.h"
#include "platform/content/ContentSettings.h"
#include "platform/content/OperationHandle.h"
#include "platform/content/RemoteFetcher.h"
#include "platform/content/ResourceLocator.h"
#include "platform/engine/Routine.h"

namespace content {

class ContentSystem {
public:
    explicit ContentSystem(ContentSettings settings);
    ~ContentSystem();
    ContentSystem(const ContentSystem&) = delete;
    ContentSystem& operator=(const ContentSystem&) = delete;

    // The process-wide system; Current raises an invalid-operation error when none is installed.
    static ContentSystem& Current();
    static ContentSystem* TryCurrent();
    static void Install(std::unique_ptr<ContentSystem> system);
    static void Uninstall();

    // Checks the settings, prepares the cache and loads the cached catalogue
    // (one that fails its signature is discarded). Fails on bad settings.
    OperationHandle<> InitializeAsync();
    // The ids of the catalogues whose remote version differs from the current one.
    OperationHandle<std::vector<std::string>> CheckForCatalogUpdates(bool autoReleaseHandle = true);
    // Fetches, verifies and stores the named catalogues, which become current.
    OperationHandle<std::vector<ResourceLocator>> UpdateCatalogs(std::vector<std::string> catalogs,
                                                                 bool autoReleaseHandle = true);
    // Bytes of the labels' content not yet in the cache (0 with the failure when it fails).
    OperationHandle<std::int64_t> GetDownloadSizeAsync(std::vector<std::string> labels);
    // Downloads the label's content that is not in the cache.
    OperationHandle<> DownloadDependenciesAsync(std::string label, bool autoReleaseHandle = false);
    // The bytes of the asset at the address, downloaded first when not cached,
    // and once more when the cached file no longer matches its digest.
    OperationHandle<std::vector<std::uint8_t>> LoadAssetAsync(std::string address);

    template <class T>
    static void Release(OperationHandle<T>& handle) {
        handle.Release();
    }

    const ContentSettings& Settings() const { return settings_; }
    // Main thread: the current catalogue (null before a successful initialisation).
    const Catalogue* CurrentCatalogue() const { return catalogue_ ? &*catalogue_ : nullptr; }
    // Operations started and not yet completed.
    std::size_t RunningOperations() const { return active_.size(); }

private:
    struct Active {
        std::shared_ptr<ContentOperation> operation;
        std::string what; // names the operation in the warning of its failure
        std::function<void()> onMainThread; // runs before the completion callbacks
        bool autoRelease = false;
    };
    struct PumpState;

    template <class Op>
    std::shared_ptr<Op> Begin(bool download);
    void Run(const std::shared_ptr<ContentOperation>& operation, bool autoRelease, std::string what,
             std::function<void()> work, std::function<void()> onMainThread = {});
    void EnsurePump();
    // Main thread, once a frame while operations run; false when none is left.
    bool Pump();
    void JoinFinished();
    static engine::Routine PumpLoop(std::shared_ptr<PumpState> state);

    ContentSettings settings_;
    ContentCache cache_;
    RemoteFetcher fetcher_;
    std::optional<Catalogue> catalogue_;
    std::string catalogueDigest_;
    std::vector<Active> active_;
    std::vector<std::pair<std::shared_ptr<ContentOperation>, std::thread>> threads_;
    std::shared_ptr<PumpState> pump_;
};

} // namespace content
