// Property-list values: null, text, boolean, integer, real, data, arrays and dictionaries of those.
// What user defaults, bundle files and the key store hold.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kit/foundation/json.h"

namespace kit {

class Value {
  public:
    enum class Type { Null, String, Bool, Integer, Real, Data, Array, Dictionary };
    using Data = std::vector<uint8_t>;
    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value, std::less<>>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) : v_(std::string(s ? s : "")) {}
    Value(bool b) : v_(b) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) Value(T i) : v_(static_cast<int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(float d) : v_(static_cast<double>(d)) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dictionary d) : v_(std::move(d)) {}

    static Value data(std::string_view bytes) { return Value(Data(bytes.begin(), bytes.end())); }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isString() const { return type() == Type::String; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isData() const { return type() == Type::Data; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Exact accessors: the stored value when the type matches, else an empty one.
    const std::string& asString() const;
    const Data& asData() const;
    const Array& asArray() const;
    const Dictionary& asDictionary() const;
    Array& mutableArray();            // turns the value into an empty array unless it is one
    Dictionary& mutableDictionary();  // likewise for a dictionary

    // Numeric accessors convert between the number types (and read leading numbers of texts, the
    // way user defaults do); anything else gives false / 0.
    bool asBool() const;
    int64_t asInteger() const;
    double asDouble() const;
    double asReal() const { return asDouble(); }

    // Dictionary look-up; a null value when missing or when this is not a dictionary.
    const Value& operator[](std::string_view key) const;
    const Value* find(std::string_view key) const;
    // Array element; a null value when out of range.
    const Value& at(size_t index) const;
    size_t size() const;  // elements of an array or dictionary, else 0

    bool operator==(const Value& other) const = default;

    // JSON bridge: objects become dictionaries, numbers integers or reals, data becomes a Base64
    // text on the way out.
    Json toJson() const;
    static Value fromJson(const Json& json);

  private:
    std::variant<std::monostate, std::string, bool, int64_t, double, Data, Array, Dictionary> v_;
};

}  // namespace kit
