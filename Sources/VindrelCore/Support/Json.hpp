/*
 * Maps C++ values to JSON and back through one codec per type, chosen at compile time. Writing
 * goes from encodeJson or an encoder's set into the codec; reading goes from a decoder's as,
 * required or optional into the codec, which asks for child decoders for nested values. The coding
 * options travel along with both directions, so dates deep inside a record follow the choice made
 * at the top. Containers and records recurse through the codecs of their parts, and a failed read
 * leaves as JsonDecodeError with the path gathered on the way down.
 */
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "VindrelCore/Support/Date.hpp"
#include "VindrelCore/Support/Uuid.hpp"

namespace vindrel {

using Json = nlohmann::json;

// A read that failed: the message names the key path ("entries[2].date").
class JsonDecodeError : public std::runtime_error {
public:
    JsonDecodeError(std::string path, const std::string& message);
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

// How dates are stored: as a number, or as ISO-8601 text. Reader and writer must agree, because
// the date codec does not detect the form.
enum class JsonDateEncoding { secondsSince1970, iso8601 };

struct JsonCoding {
    JsonDateEncoding dates = JsonDateEncoding::secondsSince1970;
};

// Case-name tables of enumerations stored by name: specialise with
//   static constexpr std::array<std::pair<E, std::string_view>, N> table{...};
template <class E>
struct EnumNames;

// True once EnumNames is specialised with a table for the enumeration; that alone gives it
// toString, parseEnum and a codec.
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumNames<E>::table; };

// A linear search in which the first match wins. The view points at the table's text, so with a
// static table it stays valid.
template <NamedEnum E>
std::string_view toString(E value) {
    for (const auto& [candidate, name] : EnumNames<E>::table)
        if (candidate == value) return name;
    // A value without a table entry gives an empty name, which the enum codec would write as an
    // empty string. Each new case therefore needs its entry in the table.
    return {};
}

// Exact, case-sensitive: an unknown name is absent.
template <NamedEnum E>
std::optional<E> parseEnum(std::string_view name) {
    for (const auto& [candidate, candidateName] : EnumNames<E>::table)
        if (candidateName == name) return candidate;
    return std::nullopt;
}

class JsonDecoder;
class JsonEncoder;

// Records opt in with `Json toJson(const JsonCoding&) const` and `static T fromJson(const JsonDecoder&)`.
template <class T>
concept JsonRecord = requires(const T& value, const JsonCoding& coding, const JsonDecoder& decoder) {
    { value.toJson(coding) } -> std::convertible_to<Json>;
    { T::fromJson(decoder) } -> std::same_as<T>;
};

// Left undefined on purpose of lookup: using a type that no specialisation below matches stops the
// build instead of guessing a format.
template <class T, class Enable = void>
struct JsonCodec;

// A view of one value inside a document being read, with its key path.
class JsonDecoder {
public:
    // Keeps a pointer to the value, not a copy, so the document must outlive this decoder and
    // those derived from it. Do not build one from a temporary that ends before the decoder does.
    explicit JsonDecoder(const Json& value, JsonCoding coding = {}, std::string path = {})
        : value_(&value), coding_(coding), path_(std::move(path)) {}

    const Json& value() const { return *value_; }
    const JsonCoding& coding() const { return coding_; }
    const std::string& path() const { return path_; }
    std::string pathOrRoot() const { return path_.empty() ? std::string("(root)") : path_; }

    [[noreturn]] void fail(const std::string& message) const;
    void requireObject() const;
    bool contains(std::string_view key) const;
    // A present, non-null key.
    bool hasValue(std::string_view key) const;

    JsonDecoder child(std::string_view key) const;
    JsonDecoder element(std::size_t index) const;

    // Reads the value as T; a failure inside the codec carries this decoder's path or that of a
    // nested value.
    template <class T>
    T as() const {
        return JsonCodec<T>::decode(*this);
    }

    // The key must be present and not null.
    template <class T>
    T required(std::string_view key) const {
        // Checked first so that a parent of the wrong type is reported at its own path, rather
        // than as a missing key below it.
        requireObject();
        // Uses child only to get the full path into the message: a missing "id" under "entries[2]"
        // is reported at "entries[2].id".
        if (!contains(key)) child(key).fail("missing required key");
        JsonDecoder inner = child(key);
        if (inner.value().is_null()) inner.fail("null for a required value");
        return inner.as<T>();
    }

    // A missing key or null reads as absent.
    template <class T>
    std::optional<T> optional(std::string_view key) const {
        requireObject();
        // Only a missing key or null reads as absent. A present value of the wrong type still
        // fails in the codec, so damaged data is not mistaken for no data.
        if (!hasValue(key)) return std::nullopt;
        return child(key).as<T>();
    }

private:
    const Json* value_;
    JsonCoding coding_;
    std::string path_;
};

// Builds an object; absent values are left out, never written as null.
class JsonEncoder {
public:
    // Starts from an explicit object, because a default Json is null and a record with no values
    // set would otherwise be written as null.
    explicit JsonEncoder(JsonCoding coding = {}) : coding_(coding), object_(Json::object()) {}

    // Setting a key again replaces its earlier value. Returns the encoder so calls can be chained.
    template <class T>
    JsonEncoder& set(std::string_view key, const T& value) {
        object_[std::string(key)] = JsonCodec<T>::encode(value, coding_);
        return *this;
    }
    // Chosen over the general overload for optionals, being more specialised. An empty optional
    // leaves the object untouched, including a value already set under that key.
    template <class T>
    JsonEncoder& set(std::string_view key, const std::optional<T>& value) {
        if (value) object_[std::string(key)] = JsonCodec<T>::encode(*value, coding_);
        return *this;
    }
    // Stores ready-made JSON as it is, without a codec or the coding options.
    JsonEncoder& setJson(std::string_view key, Json value) {
        object_[std::string(key)] = std::move(value);
        return *this;
    }
    const JsonCoding& coding() const { return coding_; }
    // Moves the object out, so it belongs at the end, after the last set.
    Json take() { return std::move(object_); }

private:
    JsonCoding coding_;
    Json object_;
};

template <class T>
Json encodeJson(const T& value, const JsonCoding& coding = {}) {
    return JsonCodec<T>::encode(value, coding);
}

// The decoder lives only for this call, so a temporary json argument is fine here.
template <class T>
T decodeJson(const Json& json, const JsonCoding& coding = {}) {
    return JsonDecoder(json, coding).as<T>();
}

namespace json_detail {
template <class Range>
Json encodeArray(const Range& values, const JsonCoding& coding) {
    // Starts from an explicit array so that an empty range is written as [] and reads back, where
    // null would be refused.
    Json array = Json::array();
    for (const auto& value : values) array.push_back(JsonCodec<typename Range::value_type>::encode(value, coding));
    return array;
}
std::int64_t readSigned(const JsonDecoder& decoder, std::int64_t min, std::int64_t max);
std::uint64_t readUnsigned(const JsonDecoder& decoder, std::uint64_t max);
}  // namespace json_detail

template <>
struct JsonCodec<bool> {
    static Json encode(bool value, const JsonCoding&) { return value; }
    static bool decode(const JsonDecoder& decoder);
};

template <>
struct JsonCodec<std::string> {
    static Json encode(const std::string& value, const JsonCoding&) { return value; }
    static std::string decode(const JsonDecoder& decoder);
};

template <>
struct JsonCodec<double> {
    static Json encode(double value, const JsonCoding&) { return value; }
    static double decode(const JsonDecoder& decoder);
};

// Covers the integer types other than bool, which has its own codec and would otherwise be read as
// a number.
template <std::integral T>
    requires(!std::same_as<T, bool>)
struct JsonCodec<T> {
    static Json encode(T value, const JsonCoding&) { return value; }
    static T decode(const JsonDecoder& decoder) {
        if constexpr (std::is_signed_v<T>) {
            // The limits of T are checked before the cast, so it cannot cut off digits: 300 read
            // as an 8-bit signed integer fails as out of range instead of becoming 44.
            return static_cast<T>(json_detail::readSigned(decoder, std::numeric_limits<T>::min(),
                                                          std::numeric_limits<T>::max()));
        } else {
            return static_cast<T>(json_detail::readUnsigned(decoder, std::numeric_limits<T>::max()));
        }
    }
};

template <>
struct JsonCodec<Date> {
    static Json encode(const Date& value, const JsonCoding& coding);
    static Date decode(const JsonDecoder& decoder);
};

template <>
struct JsonCodec<Uuid> {
    static Json encode(const Uuid& value, const JsonCoding&) { return value.uuidString(); }
    static Uuid decode(const JsonDecoder& decoder);
};

template <NamedEnum E>
struct JsonCodec<E> {
    static Json encode(E value, const JsonCoding&) { return std::string(toString(value)); }
    static E decode(const JsonDecoder& decoder) {
        const std::string name = decoder.as<std::string>();
        auto parsed = parseEnum<E>(name);
        if (!parsed) decoder.fail("unknown case name \"" + name + "\"");
        return *parsed;
    }
};

// Nested records need no registration: having both functions with the right signatures selects
// this codec. The decoder passed to fromJson already holds the record's path.
template <JsonRecord T>
struct JsonCodec<T> {
    static Json encode(const T& value, const JsonCoding& coding) { return value.toJson(coding); }
    static T decode(const JsonDecoder& decoder) { return T::fromJson(decoder); }
};

template <class T>
struct JsonCodec<std::vector<T>> {
    static Json encode(const std::vector<T>& values, const JsonCoding& coding) { return json_detail::encodeArray(values, coding); }
    static std::vector<T> decode(const JsonDecoder& decoder) {
        if (!decoder.value().is_array()) decoder.fail("expected an array");
        std::vector<T> result;
        result.reserve(decoder.value().size());
        // Goes through element so that an error names its index, as in "entries[2]". One bad
        // element fails the whole array.
        for (std::size_t i = 0; i < decoder.value().size(); ++i) result.push_back(decoder.element(i).as<T>());
        return result;
    }
};

// A set, written as an array in its sort order; duplicates in a document collapse on reading.
template <class T>
struct JsonCodec<std::set<T>> {
    static Json encode(const std::set<T>& values, const JsonCoding& coding) { return json_detail::encodeArray(values, coding); }
    static std::set<T> decode(const JsonDecoder& decoder) {
        if (!decoder.value().is_array()) decoder.fail("expected an array");
        std::set<T> result;
        for (std::size_t i = 0; i < decoder.value().size(); ++i) result.insert(decoder.element(i).as<T>());
        return result;
    }
};

// A dictionary with string keys, written as a JSON object.
template <class T>
struct JsonCodec<std::map<std::string, T>> {
    static Json encode(const std::map<std::string, T>& values, const JsonCoding& coding) {
        Json object = Json::object();
        for (const auto& [key, value] : values) object[key] = JsonCodec<T>::encode(value, coding);
        return object;
    }
    static std::map<std::string, T> decode(const JsonDecoder& decoder) {
        decoder.requireObject();
        std::map<std::string, T> result;
        // Looks each key up again through child to put it into the error path. A null entry is
        // passed to the codec of T rather than skipped.
        for (const auto& item : decoder.value().items())
            result.emplace(item.key(), decoder.child(item.key()).template as<T>());
        return result;
    }
};

// Limits for reading files that other programs (or damage) may have shaped.
struct JsonParseLimits {
    std::size_t maximumBytes = 16 * 1024 * 1024;
    int maximumDepth = 128;
};

// Parses text; malformed, oversized or too deeply nested input throws JsonDecodeError.
Json parseJson(std::string_view text, const JsonParseLimits& limits = {});

// Serialises; invalid UTF-8 in strings is replaced by U+FFFD, never thrown.
std::string dumpJson(const Json& value, bool pretty = false);

}  // namespace vindrel
