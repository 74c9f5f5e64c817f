// A non-owning reference to a callable, for type-erased operations that call
// a callback only while they run.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace fendrel {

template <class Signature>
class FunctionRef;

// Refers to a callable that must outlive the call it is passed to; costs no
// allocation. Threading: as the callable.
template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
  FunctionRef(F&& f)  // NOLINT: implicit, like a function pointer
      : m_object(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        m_call([](void* object, Args... args) -> R {
          return std::invoke(*static_cast<std::remove_reference_t<F>*>(object), std::forward<Args>(args)...);
        }) {}

  R operator()(Args... args) const { return m_call(m_object, std::forward<Args>(args)...); }

 private:
  void* m_object;
  R (*m_call)(void*, Args...);
};

}  // namespace fendrel
