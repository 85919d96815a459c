/*
 * Keeps a name-to-builder table in one shared registry and loads a nib by running its builder.
 * Null results are dropped, and awakeFromNib is sent through each remaining view tree. A missing
 * or empty builder, or a build that leaves no objects, comes back as an error in Result rather
 * than as objects.
 */
#include "kit/ui/nib.h"

#include "kit/foundation/shared_instance.h"
#include "kit/ui/view.h"

namespace kit {

namespace {

// Subviews are awoken before the view itself, so children are always ready first. Views that are
// not NibObjects are passed through, and null views are skipped.
void awake(const ViewPtr& view) {
    if (!view) return;
    // Copy: awakeFromNib may change the tree.
    auto subviews = view->subviews();
    for (const auto& sub : subviews) awake(sub);
    if (auto* object = dynamic_cast<NibObject*>(view.get())) object->awakeFromNib();
}

}  // namespace

NibRegistry& NibRegistry::shared() {
    // Registrations are the program's structure: kept across tests.
    static constexpr SharedInstance<NibRegistry> shared{
        [] { return std::make_shared<NibRegistry>(); }, &SharedInstance<NibRegistry>::keep};
    return *shared.get();
}

void NibRegistry::registerNib(const std::string& name, Builder builder) {
    builders_[name] = std::move(builder);
}

void NibRegistry::unregisterNib(const std::string& name) {
    builders_.erase(name);
}

bool NibRegistry::hasNib(const std::string& name) const {
    return builders_.count(name) != 0;
}

NibRegistry::Result NibRegistry::load(const std::string& name,
                                      const std::shared_ptr<Responder>& owner) const {
    Result result;
    auto it = builders_.find(name);
    // A name registered with an empty builder counts as not found.
    if (it == builders_.end() || !it->second) {
        result.error = Error(kNibErrorDomain, NibErrorNotFound, nullptr,
                             "Could not load the nib named '" + name + "'");
        return result;
    }
    // Copy the builder: it may register other nibs while it runs.
    Builder builder = it->second;
    result.objects = builder(owner);
    // Nulls are removed before the emptiness check, so a builder that returns only nulls fails
    // with NibErrorEmpty.
    std::erase(result.objects, nullptr);
    if (result.objects.empty()) {
        result.error = Error(kNibErrorDomain, NibErrorEmpty, nullptr,
                             "The nib named '" + name + "' holds no objects");
        return result;
    }
    for (const auto& object : result.objects) awake(object);
    return result;
}

}  // namespace kit
