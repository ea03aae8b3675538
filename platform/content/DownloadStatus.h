#pragma once
// Byte counts of a running or finished download.
#include <cstdint>

namespace content {

struct DownloadStatus {
    std::int64_t TotalBytes = 0;
    std::int64_t DownloadedBytes = 0;
    bool IsDone = false;

    // Fraction downloaded; with nothing to download, 1 once done.
    float Percent() const {
        if (TotalBytes > 0) return static_cast<float>(DownloadedBytes) / static_cast<float>(TotalBytes);
        return IsDone ? 1.0f : 0.0f;
    }
};

} // namespace content
