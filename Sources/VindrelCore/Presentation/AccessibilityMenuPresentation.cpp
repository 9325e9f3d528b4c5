/*
 * Chooses between two complete sets of texts and flags by the trust value, building the sentences
 * from the product's name and the given system name.
 */
#include "VindrelCore/Presentation/AccessibilityMenuPresentation.hpp"

#include "VindrelCore/Domain/Models/VindrelProduct.hpp"

namespace vindrel {

AccessibilityMenuPresentation AccessibilityMenuPresentation::current(bool accessibilityTrusted,
                                                                     std::string_view operatingSystemName) {
    const std::string product = VindrelProduct::displayName;
    const std::string os(operatingSystemName);
    // Starts with a space and has no subject, so it can follow the product name both as a
    // statement and after "Enable Accessibility so".
    const std::string purpose = " can read window titles and switch windows precisely.";
    // The values follow the struct's declaration order, seven texts and then three flags;
    // reordering fields of the same type would swap them without a compile error.
    if (accessibilityTrusted)
        return {"Accessibility is enabled.",
                "Accessibility status",
                product + purpose,
                "Accessibility Enabled",
                "Accessibility is already enabled.",
                "Open " + os + " Accessibility settings.",
                "Check the current " + os + " Accessibility permission state.",
                false,
                true,
                false};
    return {"Accessibility is not enabled yet.",
            "Accessibility status",
            "Enable Accessibility so " + product + purpose,
            "Request Accessibility Permission",
            "Ask " + os + " for Accessibility permission so " + product + purpose,
            "Open " + os + " Accessibility settings so " + product + purpose,
            "Check again after enabling " + product + " in " + os + " Accessibility settings.",
            true,
            false,
            true};
}

}  // namespace vindrel
