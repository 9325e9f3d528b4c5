/*
 * Answers one-shot checks given on the command line: the arguments are searched for three options
 * in a fixed order, and the first one found yields a line of output with its exit code. The probes
 * are stored as callables, so the X11 work happens only once its option is matched; a version
 * request touches no display.
 */
#include "VindrelApp/AppLifecycle/CommandLineChecks.hpp"

#include <algorithm>

#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Domain/Models/VindrelVersion.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelPlatform/Accessibility/AccessibilityPermission.hpp"
#include "VindrelPlatform/X11/X11KeyboardEventTap.hpp"
#include "VindrelPlatform/X11/X11SystemInterfaces.hpp"

namespace vindrel {

CommandLineProbes CommandLineProbes::system() {
    CommandLineProbes probes;
    probes.accessibilityTrusted = [] {
        // Nothing is posted to the executor: the check only reads, and no loop would ever run it.
        ManualExecutor executor;
        // The executor is declared first, so it outlives the interfaces made with it.
        auto interfaces = x11::makeX11SystemInterfaces("", executor);
        return interfaces.accessibility && AccessibilityPermission::isTrusted(*interfaces.accessibility);
    };
    probes.keyboardCaptureAvailable = [] { return x11::X11KeyboardEventTap::canCreateKeyboardCaptureTap(""); };
    return probes;
}

std::optional<CommandLineCheckResult> runCommandLineChecks(const std::vector<std::string>& arguments,
                                                           const CommandLineProbes& probes) {
    const auto has = [&](const char* option) {
        // The size test keeps begin() + 1 valid for an empty list and skips the executable's own
        // name.
        return arguments.size() > 1 && std::find(arguments.begin() + 1, arguments.end(), option) != arguments.end();
    };
    const auto stateLine = [](const char* prefix, bool positive, const char* yes, const char* no) {
        // A positive answer exits with 0, a negative one with 1: "accessibility=untrusted" goes
        // with 1.
        return CommandLineCheckResult{std::string(prefix) + (positive ? yes : no) + "\n", positive ? 0 : 1};
    };
    if (has("--version"))
        return CommandLineCheckResult{std::string(VindrelProduct::technicalName) + " " + VindrelVersion::current() + "\n", 0};
    // An unset probe counts as a negative answer instead of being called.
    if (has("--verify-accessibility"))
        return stateLine("accessibility=", probes.accessibilityTrusted && probes.accessibilityTrusted(), "trusted",
                         "untrusted");
    if (has("--verify-keyboard-capture"))
        return stateLine("keyboard-capture=", probes.keyboardCaptureAvailable && probes.keyboardCaptureAvailable(),
                         "available", "unavailable");
    return std::nullopt;
}

}  // namespace vindrel
