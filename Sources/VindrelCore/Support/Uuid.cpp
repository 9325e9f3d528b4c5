/*
 * Makes, prints and parses 16-byte identifiers, keeping the bytes in the order their text shows
 * them. Both generators hide their source behind one function type, so callers need not know
 * whether ids are random or counted. Text from uuidString() parses back to the same bytes.
 */
#include "VindrelCore/Support/Uuid.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <random>

#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Uuid Uuid::random() {
    // Each thread seeds its own engine on its first call, so calls share no state and need no
    // lock.
    thread_local std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seeds{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seeds);
    }();
    Uuid uuid;
    for (std::size_t i = 0; i < 16; i += 8) {
        const std::uint64_t value = engine();
        for (std::size_t j = 0; j < 8; ++j) uuid.bytes[i + j] = static_cast<std::uint8_t>(value >> (8 * j));
    }
    // Only the high half is replaced: 0xAB becomes 0x4B.
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);  // version 4
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return uuid;
}

Uuid Uuid::fromInteger(std::uint64_t value) {
    Uuid uuid;
    // The lowest byte goes last, so 0x0102 ends in 01 02 and larger numbers compare greater.
    for (std::size_t j = 0; j < 8; ++j) uuid.bytes[15 - j] = static_cast<std::uint8_t>(value >> (8 * j));
    return uuid;
}

std::string Uuid::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid uuid;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        // Every group has an even number of digits, so a pair never straddles a hyphen position
        // and i + 1 stays within the 36 characters.
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        uuid.bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return uuid;
}

UuidGenerator randomUuidGenerator() {
    return [] { return Uuid::random(); };
}

UuidGenerator sequentialUuidGenerator(std::uint64_t start) {
    // Copies of the returned function share this counter, so they continue one sequence instead of
    // repeating ids; the atomic step keeps concurrent calls distinct.
    auto next = std::make_shared<std::atomic<std::uint64_t>>(start);
    return [next] { return Uuid::fromInteger(next->fetch_add(1)); };
}

}  // namespace vindrel

std::size_t std::hash<vindrel::Uuid>::operator()(const vindrel::Uuid& uuid) const noexcept {
    std::size_t seed = 0;
    for (auto byte : uuid.bytes) vindrel::hashCombine(seed, byte);
    return seed;
}
