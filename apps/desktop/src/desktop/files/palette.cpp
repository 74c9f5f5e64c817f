// The Files page's search palette: opening and closing it, its keys seen
// before every keystroke of the page's window, choosing a result, the three
// text options, and its view: the mode tabs, the query row, the status line,
// the result lists built for their visible rows only, and the hints.
#include "desktop/files/palette.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/files/view/page.h"
#include "desktop/palette/palette.h"
#include "desktop/shell/view_parts.h"
#include "desktop/view_style/view_style.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/window/window.h"
#include "fendrel_base/scrollbar/scrollbar.h"
#include "fendrel_component/input/input.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::files {

using fendrel::App;
using fendrel::DefiniteLength;
using fendrel::Div;
using fendrel::ElementId;
using fendrel::Length;
using fendrel::px;
using fendrel::relative;
using fendrel::SharedString;
using fendrel::Window;
namespace kit = tavrolith_ui::components;
namespace style = view_style;
using kit::Button;
using kit::Symbol;

namespace {

// The palette's option buttons: id, label, keys, icon, option.
struct PaletteOption {
  const char* id;
  const char* label;
  const char* keys;
  Symbol icon;
  // Selects the flag: 'c' is match_case, 'w' is whole_word and 'r' is use_regex. toggle_option and
  // the button row both read it this way, and palette_keys passes the pressed letter as the same
  // value.
  char option;
};
// The keys here are only shown in tooltips. palette_keys tests for the keystrokes itself, so a
// changed shortcut has to be changed in both places.
constexpr PaletteOption k_palette_options[] = {
    {"file-search-case", "Match case", "alt-c", Symbol::CaseSensitive, 'c'},
    {"file-search-word", "Whole word", "alt-w", Symbol::WholeWord, 'w'},
    {"file-search-regex", "Regular expression", "alt-r", Symbol::Regex, 'r'},
};

constexpr palette::Hint k_palette_hints[] = {{"Navigate", "↑ ↓"}, {"Open", "Enter"}, {"Close", "Esc"}};

// True only for a bare key, which lets palette_keys leave combinations such as shift with an arrow
// to the query input.
bool palette_without_modifiers(const fendrel::Modifiers& m) {
  return !m.control && !m.alt && !m.shift && !m.platform && !m.function;
}

// Everything but exactly one gets an "s": "0 files", "1 file", "1,234 files". It suits only words
// whose plural is formed that way.
std::string palette_plural(std::size_t n, std::string_view word) {
  return grouped(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// A band across the panel: `height` high, its items centred `gap` apart
// 8 pixels in from the sides, above a 1-pixel line.
Div palette_band(float height, float gap, const tavrolith_ui::theme::Palette& p) {
  Div band = view::row(gap);
  fendrel::StyleRefinement& s = band.style();
  s.size.height = Length(px(height));
  s.flex_shrink = 0.0f;
  s.padding.left = s.padding.right = DefiniteLength(px(8));
  s.border_widths.bottom = fendrel::AbsoluteLength(px(1));
  s.border_color = p.border;
  return band;
}

// The element id of a named element.
ElementId palette_id(const char* name) { return ElementId(SharedString::from_static(name)); }

// A click on a result row opens that row through the page, if it is still
// there.
auto palette_open_row(const fendrel::WeakEntity<Files>& self, std::size_t row) {
  // The handler holds a weak handle and a row number, so a row on screen does not keep the page
  // alive. The number is looked up at the click, and open_palette_row checks it against the lists
  // of that moment.
  return [self, row](const fendrel::ClickEvent&, Window& window, App& app) {
    if (std::optional<fendrel::Entity<Files>> page = self.upgrade())
      app.update_entity(*page, [&](Files& files, Files::Cx& cx) { files.open_palette_row(row, window, cx); });
  };
}

}  // namespace

// ---------------------------------------------------------------------------
// Texts

std::string_view palette_placeholder(SearchMode mode) {
  return mode == SearchMode::Text ? "Search text in project files" : "Find a file by name or path";
}

// The order of the checks decides what is shown. A blank query comes first, so an old error or
// count does not appear beside an empty input; an error comes before the progress text, and counts
// are given only once nothing is running.
PaletteStatus palette_status(const Files& page, const App& app) {
  const bool text_mode = page.search_mode == SearchMode::Text;
  const std::string query = page.search_input.read(app).text().to_string();
  if (base::unicode::is_blank(query))
    return {text_mode ? "Type to search file contents. Files ignored by .gitignore are skipped."
                      : "Type to find a file by name or path.",
            false};
  // `search_error` concerns the text search only, so file mode ignores it. The true in the result
  // makes the view use the danger colour.
  if (text_mode && page.search_error)
    return {view::one_line(*page.search_error), true};
  // Building the file index also counts as searching, because the results refer to entries of that
  // index.
  if (page.searching || page.indexing)
    return {"Searching…", false};
  if (text_mode) {
    // Both counts get their own plural, as in "12 results in 1 file".
    std::string text = palette_plural(page.text_hits, "result") + " in " + palette_plural(page.text_files.size(), "file");
    if (page.text_truncated)
      text += " · showing the first 5,000";
    return {std::move(text), false};
  }
  std::string text = palette_plural(page.file_results.size(), "file");
  // A list that reaches the limit is labelled as the best matches. The 100 is written into the
  // text and has to agree with `k_search_results`.
  if (page.file_results.size() == fs::k_search_results)
    text += " · best 100";
  return {std::move(text), false};
}

// ---------------------------------------------------------------------------
// Opening, closing and keys

void Files::open_palette(SearchMode mode, Window& window, Cx& cx) {
  // Asking for the closed mode is a request to close, so it goes through dismiss_palette, which
  // also returns the focus.
  if (mode == SearchMode::Closed) {
    dismiss_palette(window, cx);
    return;
  }
  // search takes no mode as an argument, so the mode has to be set before it is called.
  search_mode = mode;
  search_input.update(cx.app(), [&](QueryState& query, fendrel::Context<QueryState>& qcx) {
    query.set_placeholder(SharedString(palette_placeholder(mode)));
    query.focus(window, qcx.app());
    // The query of the last use is still in the input. Selecting all of it lets the user type over
    // it at once or run it again as it is.
    query.set_selected_range({0, query.text().len()}, qcx);
  });
  search(cx);
  cx.notify();
}

void Files::switch_palette(SearchMode mode, Window& window, Cx& cx) {
  // Switching works only between the modes of an open palette. It neither opens nor closes it, so
  // a call that arrives after closing has no effect.
  if (search_mode == SearchMode::Closed || mode == SearchMode::Closed)
    return;
  search_mode = mode;
  // The query keeps its text and its selection here, unlike in open_palette, so the user can go on
  // typing in the other mode.
  search_input.update(cx.app(), [&](QueryState& query, fendrel::Context<QueryState>& qcx) {
    query.set_placeholder(SharedString(palette_placeholder(mode)));
    query.focus(window, qcx.app());
    qcx.notify();
  });
  search(cx);
  cx.notify();
}

void Files::dismiss_palette(Window& window, Cx& cx) {
  // Without this check, dismissing a palette that is not open would pull the focus into the
  // editor.
  if (search_mode == SearchMode::Closed)
    return;
  // Only the mode changes. The query and the options stay as they are for the next time the
  // palette opens.
  search_mode = SearchMode::Closed;
  cx.notify();
  focus_editor(window, cx);
}

void Files::toggle_option(char option, Window& window, Cx& cx) {
  // A reference, so the next line flips the member itself. Any character other than 'c' and 'w'
  // means use_regex.
  bool& flag = option == 'c' ? match_case : option == 'w' ? whole_word : use_regex;
  flag = !flag;
  // A click on an option button may take the focus from the query, so it is handed back and typing
  // can go on.
  search_input.update(cx.app(), [&](QueryState& query, fendrel::Context<QueryState>& qcx) { query.focus(window, qcx.app()); });
  search(cx);
  cx.notify();
}

void Files::palette_keys(const fendrel::Keystroke& keystroke, Window& window, Cx& cx) {
  // "escape" is the longest key name handled below, with six letters. Longer names such as
  // "backspace" leave at once and reach the input as usual.
  if (search_mode == SearchMode::Closed || keystroke.key.size() > 6)
    return;
  App& app = cx.app();
  const fendrel::Modifiers& held = keystroke.modifiers;
  const bool plain = palette_without_modifiers(held);
  const std::string& key = keystroke.key;
  // The selected row counts within the list of the current mode, so the limit has to come from
  // that same list.
  const std::size_t count = search_mode == SearchMode::Text ? text_rows.size() : file_results.size();
  if (plain && (key == "up" || key == "down")) {
    if (count > 0) {
      // The list may have shrunk since the row was selected, so the row is first brought into
      // range. With 12 selected and 5 rows left, `at` is 4 and "up" goes to 3. At either end the
      // selection stays put and does not wrap round.
      const std::size_t at = std::min(palette_selected, count - 1);
      palette_selected = key == "up" ? (at == 0 ? 0 : at - 1) : std::min(at + 1, count - 1);
      palette_scroll.request_scroll_to_item(palette_selected, fendrel::ItemScrollAlignment::Nearest);
      cx.notify();
    }
    // Stopped even when there are no rows, so that the arrows do not move the cursor in the query.
    app.set_propagate_event(false);
    return;
  }
  if (plain && key == "enter") {
    app.set_propagate_event(false);
    // The selected row may lie outside the current list; open_palette_row checks it, and the key
    // then opens nothing.
    open_palette_row(palette_selected, window, cx);
    return;
  }
  if (plain && key == "escape") {
    app.set_propagate_event(false);
    dismiss_palette(window, cx);
    return;
  }
  const bool shift_alone = held.shift && !held.control && !held.alt && !held.platform && !held.function;
  // There are only two modes, so Tab and Shift-Tab do the same.
  if (key == "tab" && (plain || shift_alone)) {
    app.set_propagate_event(false);
    switch_palette(search_mode == SearchMode::Text ? SearchMode::FileNames : SearchMode::Text, window, cx);
    return;
  }
  const bool alt_alone = held.alt && !held.control && !held.shift && !held.platform && !held.function;
  // The options exist only in text mode. In file mode these keystrokes are let through untouched.
  if (alt_alone && search_mode == SearchMode::Text && (key == "c" || key == "w" || key == "r")) {
    app.set_propagate_event(false);
    // The key's single letter is also the option's character, so it can be passed on directly.
    toggle_option(key.front(), window, cx);
  }
}

// Reached from the Enter key and from clicks, so `row` may be out of date. Each index on the way
// from the row to the file is checked before it is used, and if one does not fit, the palette
// stays as it is.
void Files::open_palette_row(std::size_t row, Window& window, Cx& cx) {
  if (search_mode == SearchMode::Text) {
    if (row >= text_rows.size())
      return;
    // A row is a pair: the position in `text_files` and, for a line row, the match within that
    // file. A file's header row has no match.
    const auto [file, match] = text_rows[row];
    if (file >= text_files.size())
      return;
    const fs::TextFile& found = text_files[file];
    // A header row opens its file at the first match.
    const std::size_t which = match.value_or(0);
    if (which >= found.matches.size() || !index_files || found.index >= index_files->size())
      return;
    const fs::TextMatch& hit = found.matches[which];
    const Selection range{Position{hit.line, hit.column}, Position{hit.line, hit.column + hit.length}};
    std::filesystem::path path = (*index_files)[found.index].path;
    palette_selected = row;
    // Closed directly and not through dismiss_palette, which would first send the focus to the
    // editor of the previous document. open_file_with_focus below places the focus itself.
    search_mode = SearchMode::Closed;
    cx.notify();
    open_file_with_focus(std::move(path), range, true, window, cx);
    return;
  }
  // In file mode the row is remembered before the checks, even if it opens nothing. palette_keys
  // brings it back into range at the next arrow key.
  palette_selected = row;
  if (row >= file_results.size() || !index_files || file_results[row] >= index_files->size())
    return;
  std::filesystem::path path = (*index_files)[file_results[row]].path;
  // Only text mode takes the branch above, so a call on a closed palette also lands here. It then
  // has no mode to change and no redraw to ask for on that account.
  if (search_mode != SearchMode::Closed) {
    search_mode = SearchMode::Closed;
    cx.notify();
  }
  open_file_with_focus(std::move(path), std::nullopt, true, window, cx);
}

// ---------------------------------------------------------------------------
// The view

fendrel::Div Files::search_palette(Window&, Cx& cx) {
  App& app = cx.app();
  const tavrolith_ui::theme::Palette p = view::palette(app);
  const bool text_mode = search_mode == SearchMode::Text;

  // 1. The header: the mode tabs and the switch hint.
  const auto tab = [&](SearchMode mode, const char* id, const char* label, const char* command) {
    Div content = view::row(8);
    Div name = fendrel::div();
    name.style().text.font_size = fendrel::AbsoluteLength(px(12));
    // auto(std::move(x)) moves the element into a temporary, the chain builds on that, and the
    // result is assigned back to `x`. The same pattern is used for the elements below.
    content = auto(std::move(content)).child(std::move(name).child(SharedString::from_static(label)));
    // A command without a shortcut hint gets no keycap, so its tab shows the label alone.
    if (std::optional<std::string> keys = commands::shortcuts::hint(command, app))
      content = auto(std::move(content)).child(kit::keycap(std::move(*keys), app));
    Button button = Button(palette_id(id))
                        .ghost()
                        .selected(search_mode == mode)
                        .tooltip(commands::shortcuts::with_hint(label, command, app))
                        .accessibility_label(SharedString::from_static(label))
                        .child(std::move(content))
                        .on_click(cx.listener<fendrel::ClickEvent>(
                            [mode](Files& page, const fendrel::ClickEvent&, Window& window, Cx& cx) {
                              // Does the same as the Tab key, including the return of the focus to
                              // the query. Clicking the tab of the current mode just searches
                              // again.
                              page.switch_palette(mode, window, cx);
                            }));
    button = commands::shortcuts::with_keys(std::move(button), command, app);
    button.style().padding.left = button.style().padding.right = DefiniteLength(px(10));
    return button;
  };
  Div spacer = fendrel::div();
  // The empty element takes all the free width, which pushes the switch hint to the right edge.
  style::grow(spacer.style());
  Div switch_hint = view::row(6);
  style::text(switch_hint.style(), 11, 400, p.muted);
  switch_hint = auto(std::move(switch_hint))
                    .child(SharedString::from_static("Switch"))
                    .child(kit::keycap(SharedString::from_static("Tab"), app));
  Div header = palette_band(44, 4, p);
  header = auto(std::move(header))
               .child(tab(SearchMode::FileNames, "file-search-files", "Files", "find-file"))
               .child(tab(SearchMode::Text, "file-search-text", "Text", "find-text"))
               .child(std::move(spacer))
               .child(std::move(switch_hint));

  // 2. The query row, with the options in text mode.
  fendrel_component::input::Input input(search_input);
  input = auto(std::move(input))
              .id(palette_id("file-search-input"))
              .aria_label(SharedString(palette_placeholder(search_mode)))
              .bordered(false)
              .focus_border(false)
              .prefix(view::sized_icon(Symbol::Search, 16, p.muted));
  style::grow(input.style());
  // A flex item does not normally shrink below its content. A minimum width of 0 lets the input
  // give way to the option buttons in a narrow panel.
  input.style().min_size.width = Length(px(0));
  input.style().background = fendrel::Fill(fendrel::Hsla::transparent_black());
  Div query = palette_band(52, 2, p);
  query = auto(std::move(query)).child(std::move(input));
  // The same condition as for the option keys in palette_keys, so buttons and shortcuts are
  // available together.
  if (text_mode) {
    for (const PaletteOption& option : k_palette_options) {
      // This mapping has to agree with toggle_option, or a button would show the state of another
      // option.
      const bool on = option.option == 'c' ? match_case : option.option == 'w' ? whole_word : use_regex;
      Button button = kit::icon_button(option.id, fmt::format("{} · {}", option.label, palette::key_hint(option.keys)),
                                       option.icon);
      button = auto(std::move(button))
                   .selected(on)
                   .on_click(cx.listener<fendrel::ClickEvent>(
                       [which = option.option](Files& page, const fendrel::ClickEvent&, Window& window, Cx& cx) {
                         page.toggle_option(which, window, cx);
                       }));
      button.style().size = fendrel::SizeRefinement<Length>{Length(px(32)), Length(px(32))};
      button.style().flex_shrink = 0.0f;
      query = auto(std::move(query)).child(std::move(button));
    }
  }

  // 3. The status line.
  const PaletteStatus status = palette_status(*this, app);
  Div line = fendrel::div().truncate();
  {
    fendrel::StyleRefinement& s = line.style();
    s.flex_shrink = 0.0f;
    s.padding.left = s.padding.right = DefiniteLength(px(16));
    s.padding.top = DefiniteLength(px(10));
    s.padding.bottom = DefiniteLength(px(4));
    style::text(s, 11, 400, status.error ? p.danger : p.muted);
  }

  // 4. The results: only the visible rows are built, from the page as the
  // frame lays the list out.
  const std::size_t count = text_mode ? text_rows.size() : file_results.size();
  // Every row of a mode has the same height. file_result and text_result set the same constants on
  // their rows, and the height of the list is calculated from them.
  const float height = text_mode ? k_text_result_height : k_file_result_height;
  // Limits the height of the list, not its content: the list is still given `count` rows and
  // scrolls through the rest.
  const std::size_t shown = std::min(count, text_mode ? k_text_results_shown : k_file_results_shown);
  fendrel::UniformList list = fendrel::uniform_list(
      palette_id(text_mode ? "text-results" : "file-results"), count,
      [self = cx.weak_entity(), text_mode](std::size_t from, std::size_t to, Window&, App& app) {
        std::vector<fendrel::AnyElement> rows;
        std::optional<fendrel::Entity<Files>> page = self.upgrade();
        if (!page)
          return rows;
        // The rows are read from the page when the list is laid out, not copied when the view is
        // built. The lists may differ from `count` by then, which is why both row functions check
        // their index.
        const Files& files = page->read(app);
        rows.reserve(to - from);
        for (std::size_t i = from; i < to; ++i)
          rows.push_back(text_mode ? files.text_result(i, self, app) : files.file_result(i, self, app));
        return rows;
      });
  {
    fendrel::StyleRefinement& s = list.style();
    s.size.width = Length(relative(1));
    // The extra 6 pixels are the 3 of padding above and below, so three rows need three row
    // heights plus 6 and the last one is not cut off.
    s.size.height = Length(px(height * static_cast<float>(shown) + 6));
    s.padding.left = s.padding.right = DefiniteLength(px(6));
    s.padding.top = s.padding.bottom = DefiniteLength(px(3));
  }
  // The arrow keys, the soft edges and the scrollbar use this same handle, so a scroll request
  // from palette_keys moves what all of them show.
  list = auto(std::move(list))
             .track_scroll(palette_scroll);
  Div results = fendrel::div();
  results.style().position = fendrel::Position::Relative;
  results.style().flex_shrink = 0.0f;
  results.style().size.width = Length(relative(1));
  // The rows' list to a reader, named by the status line, so that one
  // entering it hears what it holds and how many.
  results = auto(std::move(results))
                .id(palette_id("results-box"))
                .role(fendrel::A11yRole::List)
                .aria_label(SharedString(status.text))
                .child(tavrolith_ui::soft::soft_edges(std::move(list), palette_scroll,
                                                      tavrolith_ui::soft::floating_fade_color(app)));
  // The scrollbar appears only when there are more rows than the box has room for.
  if (count > shown)
    results = auto(std::move(results))
                  .child(fendrel_base::scrollbar::Scrollbar(palette_scroll)
                             .axis(fendrel_base::scrollbar::ScrollbarAxis::Vertical));

  Div content = view::column();
  content.style().size.width = Length(relative(1));
  // Lets the column become shorter than its content when the window is low.
  content.style().min_size.height = Length(px(0));
  return std::move(content)
      .child(std::move(header))
      .child(std::move(query))
      .child(std::move(line)
                 .role(fendrel::A11yRole::Status)
                 .aria_label(SharedString(status.text))
                 .child(SharedString(status.text))
                 .id(palette_id("file-search-status")))
      .child(std::move(results))
      .child(palette::hints(k_palette_hints, app));
}

fendrel::AnyElement Files::file_result(std::size_t row, const fendrel::WeakEntity<Files>& self, const App& app) const {
  // A row leads to `file_results`, whose entry leads to the index. If either step does not fit, an
  // empty element takes the place of the row, because the list still expects one for each number
  // it asked for.
  if (!index_files || row >= file_results.size() || file_results[row] >= index_files->size())
    return fendrel::into_any_element(fendrel::div());
  const tavrolith_ui::theme::Palette p = view::palette(app);
  const fs::SearchFile& file = (*index_files)[file_results[row]];
  Div frame =
      // Named by the file it shows, not its place: a row whose file changes
      // as the query does is another row for a reader, heard as it comes.
      search::result_row(ElementId::named_integer(SharedString::from_static("file-result"), file_results[row]),
                         row == palette_selected, app);
  // Has to be the height that search_palette calculates with, or the rows and the box would not
  // fit each other.
  frame.style().size.height = Length(px(k_file_result_height));
  style::gap(frame.style(), 10);
  Div names = view::column(2);
  style::grow(names.style());
  // With a minimum width of 0 the two lines can be cut short; otherwise a long path would widen
  // the row.
  names.style().min_size.width = Length(px(0));
  const std::string shown = view::one_line(file.display);
  names = auto(std::move(names))
              .child(view::one_line_text(view::file_name(file.path), 13, p.text))
              .child(view::one_line_text(shown, 11, p.muted));
  // The highlighted row is where a reader stands while the query has the
  // keys.
  if (row == palette_selected)
    frame = auto(std::move(frame)).a11y_focus(search_input.read(app).focus_handle());
  return fendrel::into_any_element(std::move(frame)
                                       .role(fendrel::A11yRole::ListBoxOption)
                                       .aria_label(SharedString(shown))
                                       .aria_selected(row == palette_selected)
                                       .child(view::sized_icon(Symbol::File, 15, p.muted))
                                       .child(std::move(names))
                                       .on_click(palette_open_row(self, row)));
}

fendrel::AnyElement Files::text_result(std::size_t row, const fendrel::WeakEntity<Files>& self, const App& app) const {
  // Unlike in file_result, the index is not needed for a row to appear: without it the path below
  // is empty and the rest is still drawn.
  if (row >= text_rows.size() || text_rows[row].first >= text_files.size())
    return fendrel::into_any_element(fendrel::div());
  const tavrolith_ui::theme::Palette p = view::palette(app);
  const auto [file, match] = text_rows[row];
  const fs::TextFile& found = text_files[file];
  const std::filesystem::path path =
      index_files && found.index < index_files->size() ? (*index_files)[found.index].path : std::filesystem::path();
  // Named by its place, because a file here has a header row and line rows, so the file's number
  // would not be unique.
  Div frame =
      search::result_row(ElementId::named_integer(SharedString::from_static("text-result"), row), row == palette_selected, app);
  frame.style().size.height = Length(px(k_text_result_height));
  style::gap(frame.style(), 8);
  frame = auto(std::move(frame)).role(fendrel::A11yRole::ListBoxOption).aria_selected(row == palette_selected);
  if (row == palette_selected)
    frame = auto(std::move(frame)).a11y_focus(search_input.read(app).focus_handle());

  // Without a valid match the row is drawn as the header of its file, further down.
  if (match && *match < found.matches.size()) {
    // A line row: its number, then the snippet with every match marked.
    const fs::TextMatch& hit = found.matches[*match];
    // The row's usual 10 pixels plus 32 more set the lines in below the header of their file.
    frame.style().padding.left = DefiniteLength(px(10 + 32));
    // `hit.line` counts from 0 while the display counts from 1, so 11 is shown as 12.
    Div number = view::one_line_text(std::to_string(static_cast<std::uint64_t>(hit.line) + 1), 11, p.muted);
    // A fixed width lets the snippets of all rows start at the same place, however many digits the
    // number has.
    number.style().size.width = Length(px(40));
    number.style().flex_shrink = 0.0f;
    palette::Matches ranges;
    ranges.reserve(hit.ranges.size());
    for (const auto& [start, end] : hit.ranges)
      ranges.push_back(fendrel::ByteRange{start, end});
    const std::string snippet = view::one_line(hit.text);
    Div text = fendrel::div().truncate();
    style::grow(text.style());
    text.style().min_size.width = Length(px(0));
    style::text(text.style(), 12, 400, p.text);
    return fendrel::into_any_element(
        std::move(frame)
            .aria_label(SharedString(fmt::format("{}: {}", hit.line + 1, snippet)))
            .child(std::move(number))
            .child(std::move(text).child(palette::marked(SharedString(snippet), ranges, app)))
            .on_click(palette_open_row(self, row)));
  }

  // A file's header row: its name, its folder and the number of its lines.
  std::string folder = view::path_text(path.parent_path());
  // Folders are shown with forward slashes on every platform; this changes only the displayed
  // text.
  std::replace(folder.begin(), folder.end(), '\\', '/');
  Div name = view::one_line_text(view::file_name(path), 12, p.text);
  name.style().text.font_weight = fendrel::FontWeight{500};
  // The name takes at most 260 pixels and does not shrink. The folder beside it takes the
  // remaining width and is the part that gives way when space is short.
  name.style().max_size.width = Length(px(260));
  name.style().flex_shrink = 0.0f;
  Div where = view::one_line_text(std::move(folder), 11, p.muted);
  style::grow(where.style());
  where.style().min_size.width = Length(px(0));
  Div badge = fendrel::div();
  {
    fendrel::StyleRefinement& s = badge.style();
    s.flex_shrink = 0.0f;
    s.padding.left = s.padding.right = DefiniteLength(px(6));
    // A radius far larger than the badge rounds its ends completely, whatever its height.
    s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(px(9999)));
    s.background = fendrel::Fill(p.hover);
    style::text(s, 11, 400, p.muted);
  }
  return fendrel::into_any_element(
      std::move(frame)
          .aria_label(SharedString(view::path_text(path)))
          .child(view::sized_icon(Symbol::File, 14, p.muted))
          .child(std::move(name))
          .child(std::move(where))
          .child(std::move(badge).child(SharedString(grouped(found.matches.size()))))
          .on_click(palette_open_row(self, row)));
}

}  // namespace desktop::files

namespace desktop::files::search {

// The common frame of both kinds of result row. It sets no height and no gap, because these differ
// between the two and the callers add them.
fendrel::Stateful<fendrel::Div> result_row(fendrel::ElementId id, bool selected, const fendrel::App& app) {
  const tavrolith_ui::theme::Palette p = view::palette(app);
  fendrel::Div row = fendrel::div();
  {
    fendrel::StyleRefinement& s = row.style();
    style::row(s);
    s.align_items = fendrel::AlignItems::Center;
    s.size.width = fendrel::Length(fendrel::relative(1));
    s.flex_shrink = 0.0f;
    s.padding.left = s.padding.right = fendrel::DefiniteLength(fendrel::px(10));
    s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(6)));
    s.mouse_cursor = fendrel::CursorStyle::PointingHand;
    // Whatever does not fit the width of the row is clipped at its edge.
    s.overflow.x = fendrel::Overflow::Hidden;
    if (selected)
      s.background = fendrel::Fill(p.active);
  }
  // The selected row gets no hover style, so its own background stays visible under the pointer.
  if (!selected)
    row = auto(std::move(row)).hover([color = p.hover](fendrel::StyleBuilder b) {
      // The colour is captured by value, because the palette `p` is gone by the time the pointer
      // reaches the row.
      return std::move(b).background(fendrel::Fill(color));
    });
  // The id comes last because it turns the Div into the Stateful<Div> that is returned, while the
  // steps above work on a plain Div.
  return std::move(row).id(std::move(id));
}

}  // namespace desktop::files::search
