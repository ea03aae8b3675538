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

std::string Contents(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CrashReporterDeathTest, FatalSignalWritesOneCrashLineAndEndsTheProcess) {
    // Whatever stands at the crash file's name (in a folder others can write),
    // switching the handler on neither blocks nor writes through a link.
    const std::string file = CrashFile();
    const std::string victim = file + ".victim";
    const char* planted[] = {"nothing", "a FIFO", "a link"};
    for (const char* kind : planted) {
        std::filesystem::remove(file);
        std::ofstream(victim) << "someone else's";
        if (std::string(kind) == "a FIFO") {
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        }
        if (std::string(kind) == "a link") std::filesystem::create_symlink(victim, file);
        SCOPED_TRACE(kind);
        EXPECT_EXIT(
            {
                ::alarm(5); // a blocked open ends the child by SIGALRM
                sdk::CrashReporter reporter;
                reporter.SetCrashFile(file);
                reporter.EnableExceptionHandler();
                std::raise(SIGBUS);
            },
            EndedAsBefore, "\\[CrashReporter\\] fatal signal 7 \\(SIGBUS\\)");
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
        EXPECT_EQ(Contents(file), sdk::CrashReporter::CrashLine(SIGBUS) + "\n");
        EXPECT_EQ(Contents(victim), "someone else's");
    }
    std::filesystem::remove(file);
    std::filesystem::remove(victim);
}

} // namespace
