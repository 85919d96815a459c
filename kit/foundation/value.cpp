#include "kit/foundation/value.h"

#include <cmath>

#include "kit/foundation/digest.h"
#include "kit/foundation/text_number.h"

namespace kit {

namespace {
const std::string kEmptyString;
const Value::Data kEmptyData;
const Value::Array kEmptyArray;
const Value::Dictionary kEmptyDictionary;
const Value kNull;
}  // namespace

const std::string& Value::asString() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    return kEmptyString;
}

const Value::Data& Value::asData() const {
    if (auto* d = std::get_if<Data>(&v_)) return *d;
    return kEmptyData;
}

const Value::Array& Value::asArray() const {
    if (auto* a = std::get_if<Array>(&v_)) return *a;
    return kEmptyArray;
}

const Value::Dictionary& Value::asDictionary() const {
    if (auto* d = std::get_if<Dictionary>(&v_)) return *d;
    return kEmptyDictionary;
}

Value::Array& Value::mutableArray() {
    if (!isArray()) v_ = Array{};
    return std::get<Array>(v_);
}

Value::Dictionary& Value::mutableDictionary() {
    if (!isDictionary()) v_ = Dictionary{};
    return std::get<Dictionary>(v_);
}

bool Value::asBool() const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(v_);
        case Type::Integer:
            return std::get<int64_t>(v_) != 0;
        case Type::Real: {
            double d = std::get<double>(v_);
            return d != 0 && !std::isnan(d);
        }
        case Type::String:
            return parseLeadingBool(std::get<std::string>(v_));
        default:
            return false;
    }
}

int64_t Value::asInteger() const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(v_) ? 1 : 0;
        case Type::Integer:
            return std::get<int64_t>(v_);
        case Type::Real:
            return truncateToInteger(std::get<double>(v_));
        case Type::String:
            return parseLeadingInteger(std::get<std::string>(v_));
        default:
            return 0;
    }
}

double Value::asDouble() const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(v_) ? 1.0 : 0.0;
        case Type::Integer:
            return static_cast<double>(std::get<int64_t>(v_));
        case Type::Real:
            return std::get<double>(v_);
        case Type::String:
            return parseLeadingDouble(std::get<std::string>(v_));
        default:
            return 0.0;
    }
}

const Value* Value::find(std::string_view key) const {
    auto* d = std::get_if<Dictionary>(&v_);
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

const Value& Value::operator[](std::string_view key) const {
    const Value* v = find(key);
    return v ? *v : kNull;
}

const Value& Value::at(size_t index) const {
    auto* a = std::get_if<Array>(&v_);
    if (!a || index >= a->size()) return kNull;
    return (*a)[index];
}

size_t Value::size() const {
    if (auto* a = std::get_if<Array>(&v_)) return a->size();
    if (auto* d = std::get_if<Dictionary>(&v_)) return d->size();
    return 0;
}

Json Value::toJson() const {
    switch (type()) {
        case Type::Null:
            return nullptr;
        case Type::String:
            return std::get<std::string>(v_);
        case Type::Bool:
            return std::get<bool>(v_);
        case Type::Integer:
            return std::get<int64_t>(v_);
        case Type::Real:
            return std::get<double>(v_);
        case Type::Data: {
            const Data& d = std::get<Data>(v_);
            return base64Encode(
                std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
        }
        case Type::Array: {
            Json out = Json::array();
            for (const Value& v : std::get<Array>(v_)) out.push_back(v.toJson());
            return out;
        }
        case Type::Dictionary: {
            Json out = Json::object();
            for (const auto& [k, v] : std::get<Dictionary>(v_)) out[k] = v.toJson();
            return out;
        }
    }
    return nullptr;
}

Value Value::fromJson(const Json& json) {
    switch (json.type()) {
        case Json::value_t::string:
            return Value(json.get_ref<const std::string&>());
        case Json::value_t::boolean:
            return Value(json.get<bool>());
        case Json::value_t::number_integer:
            return Value(json.get<int64_t>());
        case Json::value_t::number_unsigned: {
            uint64_t u = json.get<uint64_t>();
            if (u > static_cast<uint64_t>(INT64_MAX)) return Value(static_cast<double>(u));
            return Value(static_cast<int64_t>(u));
        }
        case Json::value_t::number_float:
            return Value(json.get<double>());
        case Json::value_t::array: {
            Array a;
            a.reserve(json.size());
            for (const Json& j : json) a.push_back(fromJson(j));
            return Value(std::move(a));
        }
        case Json::value_t::object: {
            Dictionary d;
            for (auto it = json.begin(); it != json.end(); ++it) d[it.key()] = fromJson(it.value());
            return Value(std::move(d));
        }
        case Json::value_t::binary: {
            const auto& b = json.get_binary();
            return Value(Data(b.begin(), b.end()));
        }
        default:
            return Value();
    }
}

}  // namespace kit
