// A draft's derived texts, the composer taken as a draft and cleared.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/queue/draft.h"
#include "fendrel/window/window.h"

namespace desktop::ai::queue {

namespace {

namespace protocol = engine::protocol;

// The panel's one white-space rule, Unicode's: a draft of no-break or
// ideographic spaces is as empty as one of blanks.
std::string_view trimmed(std::string_view text) { return base::unicode::trim(text); }

std::string_view action_name(actions::MessageAction action) {
  switch (action) {
    case actions::MessageAction::Review:
      return "Review";
    case actions::MessageAction::Explain:
      return "Explain";
    case actions::MessageAction::Fix:
      return "Fix";
  }
  return "";
}

std::string_view action_prompt(actions::MessageAction action) {
  switch (action) {
    case actions::MessageAction::Review:
      return "Review the current project's changes for bugs, regressions, and missing validation. Prioritize "
             "concrete findings, cite file paths and lines, and explain their impact. If there are no changes, "
             "review the scope I describe. Do not edit files.";
    case actions::MessageAction::Explain:
      return "Explain the code or behavior I describe in this project, using relevant file references and a "
             "concrete example. If I give no scope, explain the project's structure and main execution flow. Do "
             "not edit files.";
    case actions::MessageAction::Fix:
      return "Investigate the issue I describe, identify its cause, and make a focused fix with appropriate "
             "verification. Preserve unrelated changes. If the issue is unclear, ask a focused question before "
             "editing. Follow the currently selected Agent or Plan mode.";
  }
  return "";
}

std::string_view mode_name(protocol::Mode mode) {
  switch (mode) {
    case protocol::Mode::Agent:
      return "Agent";
    case protocol::Mode::Plan:
      return "Plan";
    case protocol::Mode::Ask:
      return "Ask";
  }
  return "Agent";
}

std::string_view permission_name(protocol::Permission permission, protocol::Provider provider) {
  const bool codex = provider == protocol::Provider::Codex;
  switch (permission) {
    case protocol::Permission::Standard:
      return codex ? "Workspace" : "Ask for approval";
    case protocol::Permission::ReadOnly:
      return "Read only";
    case protocol::Permission::AcceptEdits:
      return "Accept edits";
    case protocol::Permission::Auto:
      return codex ? "Auto-review" : "Auto";
    case protocol::Permission::DontAsk:
      return "Don't ask";
    case protocol::Permission::FullAccess:
      return "Full access";
  }
  return "";
}

}  // namespace

std::vector<QueuedMessage>::iterator find_queued(std::vector<QueuedMessage>& queue, std::uint64_t id) {
  return std::find_if(queue.begin(), queue.end(), [id](const QueuedMessage& queued) { return queued.id == id; });
}

void remove_queued(std::vector<QueuedMessage>& queue, std::uint64_t id) {
  std::erase_if(queue, [id](const QueuedMessage& queued) { return queued.id == id; });
}

bool Draft::empty() const { return trimmed(text).empty() && attachments.empty() && !action; }

std::string Draft::label() const {
  std::string words;
  words.reserve(text.size());
  bool gap = false;
  const std::string_view body = trimmed(text);
  for (std::size_t at = 0; at < body.size();) {
    const std::optional<base::unicode::CodePoint> character = base::unicode::decode(body, at);
    // A byte that is not UTF-8 is text, as the trim counts it.
    const std::size_t length = character ? character->length : 1;
    if (character && base::unicode::is_white_space(character->value)) {
      gap = true;
      at += length;
      continue;
    }
    if (gap)
      words.push_back(' ');
    gap = false;
    words.append(body.substr(at, length));
    at += length;
  }
  if (!words.empty())
    return words;
  if (action)
    return std::string(action_name(*action));
  if (!attachments.empty())
    return attachments.front().label();
  return {};
}

std::string Draft::prompt() const {
  const std::string_view body = trimmed(text);
  if (!action)
    return std::string(body);
  std::string made(action_prompt(*action));
  if (!body.empty()) {
    made += "\n\nFocus:\n";
    made += body;
  }
  return made;
}

std::string Draft::settings_label(protocol::Provider provider) const {
  constexpr std::string_view dot = " \u00b7 ";
  std::string line(mode_name(options.mode));
  line += dot;
  line += options.model ? *options.model : std::string("Session default");
  line += dot;
  line += permission_name(options.permission, provider);
  if (options.effort) {
    line += dot;
    line += *options.effort;
  }
  if (!attachments.empty()) {
    line += dot;
    line += std::to_string(attachments.size());
    line += " attached";
  }
  return line;
}

}  // namespace desktop::ai::queue

namespace desktop::ai {

queue::Draft Thread::draft_snapshot(const fendrel::App& app) const {
  queue::Draft draft;
  draft.text = composer.read(app).text().to_string();
  draft.attachments = attachments;
  draft.action = action;
  draft.options = options;
  return draft;
}

void Ai::clear_draft(fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size())
    return;
  Thread& thread = threads[selected];
  thread.edited_at.reset();
  thread.attachments.clear();
  thread.action.reset();
  thread.composer_scroll.set_offset({});
  thread.composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
    composer.set_value(std::string_view(), window, icx);
    composer.focus(window, icx.app());
  });
  previewed_attachment.reset();
  mentions.close();
}

}  // namespace desktop::ai
