// The rows of the changes list: the tick box, the file's name and folder,
// the discard button shown on hover and the change's kind mark.
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/git/git.h"
#include "desktop/git/sidebar/kit.h"
#include "fendrel/app/app.h"
#include "fendrel/window/window.h"
#include "fendrel_component/checkbox.h"
#include "fendrel_component/tooltip/tooltip.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/copy_button.h"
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

// The height in pixels of one row. It goes to both row_surface and joined_row, so the surface and
// the wrapper around it have to be given the same value.
constexpr float k_change_row = 32.0f;

// The change row under the pointer, of whichever page shows it: only that
// row builds its discard button, which the other rows would build, lay out
// and prepaint every frame only to keep hidden; they keep an empty area of
// its size. One pointer hovers one row.
struct HoveredChange {
  fendrel::EntityId page;
  std::string path;
};

// Both the page and the path must match, so the same path listed by another page does not count as
// hovered. The global is missing while no row is hovered, because the hover handler removes it
// when the pointer leaves, hence the presence check before the read.
bool change_hovered(const fendrel::App& app, fendrel::EntityId page, const std::string& path) {
  if (!app.has_global<HoveredChange>())
    return false;
  const HoveredChange& hovered = app.global<HoveredChange>();
  return hovered.page == page && hovered.path == path;
}

}  // namespace

// Builds the rows of the half-open range from..to, cut to the length of the list: with 5 changes,
// from 3 and to 10 give rows 3 and 4. Without a status, or with from past the end, the result is
// empty. The hovered row is found through the global, so a hover shows up here when the page
// builds its rows again.
std::vector<fendrel::AnyElement> Git::change_rows(std::size_t from, std::size_t to, Cx& cx) {
  std::vector<fendrel::AnyElement> rows;
  if (!status)
    return rows;
  fendrel::App& app = cx.app();
  const Palette base = sidebar::palette_of(app);
  const Palette outer = base.on_outer();
  const std::vector<Change>& changes = status->changes;
  // While a merge, rebase or other operation is in progress the rows carry no tick box, so files
  // cannot be included or left out from here.
  const bool ticks = !status->operation;
  for (std::size_t i = from; i < to && i < changes.size(); ++i) {
    const Change& change = changes[i];
    const bool is_selected = selected && *selected == change.path;
    // The row's own colours: a selected row uses the base palette, the others the variant for the
    // outer surface. The folder text and the kind mark both take their colour from this choice.
    const Palette& palette = is_selected ? base : outer;
    // The set holds the exceptions, so a change that has just appeared starts ticked. With only
    // a.txt in the set, a.txt is unticked and b.txt ticked. The test for an empty set merely saves
    // the lookup.
    const bool ticked = unchecked.empty() || !unchecked.contains(change.path);
    const sidebar::SplitPath split = sidebar::split_path(change.path);
    const sidebar::ChangeMark mark = sidebar::kind_mark(change, palette);
    // A conflicted change or a path ending in a slash, such as build/, gets neither the discard
    // button nor the space kept for it.
    const bool discardable = change.kind != engine::git::ChangeKind::Conflicted && !change.path.ends_with('/');
    const bool hovered = discardable && change_hovered(app, cx.entity_id(), change.path);
    const std::string name = sidebar::one_line(split.name, 120);

    Div surface = sidebar::row_surface(sidebar::indexed_id("git-change", i), "git-change", is_selected, palette,
                                                          k_change_row, app);
    {
      fendrel::StyleRefinement& s = surface.style();
      s.padding.left = DefiniteLength(px(10));
      s.padding.right = DefiniteLength(px(8));
      s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(10)), DefiniteLength(px(10))};
    }
    // The change is looked up again at the click: the list may have moved.
    surface = auto(std::move(surface))
                  .on_click(cx.listener<fendrel::ClickEvent>(
                      [i](Git& git, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                        // The captured index can lie past the end once the list has shrunk: with i
                        // = 4 and three changes left, the click does nothing. An index still in
                        // range selects whatever change stands there now, which may differ from
                        // the one drawn.
                        if (!git.status || i >= git.status->changes.size())
                          return;
                        git.select_change(git.status->changes[i].path, window, cx);
                      }));
    // The handler holds the path rather than the index, so it goes on speaking for the same file
    // when the list is reordered between two draws.
    surface = auto(std::move(surface))
                  .on_hover([page = cx.entity_id(), path = change.path](bool hovered, fendrel::Window&, fendrel::App& app) {
                    const bool shown = change_hovered(app, page, path);
                    // Enter and leave events of neighbouring rows can arrive in either order. If
                    // row B has already stored itself, the late leave of row A finds shown false,
                    // equal to hovered, and returns; without this test it would remove B's entry.
                    if (hovered == shown)
                      return;
                    if (hovered)
                      app.set_global(HoveredChange{page, path});
                    else
                      app.remove_global<HoveredChange>();
                    // change_rows decides while building whether a row gets its button, so
                    // changing the global is not enough: the page has to be told to build again.
                    app.notify(page);
                  });
    // The tooltip gives the whole path with a limit of 4096, where the name and folder in the row
    // are each limited to 120, and spells out the kind that the row shows as a mark.
    surface = sidebar::with_tooltip(std::move(surface), fmt::format("{}\n{}", sidebar::one_line(change.path, 4096), mark.label));

    // 1. The tick box.
    if (ticks) {
      // The callback holds a weak handle, so a row does not keep the page alive, and a change
      // arriving after the page is gone does nothing. The value reported by the box is ignored:
      // toggle_change works from the path, and the next build reads the tick from the unchecked
      // set.
      fendrel_component::checkbox::Checkbox box =
          fendrel_component::checkbox::Checkbox(sidebar::indexed_id("git-check-box", i))
              .checked(ticked)
              .accessibility_label(SharedString(fmt::format("Include {}", name)))
              .on_change([weak = cx.weak_entity(), path = change.path](const bool&, fendrel::Window&, fendrel::App& app) {
                if (std::optional<fendrel::Entity<Git>> self = weak.upgrade())
                  self->update(app, [&](Git& git, Cx& cx) { git.toggle_change(path, cx); });
              });
      // A selected row keeps the box's default colours. On the outer surface the check uses the
      // ink made for the accent if the palette has one, otherwise on_primary.
      if (!is_selected)
        box = auto(std::move(box)).colors(fendrel_component::checkbox::CheckboxColors{
            .border = outer.muted, .fill = outer.accent, .check = outer.outer_ink ? outer.outer_ink->on_accent : outer.on_primary});
      surface = auto(std::move(surface)).child(sidebar::own_clicks(sidebar::indexed_id("git-check", i)).child(std::move(box)));
    }

    // 2. The name and folder.
    Div names = fendrel::div();
    {
      fendrel::StyleRefinement& s = names.style();
      s.display = fendrel::Display::Flex;
      s.flex_direction = fendrel::FlexDirection::Row;
      s.align_items = fendrel::AlignItems::Baseline;
      s.flex_grow = 1.0f;
      s.flex_shrink = 1.0f;
      // A zero basis with a growth of 1 gives this block exactly the width left by the tick box,
      // the discard area and the mark, however long the text is.
      s.flex_basis = Length(px(0));
      s.min_size.width = Length(px(0));
      s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(6)), DefiniteLength(px(6))};
      s.overflow.x = fendrel::Overflow::Hidden;
      s.overflow.y = fendrel::Overflow::Hidden;
      s.text.white_space = fendrel::WhiteSpace::Nowrap;
      s.text.font_size = AbsoluteLength(px(13));
    }
    Div name_text = fendrel::div().truncate();
    // The name does not shrink, so the folder gives way first. In a block of 200 px, a name of 150
    // and the gap of 6 leave 44 for the folder; a name of 260 is held to 200 by the maximum width
    // and truncated.
    name_text.style().flex_shrink = 0.0f;
    name_text.style().max_size.width = Length(relative(1));
    names = auto(std::move(names)).child(std::move(name_text).child(SharedString(name)));
    if (split.folder) {
      Div folder_text = fendrel::div().truncate();
      folder_text.style().min_size.width = Length(px(0));
      folder_text.style().text.font_size = AbsoluteLength(px(11));
      folder_text.style().text.color = palette.muted;
      names = auto(std::move(names)).child(std::move(folder_text).child(SharedString(sidebar::one_line(*split.folder, 120))));
    }
    surface = auto(std::move(surface)).child(std::move(names));

    // 3. The discard area keeps its place on every row that can be
    // discarded, so the name never widens or narrows under the pointer; the
    // button itself is built only on the row under the pointer.
    if (discardable && !hovered) {
      // This placeholder has the same id as the area that holds the button, so it stays the same
      // element when the pointer comes and goes. It has no child to give it a size, so it is set
      // to the button's 24 by 24; hidden visibility still takes up space.
      Div area = sidebar::own_clicks(sidebar::indexed_id("git-discard-actions", i));
      area.style().size = fendrel::SizeRefinement<Length>{Length(px(24)), Length(px(24))};
      area.style().visibility = fendrel::Visibility::Hidden;
      surface = auto(std::move(surface)).child(std::move(area));
    } else if (discardable) {
      // The button captures the path, not the index, so it discards the file it was drawn for even
      // if the list has moved since. It is disabled while any job is running.
      kit::Button discard = kit::icon_button(sidebar::indexed_id("git-discard", i), "Discard changes", kit::Symbol::Undo)
                                .disabled(busy.has_value())
                                .on_click(cx.listener<fendrel::ClickEvent>(
                                    [path = change.path](Git& git, const fendrel::ClickEvent&, fendrel::Window& window,
                                                         Cx& cx) { git.discard(path, window, cx); }));
      discard.style().size = fendrel::SizeRefinement<Length>{Length(px(24)), Length(px(24))};
      if (!is_selected)
        discard = kit::outer_button::on_outer(std::move(discard), app);
      Div area = sidebar::own_clicks(sidebar::indexed_id("git-discard-actions", i));
      // The global decides whether the button exists, the group hover whether it is seen. The
      // group name must equal the one given to row_surface above, or the button would stay hidden.
      area.style().visibility = fendrel::Visibility::Hidden;
      area = auto(std::move(area)).child(std::move(discard)).group_hover("git-change", [](fendrel::StyleBuilder b) {
        return std::move(b).visibility(fendrel::Visibility::Visible);
      });
      surface = auto(std::move(surface)).child(std::move(area));
    }

    // 4. The kind mark.
    Div letter = fendrel::div();
    {
      fendrel::StyleRefinement& s = letter.style();
      s.size.width = Length(px(14));
      s.flex_shrink = 0.0f;
      s.text.text_align = fendrel::TextAlign::Center;
      s.text.font_size = AbsoluteLength(px(12));
      s.text.font_weight = fendrel::FontWeight(700);
      s.text.color = mark.color;
    }
    // data() passes no length along, so the mark has to view text that ends in a null character.
    surface = auto(std::move(surface)).child(std::move(letter).child(SharedString::from_static(mark.mark.data())));

    // The wrapper gets the base palette for every row, together with the selected flag, and not
    // the palette picked for the row's contents.
    rows.push_back(fendrel::into_any_element(
        sidebar::joined_row(is_selected, base, k_change_row).child(std::move(surface))));
  }
  return rows;
}

}  // namespace desktop::git
