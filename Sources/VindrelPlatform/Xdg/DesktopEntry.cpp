#include "VindrelPlatform/Xdg/DesktopEntry.hpp"

#include <algorithm>

#include "VindrelCore/Support/Text.hpp"

namespace vindrel::DesktopEntry {
namespace {

std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::map<std::string, std::string> mainGroup(std::string_view contents) {
    std::map<std::string, std::string> keys;
    bool inMainGroup = false;
    while (!contents.empty()) {
        const std::size_t end = std::min(contents.find('\n'), contents.size());
        const std::string_view line = trimmed(contents.substr(0, end));
        contents.remove_prefix(std::min(end + 1, contents.size()));
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        keys.emplace(std::string(trimmed(line.substr(0, equals))), std::string(trimmed(line.substr(equals + 1))));
    }
    return keys;
}

std::optional<std::string> execArgument(std::string_view path) {
    if (text::sanitizedUtf8(path) != path) return std::nullopt;
    std::string result = "\"";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return std::nullopt;
        switch (c) {
            // Escaped for the quoted argument (\X), whose backslash is escaped again for the string value.
            case '"':
            case '`':
            case '$':
                result += "\\\\";
                result += c;
                break;
            case '\\':
                result += "\\\\\\\\";
                break;
            case '%':
                result += "%%";
                break;
            default:
                result += c;
        }
    }
    result += '"';
    return result;
}

}  // namespace vindrel::DesktopEntry
