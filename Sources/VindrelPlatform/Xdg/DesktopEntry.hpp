#pragma once

#include <filesystem>
#include <map>
#include <vector>
#include <optional>
#include <string>
#include <string_view>

namespace vindrel::DesktopEntry {

// The XDG data folders in precedence order: $XDG_DATA_HOME (default ~/.local/share), then each folder of
// $XDG_DATA_DIRS (default /usr/local/share:/usr/share); relative ones are invalid there and left out.
std::vector<std::filesystem::path> dataDirectories();

// Every group of a desktop entry or an icon theme's index, by name, with its keys as mainGroup() reads them; a
// repeated group adds to the first.
std::map<std::string, std::map<std::string, std::string>> groups(std::string_view contents);

// The keys of an entry's [Desktop Entry] group, values trimmed and not unescaped; the first of a repeated key wins.
// Localised keys ("Name[de]") are keys of their own.
std::map<std::string, std::string> mainGroup(std::string_view contents);

// One Exec argument for a program path, as a Desktop Entry file holds it: quoted, with '"', '`', '$' and '\'
// escaped inside the quotes, then every backslash escaped again as a string value, and '%' doubled so that no
// field code is read into it. None when the path holds a control character or is not UTF-8: no Exec line can
// carry it faithfully.
std::optional<std::string> execArgument(std::string_view path);

}  // namespace vindrel::DesktopEntry
