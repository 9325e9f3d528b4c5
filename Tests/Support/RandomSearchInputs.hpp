/*
 * Produces random window lists, recorded choices and text field contents for search tests from one
 * seeded generator. A window list comes first; memory and typing then draw their queries from it,
 * so that what is typed often matches what is listed. Every random choice goes through below, so
 * one added or removed draw changes all that follow it. Texts are UTF-8 handled by byte offset,
 * and the helpers at the end keep cuts on code point boundaries.
 */
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Search/SearchMemory.hpp"

namespace vindrel::test_support {

// Random window lists, search memories and typing, drawn from texts that exercise the search's text layer:
// camel case and digits, plurals and acronyms, accents (composed and combining), full-width letters, ligatures,
// Han characters, Turkish dotted capitals, emoji sequences, tabs and line breaks. Deterministic for a seed.
class RandomSearchInputs {
public:
    explicit RandomSearchInputs(std::uint32_t seed) : random_(seed) {}

    std::vector<WindowItem> windows(int count, Date now) {
        std::vector<WindowItem> items;
        items.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            WindowItem item;
            // Drawn even when the name is left empty, because the bundle identifier needs it too.
            // Modulo 7 makes different applications share one: indices 0, 7 and 14 all become
            // "app.0".
            const std::size_t application = below(applications().size());
            item.applicationName = chance(20) ? std::string() : applications()[application];
            item.identity.bundleIdentifier = chance(10) ? std::string() : "app." + std::to_string(application % 7);
            // Five processes and forty window numbers are few enough for windows to collide on
            // them.
            item.identity.processIdentifier = 100 + static_cast<std::int32_t>(below(5));
            if (!chance(15)) item.identity.windowNumber = static_cast<std::int64_t>(below(40));
            item.title = chance(10) ? std::string() : (chance(15) ? item.applicationName : text(1 + below(5)));
            item.identity.fallbackTitle = chance(50) ? item.title : text(1 + below(2));
            if (!chance(30)) {
                DisplayInfo display;
                display.id = static_cast<std::uint32_t>(1 + below(2));
                item.display = display;
            }
            item.isOnCurrentSpace = !chance(30);
            item.isMinimized = chance(20);
            item.isHidden = chance(15);
            // Up to 899 seconds ago, with 30 added now and then: a draw of 10 then lies 20 seconds
            // in the future.
            item.lastSeenAt = now.addingTimeInterval(-static_cast<double>(below(900)) + (chance(5) ? 30 : 0));
            if (chance(60)) item.lastFocusedAt = now.addingTimeInterval(-static_cast<double>(below(5000)) / 2);
            items.push_back(std::move(item));
        }
        return items;
    }

    // Choices recorded for queries the typing may produce, so that exact and prefix boosts both occur.
    SearchMemory memory(const std::vector<WindowItem>& items, Date now) {
        SearchMemory memory;
        if (items.empty()) return memory;
        // Zero is possible, so an empty memory occurs for a filled list too.
        const std::size_t count = below(12);
        for (std::size_t i = 0; i < count; ++i)
            memory.record(query(items), items[below(items.size())], now.addingTimeInterval(-static_cast<double>(below(100))));
        return memory;
    }

    // One text field's successive contents: typed letters, backspaces, pastes and clears.
    std::vector<std::string> typing(const std::vector<WindowItem>& items, std::size_t steps) {
        std::vector<std::string> states;
        std::string field;
        std::string target = query(items);
        // The byte offset reached in `target`. After each step the field equals the first `typed`
        // bytes of the target, and each branch must keep it so, or the next typed letter would
        // replace the field with other text.
        std::size_t typed = 0;
        for (std::size_t step = 0; step < steps; ++step) {
            const std::size_t action = below(100);
            // Once the target is fully typed, this share of the draws falls through to a
            // backspace, or to a clear when the field is empty.
            if (action < 60 && typed < target.size()) {
                typed = nextCodePoint(target, typed);
                field = target.substr(0, typed);
            } else if (action < 75 && !field.empty()) {
                field.erase(lastCodePoint(field));
                typed = std::min(typed, field.size());
                // After the backspace, typing goes on with a new query or with a single letter.
                target = field + (chance(50) ? query(items) : std::string(1, "aeinorstu "[below(10)]));
            } else if (action < 82) {
                field.clear();
                typed = 0;
                target = query(items);
            } else if (action < 90) {
                field += query(items);
                typed = field.size();
                target = field;
            } else {
                // Only the target changes here, so the same contents are recorded twice in a row
                // and later steps type on from them.
                target = field + (chance(50) ? " " : "") + query(items);
                typed = field.size();
            }
            states.push_back(field);
        }
        return states;
    }

    // Every application name and title, as the phonetic index takes them.
    static std::unordered_set<std::string> shownTexts(const std::vector<WindowItem>& items) {
        // Duplicates merge, and an empty name or title goes in as an empty string.
        std::unordered_set<std::string> texts;
        for (const WindowItem& item : items) {
            texts.insert(item.applicationName);
            texts.insert(item.title);
        }
        return texts;
    }

    // Something a user might type: a piece of a listed text, its initials, a near miss, or noise.
    std::string query(const std::vector<WindowItem>& items) {
        // Four draws in ten give a prefix, two give noise, and the other kinds have one each.
        const std::size_t kind = below(10);
        if (items.empty() || kind == 0) return text(1 + below(2));
        const WindowItem& item = items[below(items.size())];
        const std::string& source = chance(50) ? item.title : item.applicationName;
        // The offset may equal the size, which takes the whole text; zero gives an empty query.
        if (kind <= 4) return source.substr(0, boundaryAtOrBefore(source, below(source.size() + 1)));
        if (kind == 5) {
            std::string initials;
            // Only the first byte of each word is taken: "Café Menu" gives "CM", while "Über"
            // leaves a lone lead byte that valid removes, so the query is empty.
            for (std::size_t i = 0; i < source.size(); ++i)
                if (i == 0 || source[i - 1] == ' ') initials += source[i];
            return std::string(valid(initials));
        }
        if (kind == 6) {
            std::string missed = source.substr(0, boundaryAtOrBefore(source, below(source.size() + 1)));
            // Overwrites one byte, possibly inside a multi-byte character; valid then cuts the
            // text before the broken one.
            if (!missed.empty()) missed[below(missed.size())] = "xyzqs"[below(5)];
            return std::string(valid(missed));
        }
        if (kind == 7) return words()[below(words().size())] + " " + words()[below(words().size())];
        std::string noise;
        // Draws bytes, not characters, so é survives only when its two bytes come up one after the
        // other.
        for (std::size_t i = 1 + below(5); i > 0; --i) noise += "abcdeimnoprstuvxé微 "[below(20)];
        return std::string(valid(noise));
    }

private:
    static const std::vector<std::string>& applications() {
        static const std::vector<std::string> names = {
            "Safari", "safari", "Mail", "Visual Studio Code", "Terminal", "Notes", "微信", "LibreOffice Writer",
            "Café Menu", "ＡＢＣ Tools", "GIMP", "iTerm2", "Über", "e\u0301clair", "İzmir Maps", "App Store"};
        return names;
    }

    static const std::vector<std::string>& words() {
        static const std::vector<std::string> list = {
            "Visual", "Studio", "Code", "notes", "report", "Quarterly", "apps", "app", "apples", "documents", "docs",
            "HTMLParser", "iPhone15Pro", "main.cpp", "vindrel", "Inbox", "term", "review", "Über", "Café", "café",
            "ＡＢＣ", "e\u0301te\u0301", "微信", "北京", "天气", "Straße", "İstanbul", "ﬁle", "👩‍💻", "abdx", "abc",
            "stream", "Video", "x", "a", "visstco", "vscode", "Ⅻ", "ǅemal", "safari", "mail", "\u0301"};
        return list;
    }

    std::string text(std::size_t wordCount) {
        // The repeated blank makes plain spaces the likeliest separator, 3 in 12. The empty one
        // runs words together, as in "notesapp".
        static const std::vector<std::string> separators = {" ", " ", " ", "-", " – ", "_", ".", "/", "", "\t", "  ", "\r\n"};
        std::string result;
        for (std::size_t i = 0; i < wordCount; ++i) {
            if (i > 0) result += separators[below(separators.size())];
            result += words()[below(words().size())];
            if (chance(10)) result += std::to_string(below(100));
        }
        return result;
    }

    std::size_t below(std::size_t bound) {
        // Guards bound - 1 against wrapping round. The 0 returned is not a valid index, so callers
        // must not use it on an empty list.
        if (bound == 0) return 0;
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
    }
    // chance(20) holds for draws 0 to 19.
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }

    // UTF-8 continuation bytes have 10 as their top bits: 0xA9 & 0xC0 is 0x80.
    static bool isContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }
    // "Café" has 5 bytes; offset 4 falls inside the é and moves back to 3.
    static std::size_t boundaryAtOrBefore(const std::string& text, std::size_t offset) {
        while (offset > 0 && offset < text.size() && isContinuation(text[offset])) --offset;
        return offset;
    }
    // The offset must be below the size, which typing checks before it calls.
    static std::size_t nextCodePoint(const std::string& text, std::size_t offset) {
        ++offset;
        while (offset < text.size() && isContinuation(text[offset])) ++offset;
        return offset;
    }
    static std::size_t lastCodePoint(const std::string& text) {
        // The text must not be empty, or the subtraction wraps round. "Café" gives 3, so the erase
        // in typing removes both bytes of the é.
        std::size_t offset = text.size() - 1;
        while (offset > 0 && isContinuation(text[offset])) --offset;
        return offset;
    }
    // The text cut back to whole code points (edits above may leave a broken sequence at the end).
    static std::string_view valid(const std::string& text) {
        std::size_t end = 0;
        while (end < text.size()) {
            const auto lead = static_cast<unsigned char>(text[end]);
            // The tests must run from the highest lead byte down. A stray continuation byte gets
            // length 0 and ends the text there.
            const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
            if (length == 0 || end + length > text.size()) break;
            bool whole = true;
            for (std::size_t i = 1; i < length; ++i) whole = whole && isContinuation(text[end + i]);
            if (!whole) break;
            end += length;
        }
        // The view points into the argument, so callers copy it into a string before their local
        // text goes.
        return std::string_view(text).substr(0, end);
    }

    std::mt19937 random_;
};

}  // namespace vindrel::test_support
