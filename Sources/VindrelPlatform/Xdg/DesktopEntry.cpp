/*
 * Turns key-file text into maps of groups and keys, builds the data folder list from the
 * environment and quotes a program path for an Exec line. groups() does the parsing line by line,
 * and mainGroup() picks one group from its result. Malformed lines are skipped rather than
 * reported, so a damaged file yields fewer keys, not an error.
 */
#include "VindrelPlatform/Xdg/DesktopEntry.hpp"

#include <algorithm>
#include <cstdlib>

#include "VindrelCore/Support/Text.hpp"

namespace vindrel::DesktopEntry {
namespace {

// The result is a view into `text`, which must outlive it. Cutting '\r' lets files with CRLF line
// ends parse alike.
std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::vector<std::filesystem::path> dataDirectories() {
    std::vector<std::filesystem::path> directories;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        directories.emplace_back(dataHome);
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        directories.push_back(std::filesystem::path(home) / ".local" / "share");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    const std::string list = dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // For "/a:/b" the parts end at 2 and 5; start then becomes 6, past the size, and the loop
    // ends.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string part = list.substr(start, end - start);
        if (!part.empty() && part.front() == '/') directories.emplace_back(part);
        start = end + 1;
    }
    return directories;
}

std::map<std::string, std::map<std::string, std::string>> groups(std::string_view contents) {
    std::map<std::string, std::map<std::string, std::string>> result;
    std::map<std::string, std::string>* current = nullptr;
    while (!contents.empty()) {
        const std::size_t end = std::min(contents.find('\n'), contents.size());
        const std::string_view line = trimmed(contents.substr(0, end));
        // The last line may lack its newline; the clamp keeps the cut inside the text.
        contents.remove_prefix(std::min(end + 1, contents.size()));
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // A header without its closing bracket drops the keys below it instead of adding them
            // to the group before. The pointer stays valid as groups are added, since map nodes do
            // not move.
            current = line.back() == ']' ? &result[std::string(line.substr(1, line.size() - 2))] : nullptr;
            continue;
        }
        if (current == nullptr) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // Split at the first '=', so "Exec=a --b=c" keeps "a --b=c" as its value.
        current->emplace(std::string(trimmed(line.substr(0, equals))), std::string(trimmed(line.substr(equals + 1))));
    }
    return result;
}

std::map<std::string, std::string> mainGroup(std::string_view contents) {
    auto all = groups(contents);
    const auto found = all.find("Desktop Entry");
    return found == all.end() ? std::map<std::string, std::string>{} : std::move(found->second);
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
                // One backslash becomes four: the string value halves them to two, and the quoted
                // argument halves those to one.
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
