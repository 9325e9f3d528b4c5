/*
 * Supplies what settings tests share: a log of shortcut recording notices, a helper that brings a
 * window to the front, and fakes for running and installed applications. Tests fill the fakes'
 * public fields and read back their counters; what is left unfilled answers with an empty or
 * negative result, so no real application is queried or changed through them.
 */
#pragma once

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VindrelApp/Settings/ApplicationBundleLookup.hpp"
#include "VindrelApp/Settings/ShortcutRecorderControl.hpp"
#include "VindrelCore/Support/NotificationCenter.hpp"
#include "VindrelPlatform/System/WorkspaceInterface.hpp"

namespace vindrel::settings_test_support {

// Keeps every recording notice of one centre in order: (name, sender).
struct RecordingNotices {
    std::shared_ptr<NotificationCenter> center = NotificationCenter::create();
    std::vector<std::pair<std::string, const void*>> notices;
    NotificationObserverToken begin;
    NotificationObserverToken end;

    // Both callbacks capture this, so the object must stay at its address while they are
    // registered; a copied or moved one would leave them writing to the old list.
    RecordingNotices() {
        begin = center->addObserver(std::string(NotificationName::vindrelShortcutRecordingDidBegin), nullptr,
                                    [this](const Notification& notice) { notices.emplace_back("begin", notice.object); });
        end = center->addObserver(std::string(NotificationName::vindrelShortcutRecordingDidEnd), nullptr,
                                  [this](const Notification& notice) { notices.emplace_back("end", notice.object); });
    }
};

// Shows a top-level window and makes it the active one, so focus and window shortcuts behave as for a user.
inline void showActive(QWidget& window) {
    // Shown first, since a hidden window cannot become active. The wait ends on activation or at
    // its time limit and its result is dropped, so a window that never became active does not fail
    // the test here.
    window.show();
    QApplication::setActiveWindow(&window);
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
}

// Running applications as the test sets them.
class FakeWorkspace final : public WorkspaceInterface {
public:
    std::vector<RunningApplicationInfo> applications;
    int runningApplicationsCalls = 0;

    std::vector<RunningApplicationInfo> runningApplications() override {
        ++runningApplicationsCalls;
        return applications;
    }
    // These answer as if nothing were found or done, even for a process listed in applications;
    // only runningApplications reads that field.
    std::optional<RunningApplicationInfo> runningApplication(std::int32_t) override { return std::nullopt; }
    std::optional<RunningApplicationInfo> frontmostApplication() override { return std::nullopt; }
    bool activate(std::int32_t, bool) override { return false; }
    bool hide(std::int32_t) override { return false; }
    bool unhide(std::int32_t) override { return false; }
    bool terminate(std::int32_t) override { return false; }
    // The handler is dropped, so no workspace notice is ever delivered by this fake.
    ObservationToken addObserver(WorkspaceNotice, WorkspaceNoticeHandler) override { return {}; }
    void removeObserver(ObservationToken) override {}
};

// Installed applications by identifier, bundles by location, and a count of lookups.
class FakeApplications final : public ApplicationBundleLookup {
public:
    std::map<std::string, std::string> urls;
    std::map<std::string, ApplicationBundle> bundles;
    int lookups = 0;

    std::optional<std::string> urlForApplication(const std::string& identifier) override {
        // Counts misses too, but only lookups by identifier; bundle leaves the counter alone. Full
        // resolution takes two steps: identifier to location in urls, then location to bundle in
        // bundles.
        ++lookups;
        if (auto found = urls.find(identifier); found != urls.end()) return found->second;
        return std::nullopt;
    }
    std::optional<ApplicationBundle> bundle(const std::string& url) override {
        if (auto found = bundles.find(url); found != bundles.end()) return found->second;
        return std::nullopt;
    }
    QIcon iconForFile(const std::string&) override { return {}; }
    QIcon icon(const RunningApplicationInfo&) override { return {}; }
};

// Identifier and name are optional, so a process that lacks either can be built as well.
inline RunningApplicationInfo runningApplication(std::int32_t pid, std::optional<std::string> identifier,
                                                 std::optional<std::string> name,
                                                 ApplicationActivationPolicy policy = ApplicationActivationPolicy::regular) {
    RunningApplicationInfo application;
    application.processIdentifier = pid;
    application.bundleIdentifier = std::move(identifier);
    application.localizedName = std::move(name);
    application.activationPolicy = policy;
    return application;
}

}  // namespace vindrel::settings_test_support
