/*
 * Builds, checks and opens addresses. openFirst() passes each candidate through isAddress() before
 * the opener sees it. What fileAddress() returns meets that check, since it escapes white space
 * and control characters.
 */
#include "VindrelApp/SystemIntegration/SystemSettingsLinks.hpp"

#include "VindrelPlatform/Xdg/XdgUrlOpener.hpp"

namespace vindrel::SystemSettingsLinks {
namespace {
// Plain ranges do not depend on the locale and accept negative char values, unlike std::isalpha.
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool openFirst(UrlOpener& opener, const std::vector<std::string>& addresses) {
    for (const auto& address : addresses) {
        if (!isAddress(address)) continue;
        if (opener.open(address)) return true;
    }
    return false;
}

bool isAddress(std::string_view text) {
    const std::size_t colon = text.find(':');
    // The scheme needs at least one character and must start with a letter, so ":x" and "1a:x"
    // both fail.
    if (colon == std::string_view::npos || colon == 0 || !isAsciiLetter(text.front())) return false;
    for (const char c : text.substr(0, colon)) {
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    for (const char c : text) {
        // Without the cast, bytes from 0x80 up could be negative and be refused as control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    return true;
}

std::string fileAddress(const std::filesystem::path& absolutePath) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result = "file://";
    for (const char c : absolutePath.string()) {
        if (isAsciiLetter(c) || isAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            result += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            result += '%';
            // A space is 0x20, so its halves 2 and 0 give "%20".
            result += hex[byte >> 4];
            result += hex[byte & 0x0F];
        }
    }
    return result;
}

UrlOpener& systemOpener() {
    static XdgUrlOpener opener;
    return opener;
}

}  // namespace vindrel::SystemSettingsLinks
