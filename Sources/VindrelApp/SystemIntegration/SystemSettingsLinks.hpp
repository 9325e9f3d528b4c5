#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "VindrelPlatform/System/UrlOpener.hpp"

namespace vindrel::SystemSettingsLinks {

// Tries the addresses in order and stops at the first that opens; skips a string that is no address (a scheme,
// a colon and no white space or control character). True when one opened.
bool openFirst(UrlOpener& opener, const std::vector<std::string>& addresses);

bool isAddress(std::string_view text);
// "file://" and the absolute path, percent-encoded but for its slashes and unreserved characters.
std::string fileAddress(const std::filesystem::path& absolutePath);

// The opener the application uses.
UrlOpener& systemOpener();

}  // namespace vindrel::SystemSettingsLinks
