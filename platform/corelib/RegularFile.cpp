/*
 * Reads, checks and deletes files by path, accepting only regular files for reading. ReadChunks
 * does the work in pieces, checking the type by path and again on the open descriptor, and Read
 * collects those pieces into a string. Failures come back as a status with a phrase that fits
 * after a file name.
 */
#include "platform/corelib/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "platform/corelib/Format.h"
#include "platform/corelib/SystemError.h"

namespace corelib {

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

RegularFile::Result Refused(RegularFile::Status status, std::string reason) { return {status, std::move(reason)}; }

} // namespace

RegularFile::Result RegularFile::ReadChunks(const std::filesystem::path& path, std::int64_t maxBytes, const Sink& sink) {
    // Looking before opening keeps devices and FIFOs from being opened in the ordinary case.
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0) {
        // ENOTDIR means that a parent in the path is no folder, so nothing can exist below it.
        if (errno == ENOENT || errno == ENOTDIR) return Refused(Status::Missing, "does not exist");
        return Refused(Status::Failed, "cannot be read: " + SystemErrorText(errno));
    }
    if (!S_ISREG(before.st_mode)) return Refused(Status::NotRegular, std::string("is ") + KindOf(before.st_mode));
    // No link is followed and nothing blocks, even if the file was swapped since the look above.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // O_NOFOLLOW covers the last part of the path; links among its parent folders are still
        // followed.
        if (errno == ELOOP) return Refused(Status::NotRegular, "is a symbolic link");
        return Refused(Status::Failed, "cannot be read: " + SystemErrorText(errno));
    }
    // Closes the descriptor on every return below, and also when the sink throws.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat opened {};
    // Describes the file actually opened, whatever the path names by now.
    if (::fstat(fd, &opened) != 0) return Refused(Status::Failed, "cannot be read: " + SystemErrorText(errno));
    if (!S_ISREG(opened.st_mode)) return Refused(Status::NotRegular, std::string("is ") + KindOf(opened.st_mode));
    const auto tooLarge = [&] { return Refused(Status::TooLarge, Format("is larger than {0} bytes", maxBytes)); };
    if (opened.st_size > maxBytes) return tooLarge();
    // Counted as read, so that a file growing meanwhile is still held to the limit.
    std::int64_t total = 0;
    char buffer[64 * 1024];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            // The signal came before any byte was read, so trying again loses nothing.
            if (errno == EINTR) continue;
            return Refused(Status::Failed, "cannot be read: " + SystemErrorText(errno));
        }
        if (got == 0) break;
        total += got;
        // With a limit of 100, pieces of 60 and 50 make 110: the sink has had the first and never
        // gets the second.
        if (total > maxBytes) return tooLarge();
        if (!sink(buffer, static_cast<std::size_t>(got))) return Refused(Status::Failed, "was not read to its end");
    }
    return {Status::Read, {}};
}

RegularFile::Result RegularFile::Read(const std::filesystem::path& path, std::int64_t maxBytes, std::string& bytes) {
    bytes.clear();
    Result result = ReadChunks(path, maxBytes, [&bytes](const char* data, std::size_t size) {
        bytes.append(data, size);
        return true;
    });
    // A failed read leaves no partial content behind.
    if (!result) bytes.clear();
    return result;
}

// A link to a regular file gives false, and size is written just when the result is true.
bool RegularFile::IsRegular(const std::filesystem::path& path, std::int64_t* size) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (size) *size = static_cast<std::int64_t>(info.st_size);
    return true;
}

bool RegularFile::Discard(const std::filesystem::path& path) {
    // remove_all removes a link itself and never walks into its target.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    struct stat info {};
    // The outcome is judged by the path being gone, so a path that never existed also counts as
    // discarded.
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

} // namespace corelib
