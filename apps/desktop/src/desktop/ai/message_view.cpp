// One message of the transcript: a prompt in its bubble, or a reply with
// its header and rich text, and under either the action strip with its
// copy, edit, rewind and fork buttons, the time label, the metrics line and
// the rewind confirmation.
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/fork/plan.h"
#include "desktop/ai/link_chips/link_chips.h"
#include "desktop/ai/mermaid/mermaid.h"
#include "desktop/ai/messages/messages.h"
#include "desktop/ai/pictures/pictures.h"
#include "desktop/ai/timeline/timeline.h"
#include "desktop/ai/transcript_reading.h"
#include "desktop/git/sidebar/kit.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "fendrel_base/selectable_text.h"
#include "fendrel_base/text/document.h"
#include "fendrel_base/text/pipeline.h"
#include "fendrel_base/text/state.h"
#include "fendrel_component/text/compat.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/copy_button.h"
#include "tavrolith_ui/components/rim.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
namespace kit = tavrolith_ui::components;
using tavrolith_ui::theme::Palette;

// The format is checked at run time, not when compiling, so a caller's string needs exactly the
// two places, thread first: "ai-fork-{}-{}" with thread 7 and position 12 gives "ai-fork-7-12".
// Position counts from the start of the whole conversation, so an id stays the same when older
// pages load in front of it.
fendrel::SharedString message_id(const char* format, std::uint64_t thread, std::uint64_t position) {
  return fendrel::SharedString(fmt::format(fmt::runtime(format), thread, position));
}

// What tells a screen reader that a reply has settled: a notification,
// which readers speak as it appears, named by the reply's text as drawn
// (not its markdown). It takes one pixel at the reply's corner and paints
// nothing; the reply's own text stays where a reader reads it at leisure.
fendrel::AnyElement reply_announcement(fendrel::SharedString id,
                                       const fendrel_base::text::state::ParsedContent& content) {
  fendrel::Div note = fendrel::div();
  fendrel::StyleRefinement& s = note.style();
  // Absolute placement takes the note out of the column's flow, so adding it to a settled reply
  // neither changes the row's height nor adds a gap.
  s.position = fendrel::Position::Absolute;
  s.inset.top = fendrel::Length(fendrel::px(0));
  s.inset.left = fendrel::Length(fendrel::px(0));
  s.size.width = fendrel::Length(fendrel::px(1));
  s.size.height = fendrel::Length(fendrel::px(1));
  // Its own accessible id: the same note met again (its page come back) is
  // the one a reader heard, not news.
  note.interactivity().extras().aria().author_id = id;
  // The id is moved away only in this last chain, after the accessible id has taken its copy;
  // swapping the two would leave that one empty.
  return fendrel::into_any_element(std::move(note)
                                       .role(fendrel::A11yRole::Alert)
                                       .aria_label(fendrel::SharedString(drawn_text(content)))
                                       .id(std::move(id)));
}

fendrel::Div column(float gap) {
  fendrel::Div box = fendrel::div();
  fendrel::StyleRefinement& s = box.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = fendrel::FlexDirection::Column;
  // The gap is set for both axes; in a column the vertical one separates the children.
  s.gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(gap)),
                                                            fendrel::DefiniteLength(fendrel::px(gap))};
  return box;
}

fendrel::Div row(float gap) {
  fendrel::Div box = fendrel::div();
  fendrel::StyleRefinement& s = box.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = fendrel::FlexDirection::Row;
  // Centring lets 24 px buttons, 14 px icons and 12 px labels share one middle line.
  s.align_items = fendrel::AlignItems::Center;
  s.gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(gap)),
                                                            fendrel::DefiniteLength(fendrel::px(gap))};
  return box;
}

fendrel::Div small_text(fendrel::SharedString text, float size, fendrel::Hsla color) {
  fendrel::Div label = fendrel::div();
  label.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(size));
  label.style().text.color = color;
  return std::move(label).child(std::move(text));
}

// The quiet 24 × 24 icon buttons of the strip.
kit::Button action_button(fendrel::SharedString id, const char* label, kit::Symbol symbol, bool disabled) {
  kit::Button button = kit::icon_button(std::move(id), label, symbol);
  button.style().size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(24)),
                                                                 fendrel::Length(fendrel::px(24))};
  return std::move(button).disabled(disabled);
}

// The same list as rewinds() in message_actions.cpp, which confirm_rewind checks again at the
// click. Keep the two equal: a provider added here alone would show a Rewind button whose
// confirmation is then refused.
bool rewinding_provider(protocol::Provider provider) {
  return provider == protocol::Provider::Codex || provider == protocol::Provider::Claude ||
         provider == protocol::Provider::Pi || provider == protocol::Provider::Opencode;
}

// A prompt is long past 5 lines or 400 characters.
bool long_prompt(std::string_view text) {
  // Exactly 5 lines is still short; the sixth makes the prompt long, whatever its length in
  // characters.
  if (base::unicode::lines(text).size() > 5)
    return true;
  // Counts code points, not bytes. The test for 400 comes before the next character is read, so it
  // is met only when a 401st exists: 400 two-byte characters end the loop at byte 800 and count as
  // short, one more returns true. Counting stops there, however long the prompt is.
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++characters) {
    if (characters == 400)
      return true;
    const std::optional<base::unicode::CodePoint> point = base::unicode::decode(text, at);
    // A byte that does not decode counts as one character and moves on by one, so broken text
    // cannot stall the loop.
    at += point ? point->length : 1;
  }
  return false;
}

// Keeps the turn of fork::prompt_turn's pair and drops the string. ask_rewind and confirm_rewind
// read the turn through the same function, so the number drawn here is the one they compare with
// action_turn.
std::optional<std::uint64_t> prompt_turn_of(const Message& message) {
  std::optional<std::pair<std::uint64_t, std::string>> found = fork::prompt_turn(message);
  if (!found)
    return std::nullopt;
  return found->first;
}

// The turn a finished reply at `position` forks through: its own, when
// the walk back from it meets that turn's prompt before any message of an
// earlier turn.
std::optional<std::uint64_t> reply_fork_turn(const Thread& thread, std::uint64_t position) {
  const std::vector<Message>& loaded = *thread.messages;
  // Position counts unloaded messages too: with history_start 40 and 10 messages loaded, 40 to 49
  // are valid and 45 is local index 5. The lower bound must be tested first, because the unsigned
  // subtraction would wrap round for a smaller position.
  if (position < thread.history_start || position - thread.history_start >= loaded.size())
    return std::nullopt;
  const std::size_t local = static_cast<std::size_t>(position - thread.history_start);
  const Message& reply = loaded[local];
  // An open reply has ended 0 and offers no fork until its end time is set.
  if (reply.role != Role::Assistant || reply.ended == 0)
    return std::nullopt;
  const std::optional<std::uint64_t> turn = fork::message_turn(reply);
  if (!turn)
    return std::nullopt;
  // The decrement in the condition starts the walk at the message just before the reply and makes
  // it empty for local index 0. For a reply of turn 3, meeting the prompt of turn 3 first gives 3,
  // while meeting the prompt of turn 2 first gives nothing.
  for (std::size_t index = local; index-- > 0;) {
    const Message& earlier = loaded[index];
    // The nearest message with a prompt turn settles the answer; nothing older is looked at.
    if (std::optional<std::uint64_t> prompt = prompt_turn_of(earlier))
      return *prompt == *turn ? turn : std::nullopt;
    // Replies and reasoning of the same turn are stepped over, and so is a user message without a
    // turn. One of a lower turn ends the walk, since the reply's own prompt then does not stand
    // between them.
    if (earlier.role != Role::User)
      if (const std::optional<std::uint64_t> other = fork::message_turn(earlier); other && *other < *turn)
        return std::nullopt;
  }
  // The loaded messages ran out before the prompt was met, so it may lie on an older page. The
  // reply has no fork button until a later draw finds that prompt loaded.
  return std::nullopt;
}

// One id format serves both kinds without a clash, because a position holds either a prompt
// (ForkBefore) or a reply (ForkThrough). The turn is worked out at drawing time and captured by
// value; the click hands it to fork_from with the thread's id, not a reference to the thread.
kit::Button fork_button(std::uint64_t thread_id, std::uint64_t position, fork::PromptAction kind, std::uint64_t turn,
                        bool disabled, Ai::Cx& cx) {
  return action_button(message_id("ai-fork-{}-{}", thread_id, position), "Fork from here", kit::Symbol::GitFork,
                       disabled)
      .on_click(cx.listener<fendrel::ClickEvent>(
          [thread_id, kind, turn](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Ai::Cx& icx) {
            ai.fork_from(thread_id, kind, turn, window, icx);
          }));
}

// The plug-ins of one reply's text view: link chips always, diagrams when
// the text holds a diagram fence. Kept from frame to frame, so the view
// sees one extension set and never parses again for nothing; the cache is
// emptied when it grows past what a long session shows.
std::shared_ptr<const fendrel_base::text::MarkdownExtensions> reply_extensions(std::string key,
                                                                               std::filesystem::path root,
                                                                               fendrel::WeakEntity<Ai> weak,
                                                                               fendrel::SharedString prefix,
                                                                               bool diagram) {
  // One map serves every panel for the life of the process, so the caller's key has to name the
  // panel as well as the thread and the position.
  static std::unordered_map<std::string, std::shared_ptr<const fendrel_base::text::MarkdownExtensions>> made;
  // The key holds what the set is built from: panel 9, thread 7, position 12, no diagram and root
  // /src/app give "9/7/12|-|/src/app". A reply that gains a diagram fence while it streams
  // therefore gets a new set with the diagram plug-in, and a changed root gets new link chips. The
  // prefix needs no place in it, as it follows from thread and position.
  key += diagram ? "|d|" : "|-|";
  key += root.native();
  if (const auto found = made.find(key); found != made.end())
    return found->second;
  // Clearing drops the map's shares alone; a set still held elsewhere lives on through its shared
  // pointer. Replies drawn afterwards get new sets, at the price of one more parse each.
  if (made.size() >= 4096)
    made.clear();
  auto extensions = std::make_shared<fendrel_base::text::MarkdownExtensions>();
  // The root may be moved now because the key has already taken its text. The handle to the panel
  // is weak since this map outlives panels: an owning one would keep a closed panel alive as long
  // as its entry stayed.
  extensions->add_plugin(std::make_unique<LinkChips>(std::move(root), std::move(weak)));
  if (diagram)
    extensions->add_plugin(std::make_unique<mermaid::Mermaid>(std::move(prefix)));
  // The lookup above missed, so this inserts, and the pointer returned is the one later frames
  // will find under the same key.
  return made.emplace(std::move(key), std::move(extensions)).first->second;
}

}  // namespace

// First settles which actions this message may offer, then builds the action strip, then the body
// (a prompt's bubble or a reply's text view), and stacks body over strip. `shown` must be the
// message at `position`, counted over the whole conversation. Click handlers capture ids and
// positions by value, never `thread` or `shown`, because both may be gone by the time of the
// click. `keyed` marks the message the keyboard is on.
fendrel::AnyElement Ai::message(const Thread& thread, std::uint64_t position, const Message& shown, bool keyed,
                                Cx& cx) {
  const Palette palette = git::sidebar::palette_of(cx.app());
  const std::uint64_t thread_id = thread.id;
  const fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  const bool user = shown.role == Role::User;

  // What the actions may do.
  const std::uint64_t last_handoff = thread.handoffs.empty() ? 0 : thread.handoffs.back().position;
  // Needs a session to rewind, or a fork point to start one from, and a message at or after the
  // last hand-off. With the last hand-off at 20, position 19 offers no rewind or fork and 20 may;
  // without hand-offs the limit is 0, which every position meets.
  const bool session_ready = rewinding_provider(thread.provider) && (thread.session_id || thread.fork_at) &&
                             !thread.archived && !thread.unconfirmed && position >= last_handoff;
  const std::optional<std::uint64_t> turn = prompt_turn_of(shown);
  // Without an earlier prompt since the last hand-off the kept point cannot
  // be told; Codex rewinds in its own session and needs none.
  const bool keep_known = turn && thread.keep_before(position).has_value();
  // True only when `turn` has a value, so the code below may read *turn after testing can_rewind.
  // confirm_rewind repeats the session checks at the click and adds some, such as steering and a
  // paused queue.
  const bool can_rewind =
      session_ready && user && turn.has_value() && (thread.provider == protocol::Provider::Codex || keep_known);
  // Stricter than rewinding: a Codex prompt with no known kept point can be rewound but not
  // forked.
  const bool fork_prompt = can_rewind && keep_known;
  // The walk back through the loaded messages is made only for a reply in a ready session. A
  // prompt leaves this empty, so one message never offers both kinds of fork.
  const std::optional<std::uint64_t> reply = session_ready && !user ? reply_fork_turn(thread, position) : std::nullopt;
  // ask_rewind stores a single action_turn for the thread, so the confirmation stands under that
  // turn's prompt, and asking at another prompt moves it there.
  const bool confirming = can_rewind && thread.prompt_action == fork::PromptAction::ConfirmRewind &&
                          thread.action_turn == *turn;
  // An open confirmation leaves the buttons enabled: its own Rewind button uses this flag, and
  // ask_rewind lets another prompt take the confirmation over. A rewind or fork under way, a busy
  // thread or a prompt being edited disables them.
  const bool enabled = (!thread.prompt_action || thread.prompt_action == fork::PromptAction::ConfirmRewind) &&
                       !thread.busy && !thread.prompt_edit;
  std::optional<const char*> status_label;
  // The prompt and the reply of turn 3 both match action_turn 3, so the kind of action decides
  // which of them gets the label. can_rewind, fork_prompt and reply are tested before the turn
  // they guard is read.
  if (thread.prompt_action == fork::PromptAction::Rewinding && can_rewind && thread.action_turn == *turn)
    status_label = "Rewinding…";
  else if (thread.prompt_action == fork::PromptAction::ForkBefore && fork_prompt && thread.action_turn == *turn)
    status_label = "Forking…";
  else if (thread.prompt_action == fork::PromptAction::ForkThrough && reply && thread.action_turn == *reply)
    status_label = "Forking…";

  fendrel::Div strip = row(6);
  // A fixed height keeps the row as tall whichever buttons the strip holds, so the list need not
  // measure it again when they change.
  strip.style().size.height = fendrel::Length(fendrel::px(24));
  std::optional<fendrel::AnyElement> time_label;
  // A time that cannot be formatted leaves the label out. The label shows the age as of this draw,
  // and its tooltip the text from message_time.
  if (std::optional<std::string> when = messages::message_time(shown.time)) {
    fendrel::Div label = small_text(fendrel::SharedString(git::sidebar::relative_age(shown.time)), 12, palette.muted);
    time_label = fendrel::into_any_element(git::sidebar::with_tooltip(std::move(label), std::move(*when))
                                               .id(message_id("ai-message-time-{}-{}", thread_id, position)));
  }
  kit::Button copy_button = action_button(message_id("ai-message-copy-{}-{}", thread_id, position), "Copy message",
                                          kit::Symbol::Copy, false);
  // Copies the stored body, which for a reply is its markdown rather than the text as drawn.
  fendrel::AnyElement copy = fendrel::into_any_element(
      kit::CopyButton(message_id("ai-message-copy-{}-{}", thread_id, position), shown.body, std::move(copy_button)));

  if (user) {
    strip = auto(std::move(strip)).child(auto(kit::icon(kit::Symbol::CheckDouble)).size(fendrel::Size<fendrel::Length>{
        fendrel::Length(fendrel::px(14)), fendrel::Length(fendrel::px(14))}));
    if (time_label)
      strip = auto(std::move(strip))
              .child(std::move(*time_label))
              .child(small_text(fendrel::SharedString::from_static("·"), 12, palette.muted));
    strip = auto(std::move(strip)).child(std::move(copy));
    // Only the last prompt of the thread can be edited; earlier ones offer rewind instead.
    // can_rewind comes first so that *turn is known to exist.
    if (can_rewind && Thread::last_prompt_turn(*thread.messages) == *turn)
      strip = auto(std::move(strip)).child(
          action_button(message_id("ai-edit-{}-{}", thread_id, position), "Edit message", kit::Symbol::Pencil,
                        !enabled || thread.queue_edit.has_value())
              .on_click(cx.listener<fendrel::ClickEvent>(
                  [thread_id, turn = *turn](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Cx& icx) {
                    ai.edit_prompt(thread_id, turn, window, icx);
                  })));
    if (can_rewind)
      strip = auto(std::move(strip)).child(
          action_button(message_id("ai-rewind-{}-{}", thread_id, position), "Rewind to here…", kit::Symbol::Undo,
                        !enabled)
              .on_click(cx.listener<fendrel::ClickEvent>(
                  [thread_id, position](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                    // Opens the confirmation and cuts nothing; the conversation changes once
                    // confirm_rewind accepts.
                    ai.ask_rewind(thread_id, position, icx);
                  })));
    if (fork_prompt)
      strip = auto(std::move(strip)).child(fork_button(thread_id, position, fork::PromptAction::ForkBefore, *turn,
                                                       !enabled, cx));
  } else {
    strip = auto(std::move(strip)).child(std::move(copy));
    if (reply)
      strip = auto(std::move(strip)).child(fork_button(thread_id, position, fork::PromptAction::ForkThrough, *reply,
                                                       !enabled, cx));
    if (time_label)
      strip = auto(std::move(strip)).child(std::move(*time_label));
    // Metrics wait for the end time, which is 0 while the reply is still open.
    if (shown.ended > 0)
      if (std::optional<messages::TurnMetrics> metrics = messages::turn_metrics(thread, position, shown)) {
        fendrel::Div label = small_text(fendrel::SharedString(metrics->summary), 12, palette.muted);
        if (metrics->tooltip)
          label = git::sidebar::with_tooltip(std::move(label), std::move(*metrics->tooltip));
        strip = auto(std::move(strip))
                .child(std::move(label).id(message_id("ai-turn-metrics-{}-{}", thread_id, position)));
      }
  }
  if (status_label)
    strip = auto(std::move(strip))
            .child(small_text(fendrel::SharedString::from_static(*status_label), 12, palette.muted));
  // The keyboard's message shows its buttons as the pointer's does, so
  // that Tab reaches them.
  if (keyed)
    strip = auto(std::move(strip)).track_focus(message_strip_focus);
  else if (!status_label) {
    // Hidden rather than left out: the strip keeps its 24 px, so nothing shifts when the pointer
    // arrives. The group name must match the one given to the whole message below, which makes
    // hovering anywhere over the message show the strip. A strip with a status label skips this
    // and stays visible.
    strip.style().visibility = fendrel::Visibility::Hidden;
    strip = auto(std::move(strip)).group_hover("ai-message", [](fendrel::StyleBuilder b) {
      return std::move(b).visibility(fendrel::Visibility::Visible);
    });
  }
  fendrel::Stateful<fendrel::Div> strip_holder =
      std::move(strip).id(fendrel::SharedString(fmt::format("ai-message-{}-{}-strip", thread_id, position)));

  fendrel::Div body = column(8);
  body.style().size.width = fendrel::Length(fendrel::relative(1));
  if (user) {
    body.style().align_items = fendrel::AlignItems::FlexEnd;
    fendrel::Div bubble = column(8);
    fendrel::StyleRefinement& b = bubble.style();
    b.max_size.width = fendrel::Length(fendrel::relative(0.85f));
    b.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::px(12));
    // The edges run top, right, bottom, left: 12 px above and below, 16 px at the sides.
    b.padding = fendrel::EdgesRefinement<fendrel::DefiniteLength>{
        fendrel::DefiniteLength(fendrel::px(12)), fendrel::DefiniteLength(fendrel::px(16)),
        fendrel::DefiniteLength(fendrel::px(12)), fendrel::DefiniteLength(fendrel::px(16))};
    b.background = fendrel::Fill(palette.card);
    if (!shown.attachments.empty())
      bubble = auto(std::move(bubble)).child(
          context_chips(shown.attachments, fmt::format("ai-message-context-{}-{}", thread_id, position), false,
                        std::nullopt, cx));
    const bool is_long = long_prompt(shown.body.view());
    // open_messages holds positions over the whole conversation, so loading older pages does not
    // move a fold. toggle_message changes it, and reveal_pending adds to it to open a prompt that
    // it jumps to. For a short prompt the set makes no difference.
    const bool collapsed = is_long && !thread.open_messages.contains(position);
    // Selectable in the window's selection, like a reply, so that a drag
    // selects and Control+C copies; the block carries the text as its
    // label, and as its text the characters where they are drawn.
    fendrel::Div text = fendrel::div();
    text.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(14));
    text.style().text.color = palette.text;
    text.style().text.line_height = fendrel::DefiniteLength(fendrel::relative(1.6f));
    text = auto(std::move(text))
               .role(fendrel::A11yRole::Label)
               .aria_label(shown.body)
               .aria_text_from_content()
               .child(fendrel_base::selectable_text::SelectableText("prompt", shown.body));
    if (collapsed) {
      // Five lines of text: 14 px at a line height of 1.6 is 22.4 px, and five of those are 112
      // px. Change the font size, the line height or the limit in long_prompt and this must
      // follow. Only the drawing is clipped; the label and the copy button still have the full
      // prompt.
      text.style().max_size.height = fendrel::Length(fendrel::px(112));
      text.style().overflow.y = fendrel::Overflow::Hidden;
    }
    bubble = auto(std::move(bubble))
             .child(std::move(text).id(message_id("ai-message-text-{}-{}", thread_id, position)));
    // Tests the length, not the fold, so that the button stays to offer "Show less" once the
    // prompt is open.
    if (is_long) {
      fendrel_component::button::Button fold =
          fendrel_component::button::Button(fendrel::ElementId(message_id("ai-prompt-fold-{}-{}", thread_id, position)))
              .ghost()
              .accessibility_label(fendrel::SharedString::from_static(collapsed ? "Show full message" : "Show less"))
              .child(auto(row(6))
                         .child(small_text(
                             fendrel::SharedString::from_static(collapsed ? "Show full message" : "Show less"), 12,
                             palette.muted))
                         .child(kit::disclosure_chevron(
                             "chevron", !collapsed,
                             auto(kit::icon(kit::Symbol::ChevronRight))
                                 .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::px(12)),
                                                                      fendrel::Length(fendrel::px(12))})
                                 .text_color(palette.muted),
                             cx.app())))
              .on_click(cx.listener<fendrel::ClickEvent>(
                  [thread_id, position](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                    // Goes through toggle_message, which also has the row measured again; changing
                    // the set alone would leave the list with the old height.
                    ai.toggle_message(thread_id, position, icx);
                  }));
      // Its label lines up with the prompt's text above it.
      fold.style().size.height = fendrel::Length(fendrel::px(24));
      fold.style().margin.left = fendrel::Length(fendrel::px(-8));
      bubble = auto(std::move(bubble)).child(std::move(fold));
    }
    // The bubble is framed like the kit's other cards; the rim paints over
    // the bubble's own bounds, so the bubble places it.
    if (cx.app().has_global<Palette>()) {
      bubble.style().position = fendrel::Position::Relative;
      // The rim's radius of 12 repeats the bubble's corner radius; the two must change together.
      bubble = auto(std::move(bubble)).child(kit::box_rim(cx.app(), 12));
    }
    body = auto(std::move(body)).child(std::move(bubble));
    if (confirming) {
      fendrel::Div review = column(6);
      fendrel::StyleRefinement& r = review.style();
      r.max_size.width = fendrel::Length(fendrel::px(420));
      r.border_widths = fendrel::EdgesRefinement<fendrel::AbsoluteLength>::all(fendrel::px(1));
      r.border_color = palette.border;
      r.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::px(12));
      r.padding = fendrel::EdgesRefinement<fendrel::DefiniteLength>::all(fendrel::DefiniteLength(fendrel::px(12)));
      r.margin.top = fendrel::Length(fendrel::px(6));
      // Used twice, as the drawn text and as the group's accessible description, so both say the
      // same.
      const std::string explanation = fmt::format(
          "This message and everything after it leave this chat, and {} goes on without them. The message returns "
          "to the draft so you can edit and send it again. Files on disk stay as they are.",
          protocol::display_name(thread.provider));
      fendrel::Div buttons = row(6);
      buttons.style().justify_content = fendrel::AlignContent::FlexEnd;
      buttons = std::move(buttons)
                    .child(fendrel_component::button::Button(
                               fendrel::ElementId(message_id("ai-rewind-cancel-{}-{}", thread_id, position)))
                               .ghost()
                               .label("Cancel")
                               .on_click(cx.listener<fendrel::ClickEvent>(
                                   [thread_id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window,
                                               Cx& icx) {
                                     // The keyboard leaves the review first, while the review is
                                     // still open; cancel_rewind then closes it.
                                     ai.keys_back_from_review(window, icx);
                                     ai.cancel_rewind(thread_id, icx);
                                   })))
                    .child(kit::primary_button_of(
                               fendrel::ElementId(message_id("ai-rewind-confirm-{}-{}", thread_id, position)),
                               fendrel::SharedString::from_static("Rewind"))
                               .disabled(!enabled)
                               .on_click(cx.listener<fendrel::ClickEvent>(
                                   [thread_id, position](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window,
                                                         Cx& icx) {
                                     // The keyboard moves only when the rewind has started. If
                                     // confirm_rewind refuses, because the thread became busy for
                                     // example, it stays where it is.
                                     if (ai.confirm_rewind(thread_id, position, window, icx))
                                       ai.keys_back_from_review(window, icx);
                                   })));
      review = std::move(review)
                   .child(small_text(fendrel::SharedString::from_static("Rewind the conversation to before this message?"), 12, palette.text))
                   .child(small_text(fendrel::SharedString(explanation), 11, palette.muted))
                   .child(std::move(buttons));
      // The panel has one focus handle for the review, so just the keyboard's message may track
      // it.
      if (keyed)
        review = auto(std::move(review)).track_focus(message_review_focus);
      body = auto(std::move(body)).child(
          std::move(review)
              .role(fendrel::A11yRole::Group)
              .aria_label(fendrel::SharedString::from_static("Rewind the conversation to before this message?"))
              .aria_description(fendrel::SharedString(explanation))
              .id(message_id("ai-rewind-review-{}-{}", thread_id, position)));
    }
  } else {
    // Taken once and used for the parse state, the Run button, the accessible text and the
    // announcement, so that they agree within one draw.
    const bool streaming = reply_streaming(thread, position);
    auto [state, diagram] = markdown_state(thread_id, position, shown.body, streaming, true, cx);
    // Marks find's matches in the parse state before the view is built on it.
    mark_found_words(position, state, cx);
    fendrel_base::text::text_view::TextView inner(state);
    inner = std::move(inner)
                .markdown_extensions(reply_extensions(
                    fmt::format("{}/{}/{}", weak.entity_id().as_u64(), thread_id, position),
                    thread.worktree ? thread.worktree->cwd : project, weak,
                    message_id("ai-diagram-copy-{}-{}", thread_id, position), diagram))
                .selectable(true)
                // Pictures follow the rule of links: only the project's own.
                .image_source([root = thread.worktree ? thread.worktree->cwd : project](
                                  const fendrel_base::text::ImageNode& image) { return pictures::pick(image, root); })
                .on_link_click([weak](fendrel::SharedString url, const fendrel::ClickEvent& event, fendrel::Window& w,
                                      fendrel::App& app) {
                  // A click without mouse data, as from the keyboard, counts as a plain click and
                  // opens the link. A right click reaches click_link too, which leaves it alone.
                  const fendrel::ClickEvent::Mouse* mouse = event.mouse();
                  const bool right = mouse && mouse->up.button == fendrel::MouseButton::Right;
                  if (const std::optional<fendrel::Entity<Ai>> panel = weak.upgrade())
                    panel->update(app, [&](Ai& ai, Cx& icx) { ai.click_link(url.view(), right, w, icx); });
                })
                .code_block_actions([weak, thread_id, position, streaming](
                                        const fendrel_base::text::CodeBlock& block, fendrel::Window&,
                                        fendrel::App& app) {
                  fendrel::Div actions = row(4);
                  const fendrel::SharedString code = block.code();
                  // A view into the block's own string, good for this call; the Run handler
                  // captures the command as its own string instead.
                  const std::optional<std::string_view> language =
                      block.language ? std::optional<std::string_view>(block.language->view()) : std::nullopt;
                  // Run waits until the reply has settled, since a command still arriving could be
                  // run half finished: "git push" before its "--dry-run" had come. A settled block
                  // gets the button when shell_command finds a command in it.
                  if (!streaming)
                    if (std::optional<std::string> command = messages::shell_command(language, code.view())) {
                      // The terminal's mark and a short word; the tooltip and
                      // the accessible name say where it runs.
                      fendrel_component::button::Button run =
                          fendrel_component::button::Button(fendrel::ElementId(
                              message_id("ai-code-run-{}-{}", thread_id, position)))
                              .ghost()
                              .icon(auto(kit::icon(kit::Symbol::SquareTerminal))
                                        .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::px(14)),
                                                                             fendrel::Length(fendrel::px(14))}))
                              .label("Run")
                              .tooltip("Run in terminal")
                              .accessibility_label(fendrel::SharedString::from_static("Run in terminal"))
                              .on_click([weak, command = std::move(*command)](const fendrel::ClickEvent&,
                                                                              fendrel::Window&, fendrel::App& app) {
                                // The handler keeps its command and passes a copy, so a second
                                // click runs the same text.
                                if (const std::optional<fendrel::Entity<Ai>> panel = weak.upgrade())
                                  panel->update(app, [&](Ai& ai, Cx& icx) { ai.run_code(command, icx); });
                              });
                      run.style().size.height = fendrel::Length(fendrel::px(24));
                      run.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(11));
                      actions = auto(std::move(actions)).child(std::move(run));
                    }
                  static_cast<void>(app);
                  // The copy button comes with every block, streaming or not.
                  return fendrel::into_any_element(std::move(actions).child(messages::copy_code_button(
                      message_id("ai-code-copy-{}-{}", thread_id, position), code)));
                });
    fendrel::Div text = fendrel::div();
    text.style().size.width = fendrel::Length(fendrel::relative(1));
    text.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(14));
    text.style().text.line_height = fendrel::DefiniteLength(fendrel::relative(1.6f));
    text.style().text.color = palette.text;
    // The reply's text for a screen reader, once it has settled (a reply
    // still streaming would be read again at every token): the text as it
    // is drawn, not its markdown, each character where it stands.
    text = auto(std::move(text)).role(fendrel::A11yRole::Article);
    if (!streaming)
      text = auto(std::move(text)).aria_text_from_content();
    // The header names the provider that wrote this position, which a hand-off can make different
    // from the thread's present one. The reply's turn picks the model shown beside its mark.
    body = std::move(body)
               .child(reply_header(thread, thread.reply_provider(position), fork::message_turn(shown), cx))
               .child(std::move(text).id(message_id("ai-message-text-{}-{}", thread_id, position)).child(std::move(inner)));
    // At most one position per thread is the announced reply, and its note waits for the settled
    // content, so a reader hears the finished text once and not each piece of it.
    if (!streaming && thread.announced_reply == position)
      body = auto(std::move(body)).child(reply_announcement(
          message_id("ai-reply-announcement-{}-{}", thread_id, position), state.read(cx.app()).content()));
    // Pulls a reply's strip a little to the left, so that the icon inside its first button stands
    // nearer to the text's edge. A prompt's strip is aligned to the right and needs no shift.
    strip_holder.style().margin.left = fendrel::Length(fendrel::px(-4));
  }

  fendrel::Div whole = column(0);
  whole.style().size.width = fendrel::Length(fendrel::relative(1));
  if (user)
    whole.style().align_items = fendrel::AlignItems::FlexEnd;
  // The group name set here is what the strip's hover rule listens to; without it the hidden
  // buttons would not appear under the pointer.
  return fendrel::into_any_element(std::move(whole)
                                       .id(message_id("ai-message-{}-{}", thread_id, position))
                                       .group("ai-message")
                                       .child(std::move(body))
                                       .child(std::move(strip_holder)));
}

// Shows the provider's mark and the model's name. The model comes from the turn's record where
// there is one, and otherwise from what the thread reports or what the user chose.
fendrel::AnyElement Ai::reply_header(const Thread& thread, protocol::Provider provider,
                                     std::optional<std::uint64_t> turn, Cx& cx) {
  const Palette palette = git::sidebar::palette_of(cx.app());
  std::optional<std::string> model;
  const auto chosen = [&]() -> std::optional<std::string> {
    // An option that is set but empty counts as no choice.
    if (thread.options.model && !thread.options.model->empty())
      return *thread.options.model;
    return std::nullopt;
  };
  const auto reported = [&]() -> std::optional<std::string> {
    return thread.model.empty() ? std::nullopt : std::optional<std::string>(thread.model);
  };
  if (turn) {
    // A recorded model holds from its turn until the next record. With records at turns 2 and 5,
    // turn 4 finds 5 as the first later record and steps back to 2, and turn 5 uses its own. Turn
    // 1 has none before it, and neither has any turn in an empty map; stepping back there would
    // leave the map, hence the test against begin().
    auto at = thread.turn_models.upper_bound(*turn);
    if (at != thread.turn_models.begin())
      model = std::prev(at)->second;
    else
      model = reported() ? reported() : chosen();
  } else {
    // Without a turn the order is reversed: the user's choice comes before the model the thread
    // reports.
    model = chosen() ? chosen() : reported();
  }
  fendrel::Div header = row(6);
  header.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(12));
  header.style().text.font_weight = fendrel::FontWeight(500);
  header.style().text.color = palette.muted;
  header = auto(std::move(header)).child(auto(kit::icon(provider_mark(provider)))
                                        .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::px(14)),
                                                                             fendrel::Length(fendrel::px(14))}));
  // With no model from any source the name is made from the provider and an empty id.
  const std::string name = model_id_name(provider, model.value_or(""));
  // A reader reads the header as it is drawn, each character where it
  // stands; the mark says which agent wrote the reply, and a reader is
  // told that in words, as the header's description.
  header = auto(std::move(header))
               .role(fendrel::A11yRole::Label)
               .aria_label(fendrel::SharedString(name))
               .aria_description(fendrel::SharedString(std::string(protocol::display_name(provider))))
               .aria_text_from_content();
  return fendrel::into_any_element(std::move(header).child(fendrel::SharedString(name)).id("ai-reply-header"));
}

}  // namespace desktop::ai
