// Objects that ask the servers for something, and how their answers are delivered.
//
// A requestor names, for each kind of request it sends, a call-back by its selector text, e.g.
// "operation:getCmsContentListDidFinish:contentList:". It registers one handler per selector,
// together with the handler's number of arguments counted the way a method signature counts them:
// the receiver and the selector first, then the operation, the error and the results, one per
// keyword after the error. The request layer looks the selector up when an exchange ends and
// calls the handler with the operation, the error (none on success) and the operation's results.
//
// Main thread only.
#pragma once

#include <any>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "kit/foundation/error.h"

class CommonOperation;

// The results handed to a call-back after the operation and the error, in order. An empty value
// stands for nil.
using CallbackValues = std::vector<std::any>;

// What a call-back receives.
struct CallbackArguments {
    std::shared_ptr<CommonOperation> operation;
    kit::OptError error;
    CallbackValues values;  // the third and later visible arguments
};

class Requestor {
  public:
    // A handler's shape: its number of arguments, counting the receiver and the selector (so a
    // call-back that takes the operation and the error has 4).
    struct MethodSignature {
        std::size_t numberOfArguments = 0;
    };
    using Handler = std::function<void(Requestor& self, const CallbackArguments& arguments)>;

    virtual ~Requestor() = default;

    // The signature of the handler registered under the selector, or none.
    std::optional<MethodSignature> methodSignatureForSelector(const std::string& selector) const;
    // Calls the handler registered under the selector; false when there is none.
    bool performCallback(const std::string& selector, const CallbackArguments& arguments);

    // "<ClassName: 0x...>", for console lines.
    virtual std::string description() const;

    // The result at `index` of the values as a `T`: the value itself when it holds a `T`, `T{}`
    // (nil) when it is nil or missing. A value of another type is a mistake of the call-back's
    // author: it arrives as nil, with a console line naming the selector, the type the call-back
    // takes and the type the operation delivered.
    template <class T>
    static T callbackValue(const std::string& selector, const CallbackValues& values,
                           std::size_t index) {
        if (index >= values.size() || !values[index].has_value()) return T{};
        if (const auto* v = std::any_cast<T>(&values[index])) return *v;
        reportMismatchedValue(selector, index, typeid(T), values[index].type());
        return T{};
    }

  protected:
    // Registers (or replaces) a handler by hand, with the number of arguments it stands for.
    void registerCallback(std::string selector, std::size_t numberOfArguments, Handler handler);

    // Registers a member function taking the operation, the error and then one parameter per
    // result; its number of arguments follows from its parameters.
    template <class Self, class... Results>
    void registerCallback(std::string selector,
                          void (Self::*method)(const std::shared_ptr<CommonOperation>&,
                                               const kit::OptError&, Results...)) {
        Handler handler = [method, selector](Requestor& self, const CallbackArguments& a) {
            auto* target = dynamic_cast<Self*>(&self);
            if (!target) return;
            callWith<Self, Results...>(*target, method, selector, a,
                                       std::index_sequence_for<Results...>{});
        };
        registerCallback(std::move(selector), 4 + sizeof...(Results), std::move(handler));
    }

  private:
    template <class Self, class... Results, std::size_t... I>
    static void callWith(Self& target,
                         void (Self::*method)(const std::shared_ptr<CommonOperation>&,
                                              const kit::OptError&, Results...),
                         const std::string& selector, const CallbackArguments& a,
                         std::index_sequence<I...>) {
        (target.*method)(a.operation, a.error,
                         callbackValue<std::decay_t<Results>>(selector, a.values, I)...);
    }

    // The console line of a result of the wrong type; `index` counts from the first result.
    static void reportMismatchedValue(const std::string& selector, std::size_t index,
                                      const std::type_info& expected,
                                      const std::type_info& delivered);

    struct Entry {
        std::size_t numberOfArguments = 0;
        Handler handler;
    };
    std::map<std::string, Entry> callbacks_;
};
