#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "VindrelCore/Persistence/ApplicationPaths.hpp"

namespace vindrel {

std::string joined(const std::vector<std::string>& parts, std::string_view separator);

// Lines joined by one newline, none after the last: the shape of every multi-line text the user copies.
std::string joinedLines(const std::vector<std::string>& lines);

// The four storage lines shared by the diagnostics text and the support summary.
void appendStoragePathLines(std::vector<std::string>& lines, const ApplicationPaths& paths);

}  // namespace vindrel
