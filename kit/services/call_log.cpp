#include "kit/services/call_log.h"

namespace kit {

std::ostream& operator<<(std::ostream& out, const ServiceCall& call) {
    out << call.name << call.args.dump();
    if (!call.result.is_null()) out << " -> " << call.result.dump();
    return out;
}

void CallLog::record(std::string name, Json args, Json result) {
    std::lock_guard lock(mutex_);
    calls_.push_back({std::move(name), std::move(args), std::move(result)});
}

std::vector<ServiceCall> CallLog::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> CallLog::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    names.reserve(calls_.size());
    for (const auto& call : calls_) names.push_back(call.name);
    return names;
}

std::vector<ServiceCall> CallLog::callsNamed(const std::string& name) const {
    std::lock_guard lock(mutex_);
    std::vector<ServiceCall> found;
    for (const auto& call : calls_)
        if (call.name == name) found.push_back(call);
    return found;
}

void CallLog::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

}  // namespace kit
