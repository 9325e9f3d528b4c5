/*
 * Reads and writes JSON with strict checks on the way in. Text passes through a size check and a
 * depth-counting builder to become a document; decoders then walk that document, each carrying the
 * key path of the value it looks at. A codec that meets the wrong type or range calls fail on its
 * decoder, so the exception names the place as well as the reason. Integer reading is shared by
 * two range-checked helpers, which the integer codecs in the header call with the limits of their
 * own type.
 */
#include "VindrelCore/Support/Json.hpp"

#include <cmath>

namespace vindrel {

// The base class is initialised first, so the message is built from path before path is moved into
// path_. An empty path shows as "(root)" in the message but stays empty in path().
JsonDecodeError::JsonDecodeError(std::string path, const std::string& message)
    : std::runtime_error((path.empty() ? std::string("(root)") : path) + ": " + message),
      path_(std::move(path)),
      reason_(message) {}

void JsonDecoder::fail(const std::string& message) const { throw JsonDecodeError(path_, message); }

void JsonDecoder::requireObject() const {
    if (!value_->is_object()) fail("expected an object");
}

// A null value counts as contained here, unlike in hasValue. Anything but an object contains
// nothing, so no type error is raised.
bool JsonDecoder::contains(std::string_view key) const {
    return value_->is_object() && value_->find(key) != value_->end();
}

bool JsonDecoder::hasValue(std::string_view key) const {
    if (!value_->is_object()) return false;
    const auto found = value_->find(key);
    return found != value_->end() && !found->is_null();
}

// Never fails: a missing key, or a parent that is not an object, gives a decoder on a null value
// whose path still names the key. Key "date" under "entries[2]" gives "entries[2].date", so a
// later failure points at the right place.
JsonDecoder JsonDecoder::child(std::string_view key) const {
    // Static because the returned decoder keeps a pointer to it.
    static const Json null;
    std::string childPath = path_.empty() ? std::string(key) : path_ + "." + std::string(key);
    if (value_->is_object()) {
        const auto found = value_->find(key);
        if (found != value_->end()) return JsonDecoder(*found, coding_, std::move(childPath));
    }
    return JsonDecoder(null, coding_, std::move(childPath));
}

// The index must lie inside an array: at() throws the library's own exception otherwise, not
// JsonDecodeError.
JsonDecoder JsonDecoder::element(std::size_t index) const {
    std::string childPath = path_ + "[" + std::to_string(index) + "]";
    return JsonDecoder(value_->at(index), coding_, std::move(childPath));
}

namespace json_detail {

std::int64_t readSigned(const JsonDecoder& decoder, std::int64_t min, std::int64_t max) {
    const Json& value = decoder.value();
    // Tested first because is_number_integer() is also true for unsigned values; reading 2^63 as
    // signed would turn it negative before the range check.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(max)) decoder.fail("number out of range");
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < min || number > max) decoder.fail("number out of range");
        return number;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number) || std::floor(number) != number) decoder.fail("expected an integer");
        // Compared as doubles: 2^63 is the first value past the signed 64-bit range.
        if (number < -9223372036854775808.0 || number >= 9223372036854775808.0) decoder.fail("number out of range");
        // The cast is defined only because the checks above ruled out NaN, infinities, fractions
        // and values outside 64 bits.
        const auto integer = static_cast<std::int64_t>(number);
        if (integer < min || integer > max) decoder.fail("number out of range");
        return integer;
    }
    decoder.fail("expected an integer");
}

std::uint64_t readUnsigned(const JsonDecoder& decoder, std::uint64_t max) {
    const Json& value = decoder.value();
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > max) decoder.fail("number out of range");
        return number;
    }
    // Reached by values stored as signed, such as negative numbers in parsed text. The sign is
    // tested before the cast, which would turn -1 into the largest unsigned value.
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < 0 || static_cast<std::uint64_t>(number) > max) decoder.fail("number out of range");
        return static_cast<std::uint64_t>(number);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number) || std::floor(number) != number) decoder.fail("expected an integer");
        // The bound is 2^64, the first double past the range; the largest unsigned 64-bit value
        // itself has no exact double.
        if (number < 0 || number >= 18446744073709551616.0) decoder.fail("number out of range");
        const auto integer = static_cast<std::uint64_t>(number);
        if (integer > max) decoder.fail("number out of range");
        return integer;
    }
    decoder.fail("expected an integer");
}

}  // namespace json_detail

bool JsonCodec<bool>::decode(const JsonDecoder& decoder) {
    if (!decoder.value().is_boolean()) decoder.fail("expected a Boolean");
    return decoder.value().get<bool>();
}

std::string JsonCodec<std::string>::decode(const JsonDecoder& decoder) {
    if (!decoder.value().is_string()) decoder.fail("expected a string");
    return decoder.value().get<std::string>();
}

double JsonCodec<double>::decode(const JsonDecoder& decoder) {
    if (!decoder.value().is_number()) decoder.fail("expected a number");
    return decoder.value().get<double>();
}

Json JsonCodec<Date>::encode(const Date& value, const JsonCoding& coding) {
    if (coding.dates == JsonDateEncoding::iso8601) return value.iso8601();
    return value.secondsSince1970;
}

// The coding decides which form is accepted, with no fallback: a number fails under iso8601, and a
// string fails under secondsSince1970.
Date JsonCodec<Date>::decode(const JsonDecoder& decoder) {
    if (decoder.coding().dates == JsonDateEncoding::iso8601) {
        const std::string text = decoder.as<std::string>();
        auto date = Date::parseIso8601(text);
        if (!date) decoder.fail("expected an ISO-8601 date");
        return *date;
    }
    if (!decoder.value().is_number()) decoder.fail("expected a date as seconds since 1970");
    const double seconds = decoder.value().get<double>();
    if (!std::isfinite(seconds)) decoder.fail("expected a finite date");
    return Date{seconds};
}

Uuid JsonCodec<Uuid>::decode(const JsonDecoder& decoder) {
    const std::string text = decoder.as<std::string>();
    auto uuid = Uuid::parse(text);
    if (!uuid) decoder.fail("expected a UUID");
    return *uuid;
}

namespace {

// Builds the document like the library's own parser and refuses a container nested deeper than the
// limit as soon as it opens. A parser callback could check the same, but makes the library look back
// over the enclosing array after every element, which is quadratic in the array's length.
class DepthLimitedDocumentBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    DepthLimitedDocumentBuilder(Json& document, int maximumDepth) : json_sax_dom_parser(document, true), maximumDepth_(maximumDepth) {}

    // These four methods hide the base versions rather than override them. They are called because
    // sax_parse is a template on the handler's type, so the builder must be passed as this class
    // and not as its base.
    bool start_object(std::size_t elements) {
        enter();
        return json_sax_dom_parser::start_object(elements);
    }
    bool end_object() {
        --depth_;
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t elements) {
        enter();
        return json_sax_dom_parser::start_array(elements);
    }
    bool end_array() {
        --depth_;
        return json_sax_dom_parser::end_array();
    }

private:
    // Runs before the base creates the container. With a limit of 2, "[[1]]" passes and the third
    // bracket of "[[[1]]]" throws; siblings do not add up, since each end call lowers the depth
    // again.
    void enter() {
        if (depth_ >= maximumDepth_) throw JsonDecodeError({}, "document nested deeper than the limit");
        ++depth_;
    }

    int maximumDepth_;
    int depth_ = 0;
};

}  // namespace

Json parseJson(std::string_view text, const JsonParseLimits& limits) {
    if (text.size() > limits.maximumBytes) throw JsonDecodeError({}, "document larger than the size limit");
    Json document;
    DepthLimitedDocumentBuilder builder(document, limits.maximumDepth);
    try {
        // The builder was told to throw on errors, so the returned flag carries no further news.
        // The depth error is not a Json::exception and passes the catch below with its own
        // message.
        Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Json::exception& error) {
        throw JsonDecodeError({}, std::string("malformed JSON: ") + error.what());
    }
    return document;
}

std::string dumpJson(const Json& value, bool pretty) {
    // An indent of -1 gives a single line. The false keeps non-ASCII characters as UTF-8 instead
    // of escaping them.
    return value.dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace vindrel
