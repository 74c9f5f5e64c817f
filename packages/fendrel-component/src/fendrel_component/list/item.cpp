/*
 * Builds the shell and the id of an item row; the list fills the shell with the delegate's item.
 */
#include <string>

#include "fendrel_component/list/list.h"

namespace fendrel_component::list::list {

using namespace fendrel;

ElementId list_item_id(const IndexPath& ix) { return ElementId::name(SharedString("list-item-" + ix.to_string())); }

Div list_item_row(const IndexPath& ix, bool selected, std::size_t items_count) {
  Div row = div().role(A11yRole::ListItem).aria_position(ix.row + 1, items_count).aria_selected(selected);
  StyleRefinement& s = row.style();
  s.size.width = Length(relative(1));
  s.position = Position::Relative;
  // Content larger than the row is clipped, as every row takes the measured row's height.
  s.overflow = {Overflow::Hidden, Overflow::Hidden};
  return row;
}

}  // namespace fendrel_component::list::list
