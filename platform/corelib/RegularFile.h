#pragma once
// Reads files that someone else may have replaced (the application's data
// folder is writable by others). Only a regular file is opened: never
// through a symbolic link, never a FIFO or a device, so that no read can
// block; and only up to a size limit, so that a huge or sparse file costs
// neither time nor memory. Every refusal says what was found.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace corelib {

class RegularFile {
public:
    enum class Status { Read, Missing, NotRegular, TooLarge, Failed };
    struct Result {
        RegularFile::Status Status = RegularFile::Status::Failed;
        // What was found instead, to follow the file's name in a log line:
        // "is a FIFO", "is larger than 1024 bytes", "cannot be read: <the system's reason>".
        std::string Reason;
        explicit operator bool() const { return Status == RegularFile::Status::Read; }
    };

    // Returns false to stop the read (the result is then Failed with the sink's reason).
    using Sink = std::function<bool(const char* data, std::size_t size)>;

    // The whole file into bytes when it is a regular file of at most maxBytes.
    static Result Read(const std::filesystem::path& path, std::int64_t maxBytes, std::string& bytes);
    // The same, streamed to the sink in pieces of at most 64 KiB.
    static Result ReadChunks(const std::filesystem::path& path, std::int64_t maxBytes, const Sink& sink);
    // True when the path itself (not a link's target) is a regular file; its size into size.
    static bool IsRegular(const std::filesystem::path& path, std::int64_t* size = nullptr);
    // Removes what is at the path, a link itself rather than its target; a
    // folder with everything below it. True when nothing is left there.
    static bool Discard(const std::filesystem::path& path);
};

} // namespace corelib
