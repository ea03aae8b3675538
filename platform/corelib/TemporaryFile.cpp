/*
 * Create opens a new file and hands back an object that owns its descriptor and its name; Write
 * then fills it, and Commit must come last because it closes the descriptor. Two fields carry the
 * state: fd_ is -1 once nothing is left to close, and committed_ stays false while the destructor
 * still has a file to remove. A failed step therefore needs no cleanup by the caller.
 */
#include "platform/corelib/TemporaryFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <random>

#include "platform/corelib/SystemError.h"

namespace corelib {

TemporaryFile::TemporaryFile(std::filesystem::path path, std::filesystem::path final, int fd)
    : path_(std::move(path)), final_(std::move(final)), fd_(fd) {}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::move(other.path_)), final_(std::move(other.final_)), fd_(other.fd_), committed_(other.committed_) {
    // The moved-from object must neither close the descriptor nor unlink the file, which now
    // belong to the new one.
    other.fd_ = -1;
    other.committed_ = true;
}

TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(path_.c_str());
}

std::optional<TemporaryFile> TemporaryFile::Create(const std::filesystem::path& final, const std::string& suffix,
                                                   std::string& error) {
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::filesystem::path path = final;
        // With suffix ".tmp", "a.txt" may become "a.txt.1-52817.tmp"; the counter keeps names
        // distinct between threads of this process.
        path += "." + std::to_string(++counter) + "-" + std::to_string(random() % 1000000000) + suffix;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) return TemporaryFile(std::move(path), final, fd);
        // Only a name already taken is worth another try.
        if (errno != EEXIST) break;
    }
    error = SystemErrorText(errno);
    return std::nullopt;
}

bool TemporaryFile::Write(const char* data, std::size_t size, std::string& error) {
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            error = SystemErrorText(errno);
            return false;
        }
        // A write may be partial: if 4 of 10 bytes go out, the next pass sends the remaining 6.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool TemporaryFile::Commit(std::string& error) {
    // A full disk may only show when the data is flushed or the file closed.
    const bool synced = ::fsync(fd_) == 0;
    // Saved at once, since close may overwrite errno.
    const int syncError = errno;
    const bool closed = ::close(fd_) == 0;
    const int closeError = errno;
    // Cleared even on failure, so that the destructor doesn't close the number again.
    fd_ = -1;
    if (!synced || !closed) {
        error = SystemErrorText(!synced ? syncError : closeError);
        return false;
    }
    if (::rename(path_.c_str(), final_.c_str()) != 0) {
        error = SystemErrorText(errno);
        return false;
    }
    committed_ = true;
    return true;
}

bool TemporaryFile::WriteAtomically(const std::filesystem::path& path, const std::string& bytes,
                                    const std::string& suffix, std::string& error) {
    std::optional<TemporaryFile> file = Create(path, suffix, error);
    // Stops at the first failure, whose reason stays in error.
    return file && file->Write(bytes.data(), bytes.size(), error) && file->Commit(error);
}

} // namespace corelib
