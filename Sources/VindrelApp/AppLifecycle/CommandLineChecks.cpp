#include "VindrelApp/AppLifecycle/CommandLineChecks.hpp"

#include <algorithm>

#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Domain/Models/VindrelVersion.hpp"

namespace vindrel {

std::optional<CommandLineCheckResult> runCommandLineChecks(const std::vector<std::string>& arguments) {
    const bool wantsVersion =
        arguments.size() > 1 && std::find(arguments.begin() + 1, arguments.end(), "--version") != arguments.end();
    if (wantsVersion)
        return CommandLineCheckResult{std::string(VindrelProduct::technicalName) + " " + VindrelVersion::current() + "\n", 0};
    return std::nullopt;
}

}  // namespace vindrel
