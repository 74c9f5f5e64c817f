// What the composer sends and what waits for a running turn: a draft, a
// queued message and the edit of one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/codec.h"
#include "desktop/ai/actions/message_action.h"
#include "engine/protocol/options.h"
#include "fendrel/shared_string/shared_string.h"

namespace fendrel {
class Div;
class Window;
template <class T>
class Context;
}  // namespace fendrel

namespace desktop::ai::queue {

// The composer's content as it is sent.
struct Draft {
  std::string text;
  std::vector<engine::protocol::Attachment> attachments;
  std::optional<actions::MessageAction> action;
  engine::protocol::SessionOptions options;

  // Blank text, no attachment and no action: nothing to send.
  bool empty() const;
  // One line: the text's words joined by single spaces, else the action's
  // name, else the first attachment's label.
  std::string label() const;
  // What the agent is sent: the trimmed text, after the action's prompt
  // when there is an action.
  std::string prompt() const;
  // "Plan · Session default · Read only · 2 attached": mode, model,
  // permission (named as `provider` names it), effort and attachments.
  std::string settings_label(engine::protocol::Provider provider) const;

  friend bool operator==(const Draft&, const Draft&) = default;
};

// A message waiting for the running turn of its thread.
struct QueuedMessage {
  std::uint64_t id = 0;
  Draft draft;

  friend bool operator==(const QueuedMessage&, const QueuedMessage&) = default;
};

// The message with `id` in `queue`, or its end.
std::vector<QueuedMessage>::iterator find_queued(std::vector<QueuedMessage>& queue, std::uint64_t id);
// Takes every message with `id` out of `queue`.
void remove_queued(std::vector<QueuedMessage>& queue, std::uint64_t id);

// A queued message being edited in the composer; `previous` is the draft the
// composer held before.
struct QueueEdit {
  std::uint64_t id = 0;
  Draft previous;
  bool was_paused = false;

  friend bool operator==(const QueueEdit&, const QueueEdit&) = default;
};

// The most messages a thread's queue and a project's stash hold, and the
// most attachments one message carries.
inline constexpr std::size_t k_queue_limit = 20;
inline constexpr std::size_t k_stash_limit = 20;
inline constexpr std::size_t k_attachment_limit = 8;

// The payload of a queued message dragged onto another row, and the chip
// drawn under the pointer while it is dragged.
struct QueueDrag {
  fendrel::SharedString label;
  std::uint64_t thread = 0;
  std::uint64_t id = 0;

  fendrel::Div render(fendrel::Window& window, fendrel::Context<QueueDrag>& cx);
};

}  // namespace desktop::ai::queue

template <>
struct base::json::Record<desktop::ai::queue::Draft> {
  using T = desktop::ai::queue::Draft;
  static constexpr std::string_view name = "Draft";
  static constexpr auto fields =
      std::make_tuple(json::field("text", &T::text), json::field("attachments", &T::attachments),
                      json::nullable("action", &T::action), json::field("options", &T::options));
};

template <>
struct base::json::Record<desktop::ai::queue::QueuedMessage> {
  using T = desktop::ai::queue::QueuedMessage;
  static constexpr std::string_view name = "QueuedMessage";
  static constexpr auto fields = std::make_tuple(json::field("id", &T::id), json::field("draft", &T::draft));
};

template <>
struct base::json::Record<desktop::ai::queue::QueueEdit> {
  using T = desktop::ai::queue::QueueEdit;
  static constexpr std::string_view name = "QueueEdit";
  static constexpr auto fields = std::make_tuple(json::field("id", &T::id), json::field("previous", &T::previous),
                                                 json::field("was_paused", &T::was_paused));
};
