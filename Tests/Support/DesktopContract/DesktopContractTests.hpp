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
#include <string>

#include "VindrelPlatform/System/SystemInterfaces.hpp"

namespace vindrel::test_support {

template <class Driver>
class DesktopContractTests : public ::testing::Test {
protected:
    Driver driver;

    static std::optional<std::string> text(const AXAttributeRead& read) {
        if (read.error != AXErrorCode::success || !read.value) return std::nullopt;
        if (auto* value = std::get_if<std::string>(&*read.value)) return *value;
        return std::nullopt;
    }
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
    ASSERT_TRUE(this->driver.waitUntil([&] { return this->windowsOf(pid).size() == 1; }));
    const auto element = this->windowsOf(pid).front();
    EXPECT_EQ(this->text(ax.copyAttributeValue(element, "AXTitle")), "Shopping list");
    EXPECT_EQ(this->text(ax.copyAttributeValue(element, "AXRole")), "AXWindow");
    EXPECT_EQ(ax.setMessagingTimeout(element, 0.2f), AXErrorCode::success);
    // An attribute a window does not have reads as absent, never as a value.
    const auto missing = ax.copyAttributeValue(element, "AXNoSuchAttribute");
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
    const auto element = this->windowsOf(pid).front();
    this->driver.closeWindow(number);
    ASSERT_TRUE(this->driver.waitUntil([&] { return this->windowsOf(pid).empty(); }));
    EXPECT_EQ(interfaces.accessibility->copyAttributeValue(element, "AXTitle").error, AXErrorCode::invalidUIElement);
    auto load = interfaces.windowServerLoader->load();
    ASSERT_TRUE(load.interface);
    const auto connection = load.interface->mainConnectionID();
    auto rows = load.interface->queryWindows(connection, {number});
    ASSERT_TRUE(rows.has_value());
    EXPECT_TRUE(rows->empty());
}

TYPED_TEST_P(DesktopContractTests, WindowServerInventoriesEveryDesktopAndQueriesWindows) {
    auto interfaces = this->driver.interfaces();
    const auto pid = this->driver.launchApplication("Notes");
    const auto number = this->driver.openWindow(pid, "Agenda");
    ASSERT_TRUE(this->driver.waitUntil([&] { return this->windowsOf(pid).size() == 1; }));
    auto load = interfaces.windowServerLoader->load();
    ASSERT_TRUE(load.interface) << (load.missingNames.empty() ? "" : load.missingNames.front());
    auto& server = *load.interface;
    const auto connection = server.mainConnectionID();
    ASSERT_NE(connection, 0u);
    auto displays = server.copyManagedDisplaySpaces(connection);
    ASSERT_TRUE(displays.has_value() && displays->is_array() && !displays->empty());
    std::vector<std::uint64_t> spaces;
    for (const auto& display : *displays) {
        EXPECT_TRUE(display.contains("Current Space"));
        for (const auto& space : display.at("Spaces")) spaces.push_back(space.at("ManagedSpaceID").template get<std::uint64_t>());
    }
    auto listed = server.copyWindowsWithOptionsAndTags(connection, 0, spaces, 7, 0, 0);
    ASSERT_TRUE(listed.has_value());
    EXPECT_NE(std::find(listed->begin(), listed->end(), std::optional<std::uint64_t>(number)), listed->end());
    auto rows = server.queryWindows(connection, {number, number});
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(rows->front().windowID, number);
    EXPECT_EQ(rows->front().processIdentifier, pid);
    EXPECT_EQ(rows->front().title, std::optional<std::string>("Agenda"));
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
        return item.value("kCGWindowNumber", 0u) == number;
    });
    ASSERT_NE(entry, list->end());
    EXPECT_EQ(entry->value("kCGWindowOwnerPID", 0), pid);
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
    std::vector<std::string> seen;
    auto created = ax.createObserver(pid, [&](AXObserverID, const AXElement& subject, const std::string& name) {
        if (subject == element) seen.push_back(name);
    });
    ASSERT_EQ(created.error, AXErrorCode::success);
    ASSERT_EQ(ax.addObserverNotification(*created.observer, element, "AXTitleChanged"), AXErrorCode::success);
    ASSERT_EQ(ax.addObserverNotification(*created.observer, element, "AXUIElementDestroyed"), AXErrorCode::success);
    ax.addObserverToRunLoop(*created.observer);
    this->driver.retitle(number, "After");
    EXPECT_TRUE(this->driver.waitUntil([&] { return !seen.empty(); }));
    this->driver.closeWindow(number);
    EXPECT_TRUE(this->driver.waitUntil([&] { return seen.size() >= 2 && seen.back() == "AXUIElementDestroyed"; }));
    EXPECT_EQ(seen.front(), "AXTitleChanged");
    ax.removeObserverFromRunLoop(*created.observer);
    ax.releaseObserver(*created.observer);
}

REGISTER_TYPED_TEST_SUITE_P(DesktopContractTests, AccessibilityListsWindowsWithTitlesRolesAndWindowNumbers,
                            AClosedWindowsElementIsInvalidAndItsQueryEmpty, WindowServerInventoriesEveryDesktopAndQueriesWindows,
                            WindowListAndWorkspaceSeeTheApplication, ObserversReportTitleChangesAndDestruction);

}  // namespace vindrel::test_support
