/*
 * Checks when the workspace reports that an application has ended, using real client processes on
 * a test display. The driver starts the processes and opens their windows, a second connection
 * watches the server's client list, and an observer on the workspace collects each notice with a
 * record. Closing windows must add no notice; the end of a process must add one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11/X11TestConnection.hpp"
#include "X11DesktopDriver.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

class X11ApplicationExitTests : public X11DisplayTest {
protected:
    void SetUp() override {
        X11DisplayTest::SetUp();
        // A skip in the base class returns only from its own function, so it has to be checked
        // again before anything needs the display.
        if (IsSkipped()) return;
        driver = std::make_unique<X11DesktopDriver>();
        x = std::make_unique<X11TestConnection>(display());
        token = workspace().addObserver(WorkspaceNotice::didTerminateApplication,
                                        [this](const std::optional<RunningApplicationInfo>& application) {
                                            if (application) told.push_back(*application);
                                        });
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when there is no driver.
        if (!driver) return;
        // The observer writes into this fixture and the workspace belongs to the driver, so the
        // observer is removed while both still exist.
        workspace().removeObserver(token);
        driver.reset();
    }

    WorkspaceInterface& workspace() { return *driver->interfaces().workspace; }
    std::uint32_t open(std::int32_t pid, const std::string& title) {
        const auto window = driver->openWindow(pid, title, "class=quitter,Quitter");
        // An ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(driver->managed(window)) << title;
        return window;
    }
    bool listed(std::uint32_t window) {
        const auto clients = x->clientList();
        return std::find(clients.begin(), clients.end(), window) != clients.end();
    }
    std::vector<std::int32_t> toldPids() const {
        std::vector<std::int32_t> pids;
        for (const auto& application : told) pids.push_back(application.processIdentifier);
        return pids;
    }

    std::unique_ptr<X11DesktopDriver> driver;
    std::unique_ptr<X11TestConnection> x;
    ObservationToken token = 0;
    std::vector<RunningApplicationInfo> told;
};

}  // namespace

TEST_F(X11ApplicationExitTests, AnApplicationThatQuitsIsToldWithTheRecordItRanUnder) {
    const auto quitter = driver->launchApplication("quitter");
    const auto bystander = driver->launchApplication("bystander");
    const auto first = open(quitter, "First");
    const auto second = open(quitter, "Second");
    open(bystander, "Bystander");
    std::optional<RunningApplicationInfo> running;
    // The condition stores the record as well as testing it, so it can be compared with the notice
    // once the process is gone.
    ASSERT_TRUE(driver->waitUntil([&] { return (running = workspace().runningApplication(quitter)).has_value(); }));

    // A window closing, even the last one, is no quit while the process runs.
    driver->closeWindow(first);
    driver->closeWindow(second);
    ASSERT_TRUE(x->waitUntil([&] { return !listed(first) && !listed(second); }));
    // The answer proves that the process outlived its windows, so the empty list below is not just
    // an early look at a quit.
    EXPECT_EQ(driver->client(quitter).command("ping"), "pong");
    EXPECT_TRUE(told.empty());

    // The process ends: the workspace tells, with the record it had while it ran (the registry matches on it).
    driver->client(quitter).exit();
    ASSERT_TRUE(driver->waitUntil([&] { return !told.empty(); })) << "no termination notice";
    ASSERT_EQ(toldPids(), std::vector<std::int32_t>{quitter});
    EXPECT_EQ(told[0].bundleIdentifier, running->bundleIdentifier);
    EXPECT_EQ(told[0].launchDate, running->launchDate);
    EXPECT_TRUE(told[0].isTerminated);

    // An application that crashes with its windows open is told as well, once.
    driver->client(bystander).crash();
    ASSERT_TRUE(driver->waitUntil([&] { return told.size() == 2; })) << "no termination notice";
    // Comparing the whole list also shows that the first application was not told a second time.
    EXPECT_EQ(toldPids(), (std::vector<std::int32_t>{quitter, bystander}));
}
