/*
 * Builds the settings value, writes it as JSON and reads it back in two ways. fromJson is strict:
 * it accepts the current schema version alone and lets the first fault escape as an exception.
 * knownPreferences is tolerant: it ignores the version, turns unusable input into an empty
 * document and replaces what it cannot read key by key. The key names are repeated in the writer
 * and both readers, so a new or renamed setting has to be changed in all three, and in the
 * constructor.
 */
#include "VindrelCore/Domain/Settings/AppSettings.hpp"

#include <optional>
#include <utility>

namespace vindrel {
namespace {

// One key of the tolerant reading: a fault at this key never reaches another.
template <class T>
T readLeniently(const JsonDecoder& document, std::string_view key, T fallback) {
    // T comes from the fallback argument and also selects the type to decode, so the fallback must
    // have exactly the field's type.
    try {
        // An absent key yields the fallback through value_or. The fallback is moved from only
        // inside value_or, after decoding has succeeded, so the handler below still finds it
        // intact when decoding throws.
        return document.optional<T>(key).value_or(std::move(fallback));
    } catch (const JsonDecodeError&) {
        return fallback;
    }
}

}  // namespace

// schemaVersion is not a parameter: a value built here carries the current version. Several
// neighbouring parameters are plain bools, so swapping two arguments in a call compiles without
// complaint; keep to the declared order.
AppSettings::AppSettings(std::vector<std::string> ignoredBundleIdentifiers_,
                         std::vector<std::string> ignoredWindowTitlePatterns_, bool keyboardShortcutsEnabled_,
                         std::string switcherHotkeyDescription_, std::string switcherReverseHotkeyDescription_,
                         bool developerModeEnabled_, bool onboardingCompleted_, bool launchAtLoginEnabled_,
                         SidebarDisplayScope sidebarDisplayScope_, SidebarInactiveMode sidebarInactiveMode_,
                         SidebarScreenEdge sidebarScreenEdge_, bool sidebarEdgeRevealEnabled_,
                         SwitcherDesktopScope switcherDesktopScope_)
    : schemaVersion(currentSchemaVersion),
      ignoredBundleIdentifiers(std::move(ignoredBundleIdentifiers_)),
      ignoredWindowTitlePatterns(std::move(ignoredWindowTitlePatterns_)),
      keyboardShortcutsEnabled(keyboardShortcutsEnabled_),
      switcherHotkeyDescription(std::move(switcherHotkeyDescription_)),
      switcherReverseHotkeyDescription(std::move(switcherReverseHotkeyDescription_)),
      developerModeEnabled(developerModeEnabled_),
      onboardingCompleted(onboardingCompleted_),
      launchAtLoginEnabled(launchAtLoginEnabled_),
      sidebarDisplayScope(sidebarDisplayScope_),
      sidebarInactiveMode(sidebarInactiveMode_),
      sidebarScreenEdge(sidebarScreenEdge_),
      sidebarEdgeRevealEnabled(sidebarEdgeRevealEnabled_),
      switcherDesktopScope(switcherDesktopScope_) {}

// One shared instance, created on first use and kept until the program ends. Callers get a const
// reference and must copy it to change anything.
const AppSettings& AppSettings::defaults() {
    static const AppSettings settings;
    return settings;
}

// Writes all the fields, including those that equal their defaults, so a document written here has
// each key that fromJson requires.
Json AppSettings::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding)
        .set("schemaVersion", schemaVersion)
        .set("ignoredBundleIdentifiers", ignoredBundleIdentifiers)
        .set("ignoredWindowTitlePatterns", ignoredWindowTitlePatterns)
        .set("keyboardShortcutsEnabled", keyboardShortcutsEnabled)
        .set("switcherHotkeyDescription", switcherHotkeyDescription)
        .set("switcherReverseHotkeyDescription", switcherReverseHotkeyDescription)
        .set("developerModeEnabled", developerModeEnabled)
        .set("onboardingCompleted", onboardingCompleted)
        .set("launchAtLoginEnabled", launchAtLoginEnabled)
        .set("sidebarDisplayScope", sidebarDisplayScope)
        .set("sidebarInactiveMode", sidebarInactiveMode)
        .set("sidebarScreenEdge", sidebarScreenEdge)
        .set("sidebarEdgeRevealEnabled", sidebarEdgeRevealEnabled)
        .set("switcherDesktopScope", switcherDesktopScope)
        .take();
}

// The values go into a local object that is returned only at the end, so a fault halfway never
// hands the caller a partly filled result. A missing switcherDesktopScope is accepted, but a
// faulty value under that key still throws.
AppSettings AppSettings::fromJson(const JsonDecoder& decoder) {
    decoder.requireObject();
    // The version is checked before the other keys, so a document of another schema is reported as
    // such and not as a fault in some key. Older and newer versions are both refused.
    const auto version = decoder.required<std::int64_t>("schemaVersion");
    if (version != currentSchemaVersion) throw AppSettingsSchemaError::unsupportedVersion(version);
    // Keys are read in document order so the first fault is the one reported.
    AppSettings settings;
    settings.ignoredBundleIdentifiers = decoder.required<std::vector<std::string>>("ignoredBundleIdentifiers");
    settings.ignoredWindowTitlePatterns = decoder.required<std::vector<std::string>>("ignoredWindowTitlePatterns");
    settings.keyboardShortcutsEnabled = decoder.required<bool>("keyboardShortcutsEnabled");
    settings.switcherHotkeyDescription = decoder.required<std::string>("switcherHotkeyDescription");
    settings.switcherReverseHotkeyDescription = decoder.required<std::string>("switcherReverseHotkeyDescription");
    settings.developerModeEnabled = decoder.required<bool>("developerModeEnabled");
    settings.onboardingCompleted = decoder.required<bool>("onboardingCompleted");
    settings.launchAtLoginEnabled = decoder.required<bool>("launchAtLoginEnabled");
    settings.sidebarDisplayScope = decoder.required<SidebarDisplayScope>("sidebarDisplayScope");
    settings.sidebarInactiveMode = decoder.required<SidebarInactiveMode>("sidebarInactiveMode");
    settings.sidebarScreenEdge = decoder.required<SidebarScreenEdge>("sidebarScreenEdge");
    settings.sidebarEdgeRevealEnabled = decoder.required<bool>("sidebarEdgeRevealEnabled");
    // Added after the first release: files written before it have no such key.
    settings.switcherDesktopScope =
        decoder.optional<SwitcherDesktopScope>("switcherDesktopScope").value_or(SwitcherDesktopScope::currentDesktop);
    return settings;
}

// Salvages what it can from a document that fromJson may refuse. With another schemaVersion, a
// readable launchAtLoginEnabled and a faulty sidebarScreenEdge, the first setting is kept and only
// the second falls back to its default.
AppSettings AppSettings::knownPreferences(std::string_view documentBytes) {
    Json document;
    try {
        document = parseJson(documentBytes);
    } catch (const JsonDecodeError&) {
        // With an empty object the keys below all read as absent, so unparsable bytes give the
        // defaults, except that onboardingCompleted becomes true.
        document = Json::object();
    }
    // Valid JSON need not be an object: '[1, 2]' parses without an error but has no keys to read.
    // This must come before the decoder is built on the document.
    if (!document.is_object()) document = Json::object();
    const JsonDecoder decoder(document);

    // readLeniently takes its fallback by value, so the moves inside it consume copies and leave
    // the shared defaults untouched.
    const AppSettings& fallback = defaults();
    AppSettings settings;
    settings.ignoredBundleIdentifiers =
        readLeniently(decoder, "ignoredBundleIdentifiers", fallback.ignoredBundleIdentifiers);
    settings.ignoredWindowTitlePatterns =
        readLeniently(decoder, "ignoredWindowTitlePatterns", fallback.ignoredWindowTitlePatterns);
    settings.keyboardShortcutsEnabled =
        readLeniently(decoder, "keyboardShortcutsEnabled", fallback.keyboardShortcutsEnabled);
    settings.switcherHotkeyDescription =
        readLeniently(decoder, "switcherHotkeyDescription", fallback.switcherHotkeyDescription);
    settings.switcherReverseHotkeyDescription =
        readLeniently(decoder, "switcherReverseHotkeyDescription", fallback.switcherReverseHotkeyDescription);
    settings.developerModeEnabled = readLeniently(decoder, "developerModeEnabled", fallback.developerModeEnabled);
    // Whoever wrote a newer file has already been welcomed.
    settings.onboardingCompleted = readLeniently(decoder, "onboardingCompleted", true);
    settings.launchAtLoginEnabled = readLeniently(decoder, "launchAtLoginEnabled", fallback.launchAtLoginEnabled);
    settings.sidebarDisplayScope = readLeniently(decoder, "sidebarDisplayScope", fallback.sidebarDisplayScope);
    settings.sidebarInactiveMode = readLeniently(decoder, "sidebarInactiveMode", fallback.sidebarInactiveMode);
    settings.sidebarScreenEdge = readLeniently(decoder, "sidebarScreenEdge", fallback.sidebarScreenEdge);
    settings.sidebarEdgeRevealEnabled =
        readLeniently(decoder, "sidebarEdgeRevealEnabled", fallback.sidebarEdgeRevealEnabled);
    settings.switcherDesktopScope = readLeniently(decoder, "switcherDesktopScope", fallback.switcherDesktopScope);
    // schemaVersion was not taken from the document, so the result carries the current version and
    // toJson writes it out as a current document.
    return settings;
}

}  // namespace vindrel
