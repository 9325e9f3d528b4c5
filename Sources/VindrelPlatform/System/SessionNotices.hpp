#pragma once

#include <functional>

#include "VindrelPlatform/System/ObservationToken.hpp"

namespace vindrel {

// What the session tells its observers.
enum class SessionNotice { sessionDidResignActive, sessionDidBecomeActive, didWake, screenLocked, screenUnlocked };

// User-session, wake and screen-lock notices. Main thread; handlers run on the main executor.
class SessionNotices {
public:
    virtual ~SessionNotices() = default;
    virtual ObservationToken addObserver(SessionNotice notice, std::function<void()> handler) = 0;
    virtual void removeObserver(ObservationToken token) = 0;
};

}  // namespace vindrel
