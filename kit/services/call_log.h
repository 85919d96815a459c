// The record that every service stand-in keeps of the calls made to it: each call in order, with
// its arguments and, where the call answers, its answer. Tests read it to check which calls the app
// made and in which order.
#pragma once

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "kit/foundation/json.h"

namespace kit {

struct ServiceCall {
    std::string name;  // the method, e.g. "startWithAppKey"
    Json args;         // the arguments by name (an object)
    Json result;       // the answer; null for calls that answer nothing

    ServiceCall(std::string name, Json args = Json::object(), Json result = nullptr)
        : name(std::move(name)), args(std::move(args)), result(std::move(result)) {}

    bool operator==(const ServiceCall&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ServiceCall& call);

// Thread-safe.
class CallLog {
  public:
    void record(std::string name, Json args = Json::object(), Json result = nullptr);

    std::vector<ServiceCall> calls() const;
    // The calls' names in order.
    std::vector<std::string> names() const;
    // The calls of one name in order.
    std::vector<ServiceCall> callsNamed(const std::string& name) const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<ServiceCall> calls_;
};

}  // namespace kit
