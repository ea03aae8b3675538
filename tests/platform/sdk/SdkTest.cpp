/*
 * Checks two paths of the crash reporter: a Java-side startup class that passes the application
 * context to the installed reporter, and a fatal signal that writes a line to a file before the
 * process ends. The signal is raised in a child process, and the parent then reads the file the
 * child left.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/javabridge/AndroidPlayer.h"
#include "platform/javabridge/JavaClass.h"
#include "platform/javabridge/JavaException.h"
#include "platform/sdk/CrashReporter.h"

namespace {

TEST(CrashReporterTest, JavaStartupClassHandsTheContextToTheCurrentReporter) {
    auto reporter = std::make_unique<sdk::CrashReporter>();
    // Install takes ownership, so this plain pointer is kept for the check and is valid only while
    // that reporter stays installed.
    sdk::CrashReporter* recorded = reporter.get();
    sdk::ICrashReporter::Install(std::move(reporter));
    sdk::CrashReporter::DefineJavaStartupClass("test.CrashStartup");
    javabridge::AndroidPlayer::Define("test.Player");
    auto context = javabridge::AndroidPlayer::ApplicationContext();
    javabridge::JavaClass("test.CrashStartup").CallStatic("Init", {std::any(context)});
    EXPECT_EQ(recorded->Context(), context);
    // Without the context argument the call must surface as a Java exception.
    EXPECT_THROW(javabridge::JavaClass("test.CrashStartup").CallStatic("Init"), javabridge::JavaException);
}

// The process id keeps test programs running at the same time from sharing a file.
std::string CrashFile() {
    return (std::filesystem::temp_directory_path() / ("vireo-crash-" + std::to_string(::getpid()) + ".txt")).string();
}

// After its line the signal takes its earlier course: the default kills the
// process by the signal; a sanitizer's handler reports and exits with an error.
bool EndedAsBefore(int status) {
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGBUS;
    return WIFEXITED(status) && WEXITSTATUS(status) != 0;
}

TEST(CrashReporterDeathTest, FatalSignalWritesOneCrashLineAndEndsTheProcess) {
    const std::string file = CrashFile();
    // Removes any leftover, so the text read below can only come from this run.
    std::filesystem::remove(file);
    // The block runs in the child; its exit status goes to EndedAsBefore and its standard error
    // must match the pattern.
    EXPECT_EXIT(
        {
            sdk::CrashReporter reporter;
            reporter.SetCrashFile(file);
            reporter.EnableExceptionHandler();
            std::raise(SIGBUS);
        },
        EndedAsBefore, "\\[CrashReporter\\] fatal signal 7 \\(SIGBUS\\)");
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // Compares the whole file, so a second line would fail as well.
    EXPECT_EQ(text.str(), sdk::CrashReporter::CrashLine(SIGBUS) + "\n");
    std::filesystem::remove(file);
}

} // namespace
