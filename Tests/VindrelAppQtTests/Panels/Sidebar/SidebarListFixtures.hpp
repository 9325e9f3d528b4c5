/*
 * Builds sidebar input for tests and provides doubles that record calls. A test makes windows with
 * sidebarWindow(), wraps them in sidebarSnapshot() and passes the result through sidebarInput() to
 * the results model. The host, beep and workspace doubles take the places of the table, the sound
 * and the system; their public fields script the answers and show what was called.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Support/SwitcherFixtures.hpp"
#include "Support/WindowRegistryFixtures.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarResultsModel.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarSelectionHost.hpp"
#include "VindrelApp/Support/SystemBeep.hpp"
#include "VindrelPlatform/System/WorkspaceInterface.hpp"

namespace vindrel::qt_test_support {

// Not a process any test lists.
inline constexpr std::int32_t testOwnProcess = 4242;

// node goes in twice, so windows built with different nodes differ in both of those values.
inline WindowItem sidebarWindow(std::uint64_t node, std::string title, std::int32_t pid) {
    return test_support::switcherWindow(node, std::move(title), node, pid);
}

// A ready snapshot of the windows with an application record for each process, plus applications without
// windows.
inline WindowIndexSnapshot sidebarSnapshot(std::vector<WindowItem> windows,
                                           const std::vector<std::int32_t>& applicationsWithoutWindows = {}) {
    WindowIndexSnapshot snapshot = test_support::readySnapshot(std::move(windows));
    // Pid 300 becomes org.example.app300 with the name App 300, by which a test can find its row.
    for (const std::int32_t pid : applicationsWithoutWindows) {
        snapshot.applications.push_back(test_support::testApplication(
            test_support::testProcess(pid, "org.example.app" + std::to_string(pid)), "App " + std::to_string(pid)));
    }
    return snapshot;
}

inline WindowListDataInput sidebarInput(WindowIndexSnapshot snapshot,
                                        SidebarDisplayScope scope = SidebarDisplayScope::allDisplays) {
    // Changes the scope alone, so the other settings keep their defaults unless a test edits the
    // result.
    AppSettings settings = AppSettings::defaults();
    settings.sidebarDisplayScope = scope;
    return {settings, std::move(snapshot), {}};
}

// The table as the coordinator sees it, remembering what it was told.
class RecordingSidebarHost final : public SidebarSelectionHost {
public:
    std::int64_t selectedRow() const override { return selected; }
    void selectRow(std::int64_t row) override {
        // Stores the row as well as recording it, so the next selectedRow() answers as a table
        // would.
        selected = row;
        selections.push_back(row);
    }
    void scrollRowToVisible(std::int64_t row) override { scrolledTo.push_back(row); }
    double visibleHeight() const override { return visible; }
    double rowHeight() const override { return height; }
    void setContextMenuOpen(bool open) override { menuOpen = open; }
    void recordInput(DiagnosticEventName name, const DiagnosticMetrics&) override { recorded.push_back(name); }
    QWidget* alertParent() const override { return nullptr; }

    // -1 means that no row is selected.
    std::int64_t selected = -1;
    double visible = 300;
    // 300 visible over 28 is a little more than ten rows to a page. A test may set this to 0 or
    // NaN to try the edge cases.
    double height = 28;
    bool menuOpen = false;
    std::vector<std::int64_t> selections;
    std::vector<std::int64_t> scrolledTo;
    std::vector<DiagnosticEventName> recorded;
};

class CountingBeep final : public SystemBeep {
public:
    void beep() override { ++count; }
    int count = 0;
};

// Running applications by process; activation answers `activates`.
class FakeWorkspace final : public WorkspaceInterface {
public:
    // Only runningApplication() reads this map; runningApplications() stays empty whatever it
    // holds.
    std::map<std::int32_t, RunningApplicationInfo> running;
    bool activates = true;
    std::vector<std::int32_t> activated;

    std::vector<RunningApplicationInfo> runningApplications() override { return {}; }
    std::optional<RunningApplicationInfo> runningApplication(std::int32_t pid) override {
        if (auto found = running.find(pid); found != running.end()) return found->second;
        return std::nullopt;
    }
    std::optional<RunningApplicationInfo> frontmostApplication() override { return std::nullopt; }
    bool activate(std::int32_t pid, bool) override {
        // Recorded before answering, so a refused activation is listed too.
        activated.push_back(pid);
        return activates;
    }
    bool hide(std::int32_t) override { return false; }
    bool unhide(std::int32_t) override { return false; }
    bool terminate(std::int32_t) override { return false; }
    // The handler is not kept, so no workspace notice reaches the code under test.
    ObservationToken addObserver(WorkspaceNotice, WorkspaceNoticeHandler) override { return {}; }
    void removeObserver(ObservationToken) override {}
};

}  // namespace vindrel::qt_test_support
