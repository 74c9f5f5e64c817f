// The boxed measure function of a measured leaf: called with the known sizes
// and the available space (logical pixels), the window and the app; answers
// the leaf's content size.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "fendrel/forward.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"
#include "fendrel/tamsel/available_space.h"
#include "fendrel/tamsel/layout_id.h"

namespace fendrel {

// A move-only callable. A small callable (the usual lambda capturing a few
// values or pointers) is stored inline, so a frame that requests thousands
// of measured leaves does not allocate one box per leaf; a larger one is
// boxed once. (std::move_only_function of g++ 12 needs complete parameter
// types, and the window and app are only declared here.) May be called many
// times.
//
// Threading: main-thread-only.
class MeasureFn {
 public:
  MeasureFn() = default;
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, MeasureFn>)
      MeasureFn(F function)  // NOLINT(google-explicit-constructor)
  {
    if constexpr (stored_inline<F>) {
      m_callable = std::construct_at(reinterpret_cast<Model<F>*>(m_storage), std::move(function));
    } else {
      m_heap = std::make_unique<Model<F>>(std::move(function));
      m_callable = m_heap.get();
    }
  }
  MeasureFn(MeasureFn&& other) noexcept { take(other); }
  MeasureFn& operator=(MeasureFn&& other) noexcept {
    if (this != &other) {
      reset();
      take(other);
    }
    return *this;
  }
  MeasureFn(const MeasureFn&) = delete;
  MeasureFn& operator=(const MeasureFn&) = delete;
  ~MeasureFn() { reset(); }

  explicit operator bool() const { return m_callable != nullptr; }

  Size<Pixels> operator()(Size<std::optional<Pixels>> known, Size<AvailableSpace> available, Window& window, App& app) {
    return m_callable->call(known, available, window, app);
  }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual Size<Pixels> call(Size<std::optional<Pixels>> known, Size<AvailableSpace> available, Window& window,
                              App& app) = 0;
    // Move-constructs this inline callable into `storage`, destroys this one
    // and returns the new one. Only called for inline callables.
    virtual Concept* relocate(void* storage) noexcept = 0;
  };
  template <class F>
  struct Model final : Concept {
    explicit Model(F function) : function(std::move(function)) {}
    Size<Pixels> call(Size<std::optional<Pixels>> known, Size<AvailableSpace> available, Window& window,
                      App& app) override {
      return function(known, available, window, app);
    }
    Concept* relocate(void* storage) noexcept override {
      Model* moved = std::construct_at(static_cast<Model*>(storage), std::move(function));
      std::destroy_at(this);
      return moved;
    }
    F function;
  };

  static constexpr std::size_t inline_size = 48;
  template <class F>
  static constexpr bool stored_inline = sizeof(Model<F>) <= inline_size &&
                                        alignof(Model<F>) <= alignof(std::max_align_t) &&
                                        std::is_nothrow_move_constructible_v<F>;

  void take(MeasureFn& other) noexcept {
    if (other.m_heap) {
      m_heap = std::move(other.m_heap);
      m_callable = m_heap.get();
    } else if (other.m_callable) {
      m_callable = other.m_callable->relocate(m_storage);
    }
    other.m_callable = nullptr;
  }
  void reset() noexcept {
    if (m_heap)
      m_heap.reset();
    else if (m_callable)
      std::destroy_at(m_callable);
    m_callable = nullptr;
  }

  alignas(std::max_align_t) std::byte m_storage[inline_size];
  std::unique_ptr<Concept> m_heap;
  // The callable, inline or boxed; null when empty.
  Concept* m_callable = nullptr;
};

}  // namespace fendrel
