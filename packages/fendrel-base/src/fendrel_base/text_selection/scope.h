// Selection scopes: the regions of a window (a dialog, a side sheet) whose
// text is selected apart from the rest. Every participant belongs to the
// scope that is open around it when it registers, and every window has one
// active scope whose participants alone take part in pointer gestures, show
// the selection and are copied. The window's base content has no scope.
//
// A component that opens a layer takes a fresh `TextSelectionScopeId` and
// wraps the layer's content in a `TextSelectionScopeMarker`; the component
// that knows which layer is on top activates that layer's scope with
// `TextSelection::activate_scope`, and hands it back with
// `TextSelection::close_scope` when the layer closes.
//
// Everything here is main-thread-only, except the identifier counter, which
// is process-wide and atomic.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/element/any_element.h"
#include "fendrel/element/element.h"
#include "fendrel/element/global_element_id.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/platform/window_id.h"
#include "fendrel/window/element_id.h"
#include "fendrel_base/text_selection/text_selection.h"

namespace fendrel_base::text_selection {

// An application global: the scopes open in each window at this moment of a
// frame phase, innermost last. Every push is matched by a pop in the same
// phase, so between elements and between frames the map is empty: a window
// has an entry only while its stack is not empty.
struct TextSelectionScopeStacks {
  std::unordered_map<fendrel::WindowId, std::vector<TextSelectionScopeId>> stacks;
};

// An application global: the scope activated for a window that has no
// selection state yet. The state takes it out when it is made.
struct PendingTextSelectionScopes {
  std::unordered_map<fendrel::WindowId, TextSelectionScopeId> scopes;
};

// Opens `scope` in the window: participants that register until the
// matching pop belong to it. Nested scopes stack up; the same identifier may
// be pushed more than once.
void push_text_selection_scope(fendrel::WindowId window, TextSelectionScopeId scope, fendrel::App& app);
// Closes the window's innermost scope; nothing for a window with no open
// scope. Only after a push in the same application: fatal with the missing
// global's message when no scope was ever pushed.
void pop_text_selection_scope(fendrel::WindowId window, fendrel::App& app);
// The window's innermost open scope; none outside every marker.
std::optional<TextSelectionScopeId> open_text_selection_scope(fendrel::WindowId window, const fendrel::App& app);
// Takes the window's pending scope out of the pending map, if any.
std::optional<TextSelectionScopeId> take_pending_text_selection_scope(fendrel::WindowId window, fendrel::App& app);

// Sets the value the next `TextSelectionScopeId::next` hands out (0, never
// an identifier, counts as 1), so that a test can reach the counter's end.
// Never for production code. Thread-safe.
void set_text_selection_scope_counter_for_tests(std::uint64_t next);

// Opens a scope around its content in each of the three phases of a frame
// (request layout, prepaint, paint), so that every participant drawn inside
// registers with it; the innermost marker wins for nested layers. Takes no
// room and draws nothing of its own: its bounds are its content's. Plain
// value; one per frame, made by the layer's owner.
class TextSelectionScopeMarker {
 public:
  using RequestLayoutState = fendrel::NoState;
  using PrepaintState = fendrel::NoState;

  template <class T>
  TextSelectionScopeMarker(TextSelectionScopeId scope, T&& content)
      : m_scope(scope), m_content(fendrel::into_any_element(std::forward<T>(content))) {}
  TextSelectionScopeMarker(TextSelectionScopeMarker&&) noexcept = default;
  TextSelectionScopeMarker& operator=(TextSelectionScopeMarker&&) noexcept = default;

  TextSelectionScopeId scope() const { return m_scope; }

  std::optional<fendrel::ElementId> id() const { return std::nullopt; }
  std::pair<fendrel::LayoutId, fendrel::NoState> request_layout(const std::optional<fendrel::GlobalElementId>& id,
                                                                fendrel::Window& window, fendrel::App& app);
  fendrel::NoState prepaint(const std::optional<fendrel::GlobalElementId>& id,
                            fendrel::Bounds<fendrel::Pixels> bounds, fendrel::NoState& none, fendrel::Window& window,
                            fendrel::App& app);
  void paint(const std::optional<fendrel::GlobalElementId>& id, fendrel::Bounds<fendrel::Pixels> bounds,
             fendrel::NoState& none, fendrel::NoState& prepainted, fendrel::Window& window, fendrel::App& app);

 private:
  TextSelectionScopeId m_scope;
  fendrel::AnyElement m_content;
};

}  // namespace fendrel_base::text_selection
