// Once-only initialisation.
#pragma once

#include <mutex>
#include <utility>

namespace kit {

using OnceToken = std::once_flag;

template <typename F>
void once(OnceToken& token, F&& f) {
    std::call_once(token, std::forward<F>(f));
}

}  // namespace kit
