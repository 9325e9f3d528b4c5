/*
 * Checks that failed writes return errors instead of killing the process, and that termination
 * signals reach the main loop and a watchdog. The write tests run in death-test children, because
 * they change signal dispositions and a resource limit for the whole process; each child reports
 * through its exit status. The other tests raise real signals in the test process, so a
 * TerminationSignals must exist before each raise, or the default action would end the run.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>

#include "Support/FileInspection.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "VindrelApp/AppLifecycle/ProcessSignals.hpp"
#include "VindrelCore/Support/AtomicFile.hpp"

using namespace vindrel;

extern char** environ;

namespace {

// Runs in a child process, as the program starts: signals at their defaults, then the start-up step.
void saveBeyondTheFileSizeLimit(const std::filesystem::path& folder) {
    std::signal(SIGXFSZ, SIG_DFL);
    ignoreWriteFailureSignals();
    const auto file = folder / "search-memory.json";
    // Status 2 marks a set-up that failed and 1 a wrong outcome; the test accepts only 0.
    if (!writeFileAtomically(file, "old")) std::exit(2);
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit drops. The 3 bytes of "old" would fit in 8, while the 32 bytes of the
    // next text do not, so that write runs into the limit.
    limit.rlim_cur = 8;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const auto written = writeFileAtomically(file, "more bytes than the limit allows");
    // The failed save must report EFBIG, keep the old content and leave a single entry in the
    // folder, so a leftover temporary file fails the check too.
    const bool clean = !written && written.error().code == EFBIG && test_support::contentOf(file) == "old" &&
                       std::distance(std::filesystem::directory_iterator(folder), {}) == 1;
    std::exit(clean ? 0 : 1);
}

// The same for a write to a pipe nobody reads any more (a socket whose server went away); a program started
// afterwards still ends on the signal as usual.
void writeToAClosedPipe() {
    std::signal(SIGPIPE, SIG_DFL);
    ignoreWriteFailureSignals();
    int ends[2];
    if (::pipe(ends) != 0) std::exit(2);
    ::close(ends[0]);
    const bool failed = ::write(ends[1], "x", 1) < 0 && errno == EPIPE;
    pid_t child = -1;
    char shell[] = "sh";
    char option[] = "-c";
    // The shell signals itself and reaches `exit 0` only if SIGPIPE is ignored. An ignored signal
    // stays ignored across exec while a handled one returns to its default, so this tells apart
    // how the parent keeps the signal from ending it.
    char script[] = "kill -PIPE $$; exit 0";
    char* const arguments[] = {shell, option, script, nullptr};
    int status = 0;
    const bool defaultInChild = ::posix_spawnp(&child, "sh", nullptr, nullptr, arguments, environ) == 0 &&
                                ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
                                WTERMSIG(status) == SIGPIPE;
    std::exit(failed && defaultInChild ? 0 : 1);
}

}  // namespace

TEST(ProcessSignalsTests, FailedWritesReportAnErrorInsteadOfEndingTheProgram) {
    // This style runs the test binary again for each child instead of continuing from a bare fork,
    // so the child does not depend on the state of other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test_support::TemporaryDirectory folder;
    EXPECT_EXIT(saveBeyondTheFileSizeLimit(folder.path()), ::testing::ExitedWithCode(0), "") << "past the size limit";
    EXPECT_EXIT(writeToAClosedPipe(), ::testing::ExitedWithCode(0), "") << "to a closed pipe";
}

TEST(ProcessSignalsTests, TerminationSignalsWaitInThePipeUntilTheLoopTakesThemInOrder) {
    {
        TerminationSignals signals({SIGHUP, SIGTERM});
        ASSERT_GE(signals.descriptor(), 0);
        EXPECT_EQ(signals.takeSignal(), 0) << "nothing arrived yet";
        std::raise(SIGHUP);
        std::raise(SIGTERM);
        EXPECT_EQ(signals.takeSignal(), SIGHUP);
        EXPECT_EQ(signals.takeSignal(), SIGTERM);
        EXPECT_EQ(signals.takeSignal(), 0);
    }
    // Gone: the signals are back at their defaults.
    struct sigaction current {};
    ::sigaction(SIGHUP, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

TEST(ProcessSignalsTests, TheWatchdogActsOnlyOnASignalTheProgramDidNotEndInTimeFor) {
    using namespace std::chrono_literals;
    // Declared before the watchdogs, which refer to it, and so destroyed after them.
    TerminationSignals signals({SIGUSR1});
    auto never = [](int) { ADD_FAILURE() << "the watchdog acted"; };
    // Gone without a signal, or before its grace passed: it never acts, and its thread stops at once.
    { TerminationWatchdog idle(signals, 0ms, never, never); }
    {
        TerminationWatchdog patient(signals, 1h, never, never);
        std::raise(SIGUSR1);
    }
    // The watchdog saw the same signal but must not take it out of the pipe, or the loop would
    // miss it.
    EXPECT_EQ(signals.takeSignal(), SIGUSR1) << "the main loop still hears of the signal";

    // The promises come before the watchdog so that they outlive it, since its callbacks set them
    // by reference.
    std::promise<int> unblocked;
    std::promise<int> gaveUp;
    TerminationWatchdog watchdog(signals, 0ms, [&](int number) { unblocked.set_value(number); },
                                 [&](int number) { gaveUp.set_value(number); });
    std::raise(SIGUSR1);
    auto first = unblocked.get_future();
    auto second = gaveUp.get_future();
    // With no grace both callbacks follow at once; the 30 seconds only keep a broken watchdog from
    // hanging the test.
    ASSERT_EQ(first.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(first.get(), SIGUSR1);
    ASSERT_EQ(second.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(second.get(), SIGUSR1);
}
