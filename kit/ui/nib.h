// Nibs: layouts built in code. A nib is a builder registered under a name (the class name of the
// screen or cell it lays out) that makes the nib's top-level objects anew on each load and wires
// them to the owner (the controller or cell class that loads it), as a layout file would.
//
// Loading a name that no builder is registered under fails with an error value. After a builder
// has run, every view of the top-level objects' trees that is a NibObject is sent awakeFromNib,
// deepest views first, so a cell sees its subviews awake before itself.
//
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/error.h"

namespace kit {

class View;
class Responder;

// Views that want to finish their set-up once their nib has built them.
class NibObject {
  public:
    virtual ~NibObject() = default;
    virtual void awakeFromNib() {}
};

inline constexpr const char* kNibErrorDomain = "kit.nib";
enum NibErrorCode : long {
    NibErrorNotFound = 1,  // no builder under the name
    NibErrorEmpty = 2,     // the builder made nothing
};

class NibRegistry {
  public:
    using Objects = std::vector<std::shared_ptr<View>>;
    // The owner may be null (a cell class loading its own nib has no owner object).
    using Builder = std::function<Objects(const std::shared_ptr<Responder>& owner)>;

    struct Result {
        Objects objects;
        OptError error;
        explicit operator bool() const { return !error.has_value(); }
    };

    static NibRegistry& shared();

    // Registers (or replaces) the builder of a nib.
    void registerNib(const std::string& name, Builder builder);
    void unregisterNib(const std::string& name);
    bool hasNib(const std::string& name) const;

    // Builds the nib's top-level objects for `owner`. Fails with NibErrorNotFound when no builder
    // is registered under the name, and with NibErrorEmpty when the builder made no object.
    Result load(const std::string& name, const std::shared_ptr<Responder>& owner = nullptr) const;

  private:
    std::map<std::string, Builder> builders_;
};

}  // namespace kit
