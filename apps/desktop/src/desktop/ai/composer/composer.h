// The composer's rules, apart from drawing: where a key typed into the
// composer input goes, which earlier prompt Up and Down bring back, whether
// the input shares its row with the buttons, how many lines it may grow to
// and which send button it shows. Pure functions over small records, so
// that each rule is tested as a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/ai/message.h"
#include "fendrel/platform/keystroke.h"
#include "tavrolith_ui/components/symbol.h"

namespace desktop::ai {
struct Thread;
}

namespace desktop::ai::composer {

// What the key routing looks at. Plain value.
struct KeyState {
  bool mentions = false;
  // The slash query is open, and whether it lists any row.
  bool slash = false;
  bool slash_rows = false;
  bool stash_open = false;
  bool queue_edit = false;
  bool prompt_edit = false;
  // Threads are selected in the thread list.
  bool marked = false;
  bool busy = false;
  // The running turn takes a steer now (not stopping, a session, no steer
  // in flight, no pending input, no queued-message edit).
  bool steerable = false;
  // The draft has text, attachments or a quick action.
  bool draft = false;
  bool queued = false;
};

enum class Operation : std::uint8_t {
  // Nothing ran: the key goes on to the input.
  None,
  MentionKeys,
  SlashKeys,
  CloseStash,
  CancelQueueEdit,
  CancelPromptEdit,
  ClearSelection,
  Stash,
  Steer,
  // The list keys, and the prompt recall when they leave the key.
  ListKeys,
};

struct Routed {
  Operation operation = Operation::None;
  // The routing itself stops the key; the mention, slash, list and recall
  // handlers say so themselves for the keys they take.
  bool consumed = false;
  friend bool operator==(const Routed&, const Routed&) = default;
};

// The composer step of the panel's keystroke interceptor, in order: the
// mention picker, the slash menu, the Escape chain, Control+S,
// Control+Enter, the list keys and the prompt recall.
Routed route_key(const KeyState& state, const fendrel::Keystroke& key);
// Whether the slash menu takes the key (the same rule `slash_keys` applies).
bool slash_takes(const fendrel::Keystroke& key, bool rows);

// One prompt of the recall history: the message's position in the thread
// (counting unloaded ones) and its trimmed text.
struct Recalled {
  std::uint64_t message = 0;
  std::string_view text;
};
// The thread's user prompts, trimmed, empty ones left out and a prompt equal
// to the one before merged into it (keeping the later position).
std::vector<Recalled> recall_history(const std::vector<Message>& messages, std::uint64_t first);

// The input as Up or Down finds it.
struct RecallInput {
  std::string_view text;
  std::size_t selection_start = 0;
  std::size_t selection_end = 0;
  std::optional<std::uint64_t> recall;
};
// What a recall does: the new text and position (none past the newest).
struct RecallStep {
  std::optional<std::uint64_t> recall;
  std::string text;
  friend bool operator==(const RecallStep&, const RecallStep&) = default;
};
// None when the key is left to the input.
std::optional<RecallStep> recall_step(const std::vector<Recalled>& history, const RecallInput& input, bool up);

// The width the text may take on one line before the layout expands:
// min(W, 760) - 120, W being the window less the margins, the sidebar and
// the details column.
float text_limit(float window_width, float sidebar, float details);
// Whether the draft is taken as not fitting without shaping it.
bool never_shaped(std::string_view text);
// The compact rule: the input shares its row with the buttons.
bool compact(bool has_messages, float limit, std::optional<float> width, bool was_expanded, bool editing);

// The input-height rule's inputs. Plain value.
struct HeightState {
  float window_height = 0;
  bool worktree_notice = false;
  bool error_card = false;
  bool open_request = false;
  bool details_or_chips = false;
  bool editing = false;
};
struct Heights {
  // The available height, the error card's and requests' share, the
  // composer box's limit and the input's most lines.
  float available = 0;
  float extra = 0;
  float box = 0;
  std::uint32_t rows = 1;
};
Heights heights(const HeightState& state);

// The send button's state as the table gives it. Plain value.
struct SendState {
  bool queue_edit = false;
  bool prompt_edit = false;
  bool busy = false;
  bool stopping = false;
  bool draft = false;
  bool queued = false;
  bool staging = false;
  bool unconfirmed = false;
  // No loaded messages while earlier ones are still to load.
  bool history_missing = false;
  bool preparing = false;
};
enum class SendAction : std::uint8_t { Send, Stop, SaveQueued };
struct SendButton {
  const char* id = "ai-send";
  tavrolith_ui::components::Symbol symbol = tavrolith_ui::components::Symbol::ArrowUp;
  // Also the accessible name.
  const char* tooltip = "Send message";
  SendAction action = SendAction::Send;
  bool enabled = false;
  // The stop square instead of an icon.
  bool square = false;
};
SendButton send_button(const SendState& state);

// What the paperclip menu's entries look at. Plain value.
struct MenuState {
  bool draft = false;
  bool busy = false;
  bool stopping = false;
  bool preparing = false;
  bool queue_edit = false;
  bool staging = false;
  // The running turn takes a steer (see `KeyState::steerable`).
  bool steerable = false;
  std::size_t stashed = 0;
};
enum class MenuEntry : std::uint8_t { Files, Folder, Mention, Stash, StashOpen, Steer, Stop };
// Whether a click on the entry acts; a disabled entry does nothing.
bool entry_enabled(const MenuState& state, MenuEntry entry);

// What the error card looks at, and what it shows. Plain values.
struct ErrorState {
  bool error = false;
  bool submission = false;
  // The last turn ended without finishing, and whether it was stopped.
  bool unfinished = false;
  bool stopped = false;
  bool session = false;
  bool busy = false;
  bool steering = false;
  bool unconfirmed = false;
  bool prompt_edit = false;
};
struct ErrorCard {
  bool shown = false;
  // The "ban" mark of a stopped response without an error text.
  bool stopped = false;
  std::string message;
  bool continue_shown = false;
  bool retry_shown = false;
  bool copy_shown = false;
  bool dismiss_shown = false;
  // Continue and Retry act.
  bool resend_enabled = false;
};
ErrorState error_state(const Thread& thread);
ErrorCard error_card_look(const ErrorState& state);

}  // namespace desktop::ai::composer
