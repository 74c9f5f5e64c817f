// Image attachments as square tiles: 56 px in the composer, where a hover
// shows their remove control, 80 px and read-only in the transcript. A click
// on a tile opens the image in the viewer.
#include <string>

#include "desktop/ai/ai.h"
#include "desktop/ai/composer/parts.h"
#include "fendrel/elements/img.h"
#include "fendrel/window/window.h"

namespace desktop::ai {

namespace protocol = engine::protocol;
using fendrel::AbsoluteLength;
using fendrel::Length;
using fendrel::px;

// Builds the tile from the inside out: the picture goes into a ghost button, the button into a
// fixed-size box, and when `editable` a remove control is laid over the box's corner. The click
// handlers change `Ai` and notify, so the effect shows at the next draw. `index` serves both for
// element ids and for removal, so an editable tile needs the attachment's position in the selected
// thread's list.
fendrel::AnyElement Ai::image_tile(const protocol::Attachment& attachment, std::string_view prefix, std::size_t index,
                                   bool editable, Cx& cx) {
  const tavrolith_ui::theme::Palette palette = composer::palette_of(cx.app());
  const float side = editable ? 56.0f : 80.0f;
  // Used twice: called at once for the starting picture, and handed to the image as its fallback.
  const auto symbol = [] {
    tavrolith_ui::components::Icon icon = tavrolith_ui::components::icon(tavrolith_ui::components::Symbol::Image);
    icon.style().size = fendrel::SizeRefinement<Length>{Length(px(16)), Length(px(16))};
    return fendrel::into_any_element(std::move(icon));
  };
  // The file type is asked without opening the file, so a pipe put in the
  // copy's place cannot hold the frame.
  std::error_code error;
  // The symbol stays when the path is missing or is no regular file; passing `error` makes a
  // failed query yield false instead of throwing.
  fendrel::AnyElement picture = symbol();
  if (std::filesystem::is_regular_file(attachment.path, error)) {
    fendrel::Img image = fendrel::img(fendrel::ImageSource(attachment.path)).object_fit(fendrel::ObjectFit::Cover);
    // Covers a regular file that still cannot be shown as an image.
    image = auto(std::move(image)).with_fallback(symbol);
    fendrel::StyleRefinement& s = image.style();
    s.size = fendrel::SizeRefinement<Length>{Length(fendrel::relative(1)), Length(fendrel::relative(1))};
    // One less than the button's 6 px radius, as its 1 px border lies between: 6 - 1 = 5 keeps the
    // two curves parallel.
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(5)));
    picture = fendrel::into_any_element(std::move(image));
  }

  // Prefix "a" and index 2 give "a-2"; lists shown together need different prefixes to keep their
  // ids apart.
  const std::string id = std::string(prefix) + "-" + std::to_string(index);
  fendrel_component::button::Button tile =
      fendrel_component::button::Button(fendrel::ElementId::name(fendrel::SharedString(id)))
          .ghost()
          .tooltip(fendrel::SharedString(attachment.name))
          .accessibility_label(fendrel::SharedString(attachment.name))
          .child(std::move(picture))
          .on_click(cx.template listener<fendrel::ClickEvent>(
              [path = attachment.path.string()](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                // The handler owns a copy of the path, since `attachment` is only a reference and
                // the click comes after this call has returned.
                ai.image_view = path;
                icx.notify();
              }));
  {
    fendrel::StyleRefinement& s = tile.style();
    s.display = fendrel::Display::Flex;
    // Fills the outer box, so `side` is applied in one place only.
    s.size = fendrel::SizeRefinement<Length>{Length(fendrel::relative(1)), Length(fendrel::relative(1))};
    s.padding = fendrel::EdgesRefinement<fendrel::DefiniteLength>::all(fendrel::DefiniteLength(px(0)));
    s.align_items = fendrel::AlignItems::Center;
    s.justify_content = fendrel::AlignContent::Center;
    s.overflow.x = s.overflow.y = fendrel::Overflow::Hidden;
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));
    s.border_widths = fendrel::EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
    s.border_color = palette.divider;
    s.background = fendrel::Fill(palette.hover);
    s.mouse_cursor = fendrel::CursorStyle::PointingHand;
  }

  fendrel::Div outer = fendrel::div();
  {
    fendrel::StyleRefinement& s = outer.style();
    // Makes this box the reference for the absolutely placed corner below.
    s.position = fendrel::Position::Relative;
    // A crowded row must not squeeze the tile out of its square.
    s.flex_shrink = 0.0f;
    s.size = fendrel::SizeRefinement<Length>{Length(px(side)), Length(px(side))};
  }
  // The group name must match the one given to `group_hover` below, or the remove control never
  // appears.
  outer = auto(std::move(outer)).group("ai-image-tile").child(std::move(tile));
  if (editable) {
    fendrel_component::button::Button remove =
        composer::tag_remove(tavrolith_ui::components::convert::element_id(
                                 std::pair<const char*, std::size_t>{"ai-context-remove", index}),
                             "Remove attachment")
            .on_click(cx.template listener<fendrel::ClickEvent>(
                [index](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                  // Ends the click here, as the control lies over a tile whose own click opens the
                  // viewer.
                  icx.app().set_propagate_event(false);
                  // Checked at click time because the list may have changed since the tile was
                  // built: with index 2 and two attachments left, 2 < 2 fails and nothing is
                  // erased.
                  if (ai.selected < ai.threads.size() && index < ai.threads[ai.selected].attachments.size())
                    ai.threads[ai.selected].attachments.erase(ai.threads[ai.selected].attachments.begin() +
                                                              static_cast<std::ptrdiff_t>(index));
                  // Cleared even when nothing was erased.
                  ai.previewed_attachment.reset();
                  icx.notify();
                }));
    {
      fendrel::StyleRefinement& s = remove.style();
      s.size = fendrel::SizeRefinement<Length>{Length(px(18)), Length(px(18))};
      // Far more than half of the 18 px side, which rounds the control into a circle.
      s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(9999)));
      s.background = fendrel::Fill(palette.card);
    }
    fendrel::Div corner = fendrel::div();
    {
      fendrel::StyleRefinement& s = corner.style();
      s.position = fendrel::Position::Absolute;
      s.inset.top = Length(px(3));
      s.inset.right = Length(px(3));
      // Hidden rather than left out, so that hovering only has to switch visibility; being
      // absolute, it takes no room from the picture either way.
      s.visibility = fendrel::Visibility::Hidden;
    }
    corner = auto(std::move(corner)).group_hover("ai-image-tile", [](fendrel::StyleBuilder b) {
      return std::move(b).visibility(fendrel::Visibility::Visible);
    });
    outer = auto(std::move(outer))
                .child(std::move(corner)
                           .id(tavrolith_ui::components::convert::element_id(
                               std::pair<const char*, std::size_t>{"ai-image-remove", index}))
                           .child(std::move(remove)));
  }
  return fendrel::into_any_element(std::move(outer));
}

}  // namespace desktop::ai
