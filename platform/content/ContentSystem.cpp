/*
 * Runs each content operation on its own worker thread and delivers the outcome on the main
 * thread. A public call copies what the worker needs out of the main thread's state and hands Run
 * a work function, with a second one for the main thread where the catalogue may change. The
 * worker leaves its outcome in the operation or in a shared holder and marks it finished; a
 * routine calls Pump once a frame to apply it and run the callbacks. The catalogue and its digest
 * are touched on the main thread alone and so need no lock. Until InitializeAsync has completed,
 * the other operations fail.
 */
#include "platform/content/ContentSystem.h"

#include <utility>

#include "platform/content/Ed25519.h"
#include "platform/content/Hex.h"
#include "platform/content/Sha256.h"
#include "platform/corelib/Format.h"
#include "platform/corelib/Trim.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace content {

// Shared by the system and its routine, because the routine may outlive the system. The destructor
// clears system, which ends the loop at its next turn; running keeps a second loop from being
// started.
struct ContentSystem::PumpState {
    ContentSystem* system = nullptr;
    bool running = false;
};

namespace {

// A function-local static is built on first use, so it does not depend on the order in which other
// globals are initialised.
std::unique_ptr<ContentSystem>& Installed() {
    static std::unique_ptr<ContentSystem> installed;
    return installed;
}

constexpr const char* kNotInitialised = "The content system is not initialised.";

// Json stays exactly as received, since signature and digest are both computed over it; Signature
// is held trimmed, and that form is what gets stored.
struct SignedCatalogue {
    std::string Json;
    std::string Signature;
    Catalogue Parsed;
    std::string Digest;
};

// Fetches the remote catalogue and its signature; only a catalogue whose
// signature holds is parsed.
bool FetchCatalogue(const RemoteFetcher& fetcher, const ContentSettings& settings, const std::atomic<bool>& cancel,
                    SignedCatalogue& out, std::string& error) {
    if (!fetcher.FetchText(Catalogue::FileName, settings.MaxCatalogueBytes, out.Json, cancel, error)) return false;
    if (!fetcher.FetchText(Catalogue::SignatureFileName, settings.MaxSignatureBytes, out.Signature, cancel, error)) return false;
    out.Signature = corelib::Trim(out.Signature);
    // This precedes Parse, so the parser does not see remote text that the key has not vouched
    // for.
    if (!Ed25519::Verify(settings.PublicKey, out.Json, out.Signature)) {
        error = "The remote catalogue failed its signature check.";
        return false;
    }
    try {
        out.Parsed = Catalogue::Parse(out.Json);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    // Taken over the whole text, so any changed byte makes the catalogue differ from the one in
    // use, even at an equal release number.
    out.Digest = Sha256::Hex(out.Json);
    return true;
}

// An older release would bring back content that a newer one replaced.
std::string OlderRelease(const Catalogue& remote, std::int64_t current) {
    return corelib::Format("The remote catalogue's release {0} is older than the current release {1}: it is refused "
                           "and the current content stays.",
                           remote.Release(), current);
}

std::vector<std::string> RemovedNotes(const ContentCache::Removed& removed) {
    // An empty list adds nothing to the operation's notes, so a clean-up that removed nothing is
    // not logged.
    if (removed.Files == 0) return {};
    return {corelib::Format("{0} cached files that no catalogue lists any more were removed ({1} bytes).", removed.Files,
                            removed.Bytes)};
}

// The entries the cache lacks, and their total size. A catalogue's sizes add
// up within 64 bits (Catalogue::Add), so no partial sum overflows. With
// notes, the cached files' digests are checked too (a file changed on disk
// is removed and counts as missing); without, only their sizes.
struct Missing {
    std::vector<CatalogueEntry> entries;
    std::int64_t total = 0;
};
Missing MissingFrom(const ContentCache& cache, std::vector<CatalogueEntry> entries,
                    std::vector<std::string>* notes = nullptr) {
    Missing missing;
    for (auto& entry : entries) {
        // Verify hashes every file of the right size and may remove it, Has only looks up the
        // size. For sizes 100, 250 and 40 with the 250 cached, the result is two entries and a
        // total of 140.
        if (notes ? cache.Verify(entry, *notes) : cache.Has(entry)) continue;
        missing.total += entry.Size;
        missing.entries.push_back(std::move(entry));
    }
    return missing;
}
} // namespace

// The cache and the fetcher are built from settings_, as the parameter has been moved from by
// then. That requires settings_ to be declared before both of them in the class.
ContentSystem::ContentSystem(ContentSettings settings)
    : settings_(std::move(settings)), cache_(settings_.CacheFolder, settings_.CacheRoot), fetcher_(settings_),
      pump_(std::make_shared<PumpState>()) {
    pump_->system = this;
}

ContentSystem::~ContentSystem() {
    pump_->system = nullptr;
    // All are cancelled before the first join, so the workers wind down side by side instead of
    // one after another.
    for (auto& [operation, thread] : threads_) operation->cancel_ = true;
    for (auto& [operation, thread] : threads_) {
        // Destroying a std::thread that is still joinable terminates the process, so this waits
        // for every worker however long it takes to stop.
        if (thread.joinable()) thread.join();
    }
}

ContentSystem& ContentSystem::Current() {
    if (!Installed()) throw corelib::InvalidOperationException("No content system is installed.");
    return *Installed();
}
// Gives null where Current throws, for callers that can do without a system.
ContentSystem* ContentSystem::TryCurrent() { return Installed().get(); }
// Assigning over an installed system destroys it, which blocks until its workers have stopped;
// Uninstall waits in the same way.
void ContentSystem::Install(std::unique_ptr<ContentSystem> system) { Installed() = std::move(system); }
void ContentSystem::Uninstall() { Installed().reset(); }

// Only creates the operation. The caller can still fill in fields such as totalBytes_ without a
// race, because no worker exists before Run.
template <class Op>
std::shared_ptr<Op> ContentSystem::Begin(bool download) {
    auto operation = std::make_shared<Op>();
    operation->isDownload_ = download;
    return operation;
}

// work runs on the new thread, onMainThread later inside Pump. The latter is called after a
// failure too, so it has to find out from its own holder whether there is anything to apply.
void ContentSystem::Run(const std::shared_ptr<ContentOperation>& operation, bool autoRelease, std::string what,
                        std::function<void()> work, std::function<void()> onMainThread) {
    active_.push_back({operation, std::move(what), std::move(onMainThread), autoRelease});
    EnsurePump();
    // The thread holds its own reference to the operation, which therefore lives until the worker
    // ends, even if every handle is dropped.
    threads_.emplace_back(operation, std::thread([operation, work = std::move(work)] {
        // An exception leaving a thread's function would terminate the process, so it is turned
        // into the operation's failure here.
        try {
            work();
        } catch (const std::exception& error) {
            operation->Fail(error.what());
        } catch (...) {
            operation->Fail("The operation failed.");
        }
        // This must be the worker's last step. The release store pairs with the acquire loads in
        // Pump and JoinFinished, which makes everything written before it visible to the main
        // thread, including the holders that have no lock.
        operation->finished_.store(true, std::memory_order_release);
    }));
}

void ContentSystem::EnsurePump() {
    if (pump_->running) return;
    pump_->running = true;
    // The routine gets the shared state and not this, so it can notice that the system is gone.
    engine::Engine::Current().StartRoutine(PumpLoop(pump_));
}

engine::Routine ContentSystem::PumpLoop(std::shared_ptr<PumpState> state) {
    // Clears running however the body ends, by return, by exception or by destruction of the
    // suspended routine. If the flag stayed set, EnsurePump would not start a loop again.
    struct Stop {
        PumpState* state;
        ~Stop() { state->running = false; }
    } stop{state.get()};
    // The first pass waits a frame: nothing completes inside the call that started it.
    do {
        co_await engine::NextFrame{};
    } while (state->system && state->system->Pump());
}

bool ContentSystem::Pump() {
    // Finished operations are moved out before any callback runs: a callback may call Run, which
    // appends to active_ and would upset a loop over it.
    std::vector<Active> done;
    for (auto it = active_.begin(); it != active_.end();) {
        ContentOperation& operation = *it->operation;
        // Done before the finished test, so the last byte counts reach the progress in the same
        // pass that completes the download.
        if (operation.isDownload_) operation.SetProgress(operation.GetDownloadStatus().Percent());
        if (operation.finished_.load(std::memory_order_acquire)) {
            done.push_back(std::move(*it));
            it = active_.erase(it);
        } else {
            ++it;
        }
    }
    JoinFinished();
    // Callbacks may start operations; they join active_ and run from the next pass.
    for (Active& finished : done) {
        for (const std::string& note : finished.operation->TakeNotes()) engine::Log::Warning(note);
        // Comes before Settle and Complete, so a completion callback already sees the new
        // catalogue and can start work that depends on it.
        if (finished.onMainThread) finished.onMainThread();
        finished.operation->Settle();
        // Before the callbacks, which may log what they make of it or start the next operation.
        if (finished.operation->Status() == AsyncOperationStatus::Failed) {
            engine::Log::Warning(
                corelib::Format("[Content] {0} failed: {1}", finished.what, finished.operation->OperationException()));
        }
        finished.operation->Complete();
        // Releasing invalidates the handles, so it has to wait until the callbacks have had their
        // chance to read the result.
        if (finished.autoRelease) finished.operation->Release();
    }
    // Operations started by the callbacks above count as well, which keeps the loop going for
    // them.
    return !active_.empty();
}

void ContentSystem::JoinFinished() {
    for (auto it = threads_.begin(); it != threads_.end();) {
        // Only threads that have set their flag are joined, so the main thread waits for no more
        // than the tail end of a worker.
        if (it->first->finished_.load(std::memory_order_acquire)) {
            if (it->second.joinable()) it->second.join();
            it = threads_.erase(it);
        } else {
            ++it;
        }
    }
}

OperationHandle<> ContentSystem::InitializeAsync() {
    auto operation = Begin<ContentOperation>(false);
    // Carries the outcome from the worker to the main thread. Ok separates a failure from a
    // successful start that found no usable catalogue, since Cached is empty in both cases.
    struct Loaded {
        bool Ok = false;
        std::optional<Catalogue> Cached;
        std::string Digest;
    };
    auto loaded = std::make_shared<Loaded>();
    Run(operation, false, "the initialisation",
        [settings = settings_, cache = cache_, operation, loaded] {
            // The settings are checked before the disk is touched. Fail only records the reason,
            // so each check has to return by itself.
            if (settings.RemoteRoot.empty()) {
                operation->Fail("No content root is configured.");
                return;
            }
            if (!RemoteFetcher::IsSupportedRoot(settings.RemoteRoot)) {
                operation->Fail("The content root is neither file://, http:// nor https://.");
                return;
            }
            const auto key = Hex::Decode(settings.PublicKey);
            if (!key || key->size() != 32) {
                operation->Fail("The catalogue's public key is not 32 bytes of hex.");
                return;
            }
            if (settings.CacheFolder.empty()) {
                operation->Fail("No cache folder is set.");
                return;
            }
            std::vector<std::string> notes;
            try {
                cache.Prepare(notes);
            } catch (...) {
                // The links already replaced are still worth telling.
                operation->Note(std::move(notes));
                // Run catches this and records it as the failure; the notes were handed over first
                // because the local list is lost here.
                throw;
            }
            operation->Note(std::move(notes));
            std::string json;
            std::string signature;
            std::string problem;
            // What cannot be used is removed, so that the next start fetches a good copy.
            if (cache.LoadCatalogue(json, signature, settings.MaxCatalogueBytes, settings.MaxSignatureBytes, problem)) {
                // Checked at every start, since files in the cache folder can change between runs.
                // A catalogue and signature from two different releases, left by an interrupted
                // store, fail here as well.
                if (Ed25519::Verify(settings.PublicKey, json, corelib::Trim(signature))) {
                    try {
                        // If Parse throws, Cached stays empty and the removal below applies, just
                        // as after a failed signature.
                        loaded->Cached = Catalogue::Parse(json);
                        loaded->Digest = Sha256::Hex(json);
                    } catch (const std::exception& error) {
                        operation->Note(std::string("The cached catalogue is discarded: ") + error.what());
                    }
                } else {
                    operation->Note("The cached catalogue failed its signature check and is discarded.");
                }
                if (!loaded->Cached) cache.RemoveCatalogue();
            } else if (!problem.empty()) {
                operation->Note("The cached catalogue is discarded: " + problem + ".");
                cache.RemoveCatalogue();
            }
            // The cached catalogue is the one in use: what it does not list is left over from earlier releases.
            if (loaded->Cached) operation->Note(RemovedNotes(cache.RemoveUnlisted(*loaded->Cached)));
            // Reached without a cached catalogue too: an empty or discarded cache is a successful
            // start.
            loaded->Ok = true;
        },
        [this, loaded] {
            if (!loaded->Ok) return;
            // An empty catalogue is stored instead of none, because has_value() is what the other
            // operations take as proof of initialisation.
            catalogue_ = loaded->Cached ? std::move(*loaded->Cached) : Catalogue();
            catalogueDigest_ = loaded->Digest;
        });
    return OperationHandle<>(operation);
}

OperationHandle<std::vector<std::string>> ContentSystem::CheckForCatalogUpdates(bool autoReleaseHandle) {
    auto operation = Begin<ResultOperation<std::vector<std::string>>>(false);
    // Read here, on the main thread, and passed to the worker by value. The 0 for a missing
    // catalogue is not used, as the worker fails before comparing.
    const bool initialised = catalogue_.has_value();
    const std::int64_t release = initialised ? catalogue_->Release() : 0;
    Run(operation, autoReleaseHandle, "the catalogue check",
        [settings = settings_, fetcher = fetcher_, digest = catalogueDigest_, release, initialised, operation] {
            if (!initialised) return operation->Fail(kNotInitialised);
            SignedCatalogue remote;
            std::string error;
            if (!FetchCatalogue(fetcher, settings, operation->cancel_, remote, error)) return operation->Fail(error);
            std::vector<std::string> ids;
            // An older remote is no failure here: the result is an empty list plus a note, whereas
            // UpdateCatalogs fails on it. With release 7 in use, a remote 6 is noted, and a remote
            // 7 with another digest is offered by its id.
            if (remote.Parsed.Release() < release) {
                operation->Note(OlderRelease(remote.Parsed, release));
            } else if (remote.Digest != digest) {
                ids.push_back(remote.Parsed.Id());
            }
            operation->SetPending(std::move(ids));
        });
    return OperationHandle<std::vector<std::string>>(operation);
}

OperationHandle<std::vector<ResourceLocator>> ContentSystem::UpdateCatalogs(std::vector<std::string> catalogs,
                                                                            bool autoReleaseHandle) {
    auto operation = Begin<ResultOperation<std::vector<ResourceLocator>>>(false);
    const bool initialised = catalogue_.has_value();
    const std::int64_t release = initialised ? catalogue_->Release() : 0;
    // Filled by the worker only after the new catalogue is stored, so any earlier failure leaves
    // the catalogue in use unchanged.
    auto fetched = std::make_shared<std::optional<SignedCatalogue>>();
    Run(operation, autoReleaseHandle, "the catalogue update",
        [settings = settings_, fetcher = fetcher_, cache = cache_, catalogs = std::move(catalogs), release, initialised,
         operation, fetched] {
            if (!initialised) return operation->Fail(kNotInitialised);
            // Nothing asked for is a success with an empty result; the remote is not contacted.
            if (catalogs.empty()) return;
            SignedCatalogue remote;
            std::string error;
            // The catalogue is fetched afresh, not taken over from an earlier check, so the remote
            // may have moved on in between; that is why release and ids are tested again.
            if (!FetchCatalogue(fetcher, settings, operation->cancel_, remote, error)) return operation->Fail(error);
            if (remote.Parsed.Release() < release) return operation->Fail(OlderRelease(remote.Parsed, release));
            std::vector<ResourceLocator> locators;
            for (const auto& id : catalogs) {
                // A single id that differs fails the whole update before anything is written. An
                // id given twice yields two locators.
                if (id != remote.Parsed.Id()) return operation->Fail("The remote has no catalogue of that id.");
                locators.push_back({id, remote.Parsed.Entries().size()});
            }
            // Storing comes before the clean-up: if it throws, the content files of the catalogue
            // still in use have not been removed.
            cache.StoreCatalogue(remote.Json, remote.Signature);
            // The stored catalogue is the one in use from now on.
            operation->Note(RemovedNotes(cache.RemoveUnlisted(remote.Parsed)));
            *fetched = std::move(remote);
            operation->SetPending(std::move(locators));
        },
        [this, fetched] {
            // Empty after a failure and after a call with no ids.
            if (!*fetched) return;
            catalogue_ = std::move((*fetched)->Parsed);
            // Replaced together with the catalogue, because the next check compares the remote
            // against this digest.
            catalogueDigest_ = (*fetched)->Digest;
        });
    return OperationHandle<std::vector<ResourceLocator>>(operation);
}

OperationHandle<std::int64_t> ContentSystem::GetDownloadSizeAsync(std::vector<std::string> labels) {
    auto operation = Begin<ResultOperation<std::int64_t>>(false);
    const bool initialised = catalogue_.has_value();
    std::vector<CatalogueEntry> entries;
    // Selected on the main thread, since the worker must not read catalogue_ while a completed
    // update may be replacing it.
    if (initialised) entries = catalogue_->EntriesWithLabels(labels);
    Run(operation, false, "the download-size query", [cache = cache_, entries = std::move(entries), initialised, operation] {
        if (!initialised) return operation->Fail(kNotInitialised);
        std::vector<std::string> repaired;
        // Passing the list makes this hash each cached file, which is why it runs on the worker. A
        // damaged file is removed and its size counted; with everything intact the answer is 0.
        operation->SetPending(MissingFrom(cache, entries, &repaired).total);
        operation->Note(std::move(repaired));
    });
    return OperationHandle<std::int64_t>(operation);
}

OperationHandle<> ContentSystem::DownloadDependenciesAsync(std::string label, bool autoReleaseHandle) {
    auto operation = Begin<ContentOperation>(true);
    const bool initialised = catalogue_.has_value();
    // What is missing is found here (a file-size look-up each), so that the
    // total is known from the first poll on.
    std::vector<CatalogueEntry> missing;
    if (initialised) {
        // Called without notes, so no file is hashed on the main thread. A file altered at equal
        // size therefore counts as present, and LoadAssetAsync replaces it when it is read.
        Missing found = MissingFrom(cache_, catalogue_->EntriesWithLabels({label}));
        operation->totalBytes_ = found.total;
        missing = std::move(found.entries);
    }
    Run(operation, autoReleaseHandle, corelib::Format("the download of label {0}", label),
        [cache = cache_, fetcher = fetcher_, missing = std::move(missing), initialised, operation] {
            if (!initialised) return operation->Fail(kNotInitialised);
            for (const CatalogueEntry& entry : missing) {
                std::string error;
                // Files are fetched one after another, each entering the cache by itself. After a
                // failure the finished ones stay, so a repeated call fetches only the rest.
                const bool ok = cache.Download(fetcher, entry, operation->cancel_,
                                               [&operation](std::int64_t bytes) { operation->downloadedBytes_ += bytes; },
                                               error);
                if (!ok) return operation->Fail(error);
            }
        });
    return OperationHandle<>(operation);
}

OperationHandle<std::vector<std::uint8_t>> ContentSystem::LoadAssetAsync(std::string address) {
    auto operation = Begin<ResultOperation<std::vector<std::uint8_t>>>(false);
    const bool initialised = catalogue_.has_value();
    // Decided before the look-up and before the operation is named, so an unsafe address does not
    // appear in the log text.
    const bool safe = Catalogue::IsSafeAddress(address);
    std::optional<CatalogueEntry> entry;
    if (initialised && safe) {
        // Find returns a pointer, so the entry is copied: the worker must not depend on a
        // catalogue that an update may replace meanwhile.
        if (const CatalogueEntry* found = catalogue_->Find(address)) entry = *found;
    }
    Run(operation, false, corelib::Format("the load of {0}", safe ? address : std::string("an unsafe address")),
        [cache = cache_, fetcher = fetcher_, entry, initialised, safe, operation] {
        if (!initialised) return operation->Fail(kNotInitialised);
        if (!safe) return operation->Fail("The address is refused: it is not a safe relative address.");
        if (!entry) return operation->Fail("No content is listed at the address.");
        std::string error;
        bool fetched = false;
        if (!cache.Has(*entry)) {
            // The empty function means no byte counts are reported; this operation is not marked
            // as a download, so Pump leaves its progress alone.
            if (!cache.Download(fetcher, *entry, operation->cancel_, {}, error)) return operation->Fail(error);
            fetched = true;
        }
        std::vector<std::uint8_t> bytes;
        bool removed = false;
        // Has compared only the size, so this is where altered content comes to light.
        if (!cache.Read(*entry, bytes, error, removed)) {
            // A file damaged on disk (its size unchanged) is removed by Read: fetch it once more.
            if (fetched) return operation->Fail(error);
            if (removed) operation->Note(ContentCache::ChangedOnDisk(*entry));
            if (!cache.Download(fetcher, *entry, operation->cancel_, {}, error)) return operation->Fail(error);
            // The second refusal is final, so there is no loop of downloads.
            if (!cache.Read(*entry, bytes, error, removed)) return operation->Fail(error);
        }
        operation->SetPending(std::move(bytes));
    });
    return OperationHandle<std::vector<std::uint8_t>>(operation);
}

} // namespace content
