#pragma once
// Failure conventions shared by every component.
//
// A fallible operation returns Result<T>: the value, or the complete message
// text of what went wrong. A broken invariant or broken wiring throws Broken;
// every entry point from the host catches it (and anything else) and answers
// with a failed call. Nothing throws on the audio thread.
#include <expected>
#include <stdexcept>
#include <string>
#include <utility>

namespace common {

template <class T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected<std::string>(std::move(message));
}

// A failure passed on unchanged to the caller, whatever the value type on
// either side: `if (!r) return common::pass_on(std::move(r));` moves the
// message out; a result that is still read afterwards (or held const) is
// passed as an lvalue and its message copied.
template <class T, class E>
std::unexpected<E> pass_on(std::expected<T, E>&& r) {
    return std::unexpected<E>(std::move(r.error()));
}

template <class T, class E>
std::unexpected<E> pass_on(const std::expected<T, E>& r) {
    return std::unexpected<E>(r.error());
}

class Broken : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace common
