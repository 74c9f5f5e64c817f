// The thread sidebar: its header ("New thread", search and the Arrange
// menu's trigger), the archived notice, and the virtual list of section
// headers and thread rows with their titles, run states, captions, marks,
// ages, agent marks, number hints and menus.
#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/arrange_ink.h"
#include "desktop/git/sidebar/kit.h"

#include "desktop/ai/model.h"
#include "desktop/ai/status.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop/ai/threads/drag.h"
#include "desktop/commands/shortcuts.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "fendrel_base/scrollbar/scrollbar.h"
#include "fendrel_component/popover/popover.h"
#include "fendrel_component/styled/theme_styled.h"
#include "fendrel_component/tooltip/tooltip.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/copy_button.h"
#include "tavrolith_ui/components/join.h"
#include "tavrolith_ui/loader/loader.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
namespace components = tavrolith_ui::components;
namespace vl = fendrel_base::virtual_list;
using fendrel::AbsoluteLength;
using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;
using fendrel_component::button::Button;
using tavrolith_ui::components::Symbol;
using tavrolith_ui::theme::Palette;

// Builds the thread sidebar anew on each draw from the threads, the arrangement in thread_view and
// the selection. thread_sidebar takes the rows from thread_rows, works out their heights without
// drawing them and gives both to a virtual list, whose callback calls thread_row for the range in
// view; thread_row passes section rows on to section_header. The heights announced to the list
// must equal those drawn. row_sizes and shown_selection carry over between draws, to keep the
// list's positions and to notice a moved row. Handlers capture thread ids or section keys instead
// of row numbers, since a re-sort may come before they run.
constexpr float k_sidebar_header_height = 34;
// The sum of what thread_row draws: a body of 52 and a bottom padding of 6. The nested rows' guide
// line uses this height too, so a change here has to be followed in those places.
constexpr float k_sidebar_row_height = 58;
// The most thread rows that get a number hint (Alt+1 … Alt+9).
constexpr std::size_t k_sidebar_hints = 9;
// The most agent marks a row shows.
constexpr std::size_t k_sidebar_marks = 5;
// A title is cut to this many characters before the row's own ellipsis.
constexpr std::size_t k_sidebar_title_graphemes = 200;

// The application's palette, or the built-in one while no look is applied.
Palette sidebar_palette(const fendrel::App& app) {
  if (app.has_global<Palette>())
    return app.global<Palette>();
  return Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true);
}

// Joins the head and the number, so "ai-thread-" and 12 give "ai-thread-12". The heads differ for
// each part of a row, which keeps the ids of one thread's elements apart.
fendrel::SharedString sidebar_id(std::string_view head, std::uint64_t id) {
  return fendrel::SharedString(fmt::format("{}{}", head, id));
}

fendrel::ElementId sidebar_element(std::string_view head, std::uint64_t id) {
  return fendrel::ElementId::name(sidebar_id(head, id));
}

// The gap applies in both directions. A row centres its children across its axis, while a column
// keeps the default; callers that need something else set align_items afterwards, as thread_row
// does for its container.
fendrel::Div sidebar_flex(fendrel::FlexDirection direction, float gap) {
  fendrel::Div made = fendrel::div();
  fendrel::StyleRefinement& s = made.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = direction;
  s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(gap)), DefiniteLength(px(gap))};
  if (direction == fendrel::FlexDirection::Row)
    s.align_items = fendrel::AlignItems::Center;
  return made;
}

// One line of text of `size`, cut with an ellipsis.
fendrel::Div sidebar_line(std::string text, float size, fendrel::Hsla color) {
  fendrel::Div line = fendrel::div();
  fendrel::StyleRefinement& s = line.style();
  s.text.font_size = AbsoluteLength(px(size));
  s.text.color = color;
  // Lets the line become narrower than its words inside a flex row. Without it the words would set
  // the minimum width, and there would be nothing for the ellipsis to cut.
  s.min_size.width = Length(px(0));
  return std::move(line).truncate().child(fendrel::SharedString(std::move(text)));
}

components::Icon sidebar_icon(Symbol symbol, float size, fendrel::Hsla color) {
  components::Icon icon = components::icon(symbol);
  icon.style().size = fendrel::SizeRefinement<Length>{Length(px(size)), Length(px(size))};
  // Keeps the icon at its full size when a long text competes for the row's width.
  icon.style().flex_shrink = 0.0f;
  icon.style().text.color = color;
  return icon;
}

// A 32 px square icon button of the header.
Button sidebar_square(const char* id, const char* label, Symbol symbol) {
  // A reader holding it keeps it across page switches.
  Button button = components::icon_button(id, label, symbol).accessibility_id(fendrel::SharedString::from_static(id));
  button.style().size = fendrel::SizeRefinement<Length>{Length(px(32)), Length(px(32))};
  button.style().flex_shrink = 0.0f;
  return button;
}

// ---------------------------------------------------------------------------
// Agent marks

}  // namespace

Symbol provider_mark(protocol::Provider provider) {
  // There is no default case, so a compiler can warn when a new provider has no mark. The return
  // after the switch serves a value outside the listed ones.
  switch (provider) {
    case protocol::Provider::Codex: return Symbol::OpenaiMark;
    case protocol::Provider::Claude: return Symbol::ClaudeMark;
    case protocol::Provider::Cursor: return Symbol::CursorMark;
    case protocol::Provider::Grok: return Symbol::GrokMark;
    case protocol::Provider::Antigravity: return Symbol::AntigravityMark;
    case protocol::Provider::Pi: return Symbol::PiMark;
    case protocol::Provider::Omp: return Symbol::OmpMark;
    case protocol::Provider::Opencode: return Symbol::OpencodeMark;
    case protocol::Provider::Muse: return Symbol::MuseMark;
  }
  return Symbol::Bot;
}

// The providers that held the thread, each at its last use, the newest five.
std::vector<protocol::Provider> row_providers(const Thread& thread) {
  std::vector<protocol::Provider> used;
  const auto use = [&](protocol::Provider provider) {
    // Removing the earlier entry before appending puts a provider at its last use instead of its
    // first. Handoffs from Codex, Claude and Codex again, with Cursor holding the thread now, give
    // Claude, Codex, Cursor.
    std::erase(used, provider);
    used.push_back(provider);
  };
  for (const handoff::Handoff& handoff : thread.handoffs)
    use(handoff.from);
  // The present provider goes in last. It therefore ends the list, survives the cut below, and
  // keeps the result from being empty, which sidebar_marks relies on when it draws.
  use(thread.provider);
  // Cuts from the front, where the oldest uses are: with seven providers the first two go.
  if (used.size() > k_sidebar_marks)
    used.erase(used.begin(), used.end() - static_cast<std::ptrdiff_t>(k_sidebar_marks));
  return used;
}

// The row's tooltip: title, caption, model, worktree, changed lines, draft,
// error and the last prompt or reply, one a line.
std::string row_summary(const Thread& thread, const std::string& model, bool draft) {
  // The parts are gathered first and joined at the end, so a part that is left out leaves no blank
  // line behind.
  std::vector<std::string> lines;
  lines.push_back(thread_view::row_title(thread.title.view(), k_sidebar_title_graphemes));
  lines.push_back(thread.status_caption());
  if (!model.empty())
    lines.push_back(model);
  if (thread.worktree)
    lines.push_back(fmt::format("Worktree: {}", thread.worktree->branch));
  // Sums over all change entries of the thread. A file that appears in two entries counts in both,
  // so the numbers are the work done and not the difference from start to end.
  std::uint64_t added = 0;
  std::uint64_t removed = 0;
  for (const changes::ChangeEntry& entry : *thread.changes)
    for (const engine::changes::FileChange& file : entry.changes.files) {
      added += file.additions;
      removed += file.deletions;
    }
  if (added != 0 || removed != 0)
    lines.push_back(fmt::format("Changed lines: +{} \u2212{}", added, removed));
  if (draft)
    lines.push_back("Unsent draft");
  if (thread.error)
    lines.push_back(fmt::format("Error: {}", status::excerpt(*thread.error)));
  // Walks back from the newest message and stops at the first one by the user or the assistant.
  // Messages with other roles are passed over, and a thread without such a message gets no line.
  for (auto it = thread.messages->rbegin(); it != thread.messages->rend(); ++it) {
    if (it->role == Role::User || it->role == Role::Assistant) {
      lines.push_back(fmt::format("{}: {}", it->role == Role::User ? "You" : "Reply", status::excerpt(it->body.view())));
      break;
    }
  }
  std::string text;
  for (const std::string& line : lines) {
    // The break goes in front of each line but the first, so the text neither starts nor ends with
    // one.
    if (!text.empty())
      text += '\n';
    text += line;
  }
  return text;
}

std::string row_age_shown(const Thread& thread, thread_view::GroupBy group, std::int64_t now) {
  // Time left is shown only in the Inbox grouping and only while the snooze lies ahead. A snooze
  // that ends exactly now already counts as over.
  if (group != thread_view::GroupBy::Inbox || thread.snoozed_until <= now)
    return thread.row_age(now);
  // The time left, rounded up to whole minutes.
  std::int64_t left = 0;
  // The difference of two extreme times may not fit in 64 bits. The largest value then stands in
  // for it.
  if (__builtin_sub_overflow(thread.snoozed_until, now, &left))
    left = std::numeric_limits<std::int64_t>::max();
  // Adding 59 before the text is made does the rounding: 61 seconds become 120, two whole minutes,
  // while 60 become 119, still short of two. A value within 59 of the maximum is passed on
  // unchanged, because the addition would overflow.
  return status::span(left > std::numeric_limits<std::int64_t>::max() - 59 ? left : left + 59);
}

namespace {

fendrel::AnyElement sidebar_marks(const Thread& thread, const Palette& palette) {
  const std::vector<protocol::Provider> used = row_providers(thread);
  fendrel::Div marks = sidebar_flex(fendrel::FlexDirection::Row, 0);
  marks.style().size.height = Length(px(16));
  // A single provider is drawn as a bare, slightly larger icon, without the round chip that sets
  // overlapping marks apart.
  if (used.size() == 1)
    return fendrel::into_any_element(std::move(marks).child(sidebar_icon(provider_mark(used.front()), 14, palette.muted)));
  for (std::size_t i = 0; i < used.size(); ++i) {
    fendrel::Div chip = sidebar_flex(fendrel::FlexDirection::Row, 0);
    fendrel::StyleRefinement& s = chip.style();
    s.size = fendrel::SizeRefinement<Length>{Length(px(18)), Length(px(18))};
    s.flex_shrink = 0.0f;
    s.justify_content = fendrel::AlignContent::Center;
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(9999)));
    s.border_widths = fendrel::EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
    s.border_color = palette.border;
    s.background = fendrel::Fill(palette.raised);
    // Each chip after the first slides 6 px over the one before it, so it adds 12 px to the 18 px
    // of the first. Three chips are 42 px wide. thread_row reserves room by the same sum, so the
    // two must change together.
    if (i > 0)
      s.margin.left = Length(px(-6));
    marks = auto(std::move(marks)).child(std::move(chip).child(sidebar_icon(provider_mark(used[i]), 11, palette.muted)));
  }
  return fendrel::into_any_element(std::move(marks));
}

// The Alt-digit hint of a row.
fendrel::AnyElement sidebar_hint(std::uint64_t id, std::size_t hint, const fendrel::App& app) {
  fendrel::Div box = sidebar_flex(fendrel::FlexDirection::Row, 0);
  box.style().size.width = Length(px(28));
  box.style().flex_shrink = 0.0f;
  box.style().justify_content = fendrel::AlignContent::Center;
  // The hint counts from 0 and the key from 1, so hint 0 shows the digit 1.
  return fendrel::into_any_element(std::move(box).id(sidebar_element("ai-thread-key-", id))
                                       .child(components::keycap(std::to_string(hint + 1), app)));
}

}  // namespace

// ---------------------------------------------------------------------------
// The sidebar

fendrel::Stateful<fendrel::Div> Ai::thread_sidebar(float viewport, fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  const Palette base = sidebar_palette(app);
  // Two palettes are in use: this one for what lies on the sidebar's own ground, and the base one
  // for the current row, which is drawn as part of the panel beside it.
  const Palette outer = base.on_outer();
  // Comes before the rows are built, because they read the marked threads.
  prune_selection();
  // The menu's callbacks hold this weak handle, so they do not keep the panel alive. Each of them
  // has to upgrade it first and do without the panel when that fails.
  const fendrel::WeakEntity<Ai> weak = cx.weak_entity();

  // 1. The root.
  fendrel::Div root = sidebar_flex(fendrel::FlexDirection::Column, 0);
  {
    fendrel::StyleRefinement& s = root.style();
    s.size = fendrel::SizeRefinement<Length>{Length(px(sidebar_width)), Length(fendrel::relative(1))};
    s.flex_shrink = 0.0f;
    // Allows the column to be shorter than its content, so that the list scrolls inside it instead
    // of stretching the sidebar.
    s.min_size.height = Length(px(0));
    s.text.color = outer.text;
  }

  // 2. The header.
  fendrel::Div header = sidebar_flex(fendrel::FlexDirection::Row, 6);
  header.style().padding.left = header.style().padding.right = DefiniteLength(px(6));
  header.style().flex_shrink = 0.0f;
  {
    fendrel::Div content = sidebar_flex(fendrel::FlexDirection::Row, 8);
    content.style().min_size.width = Length(px(0));
    content = auto(std::move(content)).child(sidebar_icon(Symbol::Plus, 14, outer.text)).child(sidebar_line("New thread", 12, outer.text));
    Button button = Button(fendrel::ElementId::name(fendrel::SharedString::from_static("new-thread")))
                        .ghost()
                        .tooltip(commands::shortcuts::with_hint("New thread", "new-thread", cx.app()))
                        .accessibility_label(fendrel::SharedString::from_static("New thread"))
                        // One object for a reader across page switches.
                        .accessibility_id(fendrel::SharedString::from_static("ai-new-thread"))
                        .child(std::move(content))
                        .on_click(cx.listener<fendrel::ClickEvent>(
                            [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                              ai.new_thread(window, cx);
                            }));
    fendrel::StyleRefinement& s = button.style();
    s.size.height = Length(px(32));
    s.padding.left = s.padding.right = DefiniteLength(px(10));
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    // With a basis of zero and growth, the button takes the width that the two square buttons
    // leave over, whatever its label needs.
    s.flex_basis = Length(px(0));
    s.min_size.width = Length(px(0));
    s.justify_content = fendrel::AlignContent::FlexStart;
    button = commands::shortcuts::with_keys(std::move(button), "new-thread", app);
    header = auto(std::move(header)).child(components::outer_button::on_well(std::move(button), app));
  }
  header = auto(std::move(header))
               .child(commands::shortcuts::with_keys(sidebar_square("ai-thread-search", "Search threads", Symbol::Search),
                                                     "search-threads", cx.app())
                          .tooltip(commands::shortcuts::with_hint("Search threads", "search-threads", cx.app()))
                          .on_click(cx.listener<fendrel::ClickEvent>(
                              [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                                ai.open_search(window, cx);
                              })));
  {
    const bool customised = thread_view.arranged();
    Button trigger = sidebar_square("ai-thread-filter", "Arrange threads", Symbol::Filter);
    const ArrangeInk ink = arrange_ink(outer, customised);
    // Text and fill are each optional. Where one is unset the trigger keeps its own style, so a
    // colour is overridden only when arrange_ink asks for it.
    if (ink.text)
      trigger.style().text.color = *ink.text;
    if (ink.fill)
      trigger.style().background = fendrel::Fill(*ink.fill);
    fendrel_component::popover::Popover arrange =
        fendrel_component::popover::Popover(fendrel::ElementId::name(fendrel::SharedString::from_static("ai-thread-filter-menu")))
            .trigger(std::move(trigger))
            .placement(fendrel_component::popover::PopoverPlacement::BelowEnd)
            .open(filter_open)
            .track_focus(list_focus)
            .content_builder([weak, viewport](fendrel_base::popover::PopoverState&, fendrel::Window& window,
                                              fendrel::Context<fendrel_base::popover::PopoverState>& pcx) {
              // The content is built in the popover's context, not in the panel's, so the panel is
              // reached through the weak handle. If it is gone, an empty element takes the
              // content's place.
              std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
              if (!panel)
                return fendrel::into_any_element(fendrel::div());
              return pcx.app().update_entity(*panel, [&](Ai& ai, Cx& acx) {
                return ai.thread_filter(viewport, window, acx);
              });
            })
            .on_open_change([weak](const bool& open, fendrel::Window& window, fendrel::App& app) {
              // The popover is drawn open or closed from filter_open, so a change it reports has
              // to be written back through set_filter_open. Otherwise the next draw would put it
              // back into its old state.
              std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
              if (!panel)
                return;
              app.update_entity(*panel, [&](Ai& ai, Cx& acx) { ai.set_filter_open(open, window, acx); });
            });
    arrange.style().size.width = Length(px(248));
    arrange.style().padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(6)));
    header = auto(std::move(header)).child(tavrolith_ui::soft::floating(std::move(arrange), 12, app));
  }
  root = auto(std::move(root)).child(std::move(header));

  // 3. The archived notice.
  if (thread_view.archived) {
    fendrel::Div notice = sidebar_flex(fendrel::FlexDirection::Row, 0);
    fendrel::StyleRefinement& s = notice.style();
    s.padding.left = s.padding.right = DefiniteLength(px(12));
    s.padding.top = DefiniteLength(px(6));
    s.padding.bottom = DefiniteLength(px(4));
    s.justify_content = fendrel::AlignContent::SpaceBetween;
    s.flex_shrink = 0.0f;
    s.text.font_size = AbsoluteLength(px(11));
    s.text.color = outer.muted;
    Button show = Button(fendrel::ElementId::name(fendrel::SharedString::from_static("ai-show-active")))
                      .ghost()
                      .label("Show active")
                      .on_click(cx.listener<fendrel::ClickEvent>(
                          [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& cx) {
                            ai.thread_view.archived = false;
                            // The scroll position belonged to the archived list and means nothing
                            // in the other one, so the active list starts at its top.
                            ai.thread_list.scroll_to_item(0, fendrel::ItemScrollAlignment::Top);
                            cx.notify();
                          }));
    show.style().size.height = Length(px(24));
    show.style().padding.left = show.style().padding.right = DefiniteLength(px(8));
    fendrel::StyleRefinement label;
    label.text.font_size = AbsoluteLength(px(11));
    show = auto(std::move(show)).content_style(std::move(label));
    notice = auto(std::move(notice))
                 .child(fendrel::SharedString::from_static("Archived threads"))
                 .child(components::outer_button::on_outer(std::move(show), app));
    root = auto(std::move(root)).child(std::move(notice));
  }

  // 4. The list, or its empty state.
  fendrel::Div area = sidebar_flex(fendrel::FlexDirection::Column, 0);
  area.style().flex_grow = 1.0f;
  area.style().flex_shrink = 1.0f;
  area.style().flex_basis = Length(px(0));
  area.style().min_size.height = Length(px(0));
  area.style().position = fendrel::Position::Relative;

  // Shared and constant, because the list's callback runs after this method has returned. Heights,
  // places and drawn rows are all taken from this one snapshot, so a row number means the same row
  // in each of them.
  auto rows = std::make_shared<const std::vector<ThreadRow>>(thread_rows());
  if (rows->empty()) {
    fendrel::Div text = fendrel::div();
    text.style().padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(18)));
    text.style().text.font_size = AbsoluteLength(px(12));
    text.style().text.color = outer.muted;
    fendrel::Div holder = fendrel::div();
    holder.style().padding.top = DefiniteLength(px(6));
    area = auto(std::move(area))
               .child(std::move(holder).child(std::move(text).child(fendrel::SharedString::from_static(
                   thread_view.archived ? "No archived threads" : "No threads"))));
    // Forgets where the current thread was. Once rows are back, the next draw records its place
    // afresh and does not compare it with a row of the earlier list.
    shown_selection.reset();
    return std::move(root)
        .child(std::move(area))
        .track_focus(sidebar_focus)
        .id(fendrel::ElementId::name(fendrel::SharedString::from_static("sidebar")));
  }

  // Heights are known without drawing; an equal list keeps the old one so
  // the list keeps its position table.
  std::vector<fendrel::Size<fendrel::Pixels>> sizes;
  sizes.reserve(rows->size());
  std::optional<std::size_t> selected_row;
  // Falls back to 0 when selected is past the end of the threads, so the lookup does not read
  // outside the vector.
  const std::uint64_t current_id = selected < threads.size() ? threads[selected].id : 0;
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const ThreadRow& row = (*rows)[i];
    const bool header_row = std::holds_alternative<ThreadRow::Section>(row.row);
    sizes.push_back({px(sidebar_width), px(header_row ? k_sidebar_header_height : k_sidebar_row_height)});
    // Keeps the first row that shows the current thread and stops comparing after it. Section rows
    // are left out, as they hold no thread index.
    if (!selected_row && !header_row) {
      const std::size_t index = std::holds_alternative<ThreadRow::Thread>(row.row)
                                    ? std::get<ThreadRow::Thread>(row.row).index
                                    : std::get<ThreadRow::Child>(row.row).index;
      if (index == selected)
        selected_row = i;
    }
  }
  // Compares the contents, not the pointers. The sidebar's width is part of each size, so dragging
  // the sidebar wider makes a new table, while a draw that changes only colours or titles keeps
  // the old one.
  if (!row_sizes || *row_sizes != sizes)
    row_sizes = std::make_shared<const std::vector<fendrel::Size<fendrel::Pixels>>>(std::move(sizes));

  // A re-sort that moved the current thread's row keeps it in view; a
  // change of the arrangement scrolls to the top instead.
  if (selected_row && shown_selection && shown_selection->thread == current_id &&
      shown_selection->row != *selected_row && shown_selection->view == thread_view)
    thread_list.scroll_to_item(*selected_row, fendrel::ItemScrollAlignment::Nearest);
  // Has to follow the comparison above, which needs the row of the previous draw. If thread 7
  // moves from row 12 to row 3, the id is equal and the row differs, so the list scrolls. Choosing
  // another thread changes the id, and the list does not scroll here.
  if (selected_row)
    shown_selection = ShownSelection{current_id, *selected_row, thread_view};
  else
    shown_selection.reset();

  // The first nine thread rows of the whole list carry the number hints
  // while Alt alone is held.
  auto hinted = std::make_shared<std::vector<std::size_t>>();
  // Holds thread indices in list order, and a thread's position in it gives its digit. The window
  // has to be active too, so the hints do not stay when the user switches away with Alt still
  // down.
  if (alt_held && window.is_window_active()) {
    for (const ThreadRow& row : *rows) {
      if (hinted->size() == k_sidebar_hints)
        break;
      if (const std::optional<std::size_t> index = row.thread_index())
        hinted->push_back(*index);
    }
  }

  // A reader counts the threads alone, not the section headers between
  // them: each thread row's place among them, from 1.
  auto places = std::make_shared<std::vector<std::size_t>>(rows->size(), 0);
  // Section rows keep the place 0. The rows section, thread, thread, section, thread get 0, 1, 2,
  // 0, 3, and the count is 3.
  std::size_t thread_count = 0;
  for (std::size_t i = 0; i < rows->size(); ++i)
    if (!std::holds_alternative<ThreadRow::Section>((*rows)[i].row))
      (*places)[i] = ++thread_count;

  vl::VirtualList list = vl::virtual_list(
      cx.entity(), fendrel::ElementId::name(fendrel::SharedString::from_static("ai-thread-list")),
      fendrel::layout::Axis::Vertical, row_sizes,
      [rows, hinted, places, thread_count](Ai& ai, vl::ItemRange range, fendrel::Window& window, Cx& cx) {
        // Runs when the list needs rows, so it captures the shared snapshots by value and takes
        // the panel, window and context as arguments. Only the rows of the range are built, which
        // keeps a long list cheap to draw.
        std::vector<fendrel::Div> out;
        out.reserve(range.size());
        // The range is also held to the snapshot's size, so a range that reaches past the last row
        // reads nothing beyond it.
        for (std::size_t i = range.start; i < range.end && i < rows->size(); ++i) {
          const ThreadRow& row = (*rows)[i];
          bool hint = false;
          std::size_t position = 0;
          if (!std::holds_alternative<ThreadRow::Section>(row.row)) {
            const std::size_t index = std::holds_alternative<ThreadRow::Thread>(row.row)
                                          ? std::get<ThreadRow::Thread>(row.row).index
                                          : std::get<ThreadRow::Child>(row.row).index;
            // A plain search is enough, as the vector holds nine entries at most and is empty
            // while Alt is not held.
            const auto at = std::find(hinted->begin(), hinted->end(), index);
            hint = at != hinted->end();
            position = hint ? static_cast<std::size_t>(at - hinted->begin()) : 0;
          }
          const bool header_row = std::holds_alternative<ThreadRow::Section>(row.row);
          fendrel::Div box = fendrel::div();
          // The box repeats the height given in sizes for this row. If the two differed, rows
          // would overlap or leave gaps, because the list places them by the sizes alone.
          box.style().size = fendrel::SizeRefinement<Length>{
              Length(fendrel::relative(1)), Length(px(header_row ? k_sidebar_header_height : k_sidebar_row_height))};
          box.style().flex_shrink = 0.0f;
          out.push_back(
              std::move(box).child(ai.thread_row(row, hint, position, (*places)[i], thread_count, window, cx)));
        }
        return out;
      });
  list.style().size = fendrel::SizeRefinement<Length>{Length(fendrel::relative(1)), Length(fendrel::relative(1))};
  list.style().padding.top = DefiniteLength(px(6));
  list = auto(std::move(list)).track_scroll(thread_list);
  // The threads are one list to a reader, its rows the list's items.
  list.interactivity().role = fendrel::A11yRole::List;
  list.interactivity().extras().aria().label = fendrel::SharedString::from_static("Threads");
  // One object for a reader across page switches.
  list.interactivity().extras().aria().author_id = fendrel::SharedString::from_static("ai-thread-list");
  area = auto(std::move(area))
             .track_focus(thread_rows_focus)
             .on_key_down(cx.listener<fendrel::KeyDownEvent>(
                 [](Ai& ai, const fendrel::KeyDownEvent& event, fendrel::Window& window, Cx& acx) {
                   // A key that the list has used stops here, so the elements around the list do
                   // not act on it as well. Other keys travel on.
                   if (ai.thread_list_key(event, window, acx))
                     acx.app().set_propagate_event(false);
                 }))
             .child(tavrolith_ui::soft::soft_edges(std::move(list), thread_list, outer.outer))
             .child(fendrel_base::scrollbar::Scrollbar(thread_list).axis(fendrel_base::scrollbar::ScrollbarAxis::Vertical));
  return std::move(root)
      .child(std::move(area))
      .track_focus(sidebar_focus)
      .id(fendrel::ElementId::name(fendrel::SharedString::from_static("sidebar")));
}

void Ai::set_filter_open(bool open, fendrel::Window& window, Cx& cx) {
  filter_open = open;
  // Opening closes the menus that would compete with this one and ends any naming of a group.
  // Closing hands the keyboard on from the popover, which would otherwise leave it without a place
  // in the sidebar.
  if (open) {
    // The thread menu and the group menu.
    close_popovers({Popover::ThreadMenu});
    renaming_group.reset();
    group_naming = false;
  } else {
    focus_after_popover(list_focus, window, cx);
  }
  cx.notify();
}

void Ai::note_modifiers(const fendrel::Modifiers& modifiers, Cx& cx) {
  // Alt counts only without any other modifier, so the hints disappear as soon as Shift or Control
  // joins it.
  const bool alt_alone = modifiers.alt && !modifiers.control && !modifiers.shift && !modifiers.platform &&
                         !modifiers.function;
  // Modifier events also arrive for keys that do not matter here. Leaving when nothing changed
  // avoids a redraw of the panel for each of them.
  if (alt_alone == alt_held)
    return;
  alt_held = alt_alone;
  cx.notify();
}

// ---------------------------------------------------------------------------
// Rows

fendrel::AnyElement Ai::section_header(std::string key, fendrel::SharedString title, std::size_t count,
                                       std::optional<fendrel::SharedString> group, fendrel::Window& window, Cx& cx) {
  const Palette outer = sidebar_palette(cx.app()).on_outer();
  // Folding is remembered by key in thread_view, so it holds when the section's title, count or
  // place changes.
  const bool folded = thread_view.collapsed.contains(key);
  fendrel::Div row = sidebar_flex(fendrel::FlexDirection::Row, 6);
  fendrel::StyleRefinement& s = row.style();
  // Four pixels less than k_sidebar_header_height, the height of the box around it. The difference
  // is the space below the header.
  s.size = fendrel::SizeRefinement<Length>{Length(fendrel::relative(1)), Length(px(30))};
  s.padding.left = DefiniteLength(px(14));
  s.padding.right = DefiniteLength(px(group ? 6 : 12));
  s.text.font_size = AbsoluteLength(px(11));
  s.text.color = outer.muted;
  s.mouse_cursor = fendrel::CursorStyle::PointingHand;
  fendrel::Div label = sidebar_line(thread_view::row_title(title.view(), k_sidebar_title_graphemes), 11, outer.muted);
  label.style().text.font_weight = fendrel::FontWeight{600};
  label.style().flex_shrink = 1.0f;
  // Points down while the section is open, turning as it folds and opens.
  fendrel::Div chevron = fendrel::div();
  chevron.style().flex_shrink = 0.0f;
  chevron = auto(std::move(chevron))
                .child(components::disclosure_chevron(fendrel::SharedString(key + "-chevron"), !folded,
                                                      sidebar_icon(Symbol::ChevronRight, 12, outer.muted), cx.app()));
  fendrel::Div number = sidebar_line(std::to_string(count), 11, outer.muted);
  number.style().flex_shrink = 0.0f;
  fendrel::Div spacer = fendrel::div();
  spacer.style().flex_grow = 1.0f;
  row = auto(std::move(row))
            .child(std::move(chevron).id("chevron"))
            .child(std::move(label))
            .child(std::move(number))
            .child(std::move(spacer));
  // The keyboard's row while the list (or the header's menu button) has
  // the keys: its menu button shows, so that Tab reaches it.
  fendrel::App& app = cx.app();
  // True while the focus is anywhere inside the list area, so the header stays the keyboard's row
  // when Tab moves from the list to its menu button.
  const bool keyed = keyboard_section() == key && window.contains_focused(thread_rows_focus.id(), app);
  if (group)
    row = auto(std::move(row)).child(group_menu(*group, keyed, window, cx));
  if (keyed) {
    // The reader's focus while the list has the keys; the ring shows where
    // the keys brought them, not after a click.
    row = auto(std::move(row)).a11y_focus(thread_rows_focus);
    // Stricter than keyed: the list itself must have the focus. When Tab has gone on to the menu
    // button, the ring leaves the header although the button stays visible.
    if (window.focused() == thread_rows_focus.id() && window.last_input_modality() == fendrel::InputModality::Keyboard) {
      // The ring goes round a box inside the row, which spans the list:
      // one round the row itself would lose its sides to the list's edges.
      fendrel::Div box = fendrel::div();
      fendrel::StyleRefinement& b = box.style();
      b.position = fendrel::Position::Absolute;
      b.inset.left = b.inset.right = Length(px(6));
      b.inset.top = b.inset.bottom = Length(px(3));
      b.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));
      row.style().position = fendrel::Position::Relative;
      row = auto(std::move(row))
                .child(fendrel_component::styled::focus_ring(std::move(box), window,
                                                             sidebar_palette(app).accent.with_alpha(0.5f)));
    }
  }
  row = auto(std::move(row))
            .role(fendrel::A11yRole::Button)
            .aria_label(title)
            .group("thread-section")
            .hover([color = outer.text](fendrel::StyleBuilder b) {
              b.style().text.color = color;
              return b;
            })
            .on_click(cx.listener<fendrel::ClickEvent>(
                [key](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& cx) { ai.toggle_section(key, cx); }));
  // Drops: threads onto every section that names a place of its own, and
  // sections onto sections outside the fixed order of dates.
  const fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  const fendrel::Hsla highlight = outer.hover;
  // The unnamed second parameter is generic, so one function lights the header for dragged threads
  // and for dragged sections.
  const auto lit = [highlight](fendrel::StyleBuilder&& b, const auto&, fendrel::Window&, fendrel::App&) {
    return std::move(b).background(fendrel::Fill(highlight));
  };
  // The archived view and the snoozed, date and provider sections take no threads. An accepted
  // drop passes the section's key to drop_threads.
  if (!thread_view.archived && key != "snoozed" && !key.starts_with("date:") && !key.starts_with("provider:"))
    row = auto(std::move(row))
              .drag_over<ThreadDrag>(lit)
              .on_drop<ThreadDrag>([weak, key](const ThreadDrag& drag, fendrel::Window&, fendrel::App& app) {
                // The false and the 0 say that the drop hit a header and no particular thread. A
                // drop on a thread row passes true and that row's id instead.
                if (std::optional<fendrel::Entity<Ai>> panel = weak.upgrade())
                  panel->update(app, [&](Ai& ai, Cx& acx) { ai.drop_threads(drag.ids, key, false, 0, acx); });
              });
  // This one condition covers both ends of the gesture. Grouped by date, a header can be neither
  // dragged nor dropped on; otherwise it is both a source and a target.
  if (thread_view.group != thread_view::GroupBy::Date)
    row = auto(std::move(row))
              .drag_over<SectionDrag>(lit)
              .on_drop<SectionDrag>([weak, key](const SectionDrag& drag, fendrel::Window&, fendrel::App& app) {
                if (std::optional<fendrel::Entity<Ai>> panel = weak.upgrade())
                  panel->update(app, [&](Ai& ai, Cx& acx) { ai.move_section(drag.key, key, acx); });
              })
              .on_drag(SectionDrag{key, title},
                       [](const SectionDrag& drag, fendrel::Point<fendrel::Pixels>, fendrel::Window&, fendrel::App& app) {
                         // The view under the pointer gets its own copy of the drag data, held by
                         // a new entity, so it does not depend on the row that started the drag
                         // and may be redrawn or scrolled away.
                         return fendrel::AnyView(
                             app.new_entity<SectionDrag>([&](fendrel::Context<SectionDrag>&) { return SectionDrag(drag); }));
                       });
  // The id comes from the key and not from the title or the row number, so the header keeps its
  // element state when it is renamed or moved.
  return fendrel::into_any_element(
      std::move(row).id(fendrel::ElementId::name(fendrel::SharedString("ai-thread-section-" + key))));
}

fendrel::AnyElement Ai::thread_row(const ThreadRow& row, bool hinted, std::size_t hint, std::size_t place,
                                   std::size_t places, fendrel::Window& window, Cx& cx) {
  // Section rows leave here, so the code below can take the index from one of the two thread
  // variants.
  if (const auto* section = std::get_if<ThreadRow::Section>(&row.row))
    return section_header(section->key, section->label, section->count, section->group, window, cx);
  const bool nested = std::holds_alternative<ThreadRow::Child>(row.row);
  const std::size_t index = nested ? std::get<ThreadRow::Child>(row.row).index : std::get<ThreadRow::Thread>(row.row).index;
  // Guards the indexing below. A row whose index is past the end of the threads is drawn as an
  // empty element.
  if (index >= threads.size())
    return fendrel::into_any_element(fendrel::div());
  fendrel::App& app = cx.app();
  const Thread& thread = threads[index];
  // The handlers capture this id and not the index. The threads may have been reordered by the
  // time a handler runs, and an index would then mean another thread.
  const std::uint64_t id = thread.id;
  const bool current = index == selected;
  const bool in_selection = std::find(marked.begin(), marked.end(), id) != marked.end();
  const bool menu_here = menu_thread == id;
  // The keyboard's row while the list (or the row's menu button) has the
  // keys: its menu button shows, so that Tab reaches it.
  const bool keyed = keyboard_row() == id && window.contains_focused(thread_rows_focus.id(), app);
  // While this holds, the menu button is drawn without the pointer over the row, and the age and
  // agent marks under it are left out.
  const bool trailing_shown = menu_here || keyed;
  const Palette base = sidebar_palette(app);
  const Palette palette = current ? base : base.on_outer();
  const RunState run = run_state(thread);

  // 1. The container.
  fendrel::Div container = sidebar_flex(fendrel::FlexDirection::Row, 0);
  {
    fendrel::StyleRefinement& s = container.style();
    s.size = fendrel::SizeRefinement<Length>{Length(fendrel::relative(1)), Length(fendrel::relative(1))};
    s.padding.left = DefiniteLength(px(nested ? 28 : 6));
    // The current row runs up to the sidebar's edge, so that it can touch the panel; the others
    // keep a margin.
    s.padding.right = DefiniteLength(px(current ? 0 : 6));
    s.padding.bottom = DefiniteLength(px(6));
    s.position = fendrel::Position::Relative;
    s.align_items = fendrel::AlignItems::FlexStart;
    s.text.color = palette.text;
  }
  // 2. The guide line of nested rows, one continuous line down the rows.
  if (nested) {
    fendrel::Div guide = fendrel::div();
    fendrel::StyleRefinement& s = guide.style();
    s.position = fendrel::Position::Absolute;
    s.inset.left = Length(px(22));
    // Starts 6 px above the row, in the bottom gap of the row before. With a height of 58 it ends
    // at 52, exactly where the next nested row's line begins, so the pieces meet without a break.
    s.inset.top = Length(px(-6));
    s.size = fendrel::SizeRefinement<Length>{Length(px(1)), Length(px(k_sidebar_row_height))};
    s.background = fendrel::Fill(palette.divider);
    container = auto(std::move(container)).child(std::move(guide));
  }

  // 4. The body.
  fendrel::Div body = sidebar_flex(fendrel::FlexDirection::Row, 0);
  {
    fendrel::StyleRefinement& s = body.style();
    s.size.height = Length(px(52));
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    s.flex_basis = Length(px(0));
    s.min_size.width = Length(px(0));
    s.position = fendrel::Position::Relative;
    const AbsoluteLength round(px(10));
    // Only the side facing the panel loses its rounding, and only on the current row, where the
    // body and the panel are to look like one surface.
    const AbsoluteLength square(px(current ? 0 : 10));
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>{round, square, square, round};
    s.padding.right = DefiniteLength(px(current ? 12 : 6));
    if (current)
      s.background = fendrel::Fill(base.center);
  }
  // 3. The current row joins the panel beside it. The concave corners go
  // first: the join's rim line curves through them and is drawn over them.
  if (current && app.has_global<Palette>()) {
    // The 52 is the height of the body set above, and the two must stay equal for the corners to
    // meet its edges.
    body = git::sidebar::concave_corners(std::move(body), 52, base.center);
    auto join = components::panel_join(1, app);
    join.style().position = fendrel::Position::Absolute;
    join.style().inset = fendrel::EdgesRefinement<Length>::all(Length(px(0)));
    body = auto(std::move(body)).child(std::move(join));
  }

  // 7. The button with the title and the status line.
  fendrel::Div title = sidebar_line(thread_view::row_title(thread.title.view(), k_sidebar_title_graphemes), 13,
                                    palette.text);
  title.style().text.line_height = DefiniteLength(px(18));
  if (thread.unseen)
    title.style().text.font_weight = fendrel::FontWeight{600};

  // The agent marks lie in an overlay that takes no room in the layout, so the status line has to
  // leave space for them. Their width is 18 plus 12 for each mark after the first, and the part
  // above 34 is reserved: two marks give 30 and reserve nothing, three give 42 and reserve 8, five
  // give 66 and reserve 32.
  const std::size_t marks = row_providers(thread).size();
  fendrel::Div status_line = sidebar_flex(fendrel::FlexDirection::Row, 6);
  status_line.style().size.height = Length(px(16));
  if (marks >= 2)
    status_line.style().padding.right =
        DefiniteLength(px(std::max(0.0f, static_cast<float>(marks - 1) * 12.0f + 18.0f - 34.0f)));
  fendrel::Div status_box = sidebar_flex(fendrel::FlexDirection::Row, 0);
  status_box.style().size = fendrel::SizeRefinement<Length>{Length(px(16)), Length(px(14))};
  status_box.style().flex_shrink = 0.0f;
  status_box.style().justify_content = fendrel::AlignContent::Center;
  // The check mark takes the place of the run state inside a box of fixed size, so the caption
  // does not move when a row is selected.
  if (in_selection) {
    fendrel::Div badge = sidebar_flex(fendrel::FlexDirection::Row, 0);
    fendrel::StyleRefinement& s = badge.style();
    s.size = fendrel::SizeRefinement<Length>{Length(px(14)), Length(px(14))};
    s.justify_content = fendrel::AlignContent::Center;
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(4)));
    s.background = fendrel::Fill(palette.accent);
    status_box = auto(std::move(status_box))
                     .child(std::move(badge)
                                .id(sidebar_element("ai-thread-selected-", id))
                                .child(sidebar_icon(Symbol::Check, 10, palette.outer_ink ? palette.outer_ink->on_accent
                                                                                       : palette.on_primary)));
  } else {
    status_box = auto(std::move(status_box)).child(bar(run, palette, window, app));
  }
  fendrel::Div caption = sidebar_line(std::string(label(run)), 11, palette.muted);
  caption.style().flex_grow = 1.0f;
  caption.style().flex_shrink = 1.0f;
  caption.style().flex_basis = Length(px(0));
  status_line = auto(std::move(status_line))
                    .child(std::move(status_box).id(sidebar_element("ai-thread-status-", id)))
                    .child(std::move(caption));
  // The current thread gets no draft mark. The test comes first, so has_draft is not asked for it
  // here.
  const bool draft = !current && thread.has_draft(app);
  if (draft) {
    fendrel::Div mark = fendrel::div();
    mark.style().flex_shrink = 0.0f;
    status_line = auto(std::move(status_line))
                      .child(std::move(mark).id(sidebar_element("ai-thread-draft-", id)).child(sidebar_icon(Symbol::Pencil, 12, palette.muted)));
  }
  // The pin is marked only when the list is not grouped.
  if (thread.pinned && thread_view.group == thread_view::GroupBy::None)
    status_line = auto(std::move(status_line)).child(sidebar_icon(Symbol::Pin, 12, palette.muted));
  if (thread.worktree)
    status_line = auto(std::move(status_line)).child(sidebar_icon(Symbol::GitFork, 12, palette.muted));

  fendrel::Div content = sidebar_flex(fendrel::FlexDirection::Column, 4);
  content.style().flex_grow = 1.0f;
  content.style().min_size.width = Length(px(0));
  content.style().align_items = fendrel::AlignItems::Stretch;
  content = auto(std::move(content)).child(std::move(title)).child(std::move(status_line));

  // From here on this name hides the function label, which gave the caption above. The text starts
  // from the full title and is cut to 400 characters when it is set, a looser limit than the
  // visible title has.
  std::string label = std::string(thread.title.view()) + ", " + thread.status_caption();
  if (in_selection)
    label += ", selected";
  fendrel::Div button = sidebar_flex(fendrel::FlexDirection::Row, 0);
  {
    fendrel::StyleRefinement& s = button.style();
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    s.flex_basis = Length(px(0));
    s.min_size.width = Length(px(0));
    s.size.height = Length(fendrel::relative(1));
    s.padding.left = s.padding.right = DefiniteLength(px(10));
  }
  button = auto(std::move(button))
               .role(fendrel::A11yRole::ListItem)
               .aria_label(fendrel::SharedString(thread_view::row_title(label, 400)))
               .aria_selected(current)
               .aria_position(place, places)
               .child(std::move(content))
               .on_click(cx.listener<fendrel::ClickEvent>(
                   [id](Ai& ai, const fendrel::ClickEvent& event, fendrel::Window& window, Cx& cx) {
                     // A click that did not come from the mouse carries no modifiers, so one made
                     // by key or by a screen reader counts as a plain click.
                     const fendrel::Modifiers modifiers =
                         event.mouse() ? event.mouse()->down.modifiers : fendrel::Modifiers{};
                     ai.click_thread(id, modifiers, window, cx);
                   }));
  // To a reader the rows are the list's focusable items. While the list
  // has the keyboard, the keyboard's row has the reader's focus; a reader's
  // focus on another row makes its thread the current one and leaves the
  // keyboard on that row.
  if (keyboard_row() == id)
    button = auto(std::move(button)).a11y_focus(thread_rows_focus);
  button = auto(std::move(button))
               .on_a11y_action(fendrel::A11yAction::Focus,
                               [weak = cx.weak_entity(), id](const std::optional<fendrel::A11yActionData>&,
                                                             fendrel::Window& window, fendrel::App& app) {
                                 if (std::optional<fendrel::Entity<Ai>> panel = weak.upgrade())
                                   panel->update(app, [&](Ai& ai, Cx& acx) {
                                     // Looks the thread up again, as it may have moved or gone
                                     // since the row was drawn. If it is gone, nothing changes.
                                     const std::optional<std::size_t> index = ai.thread_index(id);
                                     if (!index)
                                       return;
                                     // A thread that is already current is not clicked again; only
                                     // the keyboard's place moves to it.
                                     if (*index != ai.selected)
                                       ai.click_thread(id, fendrel::Modifiers{}, window, acx);
                                     // Cursor and focus are set after the click, so that they have
                                     // the last word over whatever click_thread did with them.
                                     ai.row_cursor = id;
                                     window.focus(ai.thread_rows_focus);
                                     acx.notify();
                                   });
                               });
  // While the menu of any thread is open no row gets a tooltip, so none can cover it.
  if (!menu_thread) {
    // A model chosen in the thread's options wins over the thread's own, but only if it is not
    // empty. If both are empty, the summary has no model line.
    std::string model = thread.model;
    if (!thread.options.model.value_or("").empty())
      model = *thread.options.model;
    const std::string summary = row_summary(thread, model.empty() ? std::string() : model_id_name(thread.provider, model),
                                            thread.has_draft(app));
    button = auto(std::move(button)).tooltip([summary](fendrel::Window& window, fendrel::App& app) {
      return fendrel_component::tooltip::Tooltip(fendrel::SharedString(summary)).build(window, app);
    });
  }
  body = auto(std::move(body)).child(std::move(button).id(sidebar_element("ai-thread-", id)));

  // 8. The trailing area: the number hint, or the age, the agent marks and
  // the menu.
  if (hinted && !menu_here) {
    // The hint replaces the whole trailing area, with the age, the marks and the menu button. A
    // row whose menu is open is exempt, because the menu hangs on that button and would vanish
    // with it.
    body = auto(std::move(body)).child(sidebar_hint(id, hint, app));
  } else {
    fendrel::Div trailing = fendrel::div();
    trailing.style().position = fendrel::Position::Relative;
    trailing.style().size.height = Length(fendrel::relative(1));
    trailing.style().padding.top = DefiniteLength(px(2));
    trailing.style().flex_shrink = 0.0f;
    trailing.style().display = fendrel::Display::Flex;
    trailing.style().align_items = fendrel::AlignItems::Center;
    if (!trailing_shown) {
      std::string age = row_age_shown(thread, thread_view.group, thread_view::now());
      fendrel::Div overlay = sidebar_flex(fendrel::FlexDirection::Column, 0);
      fendrel::StyleRefinement& s = overlay.style();
      // Out of the flow, so the width of the trailing area comes from the menu button under it.
      // Age and marks can come and go without moving the title.
      s.position = fendrel::Position::Absolute;
      s.inset.top = s.inset.bottom = Length(px(0));
      s.inset.right = Length(px(0));
      s.padding.top = s.padding.bottom = DefiniteLength(px(7));
      s.align_items = fendrel::AlignItems::FlexEnd;
      s.justify_content = fendrel::AlignContent::SpaceBetween;
      s.text.color = palette.muted;
      fendrel::Div age_text = sidebar_line(std::move(age), 11, palette.muted);
      age_text.style().text.line_height = DefiniteLength(px(18));
      fendrel::Div providers = sidebar_flex(fendrel::FlexDirection::Row, 0);
      providers = auto(std::move(providers)).child(sidebar_marks(thread, palette));
      overlay = auto(std::move(overlay))
                    .child(std::move(age_text).id(sidebar_element("ai-thread-age-", id)))
                    .child(std::move(providers).id(sidebar_element("ai-thread-providers-", id)))
                    .group_hover("thread-row", [](fendrel::StyleBuilder b) {
                      return std::move(b).visibility(fendrel::Visibility::Hidden);
                    });
      trailing = auto(std::move(trailing)).child(std::move(overlay));
    }
    fendrel::Div menu = fendrel::div();
    // Hidden instead of left out: the button keeps its room, and the pointer entering the row only
    // swaps what is visible. The group name "thread-row" used for this must be the one given to
    // the body below.
    if (!trailing_shown)
      menu.style().visibility = fendrel::Visibility::Hidden;
    menu = auto(std::move(menu)).child(thread_menu(id, window.viewport_size().height.value(), window, cx));
    if (!trailing_shown)
      menu = auto(std::move(menu)).group_hover("thread-row", [](fendrel::StyleBuilder b) {
        return std::move(b).visibility(fendrel::Visibility::Visible);
      });
    trailing = auto(std::move(trailing)).child(std::move(menu).id(sidebar_element("ai-thread-more-", id)));
    body = auto(std::move(body)).child(std::move(trailing));
  }

  // The ring shows where the keys brought the keyboard, not after a click.
  if (keyed && window.focused() == thread_rows_focus.id() &&
      window.last_input_modality() == fendrel::InputModality::Keyboard)
    body = fendrel_component::styled::focus_ring(std::move(body), window, base.accent.with_alpha(0.5f));
  // Marks the body as the group whose hover shows the menu and hides the age. It also takes the
  // right click, so the thread menu opens from any spot on the row and not only from its button.
  body = auto(std::move(body))
                 .group("thread-row")
                 .on_mouse_down(fendrel::MouseButton::Right,
                                cx.listener<fendrel::MouseDownEvent>(
                                    [id](Ai& ai, const fendrel::MouseDownEvent&, fendrel::Window& window, Cx& cx) {
                                      ai.open_thread_menu(id, false, window, cx);
                                    }));
  // The current row already has the panel's background, and a hover colour would break the joined
  // surface.
  if (!current)
    body = auto(std::move(body)).hover([color = palette.hover](fendrel::StyleBuilder b) {
      return std::move(b).background(fendrel::Fill(color));
    });
  // The archived list neither drags nor takes drops.
  if (!thread_view.archived) {
    // A row outside the selection moves alone; only a selected row pays
    // for reading the selection in list order.
    const std::vector<std::uint64_t> moving = in_selection ? targets(id) : std::vector<std::uint64_t>{id};
    // Dragging one thread shows its title, and dragging three shows "3 threads". A marked row that
    // stands alone in the selection therefore still shows its title.
    const fendrel::SharedString chip = moving.size() == 1 ? thread.title
                                                          : fendrel::SharedString(fmt::format("{} threads", moving.size()));
    const fendrel::WeakEntity<Ai> weak = cx.weak_entity();
    body = auto(std::move(body))
               .drag_over<ThreadDrag>([highlight = palette.hover](fendrel::StyleBuilder&& b, const ThreadDrag&,
                                                                  fendrel::Window&, fendrel::App&) {
                 return std::move(b).background(fendrel::Fill(highlight));
               })
               .on_drop<ThreadDrag>([weak, id](const ThreadDrag& drag, fendrel::Window&, fendrel::App& app) {
                 // The section key is asked for at the moment of the drop, so it fits the place
                 // the row has then and not the one it had when drawn.
                 if (std::optional<fendrel::Entity<Ai>> panel = weak.upgrade())
                   panel->update(app, [&](Ai& ai, Cx& acx) { ai.drop_threads(drag.ids, ai.drop_key(id), true, id, acx); });
               })
               .on_drag(ThreadDrag{moving, chip},
                        [](const ThreadDrag& drag, fendrel::Point<fendrel::Pixels>, fendrel::Window&, fendrel::App& app) {
                          return fendrel::AnyView(
                              app.new_entity<ThreadDrag>([&](fendrel::Context<ThreadDrag>&) { return ThreadDrag(drag); }));
                        });
  }
  // The id comes from the thread, so hover and drag state follow the thread when a re-sort moves
  // its row.
  return fendrel::into_any_element(
      std::move(container).child(std::move(body).id(sidebar_element("ai-thread-row-", id))));
}

}  // namespace desktop::ai
