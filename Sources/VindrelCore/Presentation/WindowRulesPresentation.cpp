/*
 * Holds the settings texts about ignored applications and window titles in one shared constant
 * object, with the product name inserted into both help texts.
 */
#include "VindrelCore/Presentation/WindowRulesPresentation.hpp"

#include "VindrelCore/Domain/Models/VindrelProduct.hpp"

namespace vindrel {

const WindowRulesPresentation& WindowRulesPresentation::current() {
    // The texts must follow the member order, since all are strings matched by position.
    static const WindowRulesPresentation value{
        "Ignored Windows",
        "Ignored applications",
        std::string("Applications in this list are hidden from all ") + VindrelProduct::displayName + " lists.",
        "Ignored window titles",
        std::string("Add title text or wildcard patterns. Matching windows are hidden from ") +
            VindrelProduct::displayName + " lists.",
    };
    return value;
}

}  // namespace vindrel
