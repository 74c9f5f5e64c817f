// The transcript read without a pointer. Its list is a keyboard stop: Up
// and Down move through the messages (Home and End to the first and the
// last loaded), the list scrolls to the current one, and while the list has
// the keyboard that message is the screen reader's focus, named by its text
// as drawn, with a focus ring around it. Its buttons, which otherwise show
// under the pointer only, then show too, and Tab goes from the list into
// them (and Shift+Tab or Escape back), as a list's row and its own buttons
// are reached in desktop lists.
#include "desktop/ai/transcript_reading.h"

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/timeline/timeline.h"
#include "desktop/git/sidebar/kit.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text/document.h"
#include "fendrel_base/text/pipeline.h"
#include "fendrel_base/text/state.h"
#include "fendrel_component/styled/theme_styled.h"

namespace desktop::ai {

std::string drawn_text(const fendrel_base::text::state::ParsedContent& content) {
  std::string spoken;
  for (const fendrel_base::text::BlockNode& block : *content.document.blocks) {
    std::string part;
    block.append_text_by_kind(part, fendrel_base::text::TextKind::All);
    // A block's text may end in its own line feed; a reader would say it.
    while (!part.empty() && (part.back() == '\n' || part.back() == ' '))
      part.pop_back();
    if (part.empty())
      continue;
    if (!spoken.empty())
      spoken += '\n';
    spoken += part;
  }
  return spoken;
}

namespace {

// The transcript's rows that show a loaded message, in order.
std::vector<std::size_t> message_rows(const Thread& thread) {
  std::vector<std::size_t> found;
  const std::vector<timeline::Row>& rows = thread.timeline.rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto* message = std::get_if<timeline::Row::Message>(&rows[i].kind);
    if (!message || message->index < thread.history_start ||
        message->index - thread.history_start >= thread.messages->size())
      continue;
    const std::optional<std::uint64_t> folded = thread.timeline.folded()[i];
    if (folded && !thread.open_turns.contains(*folded))
      continue;
    found.push_back(i);
  }
  return found;
}

std::uint64_t row_position(const Thread& thread, std::size_t row) {
  return std::get<timeline::Row::Message>(thread.timeline.rows()[row].kind).index;
}

}  // namespace

bool Ai::reply_streaming(const Thread& thread, std::uint64_t position) const {
  const std::vector<timeline::Row>& rows = thread.timeline.rows();
  std::size_t last = rows.size();
  if (last > 0 && std::holds_alternative<timeline::Row::Status>(rows[last - 1].kind))
    --last;
  return thread.busy && last > 0 && rows[last - 1] == timeline::Row::message(position);
}

bool Ai::transcript_key(const fendrel::KeyDownEvent& event, fendrel::Window& window, Cx& cx) {
  const fendrel::Keystroke& keystroke = event.keystroke;
  const fendrel::Modifiers& held = keystroke.modifiers;
  if (held.control || held.alt || held.shift || held.platform || held.function)
    return false;
  const std::string_view key = keystroke.key;
  if (key == "escape") {
    if (!window.contains_focused(message_strip_focus.id(), cx.app()) &&
        !window.contains_focused(message_review_focus.id(), cx.app()))
      return false;
    window.focus(transcript_focus);
    return true;
  }
  // A button of the current message keeps its arrows: moving the current
  // message would take the button away from under the keyboard.
  if (window.focused() != transcript_focus.id())
    return false;
  if (key != "up" && key != "down" && key != "home" && key != "end")
    return false;
  if (selected >= threads.size())
    return false;
  Thread& thread = threads[selected];
  const std::vector<std::size_t> rows = message_rows(thread);
  if (rows.empty())
    return false;
  std::optional<std::size_t> at;
  if (transcript_current && transcript_current->first == thread.id)
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (row_position(thread, rows[i]) == transcript_current->second)
        at = i;
  std::size_t next = rows.size() - 1;
  if (key == "home")
    next = 0;
  else if (at && key == "up")
    next = *at > 0 ? *at - 1 : 0;
  else if (at && key == "down")
    next = std::min(*at + 1, rows.size() - 1);
  // From nowhere, either arrow starts at the latest message, which is the
  // one a reader most likely came for.
  transcript_current = std::pair{thread.id, row_position(thread, rows[next])};
  fendrel::ListState list = thread.timeline.list();
  list.scroll_to_reveal_item(rows[next]);
  cx.notify();
  return true;
}

void Ai::transcript_keys_arrived(Thread& thread, fendrel::Window& window) {
  if (window.focused() != transcript_focus.id() || window.last_input_modality() != fendrel::InputModality::Keyboard)
    return;
  if (transcript_current && transcript_current->first == thread.id)
    return;
  const std::vector<std::size_t> rows = message_rows(thread);
  if (rows.empty())
    return;
  transcript_current = std::pair{thread.id, row_position(thread, rows.back())};
  fendrel::ListState list = thread.timeline.list();
  list.scroll_to_reveal_item(rows.back());
}

bool Ai::message_keyed(const Thread& thread, std::uint64_t position, fendrel::Window& window,
                       fendrel::App& app) const {
  if (transcript_current != std::pair{thread.id, position} || !window.contains_focused(transcript_focus.id(), app))
    return false;
  // A press in the list (to select text) shows no buttons; a button the
  // keys reached stays shown under a pointer that moves meanwhile.
  return window.focused() != transcript_focus.id() ||
         window.last_input_modality() == fendrel::InputModality::Keyboard;
}

bool Ai::transcript_tab(bool forward, fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  const fendrel::FocusId strip = message_strip_focus.id();
  const fendrel::FocusId review = message_review_focus.id();
  if (window.focused() == transcript_focus.id())
    // An open rewind confirmation stands above the strip, and comes first.
    return forward && (window.focus_next_within(review) || window.focus_next_within(strip));
  const bool in_strip = window.contains_focused(strip, app) && window.focused() != strip;
  const bool in_review = window.contains_focused(review, app) && window.focused() != review;
  // Past the message's last button, Tab goes on in the page's order.
  if (forward || (!in_strip && !in_review))
    return false;
  window.focus_prev();
  if (!window.contains_focused(strip, app) && !window.contains_focused(review, app))
    window.focus(transcript_focus);
  return true;
}

void Ai::keys_back_from_review(fendrel::Window& window, Cx& cx) {
  if (window.contains_focused(message_review_focus.id(), cx.app()))
    window.focus(transcript_focus);
}

fendrel::AnyElement Ai::transcript_item(const Thread& thread, std::uint64_t position, const Message& shown,
                                        fendrel::AnyElement content, fendrel::Window& window, Cx& cx) {
  // Every message is an item of the conversation's list, so a reader hears
  // as many items as the list shows, each told who wrote it as the
  // transcript shows it: "You", or the agent by its name.
  const std::string author = shown.role == Role::User
                                 ? std::string("You")
                                 : std::string(engine::protocol::display_name(thread.reply_provider(position)));
  fendrel::Div item = fendrel::div();
  item.style().position = fendrel::Position::Relative;
  item.style().size.width = fendrel::Length(fendrel::relative(1));
  item = auto(std::move(item)).role(fendrel::A11yRole::ListItem).aria_description(fendrel::SharedString(author));
  // The current one is named by its text as drawn and has the reader's
  // focus while the list has the keys; the others are read through the
  // text they hold, which spares reading every reply's whole document on
  // each frame.
  if (transcript_current == std::pair{thread.id, position}) {
    std::string label;
    if (shown.role == Role::Assistant) {
      const auto [state, diagram] =
          markdown_state(thread.id, position, shown.body, reply_streaming(thread, position), true, cx);
      label = drawn_text(state.read(cx.app()).content());
    } else {
      label = std::string(shown.body.view());
    }
    item = auto(std::move(item)).aria_label(fendrel::SharedString(std::move(label))).a11y_focus(transcript_focus);
    if (window.focused() == transcript_focus.id() &&
        window.last_input_modality() == fendrel::InputModality::Keyboard)
      item = fendrel_component::styled::focus_ring(std::move(item), window,
                                                   git::sidebar::palette_of(cx.app()).accent.with_alpha(0.5f));
  }
  item = auto(std::move(item)).child(std::move(content));
  return fendrel::into_any_element(
      std::move(item).id(fendrel::SharedString(fmt::format("ai-transcript-item-{}-{}", thread.id, position))));
}

}  // namespace desktop::ai
