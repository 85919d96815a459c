/*
 * Converts JSON values to int64, double or bool by switching on the value's JSON type; a null
 * pointer and every type not listed give zero or false. The reference overloads pass the value's
 * address on, and the keyed overloads look the member up through member(), so all three forms
 * follow one set of rules.
 */
#include "ui/DataConverting.h"

#include <cstdint>
#include <limits>
#include <string>

#include "kit/foundation/text_number.h"

namespace {

// Null when object is not a JSON object or lacks the key, so the converters treat both cases as a
// missing value.
const kit::Json* member(const kit::Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(std::string(key));
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

int64_t intData(const kit::Json* value) {
    if (!value) return 0;
    switch (value->type()) {
        case kit::Json::value_t::number_integer:
            return value->get<int64_t>();
        // Unsigned values above the int64 maximum clamp to it instead of wrapping:
        // 18446744073709551615 gives 9223372036854775807, not −1.
        case kit::Json::value_t::number_unsigned: {
            const uint64_t u = value->get<uint64_t>();
            constexpr auto max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
            return u > max ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(u);
        }
        case kit::Json::value_t::number_float:
            // A floating value is cut toward zero, so −2.7 gives −2 and 2.7 gives 2.
            return kit::truncateToInteger(value->get<double>());
        case kit::Json::value_t::boolean:
            return value->get<bool>() ? 1 : 0;
        case kit::Json::value_t::string:
            return kit::parseLeadingInteger(value->get_ref<const std::string&>());
        // Null, arrays and objects end here.
        default:
            return 0;
    }
}

double doubleData(const kit::Json* value) {
    if (!value) return 0.0;
    switch (value->type()) {
        case kit::Json::value_t::number_integer:
            return static_cast<double>(value->get<int64_t>());
        case kit::Json::value_t::number_unsigned:
            // Unsigned values above 2^53 can lose their lowest digits in the conversion to double.
            return static_cast<double>(value->get<uint64_t>());
        case kit::Json::value_t::number_float:
            return value->get<double>();
        case kit::Json::value_t::boolean:
            return value->get<bool>() ? 1.0 : 0.0;
        case kit::Json::value_t::string:
            return kit::parseLeadingDouble(value->get_ref<const std::string&>());
        default:
            return 0.0;
    }
}

bool boolData(const kit::Json* value) {
    if (!value) return false;
    switch (value->type()) {
        case kit::Json::value_t::number_integer:
            return value->get<int64_t>() != 0;
        case kit::Json::value_t::number_unsigned:
            return value->get<uint64_t>() != 0;
        case kit::Json::value_t::number_float:
            // −0.0 compares equal to 0.0 and so reads false; NaN compares unequal to 0.0 and so
            // reads true.
            return value->get<double>() != 0.0;
        case kit::Json::value_t::boolean:
            return value->get<bool>();
        case kit::Json::value_t::string:
            return kit::parseLeadingBool(value->get_ref<const std::string&>());
        default:
            return false;
    }
}

// The reference forms never see a missing value; only the pointer and keyed forms can.
int64_t intData(const kit::Json& value) {
    return intData(&value);
}
double doubleData(const kit::Json& value) {
    return doubleData(&value);
}
bool boolData(const kit::Json& value) {
    return boolData(&value);
}

int64_t intData(const kit::Json& object, std::string_view key) {
    return intData(member(object, key));
}
double doubleData(const kit::Json& object, std::string_view key) {
    return doubleData(member(object, key));
}
bool boolData(const kit::Json& object, std::string_view key) {
    return boolData(member(object, key));
}
