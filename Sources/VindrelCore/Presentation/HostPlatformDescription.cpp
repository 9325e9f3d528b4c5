/*
 * Supplies the words that texts use for the running system: its name and version, its shortcut
 * names and its launch-at-login terms. The current function reads an os-release file and passes
 * the text to fromOsRelease, which splits it into unquoted, sanitized fields and fills in defaults
 * for absent ones. For shortcuts, combinationText and displayLine both end in displayText, which
 * returns text it cannot parse unchanged.
 */
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"

#include <map>
#include <optional>
#include <utility>

#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyDescriptionParser.hpp"
#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"
#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"

#include "VindrelCore/Support/AtomicFile.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

namespace {

// Shell-like quoting as the os-release format allows it: one pair of matching quotes around the
// value, and backslash escapes inside double quotes.
std::string unquoted(std::string_view value) {
    // The size check keeps a lone quote character, which is both front and back, from counting as
    // a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        const bool escapes = value.front() == '"';
        value = value.substr(1, value.size() - 2);
        std::string result;
        for (std::size_t index = 0; index < value.size(); ++index) {
            // Skipping the backslash adds the following character as it stands, so \$ becomes $. A
            // backslash at the very end has nothing to escape and is kept.
            if (escapes && value[index] == '\\' && index + 1 < value.size()) ++index;
            result += value[index];
        }
        return result;
    }
    return std::string(value);
}

std::map<std::string, std::string, std::less<>> osReleaseFields(std::string_view contents) {
    std::map<std::string, std::string, std::less<>> fields;
    std::size_t start = 0;
    // The last line needs no newline: end becomes the size, start becomes the size plus one, and
    // the loop stops. Empty contents give one empty line, which is skipped.
    while (start <= contents.size()) {
        auto end = contents.find('\n', start);
        if (end == std::string_view::npos) end = contents.size();
        const auto line = text::trimmedWhitespaceAndNewlines(contents.substr(start, end - start));
        start = end + 1;
        const auto equals = line.find('=');
        // Only the first equals sign splits the line, so a value may contain more of them. A key
        // that appears twice keeps its later value.
        if (line.empty() || line.front() == '#' || equals == std::string::npos) continue;
        // The file is another program's text: it only ever becomes words on screen.
        fields[line.substr(0, equals)] = text::sanitizedUtf8(unquoted(std::string_view(line).substr(equals + 1)));
    }
    return fields;
}

}  // namespace

std::string ShortcutNaming::displayText(std::string_view shortcut) const {
    const auto parsed = HotkeyDescriptionParser::parse(shortcut);
    if (!parsed) return std::string(shortcut);
    return parsed->symbolOrderDescription(
        [this](HotkeyModifier modifier) -> std::string_view { return modifierNames[static_cast<std::size_t>(modifier)]; },
        separator);
}

std::string ShortcutNaming::allowedKeysAdvice() const {
    // An empty separator stands for the symbol form, where the advice spells the modifiers out in
    // words instead of joining modifierNames.
    if (separator.empty()) return "Use Command/Option/Control/Shift with Space, Tab, or Backtick.";
    std::string modifiers;
    for (const auto& name : modifierNames) modifiers += (modifiers.empty() ? "" : "/") + name;
    return "Use " + modifiers + " with Space, Tab, or " + std::string(symbol(HotkeyKey::backtick)) + ".";
}

std::string ShortcutNaming::combinationText(std::int64_t keyCode, std::uint32_t hotKeyMask) const {
    std::optional<HotkeyKey> key;
    if (keyCode == VirtualKeyCode::tab) key = HotkeyKey::tab;
    else if (keyCode == VirtualKeyCode::space) key = HotkeyKey::space;
    else if (keyCode == VirtualKeyCode::grave) key = HotkeyKey::backtick;
    HotkeyDescription description;
    // Gathers the mask bits that have a modifier name, so that leftover bits can be noticed below.
    std::uint32_t named = 0;
    for (auto modifier : allHotkeyModifiers) {
        if ((hotKeyMask & KeyboardModifierFlags::hotKeyMask(modifier)) == 0) continue;
        description.modifiers.push_back(modifier);
        named |= KeyboardModifierFlags::hotKeyMask(modifier);
    }
    // An unknown key or a leftover bit falls back to the numbers, since a shortcut text would
    // leave out part of the combination.
    if (!key || named != hotKeyMask)
        return "key code " + std::to_string(keyCode) + " with modifiers " + std::to_string(hotKeyMask);
    description.key = *key;
    return displayText(description.normalizedDescription());
}

LaunchAtLoginTerms LaunchAtLoginTerms::loginItems(const std::string& operatingSystemName) {
    const std::string& os = operatingSystemName;
    const std::string product = VindrelProduct::displayName;
    return {os,
            os + " Login Items",
            os + " may ask for approval in Login Items.",
            "register " + product + " with " + os + " Login Items",
            os + " still has a Login Item registered",
            os + " Launch at Login",
            "Login Items settings",
            os + " Login Items settings",
            "Open Login Items Settings"};
}

LaunchAtLoginTerms LaunchAtLoginTerms::autostartFolder(const std::string& operatingSystemName) {
    const std::string product = VindrelProduct::displayName;
    return {operatingSystemName,
            "the autostart folder",
            "An entry for " + product + " will be added to the autostart folder.",
            "add " + product + " to the autostart folder",
            "the autostart folder still has an entry for " + product,
            "the autostart entry",
            "the autostart folder",
            "the autostart folder",
            "Open Autostart Folder"};
}

std::string ShortcutNaming::displayLine(std::string_view line) const {
    // Splits at the first colon and space, which stay with the label: "Label: Command-Tab" keeps
    // "Label: " and converts only "Command-Tab".
    const auto colon = line.find(": ");
    if (colon == std::string_view::npos) return std::string(line);
    return std::string(line.substr(0, colon + 2)) + displayText(line.substr(colon + 2));
}

HostPlatformDescription HostPlatformDescription::fromOsRelease(std::string_view contents, std::string windowBackend) {
    const auto fields = osReleaseFields(contents);
    auto field = [&](std::string_view key) -> std::string {
        // A blank value counts as absent, so the defaults and the version search below treat both
        // alike.
        const auto found = fields.find(key);
        return found == fields.end() || text::isBlank(found->second) ? std::string() : found->second;
    };
    auto name = field("NAME");
    std::string version;
    // Stops at the first key with a value: with VERSION_ID 12 and a PRETTY_NAME but no VERSION,
    // the version is "12". When none is set, version ends up empty and takes the default.
    for (auto key : {"VERSION", "VERSION_ID", "BUILD_ID", "PRETTY_NAME"})
        if (version = field(key); !version.empty()) break;
    return {name.empty() ? "Linux" : name, version.empty() ? "Linux" : version, std::move(windowBackend)};
}

HostPlatformDescription HostPlatformDescription::current(std::string windowBackend) {
    // The first readable file decides, even if it lacks the wanted fields. windowBackend is moved
    // only on the path that returns, so it is still intact for the next attempt and the fallback.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"})
        if (auto contents = readRegularFile(path, 64 * 1024)) return fromOsRelease(*contents, std::move(windowBackend));
    return fromOsRelease({}, std::move(windowBackend));
}

}  // namespace vindrel
