/*
 * Stores the screens a test sets and announces each replacement through the executor, one posted
 * task per observer.
 */
#include "Support/SimulatedSystem/SimulatedScreens.hpp"

#include <utility>

namespace vindrel::test_support {

ObservationToken SimulatedScreens::addScreenChangeObserver(std::function<void()> handler) {
    const ObservationToken token = nextToken_++;
    observers_.emplace(token, std::move(handler));
    return token;
}

void SimulatedScreens::setScreens(std::vector<ScreenInfo> screens) {
    screens_ = std::move(screens);
    for (const auto& [token, handler] : observers_) {
        executor_.post([this, token = token] {
            // The observer is looked up again when the task runs, so one removed after the change
            // was posted is not called.
            if (const auto found = observers_.find(token); found != observers_.end()) found->second();
        });
    }
}

ScreenInfo SimulatedScreens::screen(WindowFrame frame, std::optional<std::uint32_t> id, bool isMain) {
    return ScreenInfo{id, frame, frame, isMain};
}

}  // namespace vindrel::test_support
