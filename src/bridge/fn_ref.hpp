#pragma once
// A non-owning reference to something callable, for callbacks that run
// inside the call that receives them (engine reports, host-value polls).
// It neither allocates nor copies the callable: the callable must outlive
// the call, which a lambda written at the call site always does.
#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace loomwright_bridge {

template <class Signature>
class FnRef;

template <class R, class... Args>
class FnRef<R(Args...)> {
public:
    template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, FnRef> &&
             std::is_invocable_r_v<R, std::remove_reference_t<F>&, Args...>) FnRef(F&& f)
    noexcept  // NOLINT: implicit by design, like a function pointer
        : target_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* target, Args... args) -> R {
              return std::invoke(*static_cast<std::remove_reference_t<F>*>(target),
                                 std::forward<Args>(args)...);
          }) {}

    R operator()(Args... args) const { return call_(target_, std::forward<Args>(args)...); }

private:
    void* target_;
    R (*call_)(void*, Args...);
};

}  // namespace loomwright_bridge
