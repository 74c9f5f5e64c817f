// Fold chevrons: their layout beside the visible lines, the hover reveal and
// the press that folds or unfolds a block.
#include "fendrel_base/input/base/element/fold_icons.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/scene/transformation_matrix.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/element/text_element.h"

namespace fendrel_base::input {

using fendrel::App;
using fendrel::Pixels;
using fendrel::px;
using fendrel::Window;

namespace {

// Turns the foldable blocks among the visible lines into chevrons that can be pressed.
// layout_fold_icons runs first and stores an element with its line and fold state for each;
// paint_fold_icons then chooses from that stored set and builds nothing. A press changes the
// input's fold map and notifies the input, so the turned chevron comes from a later layout, not
// from altering the current element.
std::span<const std::uint8_t> fi_bytes(std::string_view document) {
  return {reinterpret_cast<const std::uint8_t*>(document.data()), document.size()};
}

// The default icon: the chevron's document painted into its box in the
// current text colour. A document that fails to paint leaves the box empty
// for the frame; nothing is reported.
fendrel::AnyElement fi_default_icon(bool folded) {
  // Key and document are views of static constants, so the paint closure can hold them by value
  // after this function has returned.
  const std::string_view key = folded ? k_fold_chevron_right_key : k_fold_chevron_down_key;
  const std::string_view document = folded ? k_fold_chevron_right_svg : k_fold_chevron_down_svg;
  auto icon = fendrel::canvas([](fendrel::Bounds<Pixels>, Window&, App&) {},
                              [key, document](fendrel::Bounds<Pixels> bounds, fendrel::NoState&, Window& window,
                                              App& app) {
                                // The colour is read when the icon is painted, so it follows the
                                // text style in force at that moment.
                                static_cast<void>(window.paint_svg(bounds, fendrel::SharedString::from_static(key),
                                                                   fi_bytes(document),
                                                                   fendrel::TransformationMatrix::identity(),
                                                                   window.text_style().color, app));
                              });
  const fendrel::Length side(px(k_fold_icon_size));
  return fendrel::into_any_element(std::move(icon).size(fendrel::Size<fendrel::Length>{side, side}));
}

}  // namespace

// Visits each visible line, including those without a chevron, because each adds its height to the
// running top that places the ones below.
template <class M>
std::vector<FoldIconLayout> layout_fold_icons(const fendrel::Entity<InputBaseState<M>>& entity,
                                              const InputBaseState<M>& state,
                                              std::span<const std::size_t> visible_lines,
                                              std::span<const LineLayout> lines, const FoldIconGeometry& geometry,
                                              Window& window, App& app) {
  using State = InputBaseState<M>;
  std::vector<FoldIconLayout> out;
  const CodeEditorLayout* editor = state.layout_mode().code_editor();
  if (!editor || !editor->folding)
    return out;
  // candidates are the blocks that could fold and folded those that are. Both spans borrow from
  // the fold map, which must not change while the loop runs; the press handler changes it only
  // later.
  const FoldMap& folds = state.display_map().fold_map();
  const std::span<const FoldRange> candidates = folds.candidates();
  const std::span<const FoldRange> folded = folds.folded();
  const std::shared_ptr<const FoldIconBuilder>& builder = state.editor_style().fold_icon;
  // With the element at x = 0 and a gutter 60 wide, the box starts at 38 and ends at 52, leaving 8
  // pixels to the gutter's edge.
  const Pixels x = geometry.element_origin.x + geometry.gutter_width - px(k_fold_icon_inset);
  // A line height of 20 gives 3. Below the icon size this turns negative, so the icon sticks out
  // equally above and below the line.
  const Pixels centring = (geometry.line_height - px(k_fold_icon_size)) * 0.5f;
  const fendrel::Size<fendrel::AvailableSpace> room{fendrel::AvailableSpace::definite(px(k_fold_icon_room)),
                                                    fendrel::AvailableSpace::definite(geometry.line_height)};
  const fendrel::Length side(px(k_fold_icon_size));

  Pixels top = geometry.top;
  for (std::size_t i = 0; i < visible_lines.size(); ++i) {
    const std::size_t line = visible_lines[i];
    // A wrapped line takes several rows. A missing or empty layout counts as one, so the lines
    // below still move down.
    const std::size_t rows = i < lines.size() ? std::max<std::size_t>(lines[i].lines.size(), 1) : 1;
    const Pixels line_top = top;
    // Advanced before the early continue, or a line without a chevron would pull all later ones
    // up. At height 20 a line of three rows starting at 0 puts the next at 60.
    top += geometry.line_height * static_cast<float>(rows);
    const auto starts_here = [line](const FoldRange& range) { return range.start_line == line; };
    // Only candidates earn a chevron; a folded range that starts on a line without a candidate
    // shows none.
    if (std::ranges::none_of(candidates, starts_here))
      continue;
    const bool is_folded = std::ranges::any_of(folded, starts_here);
    // Counts chevrons, not lines: if the third and seventh visible lines start blocks, they get 0
    // and 1. The element id built from it therefore names a place in this frame, which is why the
    // press handler captures the line instead.
    const std::size_t ix = out.size();

    // Both the pointer and the builder it points to may be empty; either way the default icon is
    // used.
    fendrel::AnyElement icon = builder && *builder ? (*builder)(ix, is_folded) : fi_default_icon(is_folded);
    fendrel::AnyElement element = fendrel::into_any_element(
        fendrel::div()
            .size(fendrel::Size<fendrel::Length>{side, side})
            .child(std::move(icon))
            .on_mouse_down(fendrel::MouseButton::Left,
                           [weak = entity.downgrade(), line](const fendrel::MouseDownEvent&, Window&, App& app) {
                             // The press is the chevron's alone: the text under the
                             // gutter does not start a selection from it.
                             app.set_propagate_event(false);
                             // The element holds the input weakly and so does not keep it alive.
                             // If the input is gone, the press is still consumed but changes
                             // nothing.
                             const std::optional<fendrel::Entity<State>> input = weak.upgrade();
                             if (!input)
                               return;
                             app.update_entity(*input, [line](State& s, fendrel::Context<State>& cx) {
                               // The fold state is read again at the press rather than taken from
                               // is_folded, so the toggle starts from the map's current state.
                               FoldMap& map = s.display_map().fold_map();
                               // A block whose candidate went with an edit folds
                               // nothing; the input still redraws.
                               map.set_folded(line, !map.is_folded(line));
                               // Has to follow set_folded, so that the refresh sees the new set of
                               // folds.
                               s.display_map().refresh_folds();
                               cx.notify();
                             });
                           })
            .id(fendrel::ElementId::named_integer(fendrel::SharedString::from_static("fold"), ix)));
    // With the element at y = 100, scroll -30, line_top 40 and centring 3, the box lands at 113.
    // No horizontal scroll enters x, so chevrons stay with the gutter.
    element.prepaint_as_root({x, geometry.element_origin.y + geometry.scroll_y + line_top + centring}, room, window,
                             app);
    out.push_back(FoldIconLayout{line, is_folded, std::move(element)});
  }
  return out;
}

void paint_fold_icons(TextPrepaintState& prepaint, fendrel::EntityId input, Window& window, App& app) {
  if (!prepaint.fold_icons || prepaint.fold_icons->empty())
    return;
  // Sampled once, for both the drawing below and the listener's comparison. If it is false here
  // and the pointer then enters the gutter, the values differ and the input is notified.
  const bool hovered = window.is_hovered(prepaint.gutter_hitbox);
  // Only a crossing of the gutter's edge costs a frame: the next one shows
  // or hides the open blocks' chevrons.
  window.on_mouse_event<fendrel::MouseMoveEvent>(
      [gutter = prepaint.gutter_hitbox, input, hovered](const fendrel::MouseMoveEvent&, fendrel::DispatchPhase phase,
                                                        Window& window, App& app) {
        // Limited to the bubble phase, so one move does not notify again from another phase.
        if (phase == fendrel::DispatchPhase::Bubble && window.is_hovered(gutter) != hovered)
          app.notify(input);
      });
  for (FoldIconLayout& icon : *prepaint.fold_icons) {
    if (hovered || icon.folded || (prepaint.cursor_line && *prepaint.cursor_line == icon.line))
      icon.element.paint(window, app);
  }
}

#define FENDREL_BASE_FOLD_ICONS(M)                                                                                 \
  template std::vector<FoldIconLayout> layout_fold_icons(const fendrel::Entity<InputBaseState<M>>&,                \
                                                         const InputBaseState<M>&, std::span<const std::size_t>,   \
                                                         std::span<const LineLayout>, const FoldIconGeometry&,     \
                                                         Window&, App&);

// The template's body is in this source file, so each mode that uses it must be listed here to
// link. Modes without a code editor layout get an empty list at run time.
FENDREL_BASE_FOLD_ICONS(InputMode)
FENDREL_BASE_FOLD_ICONS(TextareaMode)
FENDREL_BASE_FOLD_ICONS(EditorMode)

#undef FENDREL_BASE_FOLD_ICONS

}  // namespace fendrel_base::input
