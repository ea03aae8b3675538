#include "platform/sdk/CrashReporter.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/javabridge/JavaClass.h"
#include "platform/javabridge/JavaException.h"

namespace sdk {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE};
// Runs parallel to kSignals: entry i holds the action that signal i of the list had before
// installation.
struct sigaction previous[sizeof kSignals / sizeof kSignals[0]];
volatile sig_atomic_t installed = 0;
// Opened ahead of time, so the handler only has to write; -1 means standard error only.
int crashFd = -1;

const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGABRT: return "SIGABRT";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    default: return "signal";
    }
}

// Async-signal-safe: fixed buffers and write(2) only.
std::size_t FormatLine(int signal, char* out, std::size_t capacity) {
    std::size_t n = 0;
    // Text that does not fit is cut off. One byte stays free and no terminator is written, so
    // callers must use the returned length.
    auto put = [&](const char* text) {
        while (*text && n + 1 < capacity) out[n++] = *text++;
    };
    put("[CrashReporter] fatal signal ");
    char digits[12];
    int d = 0;
    unsigned value = static_cast<unsigned>(signal);
    // Digits come out lowest first and are copied back in reverse: 11 % 10 and then 1 % 10 for
    // signal 11, while 0 still gets one digit.
    do {
        digits[d++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && d < 11);
    while (d > 0 && n + 1 < capacity) out[n++] = digits[--d];
    put(" (");
    put(SignalName(signal));
    put(")");
    return n;
}

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0) return;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void OnFatalSignal(int signal) {
    char line[96];
    // With a capacity of 95 at most 94 characters come back, so the line break fits into the 96
    // bytes.
    std::size_t n = FormatLine(signal, line, sizeof line - 1);
    line[n++] = '\n';
    WriteAll(STDERR_FILENO, line, n);
    if (crashFd >= 0) WriteAll(crashFd, line, n);
    // Back to the earlier handling, then the signal again: the process ends
    // as it would have (core dump, a sanitizer's report).
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        // Has to come before the raise below, or the signal would not reach its earlier action.
        if (kSignals[i] == signal) ::sigaction(signal, &previous[i], nullptr);
    }
    ::raise(signal);
}

// The crash file opened for appending. It lies in a folder others can write:
// anything but a regular file there (a FIFO would block the open, a link
// would be written through) is replaced by a new file of our own.
int OpenCrashFile(const std::string& path) {
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags | O_CREAT | O_NONBLOCK, 0600);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    if (fd >= 0) ::close(fd);
    if (::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) ::unlink(path.c_str());
    return ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
}

} // namespace

std::string CrashReporter::CrashLine(int signal) {
    char line[96];
    const std::size_t n = FormatLine(signal, line, sizeof line);
    return std::string(line, n);
}

void CrashReporter::EnableExceptionHandler() {
    handlerEnabled_ = true;
    if (!crashFile_.empty() && crashFd < 0) {
        crashFd = OpenCrashFile(crashFile_);
    }
    if (installed) return;
    installed = 1;
    // Its own stack, so that a stack overflow can still be reported.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        struct sigaction action {};
        action.sa_handler = OnFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = static_cast<int>(SA_ONSTACK | SA_RESETHAND);
        ::sigaction(kSignals[i], &action, &previous[i]);
    }
}

void CrashReporter::DefineJavaStartupClass(const std::string& className) {
    javabridge::JavaClass::Define(className).DefineStaticMethod("Init", [](const javabridge::Arguments& args) {
        if (args.size() != 1) throw javabridge::JavaException("java.lang.IllegalArgumentException: Init takes the context");
        // The reporter is looked up when Java calls, so one installed after this definition still
        // gets the context.
        ICrashReporter::Current().Init(
            javabridge::JavaObject::Cast<std::shared_ptr<javabridge::JavaObject>>(args[0], "context"));
        return std::any();
    });
}

namespace {
std::unique_ptr<ICrashReporter>& CurrentReporter() {
    static std::unique_ptr<ICrashReporter> reporter;
    return reporter;
}
} // namespace

ICrashReporter& ICrashReporter::Current() {
    auto& reporter = CurrentReporter();
    if (!reporter) reporter = std::make_unique<CrashReporter>();
    return *reporter;
}

// The replaced reporter is destroyed, which ends references from an earlier Current; after a null
// pointer the next Current builds the default again.
void ICrashReporter::Install(std::unique_ptr<ICrashReporter> reporter) { CurrentReporter() = std::move(reporter); }

} // namespace sdk
