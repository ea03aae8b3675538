#pragma once
// A file written under a fresh name beside its final place and moved there
// only once complete, so that a failed or interrupted write never leaves a
// half-written file. The name is created exclusively and without following a
// link: a file, link or FIFO planted at a guessed name is never written
// through. Committing replaces whatever is at the final name (a link or FIFO
// there is replaced itself, not followed). Each failure gives the system's reason.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace corelib {

class TemporaryFile {
public:
    // A new file beside final, named final + "." + a random part + suffix;
    // nullopt, with the reason, when it cannot be created.
    static std::optional<TemporaryFile> Create(const std::filesystem::path& final, const std::string& suffix,
                                               std::string& error);
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // Removes the file unless it was committed.
    ~TemporaryFile();

    bool Write(const char* data, std::size_t size, std::string& error);
    // Flushes the bytes to the disk, closes the file and renames it to its final name.
    bool Commit(std::string& error);

    const std::filesystem::path& Path() const { return path_; }

    // The whole text written to path this way.
    static bool WriteAtomically(const std::filesystem::path& path, const std::string& bytes, const std::string& suffix,
                                std::string& error);

private:
    TemporaryFile(std::filesystem::path path, std::filesystem::path final, int fd);

    std::filesystem::path path_;
    std::filesystem::path final_;
    int fd_ = -1;
    bool committed_ = false;
};

} // namespace corelib
