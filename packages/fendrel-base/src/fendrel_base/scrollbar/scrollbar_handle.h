// What a scrollbar needs of the thing it scrolls: the viewport, the offset
// (0 at the start, negative towards the end), the content's size and word of
// a thumb drag. Each scroll source gets one small adapter; a source that
// scrolls through a container handle it wraps (`base_handle()`) reuses the
// container's adapter through that handle.
#pragma once

#include <concepts>
#include <memory>
#include <utility>

#include "fendrel/elements/interactivity.h"
#include "fendrel/elements/list_state.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/point.h"
#include "fendrel/geometry/size.h"

namespace fendrel_base::scrollbar {

// Every implementation is a cheap view of a source's shared state, read and
// written with exclusive access each call. Nothing here clamps: the source
// clamps an offset written past its ends at its next layout.
//
// Threading: main-thread-only.
class ScrollbarHandle {
 public:
  virtual ~ScrollbarHandle();

  virtual fendrel::Bounds<fendrel::Pixels> viewport_bounds() const = 0;
  virtual fendrel::Point<fendrel::Pixels> offset() const = 0;
  virtual void set_offset(fendrel::Point<fendrel::Pixels> offset) = 0;
  virtual fendrel::Size<fendrel::Pixels> content_size() const = 0;
  // A thumb drag begins and ends; most sources need not know.
  virtual void start_drag() {}
  virtual void end_drag() {}
};

using SharedScrollbarHandle = std::shared_ptr<ScrollbarHandle>;

// A scrolling container: the bounds and maximum offset its last layout
// recorded, and its shared offset cell.
class ScrollHandleScrollbar final : public ScrollbarHandle {
 public:
  explicit ScrollHandleScrollbar(fendrel::ScrollHandle handle) : m_handle(std::move(handle)) {}

  fendrel::Bounds<fendrel::Pixels> viewport_bounds() const override { return m_handle.bounds(); }
  fendrel::Point<fendrel::Pixels> offset() const override { return m_handle.offset(); }
  void set_offset(fendrel::Point<fendrel::Pixels> offset) override { m_handle.set_offset(offset); }
  // The viewport plus how far it can move, per axis.
  fendrel::Size<fendrel::Pixels> content_size() const override;

 private:
  fendrel::ScrollHandle m_handle;
};

// A source that keeps a container handle of its own (a uniform list's
// handle, a virtual list's): everything goes through that handle, taken
// afresh each call so that a replaced one is followed.
template <class T>
concept HasBaseHandle = requires(const T& source) {
  { source.base_handle() } -> std::convertible_to<fendrel::ScrollHandle>;
};

template <HasBaseHandle T>
class BaseHandleScrollbar final : public ScrollbarHandle {
 public:
  explicit BaseHandleScrollbar(T source) : m_source(std::move(source)) {}

  fendrel::Bounds<fendrel::Pixels> viewport_bounds() const override { return base().viewport_bounds(); }
  fendrel::Point<fendrel::Pixels> offset() const override { return base().offset(); }
  void set_offset(fendrel::Point<fendrel::Pixels> offset) override { base().set_offset(offset); }
  fendrel::Size<fendrel::Pixels> content_size() const override { return base().content_size(); }

 private:
  ScrollHandleScrollbar base() const { return ScrollHandleScrollbar(m_source.base_handle()); }

  T m_source;
};

// A measured list: its pixel offset and viewport, and a content height that
// stays where it was while a thumb drag runs, so that items measured during
// the drag do not move the thumb under the pointer.
class ListStateScrollbar final : public ScrollbarHandle {
 public:
  explicit ListStateScrollbar(fendrel::ListState list) : m_list(std::move(list)) {}

  fendrel::Bounds<fendrel::Pixels> viewport_bounds() const override { return m_list.viewport(); }
  fendrel::Point<fendrel::Pixels> offset() const override { return m_list.scroll_px_offset_for_scrollbar(); }
  void set_offset(fendrel::Point<fendrel::Pixels> offset) override { m_list.set_offset_from_scrollbar(offset); }
  fendrel::Size<fendrel::Pixels> content_size() const override;
  void start_drag() override { m_list.begin_scrollbar_drag(); }
  void end_drag() override { m_list.end_scrollbar_drag(); }

 private:
  fendrel::ListState m_list;
};

// The shared handle of a source; one overload per kind.
inline SharedScrollbarHandle scrollbar_handle(SharedScrollbarHandle handle) { return handle; }
inline SharedScrollbarHandle scrollbar_handle(fendrel::ScrollHandle handle) {
  return std::make_shared<ScrollHandleScrollbar>(std::move(handle));
}
inline SharedScrollbarHandle scrollbar_handle(fendrel::ListState list) {
  return std::make_shared<ListStateScrollbar>(std::move(list));
}
template <HasBaseHandle T>
SharedScrollbarHandle scrollbar_handle(T source) {
  return std::make_shared<BaseHandleScrollbar<T>>(std::move(source));
}

// The kinds `Scrollbar` takes.
template <class T>
concept ScrollbarSource = requires(T source) {
  { scrollbar_handle(std::move(source)) } -> std::same_as<SharedScrollbarHandle>;
};

}  // namespace fendrel_base::scrollbar
