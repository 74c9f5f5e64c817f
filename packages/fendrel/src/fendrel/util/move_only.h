// A move-only owner of a callable. Unlike g++ 12's std::move_only_function,
// it accepts parameter types that are still incomplete where it is named (a
// callback on `App&` declared inside `App`).
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace fendrel {

template <class Signature, std::size_t InlineSize = 4 * sizeof(void*)>
class MoveOnlyFunction;

// Small callables (up to `InlineSize` bytes, four pointers by default,
// movable without throwing) live inline; larger ones on the heap. Callbacks
// made by the thousand every frame take a larger inline size so that the
// usual captures (a few shared cells and a hitbox) cost no allocation.
// Calling an empty one is undefined, as for a null function pointer: check
// with `operator bool` first.
//
// Threading: as the callable.
template <class R, class... Args, std::size_t InlineSize>
class MoveOnlyFunction<R(Args...), InlineSize> {
 public:
  MoveOnlyFunction() = default;
  MoveOnlyFunction(std::nullptr_t) {}  // NOLINT: implicit, like a function pointer

  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, MoveOnlyFunction> &&
             std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
  MoveOnlyFunction(F&& f) {  // NOLINT: implicit, like std::function
    using D = std::decay_t<F>;
    if constexpr (fits_inline<D>) {
      ::new (static_cast<void*>(m_storage)) D(std::forward<F>(f));
      m_ops = &inline_ops<D>;
    } else {
      ::new (static_cast<void*>(m_storage)) D*(new D(std::forward<F>(f)));
      m_ops = &heap_ops<D>;
    }
  }

  MoveOnlyFunction(MoveOnlyFunction&& other) noexcept : m_ops(std::exchange(other.m_ops, nullptr)) {
    if (m_ops)
      m_ops->move(other.m_storage, m_storage);
  }
  MoveOnlyFunction& operator=(MoveOnlyFunction&& other) noexcept {
    if (this != &other) {
      MoveOnlyFunction dropped(std::move(*this));
      m_ops = std::exchange(other.m_ops, nullptr);
      if (m_ops)
        m_ops->move(other.m_storage, m_storage);
    }
    return *this;
  }
  MoveOnlyFunction& operator=(std::nullptr_t) noexcept {
    MoveOnlyFunction dropped(std::move(*this));
    return *this;
  }
  MoveOnlyFunction(const MoveOnlyFunction&) = delete;
  MoveOnlyFunction& operator=(const MoveOnlyFunction&) = delete;
  ~MoveOnlyFunction() {
    if (m_ops)
      m_ops->destroy(m_storage);
  }

  explicit operator bool() const { return m_ops != nullptr; }
  // Whether a callable of type F is kept inline rather than on the heap.
  template <class F>
  static constexpr bool stores_inline() {
    return fits_inline<std::decay_t<F>>;
  }

  R operator()(Args... args) { return m_ops->call(m_storage, std::forward<Args>(args)...); }

 private:
  static constexpr std::size_t k_inline_size = InlineSize < sizeof(void*) ? sizeof(void*) : InlineSize;

  template <class D>
  static constexpr bool fits_inline = sizeof(D) <= k_inline_size && alignof(D) <= alignof(std::max_align_t) &&
                                      std::is_nothrow_move_constructible_v<D>;

  struct Ops {
    R (*call)(void*, Args&&...);
    void (*move)(void* from, void* to) noexcept;
    void (*destroy)(void*) noexcept;
  };

  template <class D>
  static constexpr Ops inline_ops{
      [](void* storage, Args&&... args) -> R {
        return std::invoke(*std::launder(static_cast<D*>(storage)), std::forward<Args>(args)...);
      },
      [](void* from, void* to) noexcept {
        D* source = std::launder(static_cast<D*>(from));
        ::new (to) D(std::move(*source));
        source->~D();
      },
      [](void* storage) noexcept { std::launder(static_cast<D*>(storage))->~D(); },
  };

  template <class D>
  static constexpr Ops heap_ops{
      [](void* storage, Args&&... args) -> R {
        return std::invoke(**std::launder(static_cast<D**>(storage)), std::forward<Args>(args)...);
      },
      [](void* from, void* to) noexcept { ::new (to) D*(*std::launder(static_cast<D**>(from))); },
      [](void* storage) noexcept { delete *std::launder(static_cast<D**>(storage)); },
  };

  alignas(std::max_align_t) std::byte m_storage[k_inline_size];
  const Ops* m_ops = nullptr;
};

}  // namespace fendrel
