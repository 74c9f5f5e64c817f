// An open question or approval request of an agent, kept on its thread
// until the engine resolves it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/protocol/activity.h"
#include "engine/protocol/options.h"
#include "fendrel/app/context.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/entity/entity.h"
#include "fendrel_base/input/base/state.h"

namespace desktop::ai {
class Ai;
}

namespace desktop::ai::requests {

struct PendingInput {
  using AnswerInput = fendrel_base::input::InputBaseState<fendrel_base::input::InputMode>;

  // The offered rule whose text is being reviewed before it is applied.
  std::optional<std::size_t> reviewing;
  engine::protocol::UserRequest request;
  // One custom-answer input per question, in question order.
  std::vector<fendrel::Entity<AnswerInput>> inputs;
  // The chosen option indexes of each question, ascending.
  std::vector<std::vector<std::size_t>> choices;
  std::vector<fendrel::Subscription> subscriptions;
  std::optional<std::string> error;
  fendrel::ScrollHandle scroll;
  std::size_t step = 0;
  // A response went out and the engine has not yet answered it.
  bool sending = false;
  bool expanded = false;
  // Held back while the user types in the composer.
  bool hidden = false;

  // The record for a new request of thread `thread`: one single-line
  // input per question ("Your answer", masked for a secret), each
  // subscribed by the panel with the request's and the thread's ids.
  static PendingInput make(engine::protocol::UserRequest request, std::uint64_t thread, fendrel::Window& window,
                           fendrel::Context<Ai>& cx);

  // The answer list of each question, in question order: the custom text
  // when it is not blank (a secret exactly as typed, others trimmed), else
  // the labels of the chosen options in ascending order.
  std::vector<std::vector<std::string>> answer_lists(const fendrel::App& app) const;
  // The same lists keyed by question id. Of questions that share an id the
  // first non-empty list is kept.
  std::map<std::string, std::vector<std::string>> answers(const fendrel::App& app) const;
  // Whether the question at `step` has an answer (always for an approval).
  bool answered(const fendrel::App& app) const;
};

// The words and switches of one card, derived from the request, the
// thread's provider and its state.
struct CardLook {
  std::string title;
  std::string caption;
  std::string allow_label;
  // "arrow-right" for Next, else "check".
  bool allow_next = false;
  std::string deny_label;
  std::string deny_tooltip;
  // The scope of an approval for the session; the button shows only with
  // a scope to name.
  std::optional<std::string> session_scope;
  std::string body;
  bool question = false;
  bool busy = false;
  bool answered = true;
  // Why the buttons that answer or change the request cannot act, and why
  // the allow button cannot: their tooltips while disabled; empty when
  // they can.
  std::string blocked;
  std::string allow_blocked;
};
CardLook card_look(const PendingInput& input, engine::protocol::Provider provider, bool stopping,
                   const fendrel::App& app);

}  // namespace desktop::ai::requests
