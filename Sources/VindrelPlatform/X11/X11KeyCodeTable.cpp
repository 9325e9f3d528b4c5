/*
 * Builds a two-way table between virtual key codes and X key codes, with one array per direction,
 * both filled through assign(). read() asks the server for its XKB key names and aliases and hands
 * them to fromKeyNames(), which matches them with knownPositions by name first and by number
 * second. evdev() uses the numbers alone and stands in when the XKB exchange fails or yields no
 * names. Because the first claim on a slot holds, the order of these passes decides which source
 * wins.
 */
#include "VindrelPlatform/X11/X11KeyCodeTable.hpp"

// The XKB header names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>

namespace vindrel::x11 {
namespace {

// The ANSI positions of the core's virtual key codes, with the XKB name and the evdev code of each.
constexpr X11KeyCodeTable::Position knownPositions[] = {
    {0, "AC01", 30},   {1, "AC02", 31},   {2, "AC03", 32},   {3, "AC04", 33},   {4, "AC06", 35},   {5, "AC05", 34},
    {6, "AB01", 44},   {7, "AB02", 45},   {8, "AB03", 46},   {9, "AB04", 47},   {10, "LSGT", 86},  {11, "AB05", 48},
    {12, "AD01", 16},  {13, "AD02", 17},  {14, "AD03", 18},  {15, "AD04", 19},  {16, "AD06", 21},  {17, "AD05", 20},
    {18, "AE01", 2},   {19, "AE02", 3},   {20, "AE03", 4},   {21, "AE04", 5},   {22, "AE06", 7},   {23, "AE05", 6},
    {24, "AE12", 13},  {25, "AE09", 10},  {26, "AE07", 8},   {27, "AE11", 12},  {28, "AE08", 9},   {29, "AE10", 11},
    {30, "AD12", 27},  {31, "AD09", 24},  {32, "AD07", 22},  {33, "AD11", 26},  {34, "AD08", 23},  {35, "AD10", 25},
    {36, "RTRN", 28},  {37, "AC09", 38},  {38, "AC07", 36},  {39, "AC11", 40},  {40, "AC08", 37},  {41, "AC10", 39},
    {42, "BKSL", 43},  {43, "AB08", 51},  {44, "AB10", 53},  {45, "AB06", 49},  {46, "AB07", 50},  {47, "AB09", 52},
    {48, "TAB", 15},   {49, "SPCE", 57},  {50, "TLDE", 41},  {51, "BKSP", 14},  {53, "ESC", 1},    {54, "RWIN", 126},
    {55, "LWIN", 125}, {56, "LFSH", 42},  {57, "CAPS", 58},  {58, "LALT", 56},  {59, "LCTL", 29},  {60, "RTSH", 54},
    {61, "RALT", 100}, {62, "RCTL", 97},  {64, "FK17", 187}, {65, "KPDL", 83},  {67, "KPMU", 55},  {69, "KPAD", 78},
    {71, "NMLK", 69},  {75, "KPDV", 98},  {76, "KPEN", 96},  {78, "KPSU", 74},  {81, "KPEQ", 117}, {82, "KP0", 82},
    {83, "KP1", 79},   {84, "KP2", 80},   {85, "KP3", 81},   {86, "KP4", 75},   {87, "KP5", 76},   {88, "KP6", 77},
    {89, "KP7", 71},   {91, "KP8", 72},   {92, "KP9", 73},   {96, "FK05", 63},  {97, "FK06", 64},  {98, "FK07", 65},
    {99, "FK03", 61},  {100, "FK08", 66}, {101, "FK09", 67}, {103, "FK11", 87}, {105, "FK13", 183}, {106, "FK16", 186},
    {107, "FK14", 184}, {109, "FK10", 68}, {111, "FK12", 88}, {113, "FK15", 185}, {114, "INS", 110}, {115, "HOME", 102},
    {116, "PGUP", 104}, {117, "DELE", 111}, {118, "FK04", 62}, {119, "END", 107}, {120, "FK02", 60}, {121, "PGDN", 109},
    {122, "FK01", 59}, {123, "LEFT", 105}, {124, "RGHT", 106}, {125, "DOWN", 108}, {126, "UP", 103},
};

// X key codes start at 8, so under the evdev numbering a key's X code is its kernel code plus 8:
// AC01 has 30 and becomes 38.
constexpr int evdevOffset = 8;

// An XKB name is four bytes, padded with zeros when shorter and without a terminator when full.
// "AC01" uses all four; "TAB" carries one zero, which must be cut or the name would not equal the
// one in the table.
std::string keyName(const char* name) {
    std::string text(name, 4);
    if (auto end = text.find('\0'); end != std::string::npos) text.resize(end);
    return text;
}

}  // namespace

std::span<const X11KeyCodeTable::Position> X11KeyCodeTable::positions() { return knownPositions; }

void X11KeyCodeTable::assign(std::int64_t virtualKeyCode, std::uint8_t xKeyCode) {
    // A code outside the array is ignored; the test for negatives comes first because the cast to
    // an unsigned index would turn them into huge ones.
    if (virtualKeyCode < 0 || virtualKeyCode >= static_cast<std::int64_t>(xByVirtual_.size())) return;
    // One key per position and one position per key: the first claim holds.
    if (xByVirtual_[static_cast<std::size_t>(virtualKeyCode)] != none || virtualByX_[xKeyCode] != none) return;
    // Both directions are written together, so each stays the inverse of the other: after
    // assign(0, 38), 0 leads to 38 and 38 back to 0.
    xByVirtual_[static_cast<std::size_t>(virtualKeyCode)] = xKeyCode;
    virtualByX_[xKeyCode] = static_cast<std::int16_t>(virtualKeyCode);
}

X11KeyCodeTable X11KeyCodeTable::fromKeyNames(const std::map<std::uint8_t, std::string>& names,
                                              const std::map<std::string, std::string>& aliases) {
    if (names.empty()) return evdev();
    // Turns the map round to search by name. When two key codes share a name, emplace() keeps the
    // first, which is the lower code as the source map is sorted.
    std::map<std::string, std::uint8_t> byName;
    for (const auto& [code, name] : names)
        if (!name.empty()) byName.emplace(name, code);
    X11KeyCodeTable table;
    for (const auto& position : knownPositions) {
        const std::string name(position.xkbName);
        auto found = byName.find(name);
        if (found == byName.end()) {
            // The position may be known under an alias of the key that holds it.
            for (const auto& [alias, real] : aliases)
                if (alias == name || real == name) {
                    // An alias pair is used in either direction. If the server names a key "ALGR"
                    // and lists ALGR as an alias of RALT, the position RALT is found through
                    // "ALGR". A pair that leads to no key lets the search go on.
                    found = byName.find(alias == name ? real : alias);
                    if (found != byName.end()) break;
                }
        }
        if (found != byName.end()) table.assign(position.virtualKeyCode, found->second);
    }
    // A position the server leaves unnamed falls back to the evdev numbering when that key code is unnamed too.
    for (const auto& position : knownPositions) {
        // A separate pass, run after all names are placed, so a guess by number cannot take a key
        // that a later position claims by name. For FK17 the number is 187 + 8 = 195.
        const int code = position.evdevCode + evdevOffset;
        if (code > 255 || table.xByVirtual_[static_cast<std::size_t>(position.virtualKeyCode)] != none) continue;
        // A key code that has a name of its own is left alone even if no position uses it, since
        // the server says it is some other key. An empty name counts as unnamed.
        auto named = names.find(static_cast<std::uint8_t>(code));
        if (named == names.end() || named->second.empty()) table.assign(position.virtualKeyCode, static_cast<std::uint8_t>(code));
    }
    return table;
}

X11KeyCodeTable X11KeyCodeTable::evdev() {
    X11KeyCodeTable table;
    for (const auto& position : knownPositions) {
        const int code = position.evdevCode + evdevOffset;
        if (code <= 255) table.assign(position.virtualKeyCode, static_cast<std::uint8_t>(code));
    }
    return table;
}

X11KeyCodeTable X11KeyCodeTable::read(xcb_connection_t* connection) {
    // XKB wants this request before any other of its requests on a connection, so it precedes the
    // query for names.
    std::unique_ptr<xcb_xkb_use_extension_reply_t, decltype(&std::free)> use(
        xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
                                    nullptr),
        &std::free);
    if (!use || !use->supported) return evdev();
    const std::uint32_t which = XCB_XKB_NAME_DETAIL_KEY_NAMES | XCB_XKB_NAME_DETAIL_KEY_ALIASES;
    std::unique_ptr<xcb_xkb_get_names_reply_t, decltype(&std::free)> reply(
        xcb_xkb_get_names_reply(connection, xcb_xkb_get_names(connection, XCB_XKB_ID_USE_CORE_KBD, which), nullptr), &std::free);
    if (!reply) return evdev();
    // After unpacking, the list's pointers lead into the reply's memory, so the reply must outlive
    // the loops below, which copy the names into strings.
    xcb_xkb_get_names_value_list_t list{};
    if (xcb_xkb_get_names_value_list_unpack(xcb_xkb_get_names_value_list(reply.get()), reply->nTypes, reply->indicators,
                                            reply->virtualMods, reply->groupNames, reply->nKeys, reply->nKeyAliases,
                                            reply->nRadioGroups, reply->which, &list) <= 0)
        return evdev();
    std::map<std::uint8_t, std::string> names;
    // The reply's own mask tells which lists it really carries, which may be fewer than were asked
    // for.
    if (reply->which & XCB_XKB_NAME_DETAIL_KEY_NAMES && list.keyNames)
        for (int index = 0; index < reply->nKeys; ++index) {
            // The list starts at firstKey, not at key code 0: with firstKey 8, index 30 is key
            // code 38.
            const int code = reply->firstKey + index;
            if (code > 255) break;
            names[static_cast<std::uint8_t>(code)] = keyName(list.keyNames[index].name);
        }
    std::map<std::string, std::string> aliases;
    if (reply->which & XCB_XKB_NAME_DETAIL_KEY_ALIASES && list.keyAliases)
        for (int index = 0; index < reply->nKeyAliases; ++index)
            aliases[keyName(list.keyAliases[index].alias)] =
                keyName(list.keyAliases[index].real);
    return fromKeyNames(names, aliases);
}

// Absence is an empty optional and not 0, because virtual key code 0 is a real key, the one at
// AC01.
std::optional<std::uint8_t> X11KeyCodeTable::xKeyCode(std::uint32_t virtualKeyCode) const {
    if (virtualKeyCode >= xByVirtual_.size() || xByVirtual_[virtualKeyCode] == none) return std::nullopt;
    return static_cast<std::uint8_t>(xByVirtual_[virtualKeyCode]);
}

std::optional<std::int64_t> X11KeyCodeTable::virtualKeyCode(std::uint32_t xKeyCode) const {
    // The parameter is wider than an X key code, so the bound is checked before the array is read.
    if (xKeyCode >= virtualByX_.size() || virtualByX_[xKeyCode] == none) return std::nullopt;
    return virtualByX_[xKeyCode];
}

}  // namespace vindrel::x11
