// The boxed measure function of a measured leaf: called with the known sizes
// and the available space (logical pixels), the window and the app; answers
// the leaf's content size.
#pragma once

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

// A move-only callable, boxed once. (std::move_only_function of g++ 12 needs
// complete parameter types, and the window and app are only declared here.)
// May be called many times.
//
// Threading: main-thread-only.
class MeasureFn {
 public:
  MeasureFn() = default;
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, MeasureFn>)
      MeasureFn(F function)  // NOLINT(google-explicit-constructor)
      : m_callable(std::make_unique<Model<F>>(std::move(function))) {}

  explicit operator bool() const { return m_callable != nullptr; }

  Size<Pixels> operator()(Size<std::optional<Pixels>> known, Size<AvailableSpace> available, Window& window, App& app) {
    return m_callable->call(known, available, window, app);
  }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual Size<Pixels> call(Size<std::optional<Pixels>> known, Size<AvailableSpace> available, Window& window,
                              App& app) = 0;
  };
  template <class F>
  struct Model final : Concept {
    explicit Model(F function) : function(std::move(function)) {}
    Size<Pixels> call(Size<std::optional<Pixels>> known, Size<AvailableSpace> available, Window& window,
                      App& app) override {
      return function(known, available, window, app);
    }
    F function;
  };

  std::unique_ptr<Concept> m_callable;
};

}  // namespace fendrel
