// What the queue panel, the stash panel and the retry button show of the
// selected thread: every row's texts and each control's state and tooltip.
// A control keeps its own tooltip while it is disabled; only the pause
// toggle, which has none, says in it why it does nothing. The panels draw
// these looks; deciding them apart from drawing keeps the rules in one
// place.
//
// Threading: main-thread-only, while the agent panel renders.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/ai/model.h"
#include "desktop/ai/queue/draft.h"

namespace desktop::ai::queue {

// One control as drawn: whether a click acts, and its tooltip. Plain value.
struct ControlLook {
  bool enabled = true;
  std::string tooltip;

  friend bool operator==(const ControlLook&, const ControlLook&) = default;
};

// One row of the queue panel. Plain value.
struct RowLook {
  std::uint64_t id = 0;
  std::string label;
  // The settings line, or "Waiting for provider confirmation" while this
  // message is being steered.
  std::string detail;
  bool draggable = true;
  ControlLook up;
  ControlLook edit;
  // Shown only while a turn runs.
  bool steer_shown = false;
  ControlLook steer;
  ControlLook send_now;
  ControlLook remove;
};

// The header of the queue panel and its pause toggle. Plain value.
struct QueueHeaderLook {
  // "3 queued · after this turn", "3 queued · paused".
  std::string caption;
  // "Pause queue" or "Resume queue".
  std::string toggle_label;
  ControlLook toggle;
};

QueueHeaderLook queue_header_look(const Thread& thread);
// The rows of the thread's queue, in sending order.
std::vector<RowLook> queue_row_looks(const Thread& thread);
// "2 stashed · Ctrl+S sets a draft aside".
std::string stash_caption(std::size_t count);
// The Restore button of every stashed row, for the selected thread.
ControlLook restore_look(const Thread& thread);
// The retry button.
ControlLook retry_look(const Thread& thread);
// Whether the composer shows the retry button (and its notice) at all.
bool retry_shown(const Thread& thread);

// Why the thread cannot be steered now, or empty when it can.
std::string steer_refusal(const Thread& thread);

// The label of the continue dialog's button: "Continue 1 chat",
// "Continue 2 chats", "Continue 0 chats".
std::string continue_label(std::size_t checked);

}  // namespace desktop::ai::queue
