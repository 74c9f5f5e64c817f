// The rows of the transcript list other than messages, and the frame every
// row stands in: work groups, the changes card, hand-offs, the fold of a
// finished turn and the status row.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/messages/messages.h"
#include "desktop/ai/status.h"
#include "desktop/ai/timeline/timeline.h"
#include "desktop/git/sidebar/kit.h"
#include "desktop/ai/work/work.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
namespace kit = tavrolith_ui::components;
using tavrolith_ui::theme::Palette;

// Lays children out in a full-width row, centred vertically. The minimum width of zero lets the
// row shrink below its content, so a truncating label inside gives way instead of pushing the row
// wider than its parent.
fendrel::Div line_row(float gap) {
  fendrel::Div box = fendrel::div();
  fendrel::StyleRefinement& s = box.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = fendrel::FlexDirection::Row;
  s.align_items = fendrel::AlignItems::Center;
  s.size.width = fendrel::Length(fendrel::relative(1));
  s.min_size.width = fendrel::Length(fendrel::px(0));
  s.gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(gap)),
                                                            fendrel::DefiniteLength(fendrel::px(gap))};
  return box;
}

// With shrink off the label keeps its natural width; with it on, a zero minimum width and
// truncation let it be cut short. In a row that mixes the two, the shrinking labels give up space
// first. Each branch moves text once, so nothing may read it after the branch is chosen.
fendrel::Div sized_text(fendrel::SharedString text, float size, fendrel::Hsla color, bool shrink) {
  fendrel::Div label = fendrel::div();
  fendrel::StyleRefinement& s = label.style();
  s.text.font_size = fendrel::AbsoluteLength(fendrel::px(size));
  s.text.color = color;
  if (!shrink) {
    s.flex_shrink = 0.0f;
    return std::move(label).child(std::move(text));
  }
  s.min_size.width = fendrel::Length(fendrel::px(0));
  return std::move(label).truncate().child(std::move(text));
}

// Centres an 18 px icon in a slot that is 22 px wide and does not shrink. mark_slot uses the same
// two sizes, so the text beside it starts at the same place when a work group goes from live to
// finished.
fendrel::AnyElement icon_slot(kit::Symbol symbol, fendrel::Hsla color) {
  fendrel::Div slot = fendrel::div();
  slot.style().size.width = fendrel::Length(fendrel::px(22));
  slot.style().flex_shrink = 0.0f;
  slot.style().display = fendrel::Display::Flex;
  slot.style().justify_content = fendrel::AlignContent::Center;
  return fendrel::into_any_element(std::move(slot).child(
      auto(kit::icon(symbol))
          .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::px(18)), fendrel::Length(fendrel::px(18))})
          .text_color(color)));
}

// The colour of a live status text by its tone.
fendrel::Hsla tone_color(RunState state, const Palette& palette) {
  // Working, Stopping and any state not named here fall to the muted colour. The status row picks
  // its colours itself and differs for Completed, which is text-coloured here and muted there.
  switch (state) {
    case RunState::Waiting:
      return palette.accent;
    case RunState::Failed:
      return palette.danger;
    case RunState::Completed:
      return palette.text;
    default:
      return palette.muted;
  }
}

// The 22 px slot centring an 18 px box around a run-state mark.
fendrel::AnyElement mark_slot(fendrel::AnyElement mark) {
  fendrel::Div box = fendrel::div();
  box.style().size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(18)),
                                                              fendrel::Length(fendrel::px(18))};
  box.style().display = fendrel::Display::Flex;
  box.style().align_items = fendrel::AlignItems::Center;
  box.style().justify_content = fendrel::AlignContent::Center;
  fendrel::Div slot = fendrel::div();
  // Keep this width equal to the one in icon_slot, or a group's text jumps sideways when the group
  // finishes.
  slot.style().size.width = fendrel::Length(fendrel::px(22));
  slot.style().flex_shrink = 0.0f;
  slot.style().display = fendrel::Display::Flex;
  slot.style().justify_content = fendrel::AlignContent::Center;
  return fendrel::into_any_element(std::move(slot).child(std::move(box).child(std::move(mark))));
}

// The button of a work group or fold: 32 high, its content lined up with
// the transcript text.
fendrel_component::button::Button fold_button(fendrel::SharedString id) {
  return messages::flush_button(std::move(id), 32, 8);
}

// The muted chevron at the end of a fold's line, turned while it is open.
fendrel::AnyElement fold_chevron(bool open, const tavrolith_ui::theme::Palette& palette, const fendrel::App& app) {
  return fendrel::into_any_element(kit::disclosure_chevron(
      "chevron", open,
      auto(kit::icon(kit::Symbol::ChevronRight))
          .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::px(12)), fendrel::Length(fendrel::px(12))})
          .text_color(palette.muted),
      app));
}

// Returns the kinds of a turn's activities in list order, and adds the failed ones to failed
// without resetting it, so the caller must start it at zero. Three activities with one failure
// give three kinds and raise failed by 1.
std::vector<protocol::ActivityKind> turn_kinds(const Thread& thread, std::uint64_t turn, std::size_t& failed) {
  std::vector<protocol::ActivityKind> kinds;
  // Walks the activities of the whole thread, so the cost grows with the thread and not with the
  // turn.
  for (const ActivityEntry& entry : *thread.activities)
    if (entry.turn == turn) {
      kinds.push_back(entry.item.kind);
      failed += entry.item.state == protocol::ActivityState::Failed ? 1 : 0;
    }
  return kinds;
}

// Gives the space below a row by its kind: 4 px after a message, 16 after a work group or fold, 28
// after anything else. A new row kind compiles without a change here and gets 28.
float bottom_padding(const timeline::Row& row) {
  return std::visit(
      [](const auto& kind) -> float {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, timeline::Row::Message>)
          return 4;
        else if constexpr (std::is_same_v<K, timeline::Row::Work> || std::is_same_v<K, timeline::Row::TurnSummary>)
          return 16;
        else
          return 28;
      },
      row.kind);
}

}  // namespace

// Builds the element for one row in two stages: the branch for the row's kind fills content, then
// a shared frame is put around it. A row that is missing, folded away or has no data comes back as
// an empty div, so the caller gets an element for any index.
fendrel::AnyElement Ai::transcript_row(std::uint64_t thread_id, std::size_t index, fendrel::Window& window, Cx& cx) {
  // The thread is looked up by id on each call, and index is tested against its present rows
  // before anything is read from them.
  const std::optional<std::size_t> at = thread_index(thread_id);
  if (!at || index >= threads[*at].timeline.rows().size())
    return fendrel::into_any_element(fendrel::div());
  const Thread& thread = threads[*at];
  const std::vector<timeline::Row>& rows = thread.timeline.rows();
  const timeline::Row& row = rows[index];
  // folded() runs parallel to rows() and is read with the same index unchecked, so the two must
  // keep the same length. A value names the turn whose fold covers this row; the row then shows
  // only while that turn is in open_turns.
  const std::optional<std::uint64_t> folded = thread.timeline.folded()[index];
  if (folded && !thread.open_turns.contains(*folded))
    return fendrel::into_any_element(fendrel::div());
  // A live work group already carries the status text in its own line, so a status row right after
  // one stays empty and the text is not shown twice. The index test guards the look at the row
  // before.
  if (std::holds_alternative<timeline::Row::Status>(row.kind) && index > 0)
    if (const auto* work = std::get_if<timeline::Row::Work>(&rows[index - 1].kind); work && work->live)
      return fendrel::into_any_element(fendrel::div());
  const Palette palette = git::sidebar::palette_of(cx.app());
  // The message of find's current match, when find shows one (a plain
  // pair: g++ 12 at -O2 takes an optional's value here for uninitialised).
  const bool finding = find.shown && find.current.has_value();
  // The 0 is a filler and not a match on message 0: both places that compare find_current test
  // finding first.
  const std::uint64_t find_current = finding ? find.current.value_or(0) : 0;

  // Set by the work branch for a reasoning step, or after the branches for a message row. The
  // other kinds leave it false and get no marker.
  bool found_here = false;
  // Each branch below must either fill this or return, because the frame dereferences it without a
  // test.
  std::optional<fendrel::AnyElement> content;
  if (const auto* message_row = std::get_if<timeline::Row::Message>(&row.kind)) {
    const std::uint64_t position = message_row->index;
    // Positions count from the start of the thread, while messages holds those from history_start
    // on. With history_start at 40, position 42 is element 2. The lower bound has to be tested
    // first: the values are unsigned, so position 5 would wrap to a huge number in the
    // subtraction.
    if (position < thread.history_start || position - thread.history_start >= thread.messages->size())
      return fendrel::into_any_element(fendrel::div());
    const Message& shown = (*thread.messages)[static_cast<std::size_t>(position - thread.history_start)];
    // Both calls get the absolute position, not the offset into messages.
    content = transcript_item(thread, position, shown,
                              message(thread, position, shown, message_keyed(thread, position, window, cx.app()), cx),
                              window, cx);
  } else if (const auto* work_row = std::get_if<timeline::Row::Work>(&row.kind)) {
    // Counts the work rows of the same turn that come before this one. Work rows of one turn at
    // rows 3 and 6 get ordinals 0 and 1. Turn and ordinal together identify the group in the
    // details target, the element ids and the steps, so rows added later in the list leave it
    // unchanged.
    std::size_t ordinal = 0;
    for (std::size_t i = 0; i < index; ++i)
      if (const auto* earlier = std::get_if<timeline::Row::Work>(&rows[i].kind); earlier && earlier->turn == work_row->turn)
        ++ordinal;
    const std::vector<work::Item> items = work::items(thread, work::entries(work_row->steps));
    // Items that are not activities, and activities without an entry, do not count as failures.
    std::size_t failed = 0;
    for (const work::Item& item : items)
      if (const auto* activity = std::get_if<work::ActivityItem>(&item); activity && activity->entry)
        failed += activity->entry->item.state == protocol::ActivityState::Failed ? 1 : 0;
    // The type of the variant tells the targets apart: a plain number means the changes of that
    // turn, a Work value means one group. Spelling out the variant keeps a group from matching the
    // changes card of the same turn.
    const bool selected_group =
        details && details->thread == thread_id &&
        details->shown == std::variant<std::uint64_t, DetailsTarget::Work>(DetailsTarget::Work{work_row->turn, ordinal});
    fendrel::Div inside = line_row(8);
    // Both branches set this, since the button's accessibility label reads it further down.
    std::string group_text;
    if (work_row->live) {
      const messages::StatusLine status = messages::status_line(thread);
      group_text = status.text;
      fendrel::Div text = fendrel::div();
      text.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(13));
      text.style().text.color = tone_color(status.state, palette);
      // Does for this label what the shrinking branch of sized_text does; it is built by hand
      // because its child may be a working_text element instead of a plain string.
      text.style().min_size.width = fendrel::Length(fendrel::px(0));
      text = auto(std::move(text)).truncate();
      if (status.state == RunState::Working || status.state == RunState::Stopping)
        text = auto(std::move(text)).child(kit::working_text(fendrel::SharedString(status.text), cx.app()));
      else
        text = auto(std::move(text)).child(fendrel::SharedString(status.text));
      inside = auto(std::move(inside))
                   .child(mark_slot(mark(status.state, palette, window, cx.app())))
                   .child(std::move(text));
      // An empty result adds no label, so the separator dot never stands alone.
      const std::string counts = messages::activity_counts(items);
      if (!counts.empty())
        inside = auto(std::move(inside))
                 .child(sized_text(fendrel::SharedString("· " + counts), 12, palette.muted, true));
    } else {
      group_text = work::summary(items);
      // A single failed step turns the check mark of the whole group into a red alert.
      inside = std::move(inside)
                   .child(icon_slot(failed > 0 ? kit::Symbol::CircleAlert : kit::Symbol::CheckDouble,
                                    failed > 0 ? palette.danger : palette.muted))
                   .child(sized_text(fendrel::SharedString(group_text), 13, palette.muted, true));
    }
    // Shown for live and finished groups alike, and kept from shrinking so that the failure count
    // stays whole while the labels before it are cut.
    if (failed > 0)
      inside = auto(std::move(inside)).child(
          sized_text(fendrel::SharedString(fmt::format("· {} failed", failed)), 12, palette.danger, false));
    // The chevron follows whether the details show this group, not whether steps are listed below
    // it; those appear in either case.
    inside.push_child(fold_chevron(selected_group, palette, cx.app()));
    // Copied out of the row because the click handler runs after this call has returned, when
    // references to the row or thread may no longer hold.
    const std::uint64_t turn = work_row->turn;
    const bool live = work_row->live;
    fendrel::Div group = fendrel::div();
    group.style().display = fendrel::Display::Flex;
    group.style().flex_direction = fendrel::FlexDirection::Column;
    const char* work_tooltip = selected_group ? "Hide work" : "Show work";
    // The ordinal is needed in the id: without it, two groups of one turn in the same thread would
    // share an id.
    fendrel_component::button::Button work_button =
        fold_button(fendrel::SharedString(fmt::format("ai-work-{}-{}-{}", thread_id, turn, ordinal)))
            .selected(selected_group);
    if (selected_group)
      work_button.style().background = fendrel::Fill(palette.active);
    // The handler acts on selected_group and live as they were when the row was built. A click on
    // the selected group clears the details, any other opens this group in them, and notify then
    // asks for a redraw.
    group = auto(std::move(group)).child(
        std::move(work_button)
            .tooltip(work_tooltip)
            .accessibility_label(fendrel::SharedString(fmt::format("{} · {}", group_text, work_tooltip)))
            .child(std::move(inside))
            .on_click(cx.listener<fendrel::ClickEvent>([thread_id, turn, ordinal, live, selected_group](
                                                           Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
              if (selected_group)
                ai.details.reset();
              else
                ai.show_work(thread_id, turn, ordinal, !live, 0, icx);
              icx.notify();
            })));
    // A live group shows its last three steps at most, however long the
    // turn, and the reasoning still streaming; a finished one only the
    // steps that were left running or were stopped.
    std::vector<std::size_t> shown_steps;
    // Collects indices into items, not copies, so that each step keeps its own number when
    // work_step is called.
    if (live) {
      for (std::size_t i = 0; i < items.size(); ++i)
        if (std::holds_alternative<work::ActivityItem>(items[i]))
          shown_steps.push_back(i);
      // Activities at 1, 4, 5 and 8 leave 4, 5 and 8. The size test also keeps end() - 3 from
      // pointing before the start of a shorter list.
      if (shown_steps.size() > 3)
        shown_steps.erase(shown_steps.begin(), shown_steps.end() - 3);
      // The streaming reasoning is the thread's last message, still without an end time, and it is
      // recognised by address, which relies on the items pointing into thread.messages. It comes
      // on top of the three activities, so a live group can list four steps. The empty test must
      // come before back().
      if (thread.busy && !thread.messages->empty())
        for (std::size_t i = 0; i < items.size(); ++i)
          if (const auto* reasoning = std::get_if<work::MessageItem>(&items[i]);
              reasoning && reasoning->message == &thread.messages->back() &&
              reasoning->message->role == Role::Reasoning && reasoning->message->ended == 0) {
            shown_steps.push_back(i);
            // Puts the reasoning back in its place among the activities: 4, 5, 8 with reasoning at
            // 6 becomes 4, 5, 6, 8.
            std::sort(shown_steps.begin(), shown_steps.end());
          }
    } else {
      // Completed and failed steps are left out here; failures still show in the count on the
      // group's line.
      for (std::size_t i = 0; i < items.size(); ++i)
        if (const auto* activity = std::get_if<work::ActivityItem>(&items[i]);
            activity && activity->entry &&
            (activity->entry->item.state == protocol::ActivityState::Running ||
             activity->entry->item.state == protocol::ActivityState::Interrupted))
          shown_steps.push_back(i);
    }
    {
      // The margin, border and padding on the left add up to 8 + 1 + 21 = 30 px, the same as the
      // 22 px icon slot plus the 8 px gap in the line above. Change these together to keep the
      // steps under the text.
      fendrel::Div steps = fendrel::div();
      steps.style().display = fendrel::Display::Flex;
      steps.style().flex_direction = fendrel::FlexDirection::Column;
      steps.style().margin.left = fendrel::Length(fendrel::px(8));
      steps.style().padding.left = fendrel::DefiniteLength(fendrel::px(21));
      steps.style().border_widths.left = fendrel::AbsoluteLength(fendrel::px(1));
      steps.style().border_color = palette.divider;
      for (const std::size_t i : shown_steps)
        steps = auto(std::move(steps)).child(work_step(thread, turn, ordinal, i, items[i], cx));
      // Without this test an empty group would still get the bordered column as a child.
      if (!shown_steps.empty())
        group = auto(std::move(group)).child(std::move(steps));
    }
    content = fendrel::into_any_element(
        std::move(group).id(fendrel::SharedString(fmt::format("ai-work-row-{}-{}-{}", thread_id, turn, ordinal))));
    // Reasoning messages sit inside work groups and have no row of their own in that case, so the
    // group takes the find marker for them, even when the matching step is not among those listed.
    if (finding)
      for (const timeline::Step& step : work_row->steps)
        if (const auto* reasoning = std::get_if<timeline::Reasoning>(&step); reasoning && reasoning->index == find_current)
          found_here = true;
  } else if (const auto* changes_row = std::get_if<timeline::Row::Changes>(&row.kind)) {
    // The row holds just the turn; the files come from the thread's change entries. A turn without
    // an entry gives an empty row.
    const auto entry = std::find_if(thread.changes->begin(), thread.changes->end(),
                                    [&](const changes::ChangeEntry& e) { return e.turn == changes_row->turn; });
    if (entry == thread.changes->end())
      return fendrel::into_any_element(fendrel::div());
    const std::size_t count = entry->changes.files.size();
    const std::uint64_t changes_turn = changes_row->turn;
    // The plain number selects the changes alternative of the variant, as opposed to the Work
    // value compared for a group.
    const bool selected_card = details && details->thread == thread_id &&
                               details->shown == std::variant<std::uint64_t, DetailsTarget::Work>(changes_turn);
    fendrel::Div card = fendrel::div();
    card.style().display = fendrel::Display::Flex;
    card.style().flex_direction = fendrel::FlexDirection::Column;
    card.style().size.width = fendrel::Length(fendrel::relative(1));
    card.style().min_size.width = fendrel::Length(fendrel::px(0));
    card.style().gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(6)),
                                                                         fendrel::DefiniteLength(fendrel::px(6))};
    const std::string caption = changes::files_changed(count);
    fendrel::Div title = sized_text(fendrel::SharedString(caption), 13, palette.text, true);
    // Takes up the free width, which pushes the line counts and the chevron to the right edge.
    title.style().flex_grow = 1.0f;
    title.style().text.font_weight = fendrel::FontWeight(500);
    card = auto(std::move(card)).child(
        line_row(8)
            .child(std::move(title))
            .child(changes::line_counts(entry->changes.files, std::nullopt, palette))
            .child(auto(kit::icon(kit::Symbol::ChevronRight))
                       .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::px(12)),
                                                            fendrel::Length(fendrel::px(12))})
                       .text_color(palette.muted)));
    // At most three files, however many the turn changed.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, count); ++i)
      card = auto(std::move(card)).child(changes::card_row(entry->changes.files, i, palette));
    // Five files give three rows and "2 more"; three files give no such line. The test also keeps
    // the unsigned subtraction from wrapping.
    if (count >= 4) {
      fendrel::Div more = sized_text(fendrel::SharedString(fmt::format("{} more", count - 3)), 12, palette.muted, false);
      more.style().padding.left = fendrel::DefiniteLength(fendrel::px(12));
      card = auto(std::move(card)).child(std::move(more));
    }
    fendrel_component::button::Button card_button =
        fendrel_component::button::Button(
            fendrel::ElementId(fendrel::SharedString(fmt::format("ai-changes-{}-{}", thread_id, changes_turn))))
            .ghost()
            .selected(selected_card);
    {
      fendrel::StyleRefinement& s = card_button.style();
      s.size.width = fendrel::Length(fendrel::relative(1));
      // As tall as the card it holds: a button with content is otherwise
      // one control high, which leaves no room inside its padding.
      s.size.height = fendrel::Length::automatic();
      s.padding = fendrel::EdgesRefinement<fendrel::DefiniteLength>::all(fendrel::DefiniteLength(fendrel::px(12)));
      s.border_widths = fendrel::EdgesRefinement<fendrel::AbsoluteLength>::all(fendrel::px(1));
      s.border_color = palette.divider;
      s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::px(12));
      if (selected_card)
        s.background = fendrel::Fill(palette.active);
    }
    // Styles the content inside the button apart from the button itself: it starts at the leading
    // edge and is as tall as the card, matching the automatic height set above.
    fendrel::StyleRefinement card_content;
    card_content.justify_content = fendrel::AlignContent::FlexStart;
    card_content.size.height = fendrel::Length::automatic();
    fendrel::Div holder = fendrel::div();
    holder.style().size.width = fendrel::Length(fendrel::relative(1));
    content = fendrel::into_any_element(std::move(holder).child(
        std::move(card_button)
            .content_style(std::move(card_content))
            .tooltip(selected_card ? "Hide changes" : "Show changes")
            .accessibility_label(fendrel::SharedString(fmt::format("{} · Show details", caption)))
            .child(std::move(card))
            .on_click(cx.listener<fendrel::ClickEvent>(
                [thread_id, changes_turn](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                  // Called whether or not the card is selected, so this handler needs no copy of
                  // selected_card, unlike the one of a work group.
                  ai.toggle_details(thread_id, changes_turn, icx);
                }))));
  } else if (const auto* handoff_row = std::get_if<timeline::Row::Handoff>(&row.kind)) {
    const std::size_t k = handoff_row->index;
    if (k >= thread.handoffs.size())
      return fendrel::into_any_element(fendrel::div());
    const protocol::Provider from = thread.handoffs[k].from;
    // A hand-off records just the provider it left. The one it went to is the from of the next
    // hand-off, or the thread's present provider for the last. With hand-offs from A and then B in
    // a thread now on C, the rows read A to B and B to C.
    const protocol::Provider to = k + 1 < thread.handoffs.size() ? thread.handoffs[k + 1].from : thread.provider;
    // Makes a fresh line per call, since each one is moved into the row. Both grow equally and so
    // keep the text between them centred.
    const auto rule = [&] {
      fendrel::Div line = fendrel::div();
      line.style().flex_grow = 1.0f;
      line.style().size.height = fendrel::Length(fendrel::px(1));
      line.style().background = fendrel::Fill(palette.divider);
      return line;
    };
    // Inside this branch the name hides the mark function that the work group uses for run states.
    const auto mark = [&](protocol::Provider provider) {
      return auto(kit::icon(provider_mark(provider)))
          .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::px(14)), fendrel::Length(fendrel::px(14))});
    };
    content = fendrel::into_any_element(
        line_row(8)
            .child(rule())
            .child(mark(from))
            .child(sized_text(fendrel::SharedString(fmt::format("Handed off from {} to {}", protocol::display_name(from),
                                                                protocol::display_name(to))),
                              12, palette.muted, false))
            .child(mark(to))
            .child(rule())
            .id(fendrel::ElementId::named_integer(fendrel::SharedString::from_static("ai-handoff-row"), k)));
  } else if (const auto* fold = std::get_if<timeline::Row::TurnSummary>(&row.kind)) {
    const std::uint64_t turn = fold->turn;
    // The same set decides at the top of this function whether the rows under the fold are shown,
    // so the chevron and the rows agree.
    const bool open = thread.open_turns.contains(turn);
    // Must start at zero, because turn_kinds adds to it.
    std::size_t failed = 0;
    const std::vector<protocol::ActivityKind> kinds = turn_kinds(thread, turn, failed);
    // A turn without a recorded duration reads just "Worked".
    const std::string label = fold->duration ? "Worked for " + messages::duration(*fold->duration) : "Worked";
    const std::string counts = messages::activity_counts(kinds);
    fendrel::Div inside = line_row(8);
    inside = std::move(inside)
                 .child(icon_slot(failed > 0 ? kit::Symbol::CircleAlert : kit::Symbol::CheckDouble,
                                  failed > 0 ? palette.danger : palette.muted))
                 .child(sized_text(fendrel::SharedString(label), 13, palette.text, false));
    if (!counts.empty())
      inside = auto(std::move(inside)).child(sized_text(fendrel::SharedString("· " + counts), 12, palette.muted, true));
    if (failed > 0)
      inside = auto(std::move(inside)).child(
          sized_text(fendrel::SharedString(fmt::format("· {} failed", failed)), 12, palette.danger, false));
    inside.push_child(fold_chevron(open, palette, cx.app()));
    const char* tooltip = open ? "Hide work" : "Show work";
    fendrel_component::button::Button fold_toggle =
        fold_button(fendrel::SharedString(fmt::format("ai-turn-fold-{}-{}", thread_id, turn))).selected(open);
    // Expanded, the fold says so to a reader without the work group's fill:
    // the rows it shows are what changed.
    if (open)
      fold_toggle.style().background = fendrel::Fill(fendrel::Hsla::transparent_black());
    content = fendrel::into_any_element(
        std::move(fold_toggle)
            .tooltip(tooltip)
            .accessibility_label(fendrel::SharedString(fmt::format("{} · {}", label, tooltip)))
            .child(std::move(inside))
            .on_click(cx.listener<fendrel::ClickEvent>(
                [thread_id, turn](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                  ai.toggle_turn(thread_id, turn, icx);
                })));
  } else {
    // Takes the status row, and would also take any row kind added without a branch of its own.
    const messages::StatusLine status = messages::status_line(thread);
    const fendrel::Hsla color = status.state == RunState::Waiting  ? palette.accent
                                : status.state == RunState::Failed ? palette.danger
                                                                   : palette.muted;
    fendrel::Div column = fendrel::div();
    column.style().display = fendrel::Display::Flex;
    column.style().flex_direction = fendrel::FlexDirection::Column;
    column.style().gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(8)),
                                                                           fendrel::DefiniteLength(fendrel::px(8))};
    // While a turn runs and its newest row is still the user's message, no reply exists to carry
    // the header, so the status row shows it. The message's position is checked against the held
    // range before its role is read.
    if (thread.busy && index > 0)
      if (const auto* before = std::get_if<timeline::Row::Message>(&rows[index - 1].kind);
          before && before->index >= thread.history_start &&
          before->index - thread.history_start < thread.messages->size() &&
          (*thread.messages)[static_cast<std::size_t>(before->index - thread.history_start)].role == Role::User)
        column = auto(std::move(column)).child(
            reply_header(thread, thread.provider,
                         thread.turn_models.contains(thread.turn) ? std::optional(thread.turn) : std::nullopt, cx));
    // sized_text supplies the size and colour here; the status text goes in afterwards as a child,
    // because a working or stopping state needs a loading_text element where the others take a
    // plain string.
    fendrel::Div text = sized_text(fendrel::SharedString(""), 13, color, false);
    if (status.state == RunState::Working || status.state == RunState::Stopping)
      text = auto(std::move(text))
             .child(tavrolith_ui::soft::loading_text(0, fendrel::SharedString(status.text), cx.app()));
    else
      text = auto(std::move(text)).child(fendrel::SharedString(status.text));
    content = fendrel::into_any_element(std::move(column).id("ai-status").child(std::move(text)));
  }
  // Comes after the branches and touches message rows alone, so the result of the work branch
  // stands.
  if (const auto* message_row = std::get_if<timeline::Row::Message>(&row.kind))
    found_here = finding && message_row->index == find_current;

  // The frame: centred, at most 760 wide, the find marker left of it.
  const bool user_row = [&] {
    // True just for a message row whose message is held and was written by the user; it decides
    // the space above the row.
    const auto* message_row = std::get_if<timeline::Row::Message>(&row.kind);
    if (!message_row || message_row->index < thread.history_start ||
        message_row->index - thread.history_start >= thread.messages->size())
      return false;
    return (*thread.messages)[static_cast<std::size_t>(message_row->index - thread.history_start)].role == Role::User;
  }();
  fendrel::Div outer = fendrel::div();
  {
    fendrel::StyleRefinement& s = outer.style();
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Row;
    s.justify_content = fendrel::AlignContent::Center;
    s.size.width = fendrel::Length(fendrel::relative(1));
    // The order is top, right, bottom, left. A user's message gets 20 px above it to set it off
    // from the previous turn, except as the first row, where there is nothing to part it from.
    s.padding = fendrel::EdgesRefinement<fendrel::DefiniteLength>{
        fendrel::DefiniteLength(fendrel::px(user_row && index > 0 ? 20 : 0)), fendrel::DefiniteLength(fendrel::px(24)),
        fendrel::DefiniteLength(fendrel::px(bottom_padding(row))), fendrel::DefiniteLength(fendrel::px(24))};
  }
  fendrel::Div inner = fendrel::div();
  {
    fendrel::StyleRefinement& s = inner.style();
    // The find marker is placed absolutely, and this makes the inner box what it is measured from.
    s.position = fendrel::Position::Relative;
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    // A zero basis with growth makes the width depend on the space and not on the content, up to
    // the maximum. In a 1000 px list the padding leaves 952, so the box is 760 wide and centred;
    // in a 600 px list it fills all 552.
    s.flex_basis = fendrel::Length(fendrel::px(0));
    s.min_size.width = fendrel::Length(fendrel::px(0));
    s.max_size.width = fendrel::Length(fendrel::px(760));
  }
  inner = auto(std::move(inner)).child(std::move(*content));
  if (found_here) {
    fendrel::Div marker = fendrel::div();
    fendrel::StyleRefinement& s = marker.style();
    s.position = fendrel::Position::Absolute;
    // Top and bottom at zero stretch the marker over the full height of the content, whatever that
    // is.
    s.inset.top = fendrel::Length(fendrel::px(0));
    s.inset.bottom = fendrel::Length(fendrel::px(0));
    // Lies within the 24 px of left padding, so the marker neither covers the content nor shifts
    // it.
    s.inset.left = fendrel::Length(fendrel::px(-12));
    s.size.width = fendrel::Length(fendrel::px(2));
    s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::px(9999));
    s.background = fendrel::Fill(palette.accent);
    inner = auto(std::move(inner)).child(std::move(marker).id("ai-find-match"));
  }
  return fendrel::into_any_element(std::move(outer).child(std::move(inner)));
}

}  // namespace desktop::ai
