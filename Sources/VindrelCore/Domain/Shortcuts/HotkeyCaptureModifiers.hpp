/*
 * Holds the modifiers of a key press in one byte and gives it the operations of a set. Sets are
 * built from the four named members, by list or by operator, and then queried or changed bit by
 * bit. Everything but the comparison is declared constexpr, and the queries leave the set as it
 * is.
 */
#pragma once

#include <cstdint>
#include <initializer_list>

namespace vindrel {

// The modifiers of a recorded key press as a bit set (command 1, option 2, control 4, shift 8).
struct HotkeyCaptureModifiers {
    std::uint8_t rawValue = 0;

    static constexpr std::uint8_t commandBit = 1;
    static constexpr std::uint8_t optionBit = 2;
    static constexpr std::uint8_t controlBit = 4;
    static constexpr std::uint8_t shiftBit = 8;

    constexpr HotkeyCaptureModifiers() = default;
    // Keeps the raw byte unmasked, so bits above shiftBit survive and count in isEmpty() and in
    // comparisons.
    constexpr explicit HotkeyCaptureModifiers(std::uint8_t raw) : rawValue(raw) {}
    constexpr HotkeyCaptureModifiers(std::initializer_list<HotkeyCaptureModifiers> members) {
        // The operands are promoted to int by |, hence the cast back to a byte. Members may
        // repeat: command, shift, command gives 1 | 8 | 1 = 9.
        for (auto member : members) rawValue = static_cast<std::uint8_t>(rawValue | member.rawValue);
    }

    static constexpr HotkeyCaptureModifiers command() { return HotkeyCaptureModifiers(commandBit); }
    static constexpr HotkeyCaptureModifiers option() { return HotkeyCaptureModifiers(optionBit); }
    static constexpr HotkeyCaptureModifiers control() { return HotkeyCaptureModifiers(controlBit); }
    static constexpr HotkeyCaptureModifiers shift() { return HotkeyCaptureModifiers(shiftBit); }

    constexpr bool isEmpty() const { return rawValue == 0; }
    // Every member of `other` is in this set (so the empty set is in every set).
    constexpr bool contains(HotkeyCaptureModifiers other) const { return (rawValue & other.rawValue) == other.rawValue; }
    // The mirror of contains(): command (1) is a subset of command and shift (9), since 1 & 9 = 1,
    // but 9 is no subset of 1.
    constexpr bool isSubset(HotkeyCaptureModifiers of) const { return (rawValue & of.rawValue) == rawValue; }
    // The empty set is disjoint from every set, itself included.
    constexpr bool isDisjoint(HotkeyCaptureModifiers with) const { return (rawValue & with.rawValue) == 0; }
    constexpr void insert(HotkeyCaptureModifiers other) { rawValue = static_cast<std::uint8_t>(rawValue | other.rawValue); }
    constexpr void remove(HotkeyCaptureModifiers other) {
        // ~ works on an int and sets its high bits, so the inner cast cuts it to a byte: removing
        // 4 from 5 gives 5 & 251 = 1. Members not present are ignored.
        rawValue = static_cast<std::uint8_t>(rawValue & static_cast<std::uint8_t>(~other.rawValue));
    }

    friend constexpr HotkeyCaptureModifiers operator|(HotkeyCaptureModifiers a, HotkeyCaptureModifiers b) {
        return HotkeyCaptureModifiers(static_cast<std::uint8_t>(a.rawValue | b.rawValue));
    }
    friend constexpr HotkeyCaptureModifiers operator&(HotkeyCaptureModifiers a, HotkeyCaptureModifiers b) {
        return HotkeyCaptureModifiers(static_cast<std::uint8_t>(a.rawValue & b.rawValue));
    }
    // Keeps the members found in exactly one of the two sets: 9 ^ 8 = 1.
    friend constexpr HotkeyCaptureModifiers operator^(HotkeyCaptureModifiers a, HotkeyCaptureModifiers b) {
        return HotkeyCaptureModifiers(static_cast<std::uint8_t>(a.rawValue ^ b.rawValue));
    }

    bool operator==(const HotkeyCaptureModifiers&) const = default;
};

}  // namespace vindrel
