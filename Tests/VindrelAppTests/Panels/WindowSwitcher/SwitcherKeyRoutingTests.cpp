/*
 * Checks which key presses the window switcher's result table and search field consume, and which
 * callbacks they run in what order. A builder makes a key press from a code and modifier letters,
 * and a recorder fills the callback sets with functions that log their names. Each table-driven
 * case routes one press through a new recorder, then compares both the returned flag and the log.
 * Further checks route presses with no callbacks installed, because a key may be swallowed even
 * when nothing handles it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VindrelApp/Panels/WindowSwitcher/SwitcherKeyRouting.hpp"
#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"

using namespace vindrel;

namespace {

// The event the table's callbacks receive; the routing only passes it on.
struct FakeKeyEvent {
    int serial = 0;
};

// Each modifier is one capital letter looked up anywhere in the string, so order does not matter:
// "SA" and "AS" both mean Super with Alt. Shift is H because S is already Super. An empty string
// leaves all four flags false.
TranslatedKeyPress key(std::int64_t code, std::string_view modifiers = "") {
    TranslatedKeyPress press;
    press.keyCode = code;
    press.command = modifiers.find('S') != std::string_view::npos;  // Super
    press.control = modifiers.find('C') != std::string_view::npos;
    press.option = modifiers.find('A') != std::string_view::npos;   // Alt
    press.shift = modifiers.find('H') != std::string_view::npos;    // sHift
    return press;
}

constexpr std::int64_t keyW = VirtualKeyCode::w;
constexpr std::int64_t keyF = VirtualKeyCode::f;
constexpr std::int64_t keyL = VirtualKeyCode::l;
constexpr std::int64_t keyR = VirtualKeyCode::r;
constexpr std::int64_t keyV = VirtualKeyCode::v;
constexpr std::int64_t keyA = VirtualKeyCode::a;

// Every callback records its name; the event-taking ones answer from `consuming`.
struct Recorder {
    std::vector<std::string> calls;
    // Names of the callbacks that should report the event as handled. Left empty, every callback
    // that returns an answer declines.
    std::vector<std::string> consuming;

    // The call is logged before the answer is worked out, so a callback that declines still shows
    // up in the order of calls.
    bool answer(const std::string& name) {
        calls.push_back(name);
        return std::find(consuming.begin(), consuming.end(), name) != consuming.end();
    }

    // Fills the callbacks that the table and the field have in common. They return nothing, so
    // they cannot decline a key; whether it counts as consumed is up to the routing. The installed
    // functions hold a pointer to this recorder, which must therefore outlive them and stay at the
    // same address.
    void install(WindowListKeyCallbacks& callbacks) {
        callbacks.navigateSelection = [this](WindowListNavigationAction) { calls.push_back("navigate"); };
        callbacks.activateSelection = [this] { calls.push_back("activate"); };
        callbacks.performWindowAction = [this](WindowAction) { calls.push_back("windowAction"); };
        // The index becomes part of the logged name, so a case also checks the number: digit 3
        // must arrive as the zero-based "number2".
        callbacks.activateNumberedResult = [this](std::int64_t index) { calls.push_back("number" + std::to_string(index)); };
    }

    ResultTableKeyCallbacks<FakeKeyEvent> table() {
        ResultTableKeyCallbacks<FakeKeyEvent> callbacks;
        install(callbacks);
        // These six callbacks share one signature, so the loop goes over pointers to the members
        // and assigns through them. Each function keeps its own string copy of the name, since it
        // runs long after the loop variable is gone.
        for (auto [slot, name] : std::initializer_list<std::pair<std::function<bool(const FakeKeyEvent&)>*, const char*>>{
                 {&callbacks.focusSearch, "focusSearch"},
                 {&callbacks.selectSearchText, "selectSearchText"},
                 {&callbacks.refreshWindowList, "refresh"},
                 {&callbacks.pasteSearchText, "paste"},
                 {&callbacks.deleteSearchText, "delete"},
                 {&callbacks.beginSearch, "beginSearch"}}) {
            *slot = [this, name = std::string(name)](const FakeKeyEvent&) { return answer(name); };
        }
        // Escape and close return nothing, unlike the six above, so once called they end the
        // routing with the key consumed.
        callbacks.performEscape = [this] { calls.push_back("escape"); };
        callbacks.closePanel = [this] { calls.push_back("close"); };
        return callbacks;
    }

    // Here only paste gives an answer. Focus, refresh, escape and close return nothing, and none
    // of the callbacks receives the event, in contrast to the table's set.
    SearchFieldKeyCallbacks field() {
        SearchFieldKeyCallbacks callbacks;
        install(callbacks);
        callbacks.pasteSearchText = [this] { return answer("paste"); };
        callbacks.focusSearch = [this] { calls.push_back("focusSearch"); };
        callbacks.refreshWindowList = [this] { calls.push_back("refresh"); };
        callbacks.performEscape = [this] { calls.push_back("escape"); };
        callbacks.closePanel = [this] { calls.push_back("close"); };
        return callbacks;
    }
};

using Calls = std::vector<std::string>;

// A key, the callbacks that consume it, whether the view consumed it and the callbacks in call order.
struct Case {
    const char* name;
    TranslatedKeyPress press;
    std::vector<std::string> consuming;
    bool consumed;
    Calls calls;
};

}  // namespace

TEST(SwitcherKeyRoutingTests, PanelShortcutMatchers) {
    // Escape cancels whatever modifiers are held, from none to all four.
    for (const char* modifiers : {"", "H", "A", "S", "SCAH"}) {
        EXPECT_TRUE(switcherPanelCancelShortcutMatches(key(VirtualKeyCode::escape, modifiers))) << modifiers;
    }
    EXPECT_TRUE(switcherPanelCancelShortcutMatches(key(VirtualKeyCode::period, "S")));
    // The period needs Super without Shift, so one additional modifier is enough to stop the
    // match.
    EXPECT_FALSE(switcherPanelCancelShortcutMatches(key(VirtualKeyCode::period, "SH")));
    EXPECT_TRUE(switcherPanelCloseShortcutMatches(key(keyW, "S")));
    EXPECT_FALSE(switcherPanelCloseShortcutMatches(key(keyW, "SC")));
    // A press with no key code set must not be taken for the close shortcut.
    EXPECT_FALSE(switcherPanelCloseShortcutMatches(TranslatedKeyPress{}));
}

// Close and escape are tried before any event callback, so their logs hold a single entry.
// Numbered results sit between refresh and paste: Super-Alt-3 stops there after three declined
// steps, while adding Ctrl instead of Alt makes it an ordinary key that passes through all six.
TEST(SwitcherKeyRoutingTests, TableTriesItsStepsInOrderAndConsumedListKeysEvenWithoutACallback) {
    const std::vector<Case> cases{
        {"Super-W closes", key(keyW, "S"), {}, true, {"close"}},
        {"Escape", key(VirtualKeyCode::escape, "H"), {}, true, {"escape"}},
        {"event steps in order until one consumes", key(keyA), {"refresh"}, true,
         {"focusSearch", "selectSearchText", "refresh"}},
        {"Super-Alt-3 is numbered result 2", key(VirtualKeyCode::digit3, "SA"), {}, true,
         {"focusSearch", "selectSearchText", "refresh", "number2"}},
        {"Ctrl-Super-3 is no list key", key(VirtualKeyCode::digit3, "SC"), {}, false,
         {"focusSearch", "selectSearchText", "refresh", "paste", "delete", "beginSearch"}},
        {"typing begins a search", key(keyA), {"beginSearch"}, true,
         {"focusSearch", "selectSearchText", "refresh", "paste", "delete", "beginSearch"}},
    };
    for (const Case& c : cases) {
        // A new recorder for each case keeps the log of one from leaking into the next.
        Recorder recorder;
        recorder.consuming = c.consuming;
        EXPECT_EQ(SwitcherKeyRouting::resultTableKeyDown(c.press, FakeKeyEvent{}, recorder.table()), c.consumed) << c.name;
        EXPECT_EQ(recorder.calls, c.calls) << c.name;
    }

    // Without their callbacks, Super-W falls through to the base handling and Down is still consumed.
    ResultTableKeyCallbacks<FakeKeyEvent> none;
    EXPECT_FALSE(SwitcherKeyRouting::resultTableKeyDown(key(keyW, "S"), FakeKeyEvent{}, none));
    EXPECT_TRUE(SwitcherKeyRouting::resultTableKeyDown(key(VirtualKeyCode::downArrow), FakeKeyEvent{}, none));
    // Escape without its callback is left unconsumed by the table, whereas the search field
    // swallows it.
    EXPECT_FALSE(SwitcherKeyRouting::resultTableKeyDown(key(VirtualKeyCode::escape), FakeKeyEvent{}, none));
}

// The field acts on its shortcuts directly instead of offering each key to a chain of callbacks,
// so an unhandled press such as Ctrl-Super-3 or a plain letter leaves the log empty. Paste is the
// exception: its callback is asked first, and a refusal hands the key on to text editing.
TEST(SwitcherKeyRoutingTests, FieldSwallowsItsOwnShortcutsAndLetsPasteFallThroughWhenDeclined) {
    const std::vector<Case> cases{
        {"Super-W", key(keyW, "S"), {}, true, {"close"}},
        {"Super-L", key(keyL, "S"), {}, true, {"focusSearch"}},
        {"Super-F", key(keyF, "S"), {}, true, {"focusSearch"}},
        {"Super-R", key(keyR, "S"), {}, true, {"refresh"}},
        {"Super-V taken", key(keyV, "S"), {"paste"}, true, {"paste"}},
        {"Super-V declined reaches the text editing", key(keyV, "S"), {}, false, {"paste"}},
        {"Super-Alt-3", key(VirtualKeyCode::digit3, "SA"), {}, true, {"number2"}},
        {"Ctrl-Super-3", key(VirtualKeyCode::digit3, "SC"), {}, false, {}},
        {"Return activates", key(VirtualKeyCode::returnKey), {}, true, {"activate"}},
        {"Escape", key(VirtualKeyCode::escape), {}, true, {"escape"}},
        {"a letter edits the text", key(keyA), {}, false, {}},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        recorder.consuming = c.consuming;
        EXPECT_EQ(SwitcherKeyRouting::searchFieldKeyDown(c.press, recorder.field()), c.consumed) << c.name;
        EXPECT_EQ(recorder.calls, c.calls) << c.name;
    }

    // Super-L/F/R and Escape are swallowed without their callbacks; Super-W without one is not.
    const SearchFieldKeyCallbacks none;
    // The Down arrow belongs here too, as a list key that is consumed even when no navigation
    // callback is set.
    for (const TranslatedKeyPress& press :
         {key(keyL, "S"), key(keyF, "S"), key(keyR, "S"), key(VirtualKeyCode::escape), key(VirtualKeyCode::downArrow)}) {
        EXPECT_TRUE(SwitcherKeyRouting::searchFieldKeyDown(press, none));
    }
    EXPECT_FALSE(SwitcherKeyRouting::searchFieldKeyDown(key(keyW, "S"), none));
    // A missing paste callback has the same result as one that declines.
    EXPECT_FALSE(SwitcherKeyRouting::searchFieldKeyDown(key(keyV, "S"), none));
    EXPECT_FALSE(SwitcherKeyRouting::searchFieldKeyDown(TranslatedKeyPress{}, none)) << "an unknown key edits";
}

TEST(SwitcherKeyRoutingTests, KeyEquivalentIsTheCloseShortcutWithItsCallback) {
    int closed = 0;
    // The shortcut matches but the callback is empty, so the key is reported as not handled.
    EXPECT_FALSE(SwitcherKeyRouting::performKeyEquivalent(key(keyW, "S"), {}));
    EXPECT_FALSE(SwitcherKeyRouting::performKeyEquivalent(key(keyW, "SH"), [&] { ++closed; }));
    EXPECT_TRUE(SwitcherKeyRouting::performKeyEquivalent(key(keyW, "S"), [&] { ++closed; }));
    // A count of one shows that the Super-Shift-W press above did not run its callback.
    EXPECT_EQ(closed, 1);
}
