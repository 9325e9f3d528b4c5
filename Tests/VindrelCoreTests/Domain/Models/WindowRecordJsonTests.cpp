/*
 * Checks how window items, applications, spaces and window keys are written to JSON and read back.
 * One fully populated item serves as the reference: it is round-tripped, damaged in one place at a
 * time and varied to test equality. A minimal document shows the opposite end, where absent keys
 * take defaults. Absent optional values are left out when writing, while a present value of the
 * wrong type, range or spelling fails the whole read instead of falling back to a default.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/NativeWindowKey.hpp"
#include "VindrelCore/Domain/Models/SpaceInfo.hpp"
#include "VindrelCore/Domain/Models/WindowItem.hpp"

using namespace vindrel;

namespace {

// Sets every optional field and picks values that a narrower type would damage. The window number
// 9,000,000,000 needs more than 32 bits, the token 18,000,000,000,000,000,000 exceeds the signed
// 64-bit maximum, and the display identifier 4,000,000,000 exceeds the signed 32-bit one.
WindowItem fullItem() {
    WindowItem item;
    item.identity = WindowIdentity{WindowNodeID{Uuid::fromInteger(1)},
                                   ProcessInstanceID("com.example.Editor", 501, Date{1'700'000'000.125}),
                                   "com.example.Editor",
                                   501,
                                   std::int64_t{9'000'000'000},
                                   std::uint64_t{18'000'000'000'000'000'000ULL},
                                   "Notes \xE2\x80\x94 draft"};
    item.applicationName = "Editor";
    item.title = "Notes \xE2\x80\x94 draft";
    item.frame = WindowFrame{-1440.5, 20, 800, 600.25};
    item.display = DisplayInfo{4'000'000'000u, WindowFrame{-1440, 0, 1440, 900}, false};
    item.source = WindowItemSource::merged;
    item.isMinimized = true;
    item.isHidden = true;
    item.isOnScreen = false;
    // The largest unsigned 64-bit value is odd and cannot be held by a double, so a reader that
    // passes integers through floating point would change it.
    item.spaceIDs = {3, 18'446'744'073'709'551'615ULL};
    item.isOnCurrentSpace = false;
    item.presentationState = WindowPresentationState::auxiliary;
    item.lastSeenAt = Date{1'700'000'100.5};
    item.lastFocusedAt = Date{1'700'000'050};
    item.focusSequence = 18'446'744'073'709'551'615ULL;
    // A present zero has to come back as zero and not as an absent sequence.
    item.discoverySequence = 0;
    return item;
}

// Holds just the keys that an item needs to be read; a test adds others to see the effect of each.
Json minimalItemJson() {
    return Json{{"identity", {{"bundleIdentifier", "b"}, {"processIdentifier", 1}, {"fallbackTitle", "t"}}},
                {"applicationName", "App"},
                {"title", "t"}};
}

}  // namespace

TEST(WindowRecordJsonTests, EveryRecordRoundTrips) {
    const WindowItem item = fullItem();
    EXPECT_EQ(decodeJson<WindowItem>(parseJson(dumpJson(encodeJson(item)))), item);

    // The fraction .1 has no exact binary form, so the text must carry enough digits to give back
    // the identical double.
    const ApplicationRecord application{"com.example.Editor", -3, "Editor", true, false, Date{1'700'000'000.1}};
    EXPECT_EQ(decodeJson<ApplicationRecord>(parseJson(dumpJson(encodeJson(application)))), application);
    // Empty text is a valid value and is kept, while the missing date is left out of the document.
    const ApplicationRecord undated{"", 3, "", false, true, std::nullopt};
    EXPECT_FALSE(encodeJson(undated).contains("launchDate"));
    EXPECT_EQ(decodeJson<ApplicationRecord>(encodeJson(undated)), undated);

    for (const SpaceInfo& space : {SpaceInfo{7, SpaceInfo::Kind::desktop, 2}, SpaceInfo{8, SpaceInfo::Kind::fullScreen, std::nullopt}}) {
        const Json json = encodeJson(space);
        EXPECT_EQ(json.contains("desktopNumber"), space.desktopNumber.has_value());
        EXPECT_EQ(decodeJson<SpaceInfo>(json), space);
    }
    EXPECT_EQ(encodeJson(SpaceInfo{8, SpaceInfo::Kind::fullScreen, std::nullopt})["kind"], "fullScreen");

    // ISO-8601 documents carry the same records with text dates.
    WindowItem wholeSeconds = item;
    // The text form shown below has no fraction of a second, so the dates are set to whole seconds
    // before comparing; a value such as .5 could not come back from such text.
    wholeSeconds.lastSeenAt = Date{1'700'000'100};
    wholeSeconds.lastFocusedAt = Date{1'700'000'050};
    wholeSeconds.identity.processInstanceID->launchedAt = Date{1'700'000'000};
    // The same coding goes to the writer and the reader, since a date as text is rejected when
    // numbers are expected.
    const JsonCoding iso{JsonDateEncoding::iso8601};
    EXPECT_EQ(encodeJson(wholeSeconds, iso)["lastSeenAt"], "2023-11-14T22:15:00Z");
    EXPECT_EQ(decodeJson<WindowItem>(encodeJson(wholeSeconds, iso), iso), wholeSeconds);
}

TEST(WindowRecordJsonTests, WindowItemReadingDefaultsAndWrittenKeys) {
    // The defaults describe an ordinary visible window: on screen, on the current space, neither
    // minimised nor hidden. A window never given a time gets the distant past, which sorts before
    // real sightings.
    const auto item = decodeJson<WindowItem>(minimalItemJson());
    EXPECT_EQ(item.frame, std::nullopt);
    EXPECT_EQ(item.display, std::nullopt);
    EXPECT_EQ(item.source, WindowItemSource::unknown);
    EXPECT_FALSE(item.isMinimized);
    EXPECT_FALSE(item.isHidden);
    EXPECT_TRUE(item.isOnScreen);
    EXPECT_TRUE(item.spaceIDs.empty());
    EXPECT_TRUE(item.isOnCurrentSpace);
    EXPECT_EQ(item.presentationState, WindowPresentationState::ordinary);
    EXPECT_EQ(item.lastSeenAt, Date::distantPast());
    EXPECT_EQ(item.lastFocusedAt, std::nullopt);
    EXPECT_EQ(item.focusSequence, std::nullopt);
    EXPECT_EQ(item.discoverySequence, std::nullopt);
    EXPECT_EQ(item.identity.nodeID, std::nullopt);
    EXPECT_EQ(item.identity.processInstanceID, std::nullopt);
    EXPECT_EQ(item.identity.windowNumber, std::nullopt);
    EXPECT_EQ(item.identity.accessibilityElementToken, std::nullopt);

    // A missing or null "isOnCurrentSpace" follows "isOnScreen".
    Json offScreen = minimalItemJson();
    offScreen["isOnScreen"] = false;
    EXPECT_FALSE(decodeJson<WindowItem>(offScreen).isOnCurrentSpace);
    offScreen["isOnCurrentSpace"] = nullptr;
    EXPECT_FALSE(decodeJson<WindowItem>(offScreen).isOnCurrentSpace);
    // Repeated identifiers collapse, since the result is a set: 7, 7, 3 gives {3, 7}.
    offScreen["spaceIDs"] = Json::array({7, 7, 3});
    EXPECT_EQ(decodeJson<WindowItem>(offScreen).spaceIDs, (std::set<std::uint64_t>{3, 7}));

    // Defaults filled in while reading are written out explicitly, so the output has more keys
    // than the input had. Absent optionals remain missing keys and are not written as null.
    const Json written = encodeJson(item);
    for (const char* key : {"frame", "display", "lastFocusedAt", "focusSequence", "discoverySequence"})
        EXPECT_FALSE(written.contains(key)) << key;
    for (const char* key : {"source", "isMinimized", "isHidden", "isOnScreen", "spaceIDs", "isOnCurrentSpace",
                            "presentationState", "lastSeenAt"})
        EXPECT_TRUE(written.contains(key)) << key;
    for (const auto& [key, value] : written.items()) EXPECT_FALSE(value.is_null()) << key;
    for (const char* key : {"nodeID", "processInstanceID", "windowNumber", "accessibilityElementToken"})
        EXPECT_FALSE(written["identity"].contains(key)) << key;
}

TEST(WindowRecordJsonTests, MalformedDocumentsFailTheWholeRead) {
    // These documents stay valid and unchanged through the loop below; the cases hold pointers to
    // them, so they must outlive the table.
    const Json item = encodeJson(fullItem());
    const Json key = encodeJson(NativeWindowKey{ProcessInstanceID("b", 1, Date{5}), 9});
    const Json application = encodeJson(ApplicationRecord{"b", 1, "App", false, true, std::nullopt});

    struct Case {
        const char* name;
        std::function<void(Json&)> damage;
        std::function<void(const Json&)> read;
        const Json* document;
    };
    const auto readItem = [](const Json& j) { decodeJson<WindowItem>(j); };
    const auto readKey = [](const Json& j) { decodeJson<NativeWindowKey>(j); };
    // Range cases sit one step outside the type: 2,147,483,648 and -2,147,483,649 for a signed
    // 32-bit pid, 4,294,967,296 for an unsigned 32-bit display identifier. Enum names must match
    // in case, and text is not converted to a flag. The last case replaces the whole document, so
    // it makes no difference which one it is given.
    const std::vector<Case> cases{
        {"key without process identifier", [](Json& j) { j["processInstanceID"].erase("processIdentifier"); }, readKey, &key},
        {"key without window number", [](Json& j) { j.erase("windowNumber"); }, readKey, &key},
        {"window number beyond 64 bits", [](Json& j) { j["windowNumber"] = 9'223'372'036'854'775'808ULL; }, readKey, &key},
        {"launch date as text", [](Json& j) { j["processInstanceID"]["launchedAt"] = "yesterday"; }, readKey, &key},
        {"identity without process identifier", [](Json& j) { j["identity"].erase("processIdentifier"); }, readItem, &item},
        {"pid beyond 32 bits", [](Json& j) { j["identity"]["processIdentifier"] = 2'147'483'648LL; }, readItem, &item},
        {"pid below 32 bits", [](Json& j) { j["identity"]["processIdentifier"] = -2'147'483'649LL; }, readItem, &item},
        {"negative element token", [](Json& j) { j["identity"]["accessibilityElementToken"] = -1; }, readItem, &item},
        {"node identifier as a bare string",
         [](Json& j) { j["identity"]["nodeID"] = "00000000-0000-0000-0000-000000000001"; }, readItem, &item},
        {"epoch that is no UUID", [](Json& j) { j["identity"]["processInstanceID"]["observationEpoch"] = "zz"; }, readItem, &item},
        {"capitalised source", [](Json& j) { j["source"] = "Merged"; }, readItem, &item},
        {"unknown presentation state", [](Json& j) { j["presentationState"] = "hidden"; }, readItem, &item},
        {"frame without height", [](Json& j) { j["frame"].erase("height"); }, readItem, &item},
        {"display id beyond 32 bits", [](Json& j) { j["display"]["id"] = 4'294'967'296LL; }, readItem, &item},
        {"negative space id", [](Json& j) { j["spaceIDs"] = Json::array({-1}); }, readItem, &item},
        {"fractional sequence", [](Json& j) { j["focusSequence"] = 1.5; }, readItem, &item},
        {"missing title", [](Json& j) { j.erase("title"); }, readItem, &item},
        {"flag as a string", [](Json& j) { j["isHidden"] = "true"; }, readItem, &item},
        {"application without isRegular", [](Json& j) { j.erase("isRegular"); },
         [](const Json& j) { decodeJson<ApplicationRecord>(j); }, &application},
        {"space kind in other case", [](Json& j) { j = Json{{"id", 1}, {"kind", "fullscreen"}}; },
         [](const Json& j) { decodeJson<SpaceInfo>(j); }, &application},
    };
    for (const auto& c : cases) {
        // Damage goes to a copy; otherwise one case would leave its fault in the document and the
        // later ones would throw for the wrong reason.
        Json damaged = *c.document;
        c.damage(damaged);
        EXPECT_THROW(c.read(damaged), JsonDecodeError) << c.name;
    }

    // Null reads as absent wherever a key may be missing; unknown keys are ignored.
    Json lenient = item;
    lenient["identity"]["nodeID"] = nullptr;
    lenient["frame"] = nullptr;
    // The braces build a JSON array, so an unknown key is ignored even when its value is not a
    // plain scalar.
    lenient["futureKey"] = {1, 2};
    const auto read = decodeJson<WindowItem>(lenient);
    EXPECT_EQ(read.identity.nodeID, std::nullopt);
    EXPECT_EQ(read.frame, std::nullopt);
}

TEST(WindowRecordJsonTests, EqualityIsFieldByFieldWithCanonicalText) {
    const WindowItem item = fullItem();
    WindowItem decomposed = item;
    decomposed.applicationName = "Edito\xCC\x81r";  // not canonically equal to "Editor"
    EXPECT_NE(decomposed, item);
    WindowItem composedTitle = item;
    // Only the spelling of the accented letter differs between the two titles, C3 A9 against 65 CC
    // 81, and all other fields are copies of one item.
    composedTitle.title = "Caf\xC3\xA9";
    WindowItem decomposedTitle = item;
    decomposedTitle.title = "Cafe\xCC\x81";
    EXPECT_EQ(composedTitle, decomposedTitle);

    // NaN is unequal to itself, and that carries from the frame to the whole item. Such an item
    // never equals its own copy, so a check for changes based on equality would report one each
    // time.
    const double nan = std::nan("");
    const WindowFrame nanFrame{nan, 0, 1, 1};
    EXPECT_NE(nanFrame, nanFrame);
    WindowItem withNan = item;
    withNan.frame = nanFrame;
    EXPECT_NE(withNan, withNan);

    WindowItem otherSpaces = item;
    // The identifiers are given in the opposite order to fullItem, but a set keeps them sorted, so
    // the order of insertion does not count.
    otherSpaces.spaceIDs = {18'446'744'073'709'551'615ULL, 3};
    EXPECT_EQ(otherSpaces, item);

    EXPECT_TRUE(isNormallyPresented(WindowPresentationState::ordinary));
    // Of these four states only ordinary counts as normal; an unclassified window is not given the
    // benefit of the doubt.
    for (auto state : {WindowPresentationState::unclassified, WindowPresentationState::auxiliary, WindowPresentationState::phantom})
        EXPECT_FALSE(isNormallyPresented(state));
}
