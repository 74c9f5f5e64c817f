// What a searchable list shows: the item source it is generic over and owns.
#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "fendrel/app/context.h"
#include "fendrel/element/any_element.h"
#include "fendrel/executor/task.h"
#include "fendrel_base/global_state/global_state.h"

namespace fendrel {
class Window;
}  // namespace fendrel

namespace fendrel_component::list::list {
template <class D>
class ListState;
}  // namespace fendrel_component::list::list

namespace fendrel_component::list::delegate {

using fendrel_base::IndexPath;

// A delegate D, called by its list only, on the main thread, inside an
// update of the list entity (`Cx` is `Context<ListState<D>>`):
//
//   std::size_t sections_count(const App&) const;       numbered from 0
//   std::size_t items_count(std::size_t section, const App&) const;
//   std::optional<Item> render_item(IndexPath, Window&, Cx&);
//       an item whose `std::move(item).selected(bool)` converts into an
//       element; none when the index names no item. Every item row of a
//       list takes the height of the measured one.
//   void set_selected_index(std::optional<IndexPath>, Window&, Cx&);
//       after every change of the list's selection
//   fendrel::Task<void> perform_search(std::string_view query, Window&, Cx&);
//       the trimmed query; the task ends once the counts reflect it
//   void confirm(Window&, Cx&);
//       acts on its selected item (after `set_selected_index`)
//
// and optionally `AnyElement render_empty(Window&, Cx&)`, shown when the
// list counts no item (a centred inbox icon otherwise). `confirm` is told
// nothing of the secondary chord: a list confirms the same way either way.
template <class D>
concept ListDelegate =
    requires(D& d, const D& cd, IndexPath ix, std::optional<IndexPath> selection, std::string_view query,
             fendrel::Window& window, fendrel::Context<list::ListState<D>>& cx, const fendrel::App& app) {
      { cd.sections_count(app) } -> std::convertible_to<std::size_t>;
      { cd.items_count(std::size_t{0}, app) } -> std::convertible_to<std::size_t>;
      { d.render_item(ix, window, cx) };
      { d.set_selected_index(selection, window, cx) };
      { d.perform_search(query, window, cx) } -> std::same_as<fendrel::Task<void>>;
      { d.confirm(window, cx) };
    };

}  // namespace fendrel_component::list::delegate
