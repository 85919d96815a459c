#include "kit/foundation/property_list.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

#include "kit/foundation/app_home.h"

namespace kit {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the property-list epoch.
constexpr double kPlistEpoch = 978307200.0;
constexpr int kMaxDepth = 512;

struct PlistDeleter {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

std::optional<Value> fromPlist(plist_t node, int depth) {
    if (!node || depth > kMaxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // Signed integers travel as their two's-complement bits.
            return Value(static_cast<int64_t>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            uint64_t len = 0;
            const char* s = plist_get_string_ptr(node, &len);
            return Value(std::string(s ? s : "", s ? len : 0));
        }
        case PLIST_DATA: {
            uint64_t len = 0;
            const char* p = plist_get_data_ptr(node, &len);
            const auto* b = reinterpret_cast<const uint8_t*>(p);
            return Value(Value::Data(b, b + (p ? len : 0)));
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            return Value(kPlistEpoch + sec + usec / 1e6);
        }
        case PLIST_UID: {
            uint64_t u = 0;
            plist_get_uid_val(node, &u);
            return Value(static_cast<int64_t>(u));
        }
        case PLIST_ARRAY: {
            Value::Array a;
            uint32_t n = plist_array_get_size(node);
            a.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                auto v = fromPlist(plist_array_get_item(node, i), depth + 1);
                if (!v) return std::nullopt;
                a.push_back(std::move(*v));
            }
            return Value(std::move(a));
        }
        case PLIST_DICT: {
            Value::Dictionary d;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            if (!it) return Value(std::move(d));
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                if (!item) {
                    std::free(key);
                    break;
                }
                auto v = fromPlist(item, depth + 1);
                if (!v) {
                    std::free(key);
                    std::free(it);
                    return std::nullopt;
                }
                d[key ? key : ""] = std::move(*v);
                std::free(key);
            }
            std::free(it);
            return Value(std::move(d));
        }
        default:
            return std::nullopt;
    }
}

plist_t toPlist(const Value& v) {
    switch (v.type()) {
        case Value::Type::Null:
            return plist_new_string("");  // property lists have no null
        case Value::Type::String:
            return plist_new_string(v.asString().c_str());
        case Value::Type::Bool:
            return plist_new_bool(v.asBool() ? 1 : 0);
        case Value::Type::Integer:
            return plist_new_uint(static_cast<uint64_t>(v.asInteger()));
        case Value::Type::Real:
            return plist_new_real(v.asDouble());
        case Value::Type::Data: {
            const auto& d = v.asData();
            return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
        }
        case Value::Type::Array: {
            plist_t a = plist_new_array();
            for (const Value& item : v.asArray()) plist_array_append_item(a, toPlist(item));
            return a;
        }
        case Value::Type::Dictionary: {
            plist_t d = plist_new_dict();
            for (const auto& [k, item] : v.asDictionary()) {
                if (item.isNull()) continue;
                plist_dict_set_item(d, k.c_str(), toPlist(item));
            }
            return d;
        }
    }
    return plist_new_string("");
}

}  // namespace

std::optional<Value> parsePropertyList(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) return std::nullopt;
    PlistPtr holder(root);
    return fromPlist(root, 0);
}

std::optional<Value> loadPropertyList(const std::string& path) {
    auto bytes = readFile(path);
    if (!bytes) return std::nullopt;
    return parsePropertyList(*bytes);
}

std::string serializePropertyList(const Value& value, PlistFormat format) {
    PlistPtr root(toPlist(value));
    char* out = nullptr;
    uint32_t len = 0;
    if (format == PlistFormat::Binary)
        plist_to_bin(static_cast<plist_t>(root.get()), &out, &len);
    else
        plist_to_xml(static_cast<plist_t>(root.get()), &out, &len);
    std::string result(out ? out : "", out ? len : 0);
    if (format == PlistFormat::Binary)
        plist_to_bin_free(out);
    else
        plist_to_xml_free(out);
    return result;
}

bool writePropertyList(const std::string& path, const Value& value, PlistFormat format,
                       mode_t mode) {
    std::string bytes = serializePropertyList(value, format);
    if (bytes.empty()) return false;
    return writeFileAtomically(path, bytes, mode);
}

}  // namespace kit
