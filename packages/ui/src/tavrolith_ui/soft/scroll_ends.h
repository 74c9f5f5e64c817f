// How much content a scroll handle hides above and below its viewport: the
// one question the soft scroller asks of whichever handle it fades.
//
// Threading: main-thread-only, like the handles.
#pragma once

#include <memory>
#include <utility>

#include "fendrel/elements/interactivity.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel_base/virtual_list/virtual_list.h"

namespace tavrolith_ui::soft {

// (above, below), unclamped: an offset outside its range gives a negative
// amount, which every user takes as nothing hidden.
using Hidden = std::pair<fendrel::Pixels, fendrel::Pixels>;

inline Hidden hidden_of(const fendrel::ScrollHandle& handle) {
  const float y = handle.offset().y.value();
  return {fendrel::Pixels(-y), fendrel::Pixels(handle.max_offset().height.value() + y)};
}

// Threading: main-thread-only.
class ScrollEnds {
 public:
  virtual ~ScrollEnds() = default;
  virtual Hidden hidden() const = 0;
};

// The ends of a plain, a uniform-list or a virtual-list handle, read from
// the handle itself or from the list's base handle.
template <class Handle>
class HandleEnds final : public ScrollEnds {
 public:
  explicit HandleEnds(Handle handle) : m_handle(std::move(handle)) {}
  Hidden hidden() const override {
    if constexpr (std::is_same_v<Handle, fendrel::ScrollHandle>)
      return hidden_of(m_handle);
    else
      return hidden_of(m_handle.base_handle());
  }

 private:
  Handle m_handle;
};

template <class Handle>
std::shared_ptr<const ScrollEnds> scroll_ends(Handle handle) {
  return std::make_shared<const HandleEnds<Handle>>(std::move(handle));
}

}  // namespace tavrolith_ui::soft
