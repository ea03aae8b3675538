#pragma once
// One operation of the content system. It runs on a worker thread and
// completes on the main thread in a later frame (never inside the call that
// started it or registered a callback): its status, exception and result are
// set there, then its completion callbacks run. Byte counts of a download are
// updated by the worker and may be read on the main thread at any time.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/content/AsyncOperationStatus.h"
#include "platform/content/DownloadStatus.h"
#include "platform/engine/AsyncOperation.h"

namespace content {

class ContentSystem;

class ContentOperation : public engine::AsyncOperation {
public:
    AsyncOperationStatus Status() const { return status_; }
    // The failure's reason; empty when the operation did not fail.
    const std::string& OperationException() const { return exception_; }
    bool HasException() const { return !exception_.empty(); }
    float PercentComplete() const { return Progress(); }
    DownloadStatus GetDownloadStatus() const {
        return {totalBytes_.load(), downloadedBytes_.load(), IsDone()};
    }

    bool IsReleased() const { return released_; }
    // Invalidates every handle to the operation; a running one is cancelled.
    void Release() {
        released_ = true;
        cancel_ = true;
    }

protected:
    friend class ContentSystem;
    // Main thread: moves the worker's outcome into place (status, exception,
    // result); Complete() then runs the callbacks.
    virtual void Apply() {}
    void Settle() {
        std::string error;
        {
            std::lock_guard lock(mutex_);
            error = pendingError_;
        }
        Apply();
        exception_ = std::move(error);
        status_ = exception_.empty() ? AsyncOperationStatus::Succeeded : AsyncOperationStatus::Failed;
    }

    // Worker side.
    void Fail(std::string error) {
        std::lock_guard lock(mutex_);
        pendingError_ = error.empty() ? std::string("The operation failed.") : std::move(error);
    }
    // What the worker repaired or refused on its way (the main thread logs each as a warning).
    void Note(std::string note) {
        std::lock_guard lock(mutex_);
        notes_.push_back(std::move(note));
    }
    void Note(std::vector<std::string> notes) {
        for (auto& note : notes) Note(std::move(note));
    }
    // Main thread, once the worker has finished.
    std::vector<std::string> TakeNotes() {
        std::lock_guard lock(mutex_);
        return std::exchange(notes_, {});
    }

    std::mutex mutex_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false};
    std::atomic<std::int64_t> totalBytes_{0};
    std::atomic<std::int64_t> downloadedBytes_{0};
    bool isDownload_ = false;

private:
    AsyncOperationStatus status_ = AsyncOperationStatus::None;
    std::string exception_;
    std::string pendingError_;
    std::vector<std::string> notes_;
    bool released_ = false;
};

// An operation with a result of type T (default-constructed until completion).
template <class T>
class ResultOperation : public ContentOperation {
public:
    const T& Result() const { return result_; }

protected:
    friend class ContentSystem;
    void SetPending(T value) {
        std::lock_guard lock(mutex_);
        pending_ = std::move(value);
    }
    void Apply() override {
        std::lock_guard lock(mutex_);
        result_ = std::move(pending_);
    }

private:
    T result_{};
    T pending_{};
};

} // namespace content
