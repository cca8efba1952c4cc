// For the tests' X clients: an XCB reply owned until it goes out of scope
// (libxcb hands each one over to be freed with free).
#pragma once

#include <cstdlib>
#include <memory>

namespace hx::test {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> reply(T* r)
{
    return Reply<T>(r, &std::free);
}

} // namespace hx::test
