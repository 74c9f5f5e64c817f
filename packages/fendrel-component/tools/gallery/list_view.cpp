/*
 * Shows two list states side by side, each with its own delegate, so filtering one leaves the
 * other as it was. The first render creates both states, because making them takes the window, and
 * gives the focus to the searchable one. The delegate keeps a vector of item numbers in the order
 * shown: a search rebuilds it, and the row count, the drawn rows and the confirmed label are read
 * from it. Row positions therefore refer to the filtered list, not to the full one.
 */
#include "list_view.h"

#include <string>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::gallery {

using namespace fendrel;
using list::list::List;

namespace {

constexpr std::size_t k_list_view_rows = 10'000;

// Turns a zero-based number into a one-based label: 0 gives "Item 1". Drawing, filtering and
// confirming share it, so a query matches exactly what is seen.
std::string list_view_label(std::size_t index) { return "Item " + std::to_string(index + 1); }

struct ListView {
  std::optional<Entity<GalleryList>> searchable;
  std::optional<Entity<GalleryList>> plain;

  Entity<GalleryList> make(bool with_query, Window& window, Context<ListView>& cx) {
    return cx.app().new_entity<GalleryList>([&](Context<GalleryList>& lcx) {
      GalleryList made = GalleryList::make(ListViewDelegate(k_list_view_rows), window, lcx);
      made.set_searchable(with_query);
      return made;
    });
  }

  Div column(const char* title, const Entity<GalleryList>& state, const theme::Theme& theme) {
    Div box = div();
    StyleRefinement& s = box.style();
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Column;
    s.flex_grow = 1.0f;
    // A basis of zero with equal growth splits the width evenly, whatever the titles or lists
    // would ask for.
    s.flex_basis = Length(relative(0));
    s.size.height = Length(relative(1));
    s.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(6)), DefiniteLength(px(6))};
    box.push_child(into_any_element(SharedString::from_static(title)));
    Div frame = div();
    StyleRefinement& f = frame.style();
    f.flex_grow = 1.0f;
    f.border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
    f.border_color = theme.colors.border;
    f.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));
    f.overflow = {Overflow::Hidden, Overflow::Hidden};
    frame.push_child(into_any_element(List<ListViewDelegate>(state)));
    box.push_child(into_any_element(std::move(frame)));
    return box;
  }

  Div render(Window& window, Context<ListView>& cx) {
    // Runs on the first frame only. Repeating it would replace both lists, lose their state and
    // pull the focus back on every frame.
    if (!searchable) {
      searchable = make(true, window, cx);
      plain = make(false, window, cx);
      window.focus(searchable->read(cx.app()).focus_handle());
    }
    const theme::Theme& theme = theme::Theme::global(cx.app());
    Div page = div();
    StyleRefinement& s = page.style();
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Row;
    s.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(14)), DefiniteLength(px(14))};
    s.padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(14)));
    s.size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
    s.background = Fill(theme.colors.background);
    s.text.color = theme.colors.foreground;
    s.text.font_family = theme.font_family;
    page.push_child(into_any_element(column("Searchable (a substring filter)", *searchable, theme)));
    page.push_child(into_any_element(column("Not searchable", *plain, theme)));
    return page;
  }
};

}  // namespace

ListViewDelegate::ListViewDelegate(std::size_t count) : m_count(count) {
  m_shown.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    m_shown.push_back(i);
}

// Callable on an expiring item only, since the label is moved into the row.
Div ListViewDelegate::Item::selected(bool on) && {
  Div row = div();
  StyleRefinement& s = row.style();
  s.display = Display::Flex;
  s.align_items = AlignItems::Center;
  s.size.height = Length(px(24));
  s.padding.left = DefiniteLength(px(8));
  if (on)
    s.background = Fill(Hsla{0.58f, 0.6f, 0.5f, 0.25f});
  row.push_child(into_any_element(SharedString(std::move(label))));
  return row;
}

std::optional<ListViewDelegate::Item> ListViewDelegate::render_item(fendrel_base::IndexPath ix, Window&, Cx&) {
  // A row past the filtered end yields nothing instead of reading outside the vector.
  if (ix.section != 0 || ix.row >= m_shown.size())
    return std::nullopt;
  return Item{list_view_label(m_shown[ix.row])};
}

Task<void> ListViewDelegate::perform_search(std::string_view query, Window&, Cx&) {
  // Scans all items rather than the previous matches, so a shorter query brings rows back. With
  // 10,000 items, "1000" leaves the numbers 999 and 9999.
  m_shown.clear();
  for (std::size_t i = 0; i < m_count; ++i)
    if (query.empty() || list_view_label(i).find(query) != std::string::npos)
      m_shown.push_back(i);
  return Task<void>::ready();
}

void ListViewDelegate::confirm(Window&, Cx&) {
  // The search does not touch the selection, so its row may lie past the new end; then the earlier
  // confirmed label stays. After the query "1000", row 1 confirms "Item 10000".
  if (m_selected && m_selected->section == 0 && m_selected->row < m_shown.size())
    m_confirmed = list_view_label(m_shown[m_selected->row]);
}

AnyView make_list_view(App& app) {
  return AnyView(app.new_entity<ListView>([](Context<ListView>&) { return ListView{}; }));
}

}  // namespace fendrel_component::gallery
