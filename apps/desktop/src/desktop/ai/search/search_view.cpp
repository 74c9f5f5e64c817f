// The thread search palette over the panel: the query field, the status
// line, the result list (only the rows in view are built) and the key
// hints, in the shared palette overlay. Texts from outside (titles,
// snippets, issue titles) are drawn as plain single lines.
#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "base/json/value.h"
#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/search/search.h"
#include "desktop/ai/work/work.h"
#include "desktop/files/palette.h"
#include "desktop/files/view/page.h"
#include "desktop/palette/palette.h"
#include "desktop/view_style/view_style.h"
#include "fendrel/action/action_registry.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/window/window.h"
#include "fendrel_base/scrollbar/scrollbar.h"
#include "fendrel_component/input/input.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai {

namespace {

using fendrel::AbsoluteLength;
using fendrel::DefiniteLength;
using fendrel::Div;
using fendrel::Length;
using fendrel::px;
using fendrel::SharedString;
using tavrolith_ui::components::Symbol;
namespace style = view_style;
namespace view = files::view;

// This height is used twice, for the frame of a row and for the height of the list, so both must
// keep reading it from here. The uniform list also expects rows of one height.
constexpr float k_row_height = 48;
// The list grows with its results up to this many rows and scrolls beyond it.
constexpr std::size_t k_rows_shown = 8;

constexpr std::array<palette::Hint, 5> k_hints{{{"Navigate", "↑ ↓"},
                                                {"Open", "Enter"},
                                                {"Actions only", ">"},
                                                {"Issues", "#"},
                                                {"Close", "Esc"}}};

// Without a global palette the colours come from a built-in theme, so drawing does not depend on a
// palette having been set first.
tavrolith_ui::theme::Palette colours(const fendrel::App& app) {
  return app.has_global<tavrolith_ui::theme::Palette>()
             ? app.global<tavrolith_ui::theme::Palette>()
             : tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false);
}

// The theme action shows the mode it leads to, a sun while the palette is dark and a moon while it
// is light. The return after the switch covers a value outside the listed actions.
Symbol action_symbol(SearchAction action, bool dark) {
  switch (action) {
    case SearchAction::NewThread: return Symbol::Plus;
    case SearchAction::Archive: return Symbol::Archive;
    case SearchAction::OpenSession: return Symbol::GitFork;
    case SearchAction::Theme: return dark ? Symbol::Sun : Symbol::Moon;
    case SearchAction::Settings: return Symbol::Settings;
    case SearchAction::AiSettings: return Symbol::Settings2;
    case SearchAction::OpenProject: return Symbol::FolderOpen;
    case SearchAction::NewTerminal: return Symbol::SquareTerminal;
  }
  return Symbol::Plus;
}

// One line of text with every occurrence of `needle` marked.
fendrel::AnyElement marked_line(std::string text, std::string_view needle, float size, fendrel::Hsla color,
                                const fendrel::App& app) {
  Div line = fendrel::div().truncate();
  // The size also picks the weight: the 13 px title is drawn at 500 and the 11 px detail at 400.
  style::text(line.style(), size, size >= 13 ? 500 : 400, color);
  // A minimum width of zero lets the line become narrower than its text, which truncation needs.
  line.style().min_size.width = Length(px(0));
  // The matches must be taken before either return below, since both move the text away.
  const palette::Matches ranges = palette::matches(text, needle);
  if (ranges.empty())
    return fendrel::into_any_element(std::move(line).child(SharedString(std::move(text))));
  return fendrel::into_any_element(std::move(line).child(palette::marked(SharedString(std::move(text)), ranges, app)));
}

// The binding of a window action named by its registered name.
std::optional<SharedString> binding_of(std::string_view name, const fendrel::Window& window, const fendrel::App& app) {
  // An action without a registered name has no binding to show, and its row then gets no keycap.
  if (name.empty())
    return std::nullopt;
  const auto& builders = app.action_registry().builders_by_name();
  const auto found = builders.find(name);
  if (found == builders.end())
    return std::nullopt;
  // The label is looked up for an action object, not for a name, so one is built here from a
  // default JSON value. An action that cannot be built from that yields no label instead of an
  // error.
  base::Result<fendrel::BoxedAction> action = found->second.build(base::json::Value());
  if (!action)
    return std::nullopt;
  return palette::binding_label(window, **action, app);
}

}  // namespace

// Builds one row in two stages: the kind of row held in the variant decides icon, title, detail,
// element id and an optional trailing element, then one shared frame is laid out from them. The
// list callback in search_palette calls this for the rows in view, and index is the position in
// that frame's rows.
fendrel::AnyElement Ai::search_result(std::size_t index, const SearchRow& row, std::string_view needle,
                                      const fendrel::WeakEntity<Ai>& self, const fendrel::Window& window,
                                      const fendrel::App& app) const {
  const tavrolith_ui::theme::Palette p = colours(app);
  const bool dark = p.dark;
  Symbol icon = Symbol::File;
  std::string title;
  std::string detail;
  std::string id;
  std::optional<fendrel::AnyElement> trailing;
  if (const auto* thread = std::get_if<SearchRow::Thread>(&row.row)) {
    // The row holds a position in threads, which may have become stale. An empty element keeps the
    // row's place in the list without reading past the end.
    if (thread->index >= threads.size())
      return fendrel::into_any_element(fendrel::div());
    const Thread& shown = threads[thread->index];
    icon = provider_mark(shown.provider);
    title = work::one_line(shown.title.view(), 200);
    const std::string provider(engine::protocol::display_name(shown.provider));
    detail = thread->snippet ? provider + " · " + work::one_line(thread->snippet->view(), 200)
                             : work::one_line(shown.status_caption(), 200);
    // The id comes from the thread, not from the row's position, so it stays with the same thread
    // when the results change order.
    id = "ai-search-thread-" + std::to_string(shown.id);
    if (shown.archived) {
      Div badge = fendrel::div();
      style::text(badge.style(), 10, 500, p.muted);
      badge.style().flex_shrink = 0.0f;
      trailing = fendrel::into_any_element(std::move(badge).child(SharedString::from_static("Archived")));
    }
  } else if (const auto* action = std::get_if<SearchRow::Action>(&row.row)) {
    // With no thread selected the action text is made from an empty title.
    const std::string current = selected < threads.size() ? std::string(threads[selected].title.view()) : std::string();
    search::ActionText text = search::action_text(action->action, dark, work::one_line(current, 200));
    icon = action_symbol(action->action, dark);
    title = std::move(text.title);
    detail = std::move(text.detail);
    id = std::string(text.id);
    if (std::optional<SharedString> keys = binding_of(text.hint, window, app))
      trailing = fendrel::into_any_element(tavrolith_ui::components::keycap(std::move(*keys), app));
  } else if (const auto* file = std::get_if<SearchRow::File>(&row.row)) {
    std::string path = base::unicode::lossy(file->path.generic_string());
    // Backslashes are turned into slashes first so that the split below has one separator to look
    // for.
    std::ranges::replace(path, '\\', '/');
    // The path is split at its last slash: "src/ui/main.cpp" gives the title "main.cpp" and the
    // detail "src/ui", while "README.md" has no slash and gets "Project folder" as its detail.
    const std::size_t slash = path.rfind('/');
    title = work::one_line(slash == std::string::npos ? path : path.substr(slash + 1), 200);
    detail = slash == std::string::npos ? std::string("Project folder") : work::one_line(path.substr(0, slash), 200);
    // The whole path goes into the id, because files in different folders can share a name.
    id = "ai-search-file-" + path;
    icon = Symbol::File;
  } else if (const auto* issue = std::get_if<SearchRow::Issue>(&row.row)) {
    const std::string number = std::to_string(issue->number);
    // A number can be offered without its issue being in the loaded list. Number 42 then shows as
    // "Issue #42" with the repository it would be read from, and an unset repository leaves that
    // name empty.
    const auto listed = std::ranges::find(issues.issues, issue->number, &engine::github::Issue::number);
    icon = Symbol::ChatAdd;
    if (listed != issues.issues.end()) {
      title = work::one_line(listed->title, 200);
      detail = "#" + number;
    } else {
      title = "Issue #" + number;
      detail = "Read it from " + work::one_line(issues.repository.value_or(std::string()), 200);
    }
    id = "ai-search-issue-" + number;
  }

  // Each row is an option of the results list, named by its title; the
  // highlighted one is where a reader stands while the query has the keys.
  const bool current = index == search_cursor;
  Div frame = files::search::result_row(fendrel::ElementId(SharedString(std::move(id))), current, app);
  // Here auto makes a temporary moved from frame, the chain works on that temporary, and the
  // assignment puts the result back. The label and description copy title and detail, so this has
  // to stay ahead of the lines that move them.
  frame = auto(std::move(frame))
              .role(fendrel::A11yRole::ListBoxOption)
              .aria_label(SharedString(title))
              .aria_description(SharedString(detail))
              .aria_selected(current);
  if (current)
    frame = auto(std::move(frame)).a11y_focus(search_input.read(app).focus_handle());
  frame.style().size.height = Length(px(k_row_height));
  frame.style().corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));
  frame.style().padding.left = frame.style().padding.right = DefiniteLength(px(10));
  style::gap(frame.style(), 10);
  Div names = view::column(2);
  style::grow(names.style());
  // As in marked_line, the zero minimum lets this column give way, so that long names are cut and
  // the icon and trailing element keep their room.
  names.style().min_size.width = Length(px(0));
  names = auto(std::move(names))
              .child(marked_line(std::move(title), needle, 13, p.text, app))
              .child(marked_line(std::move(detail), needle, 11, p.muted, app));
  frame = auto(std::move(frame))
              .child(view::sized_icon(icon, 16, p.muted))
              .child(std::move(names))
              .on_click([self, index](const fendrel::ClickEvent&, fendrel::Window& w, fendrel::App& a) {
                // The handler can outlive the panel, so it holds a weak handle and does nothing
                // once the panel is gone. It passes on the position alone, so open_search_row has
                // to count rows in the same order as the list drawn here.
                if (std::optional<fendrel::Entity<Ai>> panel = self.upgrade())
                  panel->update(a, [&](Ai& ai, Cx& pcx) { ai.open_search_row(index, w, pcx); });
              });
  if (trailing)
    frame = auto(std::move(frame)).child(std::move(*trailing));
  return fendrel::into_any_element(std::move(frame));
}

// Builds the palette from top to bottom as query row, status line, results and key hints, then
// hands it to the shared overlay with a callback for dismissal. Rows, status and marked text are
// derived from the state of the same frame.
std::optional<fendrel::AnyElement> Ai::search_palette(fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  const tavrolith_ui::theme::Palette p = colours(app);
  // The rows once a frame: the list builds the ones in view from these.
  const auto rows = std::make_shared<const std::vector<SearchRow>>(search_rows(app));
  // The status is made from the same rows the list shows, so the two cannot disagree within a
  // frame. It is used again below as the accessible name of the list.
  const std::string status = work::one_line(search_status(*rows, app), 300);
  const std::string q = search::query(search_input.read(app).text().to_string());
  // Rows mark this needle, which is derived from the normalised query and not from the field's raw
  // text.
  const std::string needle = search::needle(q);

  // 1. The query row.
  fendrel_component::input::Input input(search_input);
  // The field has no border or background of its own. The query row around it draws a single line
  // along its bottom edge.
  input = auto(std::move(input))
              .id(fendrel::ElementId(SharedString::from_static("ai-thread-search-input")))
              .aria_label(SharedString::from_static("Search thread titles and messages"))
              .bordered(false)
              .focus_border(false)
              .prefix(view::sized_icon(Symbol::Search, 16, p.muted));
  style::grow(input.style());
  input.style().min_size.width = Length(px(0));
  input.style().background = fendrel::Fill(fendrel::Hsla::transparent_black());
  Div query = view::row(8);
  query.style().size.height = Length(px(52));
  query.style().flex_shrink = 0.0f;
  query.style().padding.left = query.style().padding.right = DefiniteLength(px(8));
  query.style().align_items = fendrel::AlignItems::Center;
  query.style().border_widths.bottom = AbsoluteLength(px(1));
  query.style().border_color = p.border;
  query = auto(std::move(query)).child(std::move(input));

  // 2. The status line.
  Div line = fendrel::div().truncate();
  {
    fendrel::StyleRefinement& s = line.style();
    s.flex_shrink = 0.0f;
    s.padding.left = s.padding.right = DefiniteLength(px(16));
    s.padding.top = DefiniteLength(px(10));
    s.padding.bottom = DefiniteLength(px(4));
    style::text(s, 11, 500, p.muted);
  }

  // 3. The results, built for the rows in view as the frame lays them out.
  const std::size_t count = rows->size();
  // The callback runs during layout, after this function has returned. It therefore shares
  // ownership of the rows, keeps its own copy of the needle and holds the panel weakly.
  fendrel::UniformList list = fendrel::uniform_list(
      fendrel::ElementId(SharedString::from_static("ai-thread-results")), count,
      [self = cx.weak_entity(), needle, rows](std::size_t from, std::size_t to, fendrel::Window& w, fendrel::App& a) {
        std::vector<fendrel::AnyElement> built;
        std::optional<fendrel::Entity<Ai>> panel = self.upgrade();
        // With the panel gone there is nothing to read the threads from, so no rows are built.
        if (!panel)
          return built;
        const Ai& ai = panel->read(a);
        // The second bound guards against a requested range that reaches past the rows held here.
        for (std::size_t i = from; i < to && i < rows->size(); ++i)
          built.push_back(ai.search_result(i, (*rows)[i], needle, self, w, a));
        return built;
      });
  {
    fendrel::StyleRefinement& s = list.style();
    s.size.width = Length(fendrel::relative(1));
    // The extra 6 px are the 3 px of padding above and below, set a few lines down. Three results
    // give 48 * 3 + 6 = 150 px, twenty give 48 * 8 + 6 = 390 px, and none leaves just the 6 px.
    // Change the padding and this sum together.
    s.size.height = Length(px(k_row_height * static_cast<float>(std::min(count, k_rows_shown)) + 6));
    s.padding.left = s.padding.right = DefiniteLength(px(6));
    s.padding.top = s.padding.bottom = DefiniteLength(px(3));
  }
  // The list, its soft edges and the scrollbar share this one scroll handle, which is what keeps
  // them at the same position.
  list = auto(std::move(list))
             .track_scroll(search_scroll);
  Div results = fendrel::div();
  results.style().position = fendrel::Position::Relative;
  results.style().flex_shrink = 0.0f;
  results.style().size.width = Length(fendrel::relative(1));
  // The rows' list to a reader, named by the status line, so that one
  // entering it hears what it holds and how many.
  results = auto(std::move(results))
                .id(fendrel::ElementId(SharedString::from_static("ai-thread-results-box")))
                .role(fendrel::A11yRole::List)
                .aria_label(SharedString(status))
                .child(tavrolith_ui::soft::soft_edges(std::move(list), search_scroll, search::fade_color(app)));
  // Up to eight rows fit the height computed above in full, so a scrollbar is added from the ninth
  // on.
  if (count > k_rows_shown)
    results = auto(std::move(results))
                  .child(fendrel_base::scrollbar::Scrollbar(search_scroll)
                             .axis(fendrel_base::scrollbar::ScrollbarAxis::Vertical));

  Div content = view::column();
  content.style().size.width = Length(fendrel::relative(1));
  content.style().min_size.height = Length(px(0));
  // The order of the children is the order on screen. The status line has the status role, by
  // which screen readers announce its changes without focus moving there.
  content = std::move(content)
                .child(std::move(query))
                .child(std::move(line)
                           .role(fendrel::A11yRole::Status)
                           .aria_label(SharedString(status))
                           .child(SharedString(status))
                           .id(fendrel::ElementId(SharedString::from_static("ai-thread-search-status"))))
                .child(std::move(results))
                .child(palette::hints(k_hints, app));

  // Propagation is stopped before the panel is looked up, so the event ends here even when the
  // panel no longer exists.
  palette::Dismiss dismiss = [self = cx.weak_entity()](fendrel::Window& w, fendrel::App& a) {
    a.set_propagate_event(false);
    if (std::optional<fendrel::Entity<Ai>> panel = self.upgrade())
      a.update_entity(*panel, [&](Ai& ai, Cx& pcx) {
        // A dismissal may arrive when the search is already closed. Without this check it would
        // pull focus back to the thread from wherever it has gone since.
        if (!ai.search_open)
          return;
        ai.close_search(w, pcx);
        ai.focus_thread(w, pcx);
      });
  };
  return fendrel::into_any_element(
      palette::overlay("ai-thread-palette", std::move(dismiss), fendrel::into_any_element(std::move(content)), window, app));
}

}  // namespace desktop::ai

namespace desktop::ai::search {

// The fade at the list's edges has to match the surface behind it, so the colour follows the kind
// of floating surface in use. Raised leaves the switch and shares the last return with any value
// not listed.
fendrel::Hsla fade_color(const fendrel::App& app) {
  switch (tavrolith_ui::soft::floating_kind(app)) {
    case tavrolith_ui::soft::FloatingKind::Kit:
      return tavrolith_ui::soft::floating_fade_color(app);
    case tavrolith_ui::soft::FloatingKind::Glass:
      return colours(app).card;
    case tavrolith_ui::soft::FloatingKind::Raised:
      break;
  }
  return colours(app).raised;
}

}  // namespace desktop::ai::search
