/*
 * Runs the update as a chain of asynchronous operations: StartPrelaoad starts the first, and a
 * completion handler releases its handle and either starts the next step or ends the run through
 * Report. Update shares the handle fields and reads from their validity which step is under way
 * and what text to show. The last step is a routine that polls its downloads frame by frame, draws
 * its own progress and calls CompletionEvent itself.
 */
#include "launcher/AddressablePreload.h"

#include <algorithm>
#include <cmath>

#include "launcher/Logger.h"
#include "launcher/ui/UILoading.h"
#include "platform/content/ContentSystem.h"
#include "platform/corelib/Format.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace launcher {

namespace {
content::ContentSystem& Content() { return content::ContentSystem::Current(); }

// A completion that runs only while the component lives: it may be destroyed
// (a scene unload) while its operation runs.
template <class T, class... Bound>
std::function<void(const content::OperationHandle<T>&)> WhileAlive(
    AddressablePreload* preload, void (AddressablePreload::*step)(const content::OperationHandle<T>&, const Bound&...),
    Bound... bound) {
    // The bound values are copied into the closure, so the label list of GetDownloadSize outlives
    // that function's local. If the component is gone when the operation ends, the chain stops
    // here and CompletionEvent is not called.
    return [self = engine::Ref<AddressablePreload>(preload), step, bound...](const content::OperationHandle<T>& handle) {
        if (AddressablePreload* alive = self.Get()) (alive->*step)(handle, bound...);
    };
}
} // namespace

void AddressablePreload::StartPrelaoad(std::function<void(bool)> complete) {
    CompletionEvent = std::move(complete);
    initHandle = Content().InitializeAsync();
    initHandle.OnCompleted(WhileAlive(this, &AddressablePreload::OnInitCompleted));
}

void AddressablePreload::Report(bool result) {
    if (CompletionEvent) CompletionEvent(result);
}

void AddressablePreload::OnInitCompleted(const content::OperationHandle<>& handle) {
    if (handle.Status() == content::AsyncOperationStatus::Succeeded) {
        // The handle arrives const, so it is released through a copy. Update shows the first
        // handle that is still valid, so this one has to be released before the catalogue check's
        // text can appear.
        content::OperationHandle<> done = handle;
        done.Release();
        catalogUpdatesHandle = Content().CheckForCatalogUpdates(false);
        catalogUpdatesHandle.OnCompleted(WhileAlive(this, &AddressablePreload::OnCheckCompleted));
        return;
    }
    content::OperationHandle<> failed = handle;
    failed.Release();
    engine::Log::Error("init addressable error");
    Report(false);
}

void AddressablePreload::OnCheckCompleted(const content::OperationHandle<std::vector<std::string>>& handle) {
    content::OperationHandle<std::vector<std::string>> check = handle;
    engine::Log::Info("check catalog status " + content::ToText(check.Status()));
    if (check.HasException() || check.Status() != content::AsyncOperationStatus::Succeeded) {
        if (check.HasException()) engine::Log::Error("获取服务器 catalog 失败，请检查网络连接");
        check.Release();
        Report(false);
        return;
    }
    // Copied out before the release, because the ids are still logged and passed on afterwards.
    std::vector<std::string> catalogs = check.Result();
    if (catalogs.empty()) {
        check.Release();
        engine::Log::Info("dont need update catalogs");
        GetDownloadSize();
        return;
    }
    for (const auto& id : catalogs) engine::Log::Info("catalog  " + id);
    engine::Log::Info("download catalog start ");
    check.Release();
    updateHandle = Content().UpdateCatalogs(std::move(catalogs), false);
    updateHandle.OnCompleted(WhileAlive(this, &AddressablePreload::OnUpdateCompleted));
}

void AddressablePreload::OnUpdateCompleted(const content::OperationHandle<std::vector<content::ResourceLocator>>& handle) {
    content::OperationHandle<std::vector<content::ResourceLocator>> update = handle;
    if (update.Status() == content::AsyncOperationStatus::Succeeded) {
        Logger::Log("download catalog finish ", update.Status());
        GetDownloadSize();
        update.Release();
        return;
    }
    Logger::Log("download catalog status ", update.Status());
    update.Release();
    Report(false);
}

void AddressablePreload::GetDownloadSize() {
    // The same list goes to the size query and, as the bound argument, to the downloads, so both
    // cover the same labels.
    std::vector<std::string> labels = {"Config", "Prefab", "Texture", "Font", "Material", "Scene", "Sound", "HotFix"};
    getDownloadSizeHandle = Content().GetDownloadSizeAsync(labels);
    getDownloadSizeHandle.OnCompleted(WhileAlive(this, &AddressablePreload::OnSizeCompleted, labels));
}

void AddressablePreload::OnSizeCompleted(const content::OperationHandle<std::int64_t>& handle,
                                         const std::vector<std::string>& labels) {
    content::OperationHandle<std::int64_t> size = handle;
    // The status is not examined: a failed query reports 0, nothing to download.
    const std::int64_t bytes = size.Result();
    engine::Log::Warning("加载文件大小：" + std::to_string(bytes));
    size.Release();
    if (bytes > 0) {
        engine::Engine::Current().StartRoutine(PreLoadGameAssets(labels), this);
    } else {
        Report(true);
    }
}

// Takes the labels by value so that the coroutine frame owns them: the routine resumes on later
// frames, when a reference to the caller's list could dangle.
engine::Routine AddressablePreload::PreLoadGameAssets(std::vector<std::string> labels) {
    for (const std::string& label : labels) {
        downloadHandle = Content().DownloadDependenciesAsync(label, false);
        float progress = 0.0f;
        while (downloadHandle.Status() == content::AsyncOperationStatus::None) {
            const content::DownloadStatus status = downloadHandle.GetDownloadStatus();
            // The bar moves only when the new share is more than a tenth above the shown one: from
            // 0.50, a share of 0.54 is ignored and 0.56 is taken. It never moves back within a
            // label, while the byte counts in the text are refreshed on each pass.
            if (static_cast<double>(progress) * 1.1 < static_cast<double>(status.Percent())) progress = status.Percent();
            UILoading::Instance()->SetData(
                corelib::Format("正在下载更新：{0} / {1}", status.DownloadedBytes, status.TotalBytes), progress);
            co_await engine::NextFrame{};
        }
        // The first failure ends the run: if the second label fails, the callback gets false and
        // the remaining six are not requested.
        if (downloadHandle.Status() == content::AsyncOperationStatus::Failed) {
            downloadHandle.Release();
            CompletionEvent(false);
            co_return;
        }
        downloadHandle.Release();
    }
    CompletionEvent(true);
}

// The branches follow the order of the steps. The downloads have none, because PreLoadGameAssets
// writes to the loading view itself.
void AddressablePreload::Update() {
    if (initHandle.IsValid()) {
        UpdatePercent(initHandle.PercentComplete(), "正在初始化更新...");
    } else if (catalogUpdatesHandle.IsValid()) {
        UpdatePercent(catalogUpdatesHandle, "检查资源目录是否更新...", catalogUpdatesPercent);
    } else if (updateHandle.IsValid()) {
        UpdatePercent(updateHandle, "正在更新资源目录...", updateResourcePercent);
    } else if (getDownloadSizeHandle.IsValid()) {
        UpdatePercent(getDownloadSizeHandle.PercentComplete(), "获取资源体积...");
    }
}

template <class T>
void AddressablePreload::UpdatePercent(const content::OperationHandle<T>& operation, const std::string& label,
                                       float& simulatePercent) {
    // Simulates progress only while the operation reports exactly 0. A call adds 0.0005, so 200
    // calls bring the counter to about 0.1, shown as roughly 10%, and the cap of 0.99 keeps it
    // short of completion. Once a real value appears, the view is left as it was.
    if (operation.PercentComplete() != 0.0f) return;
    simulatePercent = std::min(simulatePercent + 0.0005f, 0.99f);
    UpdatePercent(simulatePercent, label);
}

template <class T>
void AddressablePreload::UpdatePercent(const content::OperationHandle<T>& operation, const std::string& label) {
    const content::DownloadStatus status = operation.GetDownloadStatus();
    UpdatePercent(status.Percent(), label);
}

void AddressablePreload::UpdatePercent(float percent, const std::string& text) {
    // The product in single precision: 0.9 shows 90.
    const float hundredths = percent * 100.0f;
    // The cast drops the fraction while the bar's value is rounded, so the two can differ: 0.456
    // gives the text 45% and a bar at 0.46.
    const auto whole = static_cast<std::int64_t>(hundredths);
    // Two decimals, halves to even, in double precision.
    const double rounded = std::nearbyint(static_cast<double>(percent) * 100.0) / 100.0;
    UILoading::Instance()->SetData(text + std::to_string(whole) + "%", static_cast<float>(rounded));
}

// The real-progress form has no caller; instantiated so it stays compiled.
template void AddressablePreload::UpdatePercent(const content::OperationHandle<>&, const std::string&);

} // namespace launcher
