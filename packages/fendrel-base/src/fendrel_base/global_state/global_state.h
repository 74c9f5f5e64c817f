// The little application-wide state that the base library's controls share:
// when the latest touch was noted, which deferred popovers are open, the
// stack of text views being drawn and their paint ordinal, and whether the
// window's text selection is held back. Also the position of an item in a
// sectioned table, `IndexPath`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fendrel/entity/entity.h"
#include "fendrel/executor/instant.h"
#include "fendrel/forward.h"

namespace fendrel_base {

// A marker without payload whose only news is whether somebody still holds
// it: a deferred popover keeps its token while it is open.
struct LivenessToken {};
using LivenessHandle = std::shared_ptr<const LivenessToken>;

// Threading: main-thread-only, an application global.
struct GlobalState {
  std::optional<fendrel::Instant> last_touch_at;
  // Weak: a popover that drops its token leaves the count without a word.
  std::vector<std::weak_ptr<const LivenessToken>> deferred_popovers;
  // The text views being drawn, innermost last.
  std::vector<fendrel::AnyEntity> text_view_stack;
  // Handed to text views and selectable texts as they prepaint, so that the
  // window selection orders them as the frame lays them out; the
  // text-selection layer restarts it at 1 every frame.
  std::uint64_t text_paint_counter = 1;
  bool text_selection_suppressed = false;

  // The installed state, installing a fresh one when there is none.
  static GlobalState& init(fendrel::App& app);
  // Stamps the current time as the latest touch (installing the state).
  static void note_touch(fendrel::App& app);
  // Whether the press being handled counts as a touch: a touch was noted
  // less than a whole second ago (or the clock reads before the stamp).
  // False without a state or a touch.
  static bool is_touch_press(fendrel::App& app);
  // Both need the state installed: fatal without it.
  static void suppress_text_selection(fendrel::App& app);
  static void reset_text_selection_suppression(fendrel::App& app);
  // A new token, kept weakly after the entries of dropped tokens are gone
  // (installing the state).
  static LivenessHandle register_deferred_popover(fendrel::App& app);

  // Whether some registered deferred popover still holds its token.
  bool has_open_deferred_popover() const;
};

// Where an item stands in a sectioned, tabular collection. Plain value.
struct IndexPath {
  std::size_t section = 0;
  std::size_t row = 0;
  std::size_t column = 0;

  // "IndexPath(section: 1, row: 2, column: 3)".
  std::string to_string() const;

  friend bool operator==(const IndexPath&, const IndexPath&) = default;
};

}  // namespace fendrel_base
