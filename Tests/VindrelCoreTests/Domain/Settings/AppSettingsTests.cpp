/*
 * Exercises the two ways AppSettings is read from JSON and the one way it is written. The strict
 * path, fromJson, throws JsonDecodeError for a faulty key and AppSettingsSchemaError for a version
 * other than 1. The tolerant path, knownPreferences, takes raw text and puts a fallback in place
 * of what it cannot use. Many tests start from the encoded defaults, alter one key and compare
 * whole AppSettings objects, so a field that moves unexpectedly fails a test that does not name
 * it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VindrelCore/Domain/Settings/AppSettings.hpp"

using namespace vindrel;

namespace {

// Builds a new document on each call, so a test can erase or overwrite keys without touching what
// the next check starts from.
Json defaultDocument() { return AppSettings::defaults().toJson(); }

AppSettings decode(const Json& document) { return AppSettings::fromJson(JsonDecoder(document)); }

}  // namespace

TEST(AppSettingsTests, DefaultsEncodeToTheFourteenKeysAndDecodeBackEqual) {
    const Json expected = parseJson(R"({
        "schemaVersion": 1, "ignoredBundleIdentifiers": [], "ignoredWindowTitlePatterns": [],
        "keyboardShortcutsEnabled": true, "switcherHotkeyDescription": "Command-Tab",
        "switcherReverseHotkeyDescription": "Command-Backtick", "developerModeEnabled": false,
        "onboardingCompleted": false, "launchAtLoginEnabled": false, "sidebarDisplayScope": "currentDisplayOnly",
        "sidebarInactiveMode": "hidden", "sidebarScreenEdge": "right", "sidebarEdgeRevealEnabled": true,
        "switcherDesktopScope": "currentDesktop"})");
    EXPECT_EQ(defaultDocument(), expected);
    // The comparison above already fixes the key set; the count states the number a maintainer has
    // to raise, together with the literal, when a setting is added.
    EXPECT_EQ(defaultDocument().size(), 14u);
    EXPECT_EQ(decode(defaultDocument()), AppSettings::defaults());
    EXPECT_EQ(AppSettings(), AppSettings::defaults());

    // The pretty, key-sorted form lists the keys alphabetically.
    const std::string text = dumpJson(defaultDocument(), true);
    // A missing left-hand key would make find return npos, the largest size_t, and fail the
    // comparison. A missing right-hand key would slip through here, but the equality check above
    // catches it.
    EXPECT_LT(text.find("developerModeEnabled"), text.find("ignoredBundleIdentifiers"));
    EXPECT_LT(text.find("switcherHotkeyDescription"), text.find("switcherReverseHotkeyDescription"));
}

TEST(AppSettingsTests, TheUserFieldConstructorKeepsFieldOrderAndVersionOneAndEqualityIsOrderSensitive) {
    // The arguments are positional and several neighbours share a type, so a swapped pair still
    // compiles. The checks below pick out values such as the reverse hotkey and the left edge to
    // pin positions down.
    const AppSettings settings({"a.b"}, {"one", "two"}, false, "Option-Tab", "Option-Backtick", true, true, true,
                               SidebarDisplayScope::allDisplays, SidebarInactiveMode::icons, SidebarScreenEdge::left,
                               false, SwitcherDesktopScope::allDesktops);
    EXPECT_EQ(settings.schemaVersion, 1);
    EXPECT_EQ(settings.ignoredWindowTitlePatterns, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(settings.switcherReverseHotkeyDescription, "Option-Backtick");
    EXPECT_EQ(settings.sidebarScreenEdge, SidebarScreenEdge::left);
    EXPECT_EQ(settings.switcherDesktopScope, SwitcherDesktopScope::allDesktops);
    EXPECT_EQ(decode(settings.toJson()), settings);

    // Only the order of the two patterns changes, so an equality that compared them as sets would
    // fail here.
    AppSettings reordered = settings;
    reordered.ignoredWindowTitlePatterns = {"two", "one"};
    EXPECT_NE(reordered, settings);
}

TEST(AppSettingsTests, StrictDecodingRefusesEveryFaultOfARequiredKey) {
    // Thirteen of the fourteen keys: switcherDesktopScope is left out because it may be absent or
    // null.
    const std::vector<std::string> requiredKeys = {
        "ignoredBundleIdentifiers", "ignoredWindowTitlePatterns", "keyboardShortcutsEnabled",
        "switcherHotkeyDescription", "switcherReverseHotkeyDescription", "developerModeEnabled",
        "onboardingCompleted", "launchAtLoginEnabled", "sidebarDisplayScope", "sidebarInactiveMode",
        "sidebarScreenEdge", "sidebarEdgeRevealEnabled", "schemaVersion"};
    for (const auto& key : requiredKeys) {
        Json missing = defaultDocument();
        missing.erase(key);
        EXPECT_THROW(decode(missing), JsonDecodeError) << key << " missing";
        Json null = defaultDocument();
        null[key] = nullptr;
        EXPECT_THROW(decode(null), JsonDecodeError) << key << " null";
        Json wrongType = defaultDocument();
        // No setting is stored as a JSON object, so an empty object is the wrong type for each key
        // in the list.
        wrongType[key] = Json::object();
        EXPECT_THROW(decode(wrongType), JsonDecodeError) << key << " wrong type";
    }

    struct Case {
        const char* key;
        Json value;
    };
    // Near misses that must not be coerced. Enum texts are compared exactly, so "Left" and "left "
    // both fail; one bad element refuses a whole array; "true" is not a boolean, and 1.5 is not a
    // version. The optional desktop scope is still checked when it holds a value.
    const std::vector<Case> faults = {
        {"sidebarScreenEdge", "Left"},
        {"sidebarScreenEdge", "left "},
        {"sidebarDisplayScope", "all"},
        {"sidebarInactiveMode", 1},
        {"ignoredBundleIdentifiers", Json::array({"a", 2})},
        {"ignoredWindowTitlePatterns", Json::array({nullptr})},
        {"keyboardShortcutsEnabled", "true"},
        {"switcherHotkeyDescription", 5},
        {"switcherDesktopScope", "everywhere"},
        {"switcherDesktopScope", 1},
        {"schemaVersion", "1"},
        {"schemaVersion", 1.5},
    };
    for (const auto& fault : faults) {
        Json document = defaultDocument();
        document[fault.key] = fault.value;
        EXPECT_THROW(decode(document), JsonDecodeError) << fault.key << " = " << fault.value.dump();
    }
    // The document itself has to be an object, not just valid JSON.
    EXPECT_THROW(decode(Json::array()), JsonDecodeError);
}

TEST(AppSettingsTests, TheDesktopScopeMayBeAbsentAndOtherKeysAreIgnored) {
    Json absent = defaultDocument();
    // A value other than the default comes first. Without it, the currentDesktop results below
    // could not show whether the key is read at all.
    absent["switcherDesktopScope"] = "allDesktops";
    EXPECT_EQ(decode(absent).switcherDesktopScope, SwitcherDesktopScope::allDesktops);
    absent.erase("switcherDesktopScope");
    EXPECT_EQ(decode(absent).switcherDesktopScope, SwitcherDesktopScope::currentDesktop);
    // For this key null counts as absent, whereas a null in a required key throws.
    absent["switcherDesktopScope"] = nullptr;
    EXPECT_EQ(decode(absent).switcherDesktopScope, SwitcherDesktopScope::currentDesktop);

    Json extra = defaultDocument();
    extra["theme"] = "dark";
    EXPECT_EQ(decode(extra), AppSettings::defaults());
    // An unknown key is not carried along: reading a document and writing it back loses "theme".
    EXPECT_FALSE(decode(extra).toJson().contains("theme"));
}

TEST(AppSettingsTests, AVersionOtherThanOneIsUnsupportedBeforeAnyOtherKeyIsRead) {
    for (const std::int64_t version : {2, 0, -1}) {
        Json document = Json::object();
        document["schemaVersion"] = version;  // nothing else: the version alone decides
        try {
            decode(document);
            // Reached only when decode returns normally. A JsonDecodeError about the absent keys
            // would not be the expected error either, so the version check has to run before the
            // required keys are read.
            ADD_FAILURE() << version;
        } catch (const AppSettingsSchemaError& error) {
            EXPECT_EQ(error, AppSettingsSchemaError::unsupportedVersion(version));
            EXPECT_EQ(error.description(),
                      "The settings file uses an unsupported format version (" + std::to_string(version) + ").");
        }
    }
    EXPECT_EQ(AppSettingsSchemaError::newerVersion(2).description(),
              "The settings file was created by a newer Vindrel version (format 2).");
    EXPECT_EQ(AppSettingsSchemaError::missingMigration(2).description(),
              "The settings file format 2 has no upgrade path.");
    // Both errors carry the number 2, so equality has to compare the kind of error as well as the
    // version.
    EXPECT_NE(AppSettingsSchemaError::newerVersion(2), AppSettingsSchemaError::unsupportedVersion(2));
}

TEST(AppSettingsTests, TheTolerantReadingTakesEveryUsableValueAndDefaultsTheRest) {
    // Version 7 does not stop this reading, and the result still carries version 1. "yes" is no
    // boolean, so shortcuts stay enabled; ["a", 1] is dropped whole instead of keeping "a";
    // "Icons" differs in case, so the mode stays hidden.
    const AppSettings known = AppSettings::knownPreferences(R"({
        "schemaVersion": 7, "sidebarScreenEdge": "left", "keyboardShortcutsEnabled": "yes",
        "ignoredBundleIdentifiers": ["a", 1], "ignoredWindowTitlePatterns": ["Secret*"],
        "sidebarInactiveMode": "Icons", "switcherDesktopScope": "allDesktops", "futureKey": {"x": 1}})");
    AppSettings expected = AppSettings::defaults();
    expected.sidebarScreenEdge = SidebarScreenEdge::left;
    expected.ignoredWindowTitlePatterns = {"Secret*"};
    expected.switcherDesktopScope = SwitcherDesktopScope::allDesktops;
    // The one fallback that is not the plain default: an absent onboardingCompleted reads as true,
    // although defaults() has false.
    expected.onboardingCompleted = true;
    EXPECT_EQ(known, expected);

    AppSettings welcomed = AppSettings::defaults();
    welcomed.onboardingCompleted = true;
    // Broken text, empty text, a non-object document and a null value all end in the same result
    // as a document with no usable keys.
    for (const char* bytes : {"not json", "", "[1, 2]", "{\"onboardingCompleted\": null}"})
        EXPECT_EQ(AppSettings::knownPreferences(bytes), welcomed) << bytes;
    // An explicit false is a usable value and survives, so the true fallback covers only an absent
    // or unusable entry.
    EXPECT_FALSE(AppSettings::knownPreferences(R"({"onboardingCompleted": false})").onboardingCompleted);
}

TEST(AppSettingsTests, TheDesktopScopeTextsListCurrentDesktopFirst) {
    ASSERT_EQ(SwitcherDesktopScopeTexts::allCases.front(), SwitcherDesktopScope::currentDesktop);
    EXPECT_EQ(SwitcherDesktopScopeTexts::title(SwitcherDesktopScope::currentDesktop), "Current Desktop");
    EXPECT_EQ(SwitcherDesktopScopeTexts::title(SwitcherDesktopScope::allDesktops), "All Desktops");
    EXPECT_EQ(SwitcherDesktopScopeTexts::settingLabel, "Show windows from");
    EXPECT_EQ(toString(SidebarDisplayScope::currentDisplayOnly), "currentDisplayOnly");
    // The stored text is "right"; parsing is case-sensitive and reports a miss as an empty
    // optional instead of throwing.
    EXPECT_FALSE(parseEnum<SidebarScreenEdge>("Right").has_value());
}
