#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vindrel::DesktopEntry {

// The keys of an entry's [Desktop Entry] group, values trimmed and not unescaped; the first of a repeated key wins.
// Localised keys ("Name[de]") are keys of their own.
std::map<std::string, std::string> mainGroup(std::string_view contents);

// One Exec argument for a program path, as a Desktop Entry file holds it: quoted, with '"', '`', '$' and '\'
// escaped inside the quotes, then every backslash escaped again as a string value, and '%' doubled so that no
// field code is read into it. None when the path holds a control character or is not UTF-8: no Exec line can
// carry it faithfully.
std::optional<std::string> execArgument(std::string_view path);

}  // namespace vindrel::DesktopEntry
