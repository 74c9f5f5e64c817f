// Find in thread: the query, the matches among loaded and saved messages,
// the debounced search of the conversations file, stepping, the keys of
// the find input, opening and closing, the found-word highlights and the
// find bar.
#include "desktop/ai/find/find.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/storage/database.h"
#include "desktop/ai/storage/panel_update.h"
#include "desktop/files/fs/text.h"
#include "desktop/git/sidebar/kit.h"
#include "fendrel/app/async_context.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "fendrel_component/input/input.h"
#include "fendrel_component/styled/theme_styled.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::ai {

namespace find {

// Gives byte ranges that index `text` itself, in order and never overlapping: "aa" in "aaaa"
// yields {0,2} and {2,4}. Only the text is lowered here, so the query has to arrive lowered, as
// find_text returns it.
std::vector<fendrel::ByteRange> query_ranges(std::string_view text, std::string_view query) {
  std::vector<fendrel::ByteRange> ranges;
  // An empty query would match at every offset without moving `from`, so the loop below would
  // never end.
  if (query.empty())
    return ranges;
  const std::string lowered = files::fs::lower(text);
  // Offsets found in the lowered copy are valid for `text` only while both have the same byte
  // length. When lowering changes the length, the original is searched instead, and capitals in it
  // then do not match.
  const std::string_view searched = lowered.size() == text.size() ? std::string_view(lowered) : text;
  std::size_t from = 0;
  while (from + query.size() <= searched.size()) {
    const std::size_t at = searched.find(query, from);
    if (at == std::string_view::npos)
      break;
    ranges.push_back({at, at + query.size()});
    from = at + query.size();
  }
  return ranges;
}

// Numbers the matches from the newest, which is the last one in the list. With matches {3, 7, 9},
// current 9 gives "1/3" and current 3 gives "3/3". Without a current match, or with one no longer
// in the list, only the total is shown.
std::string count_label(bool empty_query, const std::vector<std::uint64_t>& matches,
                        std::optional<std::uint64_t> current) {
  if (empty_query)
    return "";
  if (matches.empty())
    return "No results";
  const auto at = current ? std::find(matches.begin(), matches.end(), *current) : matches.end();
  if (at == matches.end())
    return std::to_string(matches.size());
  return fmt::format("{}/{}", matches.end() - at, matches.size());
}

// Moves one match towards the front of the list for older, towards the back for newer, and wraps
// at both ends: in {3, 7, 9}, older from 3 gives 9 and newer from 9 gives 3. A current match that
// is unset or gone starts again at the newest.
std::optional<std::uint64_t> step(const std::vector<std::uint64_t>& matches, std::optional<std::uint64_t> current,
                                  bool older) {
  if (matches.empty())
    return std::nullopt;
  const auto found = current ? std::find(matches.begin(), matches.end(), *current) : matches.end();
  if (found == matches.end())
    return matches.back();
  const std::size_t i = static_cast<std::size_t>(found - matches.begin());
  if (older)
    return i == 0 ? matches.back() : matches[i - 1];
  return i + 1 == matches.size() ? matches.front() : matches[i + 1];
}

}  // namespace find

namespace {

namespace kit = tavrolith_ui::components;
using tavrolith_ui::theme::Palette;

// The pause after the last keystroke before the conversations file is
// searched, so that a burst of typing reaches it once.
constexpr std::chrono::milliseconds k_find_pause{120};
// The found words' tint: the accent at a third of its strength, so the
// words stay readable under it.
constexpr float k_found_alpha = 0.35f;

// Everything the search needs, copied out of the panel so that the background job never reads
// panel state. `before` carries the thread's history_start, the position of its first loaded
// message.
struct FindRequest {
  std::filesystem::path path;
  std::string project;
  std::uint64_t thread = 0;
  std::string query;
  std::uint64_t before = 0;
};

// Takes the request by value so that it lives in the coroutine's own frame and does not depend on
// the lambda that started the job.
fendrel::Task<base::Result<std::vector<std::uint64_t>>> find_job(FindRequest request) {
  co_return storage::database::find(request.path, request.project, request.thread, request.query, request.before);
}

// Waits, searches on the background executor, then hands the answer to the panel through a weak
// handle. The current match is not moved: if no loaded message matched, the bar shows just the
// total until the user steps.
fendrel::Task<void> run_find(fendrel::WeakEntity<Ai> panel, fendrel::AsyncApp async, FindRequest request) {
  // A newer query drops this task while it waits.
  fendrel::Task<void> pause = async.background_executor().timer(k_find_pause);
  co_await std::move(pause);
  // Copied out before `request` is moved into the job, because the check for a stale answer needs
  // them afterwards.
  const std::uint64_t thread = request.thread;
  const std::string query = request.query;
  fendrel::Task<base::Result<std::vector<std::uint64_t>>> searched =
      async.background_executor().spawn([request = std::move(request)]() { return find_job(request); });
  base::Result<std::vector<std::uint64_t>> hits = co_await std::move(searched);
  static_cast<void>(storage::update_panel(async, panel, [&](Ai& ai, Ai::Cx& cx) {
    // An answer for another thread or query than the bar's is stale.
    if (ai.find.thread != thread || ai.find.query != query)
      return;
    // On failure `earlier` stays as find_changed left it, empty, so the loaded messages still give
    // matches while the error marks the count.
    if (hits)
      ai.find.earlier = std::move(*hits);
    else
      ai.find.error = std::move(hits).error().message;
    cx.notify();
  }));
}

// The text never shrinks, so a narrow bar takes the room from the input field instead of cutting
// the count.
fendrel::Div bar_text(fendrel::SharedString text, fendrel::Hsla color) {
  fendrel::Div label = fendrel::div();
  label.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(12));
  label.style().text.color = color;
  label.style().flex_shrink = 0.0f;
  return std::move(label).child(std::move(text));
}

kit::Button bar_button(const char* id, const char* tip, kit::Symbol symbol) {
  kit::Button button = kit::icon_button(fendrel::SharedString::from_static(id), tip, symbol);
  button.style().size =
      fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(24)), fendrel::Length(fendrel::px(24))};
  return button;
}

}  // namespace

// The one form of the query that the rest of the search compares with: trimmed and lowered. Input
// of blanks alone counts as no query.
std::string Ai::find_text(const fendrel::App& app) const {
  const std::string text = find_input.read(app).text().to_string();
  return files::fs::lower(base::unicode::trim(text));
}

// Lists the position in the thread of each matching message, saved ones first, then loaded ones. A
// message counts once however often it contains the query. Callers take back() as the newest
// match, so the saved hits must come in ascending order.
std::vector<std::uint64_t> Ai::find_matches(const fendrel::App& app) const {
  std::vector<std::uint64_t> matches;
  const std::string query = find_text(app);
  if (query.empty() || selected >= threads.size())
    return matches;
  const Thread& thread = threads[selected];
  // Saved hits whose messages have been loaded since are found below
  // among the loaded ones, so they are left out here.
  if (find.thread == thread.id && find.query == query)
    for (const std::uint64_t position : find.earlier)
      if (position < thread.history_start)
        matches.push_back(position);
  const std::vector<Message>& loaded = *thread.messages;
  for (std::size_t i = 0; i < loaded.size(); ++i)
    if (files::fs::lower(loaded[i].body.view()).find(query) != std::string::npos)
      matches.push_back(thread.history_start + i);
  return matches;
}

// Brings the find state in line with the selected thread and the input, then selects the newest
// match. Loaded messages are matched at once; saved ones join later, when run_find answers.
void Ai::find_changed(fendrel::Window&, Cx& cx) {
  const std::string query = find_text(cx.app());
  const std::uint64_t thread = selected < threads.size() ? threads[selected].id : 0;
  // With the same thread and query, the saved hits and a running search are kept, so reopening the
  // bar does not search the file again.
  if (thread != find.thread || query != find.query) {
    find.thread = thread;
    find.query = query;
    find.earlier.clear();
    find.error.reset();
    // Dropping the task cancels the search for the previous query before a new one may start.
    find.search.reset();
    const bool storage_ready = persistence && !persistence->loading && !persistence->failed;
    // A history_start of 0 means that the thread's messages are all loaded, so the file has
    // nothing to add.
    if (storage_ready && !query.empty() && selected < threads.size() && threads[selected].history_start > 0) {
      FindRequest request{persistence->path, project.native(), thread, query, threads[selected].history_start};
      find.search =
          cx.spawn([request = std::move(request)](fendrel::WeakEntity<Ai> weak, fendrel::AsyncApp async) mutable {
            // The lambda only forwards to run_find, whose by-value parameters keep the request
            // alive across its waits.
            return run_find(std::move(weak), std::move(async), std::move(request));
          });
    }
  }
  const std::vector<std::uint64_t> matches = find_matches(cx.app());
  // Held as a position, not as an index into the matches, so it stays right when saved hits arrive
  // in front: 42 is the last of {41, 42} and still the last of {5, 9, 41, 42}.
  find.current = matches.empty() ? std::nullopt : std::optional<std::uint64_t>(matches.back());
  find.reveal = find.current;
  cx.notify();
}

// Works on a freshly computed list, so messages and saved hits that arrived since the last step
// take part.
void Ai::find_step(bool older, Cx& cx) {
  const std::optional<std::uint64_t> next = find::step(find_matches(cx.app()), find.current, older);
  if (!next)
    return;
  find.current = next;
  find.reveal = next;
  cx.notify();
}

// Enter steps to the older match, Shift+Enter to the newer one, and plain Escape closes. Handled
// keys stop propagating; combinations with other modifiers pass through untouched.
void Ai::find_keys(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx) {
  const fendrel::Keystroke& keystroke = event.keystroke;
  const fendrel::Modifiers& m = keystroke.modifiers;
  const bool others = m.control || m.alt || m.platform || m.function;
  if (keystroke.key == "enter" && !others) {
    find_step(!m.shift, cx);
    cx.app().set_propagate_event(false);
  } else if (keystroke.key == "escape" && !others && !m.shift) {
    close_find(window, cx);
    cx.app().set_propagate_event(false);
  }
}

void Ai::open_find(fendrel::Window& window, Cx& cx) {
  if (settings_open)
    return;
  find.shown = true;
  find_input.update(cx.app(), [&](TextInput& input, fendrel::Context<TextInput>& icx) {
    input.focus(window, icx.app());
    // Selecting the old query lets the next typed character replace it.
    input.on_action_select_all(window, icx);
  });
  // Needed even when the input is unchanged, since close_find cleared the current match and
  // another thread may have been selected meanwhile.
  find_changed(window, cx);
}

// Leaves the query, its saved hits and a running search in place, so the answer can still arrive
// for the next opening. When the bar is not shown it returns early and does not take the focus.
void Ai::close_find(fendrel::Window& window, Cx& cx) {
  if (!find.shown)
    return;
  find.shown = false;
  find.current.reset();
  find.reveal.reset();
  focus_thread(window, cx);
  cx.notify();
}

// Tints the query's words in `view` if its message is the current match, and removes the tint if
// it no longer is. `find.marked` remembers the one view that carries the tint, so moving to
// another match clears the old view first.
void Ai::mark_found_words(std::uint64_t position,
                          const fendrel::Entity<fendrel_base::text::state::TextViewState>& view, Cx& cx) {
  using fendrel_base::text::state::TextViewState;
  fendrel::App& app = cx.app();
  const auto unmark = [&app](const fendrel::WeakEntity<TextViewState>& marked) {
    // The mark holds its view weakly, so a view that has gone away since needs no clearing.
    if (const std::optional<fendrel::Entity<TextViewState>> shown = marked.upgrade())
      shown->update(app, [](TextViewState& state, fendrel::Context<TextViewState>& scx) {
        if (state.range_highlights())
          state.clear_range_highlights(scx);
      });
  };
  const bool here = find.shown && find.current && *find.current == position;
  const bool marked_here = find.marked && find.marked->view.entity_id() == view.entity_id();
  if (!here) {
    if (marked_here) {
      unmark(find.marked->view);
      find.marked.reset();
    }
    return;
  }
  const std::string query = find_text(app);
  const fendrel_base::text::RenderedText rendered = view.read(app).rendered_text();
  // `text` is a view, so `rendered` is kept as a local until the last use of it below.
  const std::string_view text = rendered.rendered_index().text.view();
  if (find.marked && !marked_here) {
    unmark(find.marked->view);
    find.marked.reset();
  } else if (marked_here) {
    // The same view, query and text length mean that the tint is already in place. A message that
    // has grown since gets its ranges worked out again.
    if (find.marked->query == query && find.marked->length == text.size())
      return;
    find.marked.reset();
  }
  const Palette palette = git::sidebar::palette_of(app);
  fendrel::Hsla color = palette.accent;
  color.a *= k_found_alpha;
  std::vector<fendrel_base::text::RangeHighlight> highlights;
  for (const fendrel::ByteRange range : find::query_ranges(text, query))
    highlights.push_back({range, color});
  view.update(app, [&](TextViewState& state, fendrel::Context<TextViewState>& scx) {
    // Nothing to tint in the rendered text, so highlights left from an earlier query are removed.
    if (highlights.empty()) {
      if (state.range_highlights())
        state.clear_range_highlights(scx);
    } else {
      static_cast<void>(state.set_range_highlights(highlights, scx));
    }
  });
  // Recorded even without highlights, so that the next call with the same query and length returns
  // early.
  find.marked = find::Marked{view.downgrade(), query, text.size()};
}

fendrel::AnyElement Ai::find_bar(Cx& cx) {
  const Palette palette = git::sidebar::palette_of(cx.app());
  // One list serves the count and the disabled state of both step buttons, so they agree within a
  // render.
  const std::vector<std::uint64_t> matches = find_matches(cx.app());
  const std::string count = find::count_label(find_text(cx.app()).empty(), matches, find.current);
  // Red says that the count may miss older matches.
  fendrel::Div counted = bar_text(fendrel::SharedString(count), find.error ? palette.danger : palette.muted);
  if (find.error)
    counted = git::sidebar::with_tooltip(std::move(counted),
                                         fmt::format("Earlier saved messages could not be searched: {}", *find.error));
  counted = auto(std::move(counted)).id(fendrel::SharedString::from_static("ai-find-count"));

  // The input in a wrapper that takes the room the count and the buttons
  // leave, behind the search icon.
  fendrel_component::input::Input field(find_input);
  field = auto(std::move(field)).prefix(auto(kit::icon(kit::Symbol::Search))
                                      .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::px(14)),
                                                                           fendrel::Length(fendrel::px(14))})
                                      .text_color(palette.muted));
  fendrel::Div input = fendrel::div();
  input.style().flex_grow = 1.0f;
  input.style().flex_shrink = 1.0f;
  // A flex item does not shrink below its content by default; the zero minimum lets the field give
  // way.
  input.style().min_size.width = fendrel::Length(fendrel::px(0));
  input = auto(std::move(input)).child(std::move(field).id(fendrel::SharedString::from_static("ai-find-input")));
  counted.style().padding.left = counted.style().padding.right = fendrel::DefiniteLength(fendrel::px(4));

  const fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  // Wraps a panel action as a click handler. It holds the panel weakly, so a click after the panel
  // is gone does nothing.
  const auto on = [weak](auto f) {
    return [weak, f](const fendrel::ClickEvent&, fendrel::Window& window, fendrel::App& app) {
      if (const std::optional<fendrel::Entity<Ai>> panel = weak.upgrade())
        panel->update(app, [&](Ai& ai, Cx& icx) { f(ai, window, icx); });
    };
  };

  // Over the top of the transcript, at its right. A transcript narrower
  // than the bar (a small window at a large zoom) narrows the bar's field
  // instead of pushing the bar's left end, icon and all, past its edge: the
  // bar stands at the end of a strip that keeps 8 px from the left.
  fendrel::Div strip = fendrel::div();
  {
    fendrel::StyleRefinement& s = strip.style();
    s.position = fendrel::Position::Absolute;
    s.inset.top = fendrel::Length(fendrel::px(8));
    s.inset.right = fendrel::Length(fendrel::px(24));
    s.inset.left = fendrel::Length(fendrel::px(8));
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Row;
    s.justify_content = fendrel::AlignContent::FlexEnd;
  }
  fendrel::Div bar = fendrel::div();
  {
    fendrel::StyleRefinement& s = bar.style();
    // 360 px is the preferred width; shrinking and the zero minimum let it fall. In a 300 px
    // transcript the strip is 300 - 8 - 24 = 268 px wide, and so is the bar.
    s.size.width = fendrel::Length(fendrel::px(360));
    s.flex_shrink = 1.0f;
    s.min_size.width = fendrel::Length(fendrel::px(0));
    s.padding = fendrel::EdgesRefinement<fendrel::DefiniteLength>::all(fendrel::DefiniteLength(fendrel::px(6)));
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Row;
    s.align_items = fendrel::AlignItems::Center;
    s.gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(2)),
                                                             fendrel::DefiniteLength(fendrel::px(2))};
  }
  bar = fendrel_component::styled::popover_style(std::move(bar), cx.app());
  bar = tavrolith_ui::soft::floating(std::move(bar), 12, cx.app());
  bar = std::move(bar)
            .id(fendrel::SharedString::from_static("ai-find"))
            .child(std::move(input))
            .child(std::move(counted))
            .child(bar_button("ai-find-older", "Older match (Enter)", kit::Symbol::ArrowUp)
                       .disabled(matches.empty())
                       .on_click(on([](Ai& ai, fendrel::Window&, Cx& icx) { ai.find_step(true, icx); })))
            .child(bar_button("ai-find-newer", "Newer match (Shift+Enter)", kit::Symbol::ArrowDown)
                       .disabled(matches.empty())
                       .on_click(on([](Ai& ai, fendrel::Window&, Cx& icx) { ai.find_step(false, icx); })))
            .child(bar_button("ai-find-close", "Close (Esc)", kit::Symbol::Close)
                       .on_click(on([](Ai& ai, fendrel::Window& window, Cx& icx) { ai.close_find(window, icx); })));
  return fendrel::into_any_element(std::move(strip).child(std::move(bar)));
}

}  // namespace desktop::ai
