/*
 * Checks two separate relations between window identities: equality, which compares the fields
 * with canonical text and has to agree with the hash, and selection matching, which asks whether
 * two observations mean the same window. Matching works down from the strongest evidence to the
 * weakest, and the first rule that can decide ends it. It gives the same answer in both directions
 * but does not chain from one identity to the next, so it cannot replace equality.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/Models/WindowIdentity.hpp"

using namespace vindrel;

namespace {

// Both instances share bundle and pid and differ only in launch date, as when a pid is reused by a
// later process.
const ProcessInstanceID instanceA("com.example.App", 10, Date{100});
const ProcessInstanceID instanceB("com.example.App", 10, Date{200});

// Bundle and pid are taken separately from the instance and are not compared with it, so a case
// can make them disagree, as the "same node" row does with bundle "a" and pid 1 beside instanceA.
WindowIdentity identity(std::optional<std::uint64_t> node, std::optional<ProcessInstanceID> instance, std::string bundle,
                        std::int32_t pid, std::optional<std::int64_t> number, std::optional<std::uint64_t> token,
                        std::string title) {
    std::optional<WindowNodeID> nodeID;
    if (node) nodeID = WindowNodeID{Uuid::fromInteger(*node)};
    return WindowIdentity{nodeID, std::move(instance), std::move(bundle), pid, number, token, std::move(title)};
}

}  // namespace

TEST(WindowIdentityTests, MatchesSelectionByTheFirstDecidingRule) {
    const auto none = std::nullopt;
    struct Case {
        const char* name;
        WindowIdentity a;
        WindowIdentity b;
        bool matches;
    };
    // Two nodes settle the match alone, and two differing instances rule it out. Two tokens come
    // before window numbers: 77 and 78 fail though both numbers are 5, while 77 and 77 under one
    // pid match despite numbers 5 and 6. A node or token on one side decides nothing, but a number
    // on one side is a mismatch. The title decides when neither side has a number.
    const std::vector<Case> cases{
        {"equal with empty bundle", identity(none, none, "", 1, 5, none, "t"), identity(none, none, "", 1, 5, none, "t"), true},
        {"empty bundle, differing title", identity(none, none, "", 1, none, none, "t"), identity(none, none, "", 1, none, none, "u"), false},
        {"same node, all else differs", identity(1, instanceA, "a", 1, 5, 9, "t"), identity(1, instanceB, "b", 2, 6, 8, "u"), true},
        {"different nodes, all else agrees", identity(1, instanceA, "com.example.App", 10, 5, none, "t"),
         identity(2, instanceA, "com.example.App", 10, 5, none, "t"), false},
        {"same number under different instances", identity(none, instanceA, "com.example.App", 10, 5, none, "t"),
         identity(none, instanceB, "com.example.App", 10, 5, none, "t"), false},
        {"same number and instance, other titles", identity(none, instanceA, "com.example.App", 10, 5, none, "t"),
         identity(1, instanceA, "com.example.App", 10, 5, none, "u"), true},
        {"instance on one side, other bundle", identity(none, instanceA, "com.example.App", 10, 5, none, "t"),
         identity(none, none, "com.example.Other", 10, 5, none, "t"), false},
        {"equal tokens and pids, numbers differ", identity(none, instanceA, "com.example.App", 10, 5, 77, "t"),
         identity(none, none, "com.example.App", 10, 6, 77, "u"), true},
        {"equal tokens, pids differ", identity(none, none, "com.example.App", 10, none, 77, "t"),
         identity(none, none, "com.example.App", 11, none, 77, "t"), false},
        {"different tokens, equal numbers", identity(none, instanceA, "com.example.App", 10, 5, 77, "t"),
         identity(none, none, "com.example.App", 10, 5, 78, "t"), false},
        {"equal numbers and pids, no token pair", identity(none, instanceA, "com.example.App", 10, 5, 77, "t"),
         identity(none, none, "com.example.App", 10, 5, none, "u"), true},
        {"number on one side only", identity(none, none, "com.example.App", 10, 5, none, "t"),
         identity(none, none, "com.example.App", 10, none, none, "t"), false},
        {"no numbers, same title", identity(none, none, "com.example.App", 10, none, none, "t"),
         identity(none, none, "com.example.App", 10, none, 4, "t"), true},
        {"no numbers, other title", identity(none, none, "com.example.App", 10, none, none, "t"),
         identity(none, none, "com.example.App", 10, none, none, "u"), false},
        {"no numbers, other pid", identity(none, none, "com.example.App", 10, none, none, "t"),
         identity(none, none, "com.example.App", 11, none, none, "t"), false},
        {"canonically equal bundles", identity(none, none, "caf\xC3\xA9", 10, none, none, "t"),
         identity(none, none, "cafe\xCC\x81", 10, none, none, "t"), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.matchesSelection(c.b), c.matches) << c.name;
        // The reversed call guards against a rule that looks at the fields of one side only.
        EXPECT_EQ(c.b.matchesSelection(c.a), c.matches) << c.name << " (reversed)";
    }
}

TEST(WindowIdentityTests, MatchingIsNotTransitive) {
    // The two nodes differ, so first and second are different windows, yet an identity without a
    // node matches both through instance and number. Grouping windows by this relation would
    // therefore depend on the order in which they are visited.
    const auto first = identity(1, instanceA, "com.example.App", 10, 5, std::nullopt, "t");
    const auto second = identity(2, instanceA, "com.example.App", 10, 5, std::nullopt, "t");
    const auto withoutNode = identity(std::nullopt, instanceA, "com.example.App", 10, 5, std::nullopt, "t");
    EXPECT_TRUE(withoutNode.matchesSelection(first));
    EXPECT_TRUE(withoutNode.matchesSelection(second));
    EXPECT_FALSE(first.matchesSelection(second));
}

TEST(WindowIdentityTests, HashAgreesWithEquality) {
    // The two values swap spellings: a has the composed bundle and the decomposed title, b the
    // reverse. A hash over raw bytes would break the rule that equal values hash alike.
    const auto a = identity(1, instanceA, "caf\xC3\xA9", 10, 5, 3, "Re\xCC\x81sume\xCC\x81");
    const auto b = identity(1, instanceA, "cafe\xCC\x81", 10, 5, 3, "R\xC3\xA9sum\xC3\xA9");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<WindowIdentity>{}(a), std::hash<WindowIdentity>{}(b));
    // An absent field and a present zero are kept apart.
    EXPECT_NE(identity(std::nullopt, std::nullopt, "x", 1, std::nullopt, 0, "t"), identity(std::nullopt, std::nullopt, "x", 1, 0, std::nullopt, "t"));
    // Here the zero is a token on one side and a window number on the other. A hash that skipped
    // absent fields or treated them as zero would give the same result for both. Different hashes
    // are more than std::hash promises in general, so this holds for the chosen pair.
    EXPECT_NE(std::hash<WindowIdentity>{}(identity(std::nullopt, std::nullopt, "x", 1, std::nullopt, 0, "t")),
              std::hash<WindowIdentity>{}(identity(std::nullopt, std::nullopt, "x", 1, 0, std::nullopt, "t")));
}
