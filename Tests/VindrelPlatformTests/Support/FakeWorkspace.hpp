/*
 * Holds workspace observers and delivers notices to them when a test calls send(). The frontmost
 * application is whatever the test stored; other queries come back empty and requests to change an
 * application return false. Delivery is synchronous, on the caller's thread and without a lock.
 */
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "VindrelPlatform/System/WorkspaceInterface.hpp"

namespace vindrel::test_support {

// A workspace whose notices a test sends by hand; it records nothing else it is asked.
class FakeWorkspace final : public WorkspaceInterface {
public:
    // send() does not touch this, so a test that announces an activation must also set it if the
    // code under test reads it.
    std::optional<RunningApplicationInfo> frontmost;

    std::vector<RunningApplicationInfo> runningApplications() override { return {}; }
    std::optional<RunningApplicationInfo> runningApplication(std::int32_t) override { return std::nullopt; }
    std::optional<RunningApplicationInfo> frontmostApplication() override { return frontmost; }
    bool activate(std::int32_t, bool) override { return false; }
    bool hide(std::int32_t) override { return false; }
    bool unhide(std::int32_t) override { return false; }
    bool terminate(std::int32_t) override { return false; }

    ObservationToken addObserver(WorkspaceNotice notice, WorkspaceNoticeHandler handler) override {
        // Tokens count up from 1 and are not reused, so removing an old one twice cannot drop a
        // newer observer.
        const ObservationToken token = nextToken_++;
        observers_.emplace(token, Observer{notice, std::move(handler)});
        return token;
    }
    void removeObserver(ObservationToken token) override { observers_.erase(token); }

    // Delivers the notice to the observers registered for it when it is sent.
    void send(WorkspaceNotice notice, std::optional<RunningApplicationInfo> application) {
        // Handlers are copied out first, so one may add or remove observers without breaking the
        // loop. An observer removed during delivery is still called this time.
        std::vector<WorkspaceNoticeHandler> handlers;
        for (const auto& [token, observer] : observers_)
            if (observer.notice == notice) handlers.push_back(observer.handler);
        for (const auto& handler : handlers) handler(application);
    }
    std::size_t observerCount() const { return observers_.size(); }

    static RunningApplicationInfo application(std::int32_t pid) {
        RunningApplicationInfo info;
        info.processIdentifier = pid;
        return info;
    }

private:
    struct Observer {
        WorkspaceNotice notice;
        WorkspaceNoticeHandler handler;
    };
    std::map<ObservationToken, Observer> observers_;
    ObservationToken nextToken_ = 1;
};

}  // namespace vindrel::test_support
