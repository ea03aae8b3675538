#pragma once
// Brings the downloadable content up to date before the game code is loaded:
// initialises the content system, checks for and applies catalogue updates,
// asks how much of the eight labels is still to be downloaded and downloads
// them one by one, while the loading view shows what is happening. Reports
// true when the content is ready, false when a step failed (once per run).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher/MonoSingleton.h"
#include "platform/content/OperationHandle.h"
#include "platform/content/ResourceLocator.h"
#include "platform/engine/Routine.h"

namespace launcher {

class AddressablePreload : public MonoSingleton<AddressablePreload> {
public:
    std::function<void(bool)> CompletionEvent;

    // Stores the callback (which must be set) and starts a run.
    void StartPrelaoad(std::function<void(bool)> complete);

protected:
    // Shows the progress of the first valid operation.
    void Update() override;

private:
    void OnInitCompleted(const content::OperationHandle<>& handle);
    void OnCheckCompleted(const content::OperationHandle<std::vector<std::string>>& handle);
    void OnUpdateCompleted(const content::OperationHandle<std::vector<content::ResourceLocator>>& handle);
    void GetDownloadSize();
    void OnSizeCompleted(const content::OperationHandle<std::int64_t>& handle, const std::vector<std::string>& labels);
    engine::Routine PreLoadGameAssets(std::vector<std::string> labels);
    void Report(bool result);

    void UpdatePercent(float percent, const std::string& text);
    template <class T>
    void UpdatePercent(const content::OperationHandle<T>& operation, const std::string& label, float& simulatePercent);
    template <class T>
    void UpdatePercent(const content::OperationHandle<T>& operation, const std::string& label);

    content::OperationHandle<> downloadHandle;
    content::OperationHandle<> initHandle;
    content::OperationHandle<std::vector<std::string>> catalogUpdatesHandle;
    content::OperationHandle<std::vector<content::ResourceLocator>> updateHandle;
    content::OperationHandle<std::int64_t> getDownloadSizeHandle;
    float catalogUpdatesPercent = 0.0f;
    float updateResourcePercent = 0.0f;
};

} // namespace launcher
