// The gallery view "list": two searchable lists of 10,000 rows side by
// side over one fake delegate each, the left one with its query field (a
// substring filter), the right one without; both take the keyboard's up,
// down, enter and escape.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fendrel/view/any_view.h"
#include "fendrel_component/list/list.h"

namespace fendrel_component::gallery {

// The rows "Item 1" to "Item N", filtered by a substring of the query; the
// selection and the confirmed row are kept for tests and benchmarks.
class ListViewDelegate {
 public:
  using Cx = fendrel::Context<list::list::ListState<ListViewDelegate>>;
  explicit ListViewDelegate(std::size_t count);

  // One row's content; its height is fixed, as every row of a list shares
  // the measured one.
  struct Item {
    std::string label;
    fendrel::Div selected(bool on) &&;
  };

  std::size_t sections_count(const fendrel::App&) const { return 1; }
  std::size_t items_count(std::size_t section, const fendrel::App&) const {
    return section == 0 ? m_shown.size() : 0;
  }
  std::optional<Item> render_item(fendrel_base::IndexPath ix, fendrel::Window& window, Cx& cx);
  void set_selected_index(std::optional<fendrel_base::IndexPath> ix, fendrel::Window&, Cx&) { m_selected = ix; }
  fendrel::Task<void> perform_search(std::string_view query, fendrel::Window& window, Cx& cx);
  void confirm(fendrel::Window& window, Cx& cx);

  const std::optional<fendrel_base::IndexPath>& selected() const { return m_selected; }
  const std::optional<std::string>& confirmed() const { return m_confirmed; }
  std::size_t shown_count() const { return m_shown.size(); }

 private:
  std::size_t m_count = 0;
  std::vector<std::size_t> m_shown;
  std::optional<fendrel_base::IndexPath> m_selected;
  std::optional<std::string> m_confirmed;
};

using GalleryList = list::list::ListState<ListViewDelegate>;

fendrel::AnyView make_list_view(fendrel::App& app);

}  // namespace fendrel_component::gallery
