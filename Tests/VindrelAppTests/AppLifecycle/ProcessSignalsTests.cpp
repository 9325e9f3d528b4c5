#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>

#include "Support/FileInspection.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "VindrelApp/AppLifecycle/ProcessSignals.hpp"
#include "VindrelCore/Support/AtomicFile.hpp"

using namespace vindrel;

namespace {

// Runs in a child process, as the program starts: signals at their defaults, then the start-up step.
void saveBeyondTheFileSizeLimit(const std::filesystem::path& folder) {
    std::signal(SIGXFSZ, SIG_DFL);
    ignoreFileSizeLimitSignal();
    const auto file = folder / "search-memory.json";
    if (!writeFileAtomically(file, "old")) std::exit(2);
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 8;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const auto written = writeFileAtomically(file, "more bytes than the limit allows");
    const bool clean = !written && written.error().code == EFBIG && test_support::contentOf(file) == "old" &&
                       std::distance(std::filesystem::directory_iterator(folder), {}) == 1;
    std::exit(clean ? 0 : 1);
}

}  // namespace

TEST(ProcessSignalsTests, AWritePastTheFileSizeLimitFailsCleanlyInsteadOfEndingTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test_support::TemporaryDirectory folder;
    EXPECT_EXIT(saveBeyondTheFileSizeLimit(folder.path()), ::testing::ExitedWithCode(0), "");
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
