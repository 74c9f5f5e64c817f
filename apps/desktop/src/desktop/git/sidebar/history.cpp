// The rows of the history list: summary, author and age, the arrow of a
// commit not yet pushed, and the paging that asks for the next page as the
// rows near the end of those loaded.
#include <chrono>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/git/git.h"
#include "desktop/git/sidebar/kit.h"
#include "fendrel/app/app.h"
#include "fendrel/window/window.h"
#include "fendrel_component/tooltip/tooltip.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::git {

namespace {

namespace kit = tavrolith_ui::components;
using fendrel::AbsoluteLength;
using fendrel::DefiniteLength;
using fendrel::Div;
using fendrel::ElementId;
using fendrel::Length;
using fendrel::px;
using fendrel::relative;
using fendrel::SharedString;
using tavrolith_ui::theme::Palette;

// Turns a requested index range of the loaded commits into row elements. Each row is a
// `joined_row` wrapper around a `row_surface`, which holds the text column and, for the commits
// ahead of the upstream, an arrow. Whether the commit is selected decides the wrapper and the
// palette, and a click goes back through the page's listener to `select_commit`. Wrapper and
// surface get the same height, because the corner pieces of a selected row are placed by it.
constexpr float k_history_row = 52.0f;

}  // namespace
// With 100 commits loaded, a range ending at 80 already asks for the next page and one ending at
// 79 does not. An empty list asks for nothing here.
std::vector<fendrel::AnyElement> Git::history_rows(std::size_t from, std::size_t to, Cx& cx) {
  std::vector<fendrel::AnyElement> rows;
  // The next page, while the rows asked for near the end of those loaded.
  if (to + 20 >= history.commits.size() && !history.complete && !history.commits.empty())
    load_history(false, cx);
  fendrel::App& app = cx.app();
  const Palette base = sidebar::palette_of(app);
  const Palette outer = base.on_outer();
  // Without a status or an upstream the count is 0 and no row gets the arrow. Otherwise the first
  // `ahead` rows do, which relies on the unpushed commits heading the list: with 2 ahead, rows 0
  // and 1.
  const std::size_t unpushed = status && status->upstream ? status->ahead : 0;
  // Read once, so that all rows of this call measure their age against the same second.
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // `to` may lie beyond the loaded commits, hence the second bound.
  for (std::size_t j = from; j < to && j < history.commits.size(); ++j) {
    const Commit& commit = history.commits[j];
    const bool is_selected = history.selected && *history.selected == commit.hash;
    const Palette& palette = is_selected ? base : outer;
    Div surface = sidebar::row_surface(sidebar::indexed_id("git-commit-row", j), "git-commit-row", is_selected,
                                                          palette, k_history_row, app);
    {
      fendrel::StyleRefinement& s = surface.style();
      s.padding.left = s.padding.right = DefiniteLength(px(10));
      s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(8)), DefiniteLength(px(8))};
    }
    // The listener keeps its own copy of the hash, because it runs after this loop, when the list
    // may have changed and an index could mean another commit.
    surface = auto(std::move(surface))
                  .role(fendrel::A11yRole::Button)
                  .aria_label(SharedString(sidebar::one_line(commit.subject)))
                  .on_click(cx.listener<fendrel::ClickEvent>(
                      [hash = commit.hash](Git& git, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                        window.focus(git.focus);
                        git.select_commit(hash, cx);
                      }));
    Div text = fendrel::div();
    {
      // A zero basis and minimum width let the column become narrower than its text, so the lines
      // truncate instead of pushing the arrow out of the row.
      fendrel::StyleRefinement& s = text.style();
      s.display = fendrel::Display::Flex;
      s.flex_direction = fendrel::FlexDirection::Column;
      s.flex_grow = 1.0f;
      s.flex_shrink = 1.0f;
      s.flex_basis = Length(px(0));
      s.min_size.width = Length(px(0));
      s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(2)), DefiniteLength(px(2))};
    }
    Div summary_line = fendrel::div().truncate();
    summary_line.style().text.font_size = AbsoluteLength(px(13));
    Div byline = fendrel::div().truncate();
    byline.style().text.font_size = AbsoluteLength(px(11));
    byline.style().text.color = palette.muted;
    text = auto(std::move(text))
               .child(std::move(summary_line).child(SharedString(sidebar::one_line(commit.subject))))
               .child(std::move(byline).child(SharedString(fmt::format(
                   "{} \u00b7 {}", sidebar::one_line(commit.author, 120), sidebar::relative_age(commit.time, now)))));
    surface = auto(std::move(surface)).child(std::move(text));
    if (j < unpushed) {
      kit::Icon arrow = kit::icon(kit::Symbol::ArrowUp);
      arrow.style().size = fendrel::SizeRefinement<Length>{Length(px(14)), Length(px(14))};
      Div marker = fendrel::div();
      marker.style().flex_shrink = 0.0f;
      Div held = std::move(marker).child(std::move(arrow).text_color(palette.muted)).id(sidebar::indexed_id("git-unpushed", j));
      surface = auto(std::move(surface)).child(sidebar::with_tooltip(std::move(held), "Not pushed yet"));
    }
    rows.push_back(fendrel::into_any_element(
        sidebar::joined_row(is_selected, base, k_history_row).child(std::move(surface))));
  }
  return rows;
}

}  // namespace desktop::git
