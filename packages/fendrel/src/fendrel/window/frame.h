// What one drawn frame of a window produced: its scene, dispatch tree,
// hitboxes, listeners, input handlers, cursor requests, deferred draws and
// element states. A window keeps two: the rendered frame (on screen, what
// input is dispatched against) and the next frame (being drawn).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fendrel/element/any_element.h"
#include "fendrel/element/global_element_id.h"
#include "fendrel/entity/entity_id.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/key_dispatch/dispatch_tree.h"
#include "fendrel/platform/cursor_style.h"
#include "fendrel/platform/platform_input_handler.h"
#include "fendrel/platform/window_params.h"
#include "fendrel/scene/scene.h"
#include "fendrel/tab_stop/tab_stop_map.h"
#include "fendrel/text_system/line_layout_cache.h"
#include "fendrel/window/element_state_map.h"
#include "fendrel/style/text_style.h"
#include "fendrel/util/move_only.h"
#include "fendrel/util/type_id.h"
#include "fendrel/window/element_id.h"
#include "fendrel/window/focus_id.h"
#include "fendrel/window/hitbox.h"
#include "fendrel/window/text_record.h"

namespace fendrel {

class Window;
class App;

// Gets the event's type (which the listener compares with its own), the
// event, the phase, the window and the application.
// Move-only. An interactive element registers about ten per frame, so the
// usual captures (a few shared cells and a hitbox) are kept inline; larger
// ones go to the heap.
class MouseListener {
 public:
  static constexpr std::size_t k_inline_size = 144;
  using Function = MoveOnlyFunction<void(TypeId, const void*, DispatchPhase, Window&, App&), k_inline_size>;

  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, MouseListener>)
      MouseListener(F f)  // NOLINT(google-explicit-constructor)
      : m_callable(std::move(f)) {}
  // A listener that acts on events of `event_type` only: dispatch passes it
  // by for every other type without taking it out of its slot.
  template <class F>
  MouseListener(TypeId event_type, F f) : m_event_type(event_type), m_callable(std::move(f)) {}
  MouseListener(MouseListener&&) noexcept = default;
  MouseListener& operator=(MouseListener&&) noexcept = default;

  bool listens_to(TypeId type) const { return !m_event_type || *m_event_type == type; }

  void operator()(TypeId type, const void* event, DispatchPhase phase, Window& window, App& app) {
    m_callable(type, event, phase, window, app);
  }

 private:
  std::optional<TypeId> m_event_type;
  Function m_callable;
};

// Plain value.
struct CursorStyleRequest {
  std::optional<HitboxId> hitbox;
  CursorStyle style;
};

// A position in the prepaint output of the frame being drawn. Plain value.
struct PrepaintIndex {
  std::size_t hitboxes = 0;
  std::size_t deferred_draws = 0;
  std::size_t dispatch_nodes = 0;
  std::size_t accessed_element_states = 0;
  // View caching: the tooltip requests and the text system's line layouts.
  std::size_t tooltip_requests = 0;
  LineLayoutMark line_layouts;

  friend bool operator==(const PrepaintIndex&, const PrepaintIndex&) = default;
};

// A position in the paint output of the frame being drawn. Plain value.
struct PaintIndex {
  std::size_t scene = 0;
  std::size_t mouse_listeners = 0;
  std::size_t input_handlers = 0;
  std::size_t cursor_styles = 0;
  std::size_t accessed_element_states = 0;
  // View caching: the tab-stop steps and the text system's line layouts.
  std::size_t tab_stops = 0;
  LineLayoutMark line_layouts;

  friend bool operator==(const PaintIndex&, const PaintIndex&) = default;
};

template <class Index>
struct IndexRange {
  Index start;
  Index end;
};

// An element drawn after the main tree, on top of it. Main-thread-only.
struct DeferredDraw {
  EntityId current_view;
  std::uint32_t priority = 0;
  DispatchNodeId parent_node = 0;
  std::vector<ElementId> element_id_stack;
  std::vector<TextStyleRefinement> text_style_stack;
  Pixels rem_size;
  std::optional<Bounds<Pixels>> content_mask;
  // Absent in a draw copied from a reused view.
  std::optional<AnyElement> element;
  Point<Pixels> absolute_offset;
  IndexRange<PrepaintIndex> prepaint_range{};
  IndexRange<PaintIndex> paint_range{};
};

// Threading: main-thread-only.
class Frame {
 public:
  Frame() = default;
  Frame(Frame&&) = default;
  Frame& operator=(Frame&&) = default;

  // Empties every list and map (keeping their storage), clears the dispatch
  // tree and the scene, and forgets the focus; `window_active` stays.
  void clear();
  // Moves over from `previous` the element states whose keys this frame
  // read without storing them again, then finishes the scene.
  void finish(Frame& previous);
  // The cursor the frame asks for at the window's hit test, from the last
  // request back: the first hovered hitbox's request is kept, and a request
  // that names no hitbox ends the walk with its own style. The captured
  // hitbox (a drag's) counts as hovered wherever the pointer is.
  std::optional<CursorStyle> cursor_style(const HitTestResult& hit_test, std::optional<HitboxId> captured) const;
  HitTestResult hit_test(Point<Pixels> position) const { return fendrel::hit_test(hitboxes, position); }

  std::optional<FocusId> focus;
  bool window_active = false;
  ElementStateMap element_states;
  // The keys read in this frame. An element's key borrows the id it was
  // given for the frame (`Window::push_frame_element_id`), which the
  // window's table keeps until a frame without the path ends: such a key is
  // read only in this frame and the next one, and only dropped after that.
  std::vector<ElementStateKey> accessed_element_states;
  std::vector<std::optional<MouseListener>> mouse_listeners;
  DispatchTree dispatch_tree;
  Scene scene;
  std::vector<Hitbox> hitboxes;
  std::vector<std::pair<WindowControlArea, Hitbox>> window_control_hitboxes;
  std::vector<DeferredDraw> deferred_draws;
  std::vector<std::unique_ptr<PlatformInputHandler>> input_handlers;
  std::vector<CursorStyleRequest> cursor_styles;
  // The keyboard tab order painted in this frame.
  TabStopMap tab_stops;
  // The glyphs and covers painted, while the window records them.
  TextRecord text_record;
};

}  // namespace fendrel
