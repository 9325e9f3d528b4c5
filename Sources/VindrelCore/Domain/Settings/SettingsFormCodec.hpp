#pragma once

#include <string>
#include <vector>

// Turns the free text of the two rule editors into the clean lists the settings store.
namespace vindrel::SettingsFormCodec {

// Split at commas, line feeds, tabs and spaces; trimmed, blanks dropped, repeats dropped (first kept,
// case-sensitive).
std::vector<std::string> normalizedBundleIdentifiers(const std::vector<std::string>& entries);

// Split at line breaks only (a title may hold commas and spaces); trimmed, blanks and repeats dropped.
std::vector<std::string> normalizedWindowTitlePatterns(const std::vector<std::string>& entries);

}  // namespace vindrel::SettingsFormCodec
