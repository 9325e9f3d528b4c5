/*
 * Renders a lifecycle state as text, adding the reason in parentheses only for the unavailable
 * kind.
 */
#include "VindrelPlatform/Windowing/WindowServerRegistryLifecycleState.hpp"

namespace vindrel {

std::string WindowServerRegistryLifecycleState::description() const {
    std::string text(toString(kind));
    if (kind == Kind::unavailable) text += "(" + std::string(toString(reason)) + ")";
    return text;
}

}  // namespace vindrel
