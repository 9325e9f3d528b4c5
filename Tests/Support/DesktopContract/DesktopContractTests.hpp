/*
 * Runs six typed tests that compare what the separate system interfaces say about one desktop.
 * Each test launches an application and opens windows through the driver, then waits until the
 * accessibility interface lists them, because a change may take a while to show. Only then does it
 * put questions to accessibility, the window server, the window list or the workspace and check
 * the answers against the process and window numbers the driver gave out. The last test keeps its
 * own model of the windows through random changes and compares the interfaces with that model once
 * they have settled.
 */
#pragma once

// What every desktop behind the system interfaces answers, stated once and run against each implementation
// (the simulated desktop here, the X11 one under the x11-display fixture), so the two cannot drift.
//
// A driver type D provides:
//   D();                                       a desktop with nothing of ours open
//   SystemInterfaces interfaces();
//   std::int32_t launchApplication(const std::string& name);           a process that may own windows
//   std::uint32_t openWindow(std::int32_t pid, const std::string& title);
//   void closeWindow(std::uint32_t window);
//   void retitle(std::uint32_t window, const std::string& title);
//   bool waitUntil(const std::function<bool()>& condition);           lets the desktop (and main executor) run
// Instantiate with INSTANTIATE_TYPED_TEST_SUITE_P(Name, DesktopContractTests, ::testing::Types<D>).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>

#include "VindrelPlatform/System/SystemInterfaces.hpp"

namespace vindrel::test_support {

template <class Driver>
class DesktopContractTests : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test starts with its own driver and
    // inherits no windows from the one before.
    Driver driver;

    // Folds a failed read, an absent value and a value that is not a string into nullopt, so
    // comparing the result with an expected title simply fails in all three cases.
    static std::optional<std::string> text(const AXAttributeRead& read) {
        if (read.error != AXErrorCode::success || !read.value) return std::nullopt;
        if (auto* value = std::get_if<std::string>(&*read.value)) return *value;
        return std::nullopt;
    }
    // Reads the window list through a fresh application element on each call, which lets wait
    // conditions poll it. A failed read also gives an empty list, so an empty result alone does
    // not prove that the application answered.
    std::vector<AXElement> windowsOf(std::int32_t pid) {
        auto ax = driver.interfaces().accessibility;
        auto read = ax->copyAttributeValue(ax->createApplication(pid), "AXWindows");
        if (read.error != AXErrorCode::success || !read.value) return {};
        auto* list = std::get_if<std::vector<AXElement>>(&*read.value);
        return list ? *list : std::vector<AXElement>{};
    }
};

TYPED_TEST_SUITE_P(DesktopContractTests);

TYPED_TEST_P(DesktopContractTests, AccessibilityListsWindowsWithTitlesRolesAndWindowNumbers) {
    auto interfaces = this->driver.interfaces();
    auto& ax = *interfaces.accessibility;
    const auto pid = this->driver.launchApplication("Notes");
    const auto number = this->driver.openWindow(pid, "Shopping list");
    // This wait is fatal on failure because front() on an empty list would be undefined behaviour.
    ASSERT_TRUE(this->driver.waitUntil([&] { return this->windowsOf(pid).size() == 1; }));
    const auto element = this->windowsOf(pid).front();
    EXPECT_EQ(this->text(ax.copyAttributeValue(element, "AXTitle")), "Shopping list");
    EXPECT_EQ(this->text(ax.copyAttributeValue(element, "AXRole")), "AXWindow");
    EXPECT_EQ(ax.setMessagingTimeout(element, 0.2f), AXErrorCode::success);
    // An attribute a window does not have reads as absent, never as a value.
    const auto missing = ax.copyAttributeValue(element, "AXNoSuchAttribute");
    // Implementations may choose either of these two errors, and the number is printed when it is
    // neither.
    EXPECT_TRUE(missing.error == AXErrorCode::attributeUnsupported || missing.error == AXErrorCode::noValue) << missing.error;
    auto lookup = ax.windowNumberFunction();
    ASSERT_TRUE(lookup.has_value());
    const auto read = (*lookup)(element);
    EXPECT_EQ(read.error, AXErrorCode::success);
    EXPECT_EQ(read.windowNumber, number);
}

TYPED_TEST_P(DesktopContractTests, AClosedWindowsElementIsInvalidAndItsQueryEmpty) {
    auto interfaces = this->driver.interfaces();
    const auto pid = this->driver.launchApplication("Notes");
    const auto number = this->driver.openWindow(pid, "Draft");
    ASSERT_TRUE(this->driver.waitUntil([&] { return this->windowsOf(pid).size() == 1; }));
    // The element is fetched while the window is open, so that a stale handle is left to ask about
    // after the close.
    const auto element = this->windowsOf(pid).front();
    this->driver.closeWindow(number);
    ASSERT_TRUE(this->driver.waitUntil([&] { return this->windowsOf(pid).empty(); }));
    EXPECT_EQ(interfaces.accessibility->copyAttributeValue(element, "AXTitle").error, AXErrorCode::invalidUIElement);
    auto load = interfaces.windowServerLoader->load();
    ASSERT_TRUE(load.interface);
    const auto connection = load.interface->mainConnectionID();
    auto rows = load.interface->queryWindows(connection, {number});
    // A query for a closed window still succeeds: a missing result would mean the query failed,
    // while an empty one means that no such window exists.
    ASSERT_TRUE(rows.has_value());
    EXPECT_TRUE(rows->empty());
}

TYPED_TEST_P(DesktopContractTests, WindowServerInventoriesEveryDesktopAndQueriesWindows) {
    auto interfaces = this->driver.interfaces();
    const auto pid = this->driver.launchApplication("Notes");
    const auto number = this->driver.openWindow(pid, "Agenda");
    ASSERT_TRUE(this->driver.waitUntil([&] { return this->windowsOf(pid).size() == 1; }));
    auto load = interfaces.windowServerLoader->load();
    // When the interface cannot be loaded, the first missing name goes into the message. The list
    // may be empty too, hence the check before front().
    ASSERT_TRUE(load.interface) << (load.missingNames.empty() ? "" : load.missingNames.front());
    auto& server = *load.interface;
    const auto connection = server.mainConnectionID();
    ASSERT_NE(connection, 0u);
    auto displays = server.copyManagedDisplaySpaces(connection);
    ASSERT_TRUE(displays.has_value() && displays->is_array() && !displays->empty());
    std::vector<std::uint64_t> spaces;
    for (const auto& display : *displays) {
        EXPECT_TRUE(display.contains("Current Space"));
        // Spaces from all displays go into one list, so the window is found below whichever
        // display holds it. The template keyword is needed because the type of space depends on
        // the test's type parameter.
        for (const auto& space : display.at("Spaces")) spaces.push_back(space.at("ManagedSpaceID").template get<std::uint64_t>());
    }
    auto listed = server.copyWindowsWithOptionsAndTags(connection, 0, spaces, 7, 0, 0);
    ASSERT_TRUE(listed.has_value());
    EXPECT_NE(std::find(listed->begin(), listed->end(), std::optional<std::uint64_t>(number)), listed->end());
    // The same number is asked for twice on purpose: the answer must hold a row for each number
    // asked, not one for each distinct window.
    auto rows = server.queryWindows(connection, {number, number});
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(rows->front().windowID, number);
    EXPECT_EQ(rows->front().processIdentifier, pid);
    EXPECT_EQ(rows->front().title, std::optional<std::string>("Agenda"));
    // Only this one bit is compared, so implementations may differ in the other attribute bits.
    EXPECT_EQ(rows->front().attributes & 0x2, 0x2u);
}

TYPED_TEST_P(DesktopContractTests, WindowListAndWorkspaceSeeTheApplication) {
    auto interfaces = this->driver.interfaces();
    const auto pid = this->driver.launchApplication("Notes");
    const auto number = this->driver.openWindow(pid, "Inbox");
    ASSERT_TRUE(this->driver.waitUntil([&] { return this->windowsOf(pid).size() == 1; }));
    auto list = interfaces.windowList->copyWindowInfo(WindowListInterface::optionOnScreenOnly | WindowListInterface::optionExcludeDesktopElements, 0);
    ASSERT_TRUE(list.has_value() && list->is_array());
    const auto entry = std::find_if(list->begin(), list->end(), [&](const nlohmann::json& item) {
        // An entry without a number reads as 0 here instead of throwing.
        return item.value("kCGWindowNumber", 0u) == number;
    });
    ASSERT_NE(entry, list->end());
    EXPECT_EQ(entry->value("kCGWindowOwnerPID", 0), pid);
    // The default is -1 because 0 is the expected layer: an entry lacking the key must fail the
    // check, not pass it by default.
    EXPECT_EQ(entry->value("kCGWindowLayer", -1), 0);
    auto application = interfaces.workspace->runningApplication(pid);
    ASSERT_TRUE(application.has_value());
    EXPECT_FALSE(application->isTerminated);
    const auto running = interfaces.workspace->runningApplications();
    EXPECT_TRUE(std::any_of(running.begin(), running.end(), [&](const auto& app) { return app.processIdentifier == pid; }));
}

TYPED_TEST_P(DesktopContractTests, ObserversReportTitleChangesAndDestruction) {
    auto interfaces = this->driver.interfaces();
    auto& ax = *interfaces.accessibility;
    const auto pid = this->driver.launchApplication("Notes");
    const auto number = this->driver.openWindow(pid, "Before");
    ASSERT_TRUE(this->driver.waitUntil([&] { return this->windowsOf(pid).size() == 1; }));
    const auto element = this->windowsOf(pid).front();
    // The callback holds references to this list and to the element, so both must outlive the
    // observer, which is released at the end of the test.
    std::vector<std::string> seen;
    auto created = ax.createObserver(pid, [&](AXObserverID, const AXElement& subject, const std::string& name) {
        // Notifications about other elements of the process are dropped, so the order checked
        // below concerns this window alone.
        if (subject == element) seen.push_back(name);
    });
    ASSERT_EQ(created.error, AXErrorCode::success);
    ASSERT_EQ(ax.addObserverNotification(*created.observer, element, "AXTitleChanged"), AXErrorCode::success);
    ASSERT_EQ(ax.addObserverNotification(*created.observer, element, "AXUIElementDestroyed"), AXErrorCode::success);
    ax.addObserverToRunLoop(*created.observer);
    this->driver.retitle(number, "After");
    // The title change must have arrived before the window is closed, otherwise the order of the
    // two notifications would not be determined.
    EXPECT_TRUE(this->driver.waitUntil([&] { return !seen.empty(); }));
    this->driver.closeWindow(number);
    // More than one title notification is allowed: two AXTitleChanged followed by
    // AXUIElementDestroyed pass, as the size is then 3 and the last name matches.
    EXPECT_TRUE(this->driver.waitUntil([&] { return seen.size() >= 2 && seen.back() == "AXUIElementDestroyed"; }));
    EXPECT_EQ(seen.front(), "AXTitleChanged");
    ax.removeObserverFromRunLoop(*created.observer);
    ax.releaseObserver(*created.observer);
}

// Windows opened, closed and retitled in a random order (a fixed seed, so a failure repeats): once the desktop
// has settled, every interface answers the same table of questions as the windows now stand.
TYPED_TEST_P(DesktopContractTests, EveryInterfaceAgreesAfterRandomWindowChurn) {
    auto interfaces = this->driver.interfaces();
    auto& ax = *interfaces.accessibility;
    const std::int32_t pids[] = {this->driver.launchApplication("Notes"), this->driver.launchApplication("Mail")};
    // What the test believes about one open window, updated along with every call to the driver.
    struct Expected {
        std::int32_t pid = 0;
        std::string title;
    };
    std::map<std::uint32_t, Expected> open;
    // The owner is kept after the close because an element is built from a process and a window
    // number together.
    std::map<std::uint32_t, std::int32_t> closed;
    // The standard fixes the raw output of mt19937, and taking remainders of it gives the same
    // numbers with every library, which a standard distribution would not promise.
    std::mt19937 random(60);
    // Needs at least one open window, since a remainder by zero is undefined; the choice of action
    // below ensures it. With three windows open, a draw of 7 gives 7 % 3 = 1, the second lowest
    // window number.
    const auto anyOpen = [&] {
        auto entry = open.begin();
        std::advance(entry, static_cast<long>(random() % open.size()));
        return entry->first;
    };
    for (int step = 0; step < 24; ++step) {
        // With fewer than two windows open the step always opens one and draws no number for the
        // action. The first two steps therefore open windows, and a close leaves at least one, so
        // the final comparison never runs on an empty model.
        const unsigned action = open.size() < 2 ? 0 : random() % 3;
        if (action == 0) {
            const std::int32_t pid = pids[random() % 2];
            // The step number makes every title unique, so a title left over from an earlier step
            // cannot pass for the current one.
            const std::string title = "Opened " + std::to_string(step);
            open[this->driver.openWindow(pid, title)] = {pid, title};
        } else if (action == 1) {
            const std::uint32_t window = anyOpen();
            this->driver.closeWindow(window);
            // The owner has to be copied before the erase drops the entry.
            closed[window] = open[window].pid;
            open.erase(window);
        } else {
            const std::uint32_t window = anyOpen();
            open[window].title = "Renamed " + std::to_string(step);
            this->driver.retitle(window, open[window].title);
        }
    }
    const auto windowNumbers = [&](std::int32_t pid) {
        std::set<std::uint64_t> numbers;
        // Relies on an element's identifier being its window number, as the comparison with the
        // model's keys requires.
        for (const auto& element : this->windowsOf(pid)) numbers.insert(element.identifier);
        return numbers;
    };
    const auto expectedNumbers = [&](std::int32_t pid) {
        std::set<std::uint64_t> numbers;
        for (const auto& [window, expected] : open)
            if (expected.pid == pid) numbers.insert(window);
        return numbers;
    };
    const auto titlesSettled = [&] {
        for (const auto& [window, expected] : open) {
            // The element is built by hand from process and window number, so implementations must
            // accept one they did not hand out themselves.
            if (this->text(ax.copyAttributeValue(AXElement{expected.pid, window}, "AXTitle")) != expected.title) return false;
        }
        return true;
    };
    // Nothing waits inside the loop above, so this single wait covers all 24 steps. Comparing
    // whole sets also catches a closed window that is still listed, which a search for the open
    // ones would miss.
    ASSERT_TRUE(this->driver.waitUntil([&] {
        return windowNumbers(pids[0]) == expectedNumbers(pids[0]) && windowNumbers(pids[1]) == expectedNumbers(pids[1]) &&
               titlesSettled();
    }));

    for (const auto& [window, pid] : closed) {
        EXPECT_EQ(ax.copyAttributeValue(AXElement{pid, window}, "AXTitle").error, AXErrorCode::invalidUIElement) << window;
    }
    auto load = interfaces.windowServerLoader->load();
    ASSERT_TRUE(load.interface);
    std::vector<std::uint32_t> asked;
    for (const auto& [window, expected] : open) asked.push_back(window);
    // Closed windows are asked for as well, so the query has to leave them out by itself.
    for (const auto& [window, pid] : closed) asked.push_back(window);
    const auto rows = load.interface->queryWindows(load.interface->mainConnectionID(), asked);
    ASSERT_TRUE(rows.has_value());
    std::map<std::uint32_t, Expected> queried;
    for (const auto& row : *rows) queried[row.windowID] = {row.processIdentifier, row.title.value_or("")};
    // Equal sizes here and the presence of every open window below together prove that no closed
    // window has a row.
    ASSERT_EQ(queried.size(), open.size());
    for (const auto& [window, expected] : open) {
        // Checked before the subscripts below, which would insert an empty entry for a missing
        // window.
        ASSERT_EQ(queried.count(window), 1u) << window;
        EXPECT_EQ(queried[window].pid, expected.pid) << window;
        EXPECT_EQ(queried[window].title, expected.title) << window;
    }
    const auto list = interfaces.windowList->copyWindowInfo(
        WindowListInterface::optionOnScreenOnly | WindowListInterface::optionExcludeDesktopElements, 0);
    ASSERT_TRUE(list.has_value() && list->is_array());
    std::map<std::uint32_t, std::int32_t> onScreen;
    for (const auto& entry : *list) onScreen[entry.value("kCGWindowNumber", 0u)] = entry.value("kCGWindowOwnerPID", 0);
    // A window missing from the list is inserted here with owner 0, which then differs from the
    // expected process and fails.
    for (const auto& [window, expected] : open) EXPECT_EQ(onScreen[window], expected.pid) << window;
    for (const auto& [window, pid] : closed) EXPECT_EQ(onScreen.count(window), 0u) << window;
    const auto running = interfaces.workspace->runningApplications();
    for (const std::int32_t pid : pids) {
        // An application whose windows have all been closed is not required to count as running.
        if (expectedNumbers(pid).empty()) continue;
        EXPECT_TRUE(std::any_of(running.begin(), running.end(), [&](const auto& app) { return app.processIdentifier == pid; }))
            << pid;
        EXPECT_TRUE(interfaces.workspace->runningApplication(pid).has_value()) << pid;
    }
}

// GoogleTest runs only the names listed here and reports a test that is defined but not listed, so
// a new test must be added to this list too.
REGISTER_TYPED_TEST_SUITE_P(DesktopContractTests, AccessibilityListsWindowsWithTitlesRolesAndWindowNumbers,
                            AClosedWindowsElementIsInvalidAndItsQueryEmpty, WindowServerInventoriesEveryDesktopAndQueriesWindows,
                            WindowListAndWorkspaceSeeTheApplication, ObserversReportTitleChangesAndDestruction,
                            EveryInterfaceAgreesAfterRandomWindowChurn);

}  // namespace vindrel::test_support
