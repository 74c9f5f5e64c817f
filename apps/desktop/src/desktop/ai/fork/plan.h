// Turns and their prompts: how a message names its turn, what a fork or a
// rewind keeps of a thread, and the small services they share with the
// transcript (the prompt row measured again, text put into the composer).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "desktop/ai/message.h"
#include "engine/protocol/options.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace desktop::ai {
struct Thread;
}

namespace desktop::ai::fork {

// Keep everything up to the end of `turn`; `reference` is where the agent's
// session is forked or rewound.
struct Keep {
  std::uint64_t turn = 0;
  std::string reference;
  friend bool operator==(const Keep&, const Keep&) = default;
};
// Keep nothing of the current agent session: the prompt is the first one
// after the last hand-off (or of the thread).
struct FromStart {
  friend bool operator==(const FromStart&, const FromStart&) = default;
};
using KeepPoint = std::variant<Keep, FromStart>;

// Fork so that the new thread keeps `turn` whole.
struct Through {
  std::uint64_t turn = 0;
  std::string reference;
  friend bool operator==(const Through&, const Through&) = default;
};
// Fork so that the new thread keeps what came before `prompt`, which waits
// in its composer.
struct Before {
  KeepPoint keep;
  Message prompt;
  friend bool operator==(const Before&, const Before&) = default;
};
using ForkPlan = std::variant<Through, Before>;

// A user message whose identity reads "{turn}:prompt…".
bool is_prompt(const Message& message);
// The turn and the agent's reference of a prompt whose reference arrived.
std::optional<std::pair<std::uint64_t, std::string>> prompt_turn(const Message& message);
// The turn any message belongs to, by its identity.
std::optional<std::uint64_t> message_turn(const Message& message);

// Records the agent's reference on the prompt of the thread's running turn.
void name_prompt(Thread& thread, std::string_view reference);
// Turns every open fork point ("{session}:") that `reference` continues into
// that reference.
void pin_forks(std::vector<Thread>& threads, std::string_view reference);

// The composer's text without trailing white space, a blank line, and
// `text` likewise trimmed; either alone when the other is blank.
std::string joined_draft(std::string_view current, std::string_view text);
// Appends `text` and as many `attachments` as keep 8 staged to the thread's
// composer, caret at the end, focused.
void append_draft(Thread& thread, std::string_view text, std::vector<engine::protocol::Attachment> attachments,
                  fendrel::Window& window, fendrel::App& app);
// Sets the composer's text, caret at its end, scrolled to it and focused.
void load_composer(Thread& thread, std::string_view text, fendrel::Window& window, fendrel::App& app);

// The agents whose sessions can be forked and rewound.
bool forks(engine::protocol::Provider provider);
// The agents whose forks and rewinds the desktop makes, as a fork point the
// next send takes; the others' sessions are forked by the engine.
bool forks_at_send(engine::protocol::Provider provider);

enum class PromptAction;
// A rewind or fork is under way (not just a confirmation shown).
bool running(const std::optional<PromptAction>& action);

}  // namespace desktop::ai::fork
