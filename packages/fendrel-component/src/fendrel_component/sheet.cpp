// The sheet as the sheet layer draws it.
#include "fendrel_component/sheet.h"

#include <chrono>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/elements/animation.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_base/sheet/sheet.h"
#include "fendrel_base/text_selection/scope.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/icon/icon.h"
#include "fendrel_component/root/window_state.h"
#include "fendrel_component/scroll/scrollable.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::sheet {

using namespace fendrel;

namespace {

// How far outside its resting edge the panel starts, in pixels; the slide in render closes this
// distance.
constexpr float k_sheet_slide = 100;

// The framework's extra-large shadow.
std::vector<BoxShadow> sheet_shadow() {
  const Hsla shade{0, 0, 0, 0.1f};
  return {{shade, {px(0), px(20)}, px(25), px(-5), false}, {shade, {px(0), px(8)}, px(10), px(-6), false}};
}

}  // namespace

// With client decorations, an inset of 10 and the top edge tiled, the top margin is 0 and the
// other three are 11.
Edges<Pixels> sheet_margins(Decorations decorations, std::optional<Pixels> client_inset) {
  Edges<Pixels> margins{};
  if (!decorations.is_client())
    return margins;
  const Pixels m = client_inset ? px(client_inset->value() + 1) : px(21);
  const Tiling tiling = decorations.tiling;
  margins.top = tiling.top ? px(0) : m;
  margins.left = tiling.left ? px(0) : m;
  margins.right = tiling.right ? px(0) : m;
  margins.bottom = tiling.bottom ? px(0) : m;
  return margins;
}

// At a 16 px rem, 1.5 rems gives 24. A fraction of 0.5 with a 14 px font gives 7, since fractions
// are taken of the font size and not of the panel's width.
Pixels sheet_padding(std::optional<DefiniteLength> padding, Pixels rem_size, Pixels font_size) {
  if (!padding)
    return px(16);
  if (padding->is_fraction())
    return font_size * padding->fraction();
  return padding->absolute().to_pixels(rem_size);
}

// The callback that does nothing keeps m_on_close non-null, which render relies on: its close
// handler dereferences the pointer without a check.
Sheet::Sheet(Window&, App& app)
    : m_focus_handle(app.focus_handles()),
      m_on_close(std::make_shared<const SheetCloseCallback>([](const ClickEvent&, Window&, App&) {})) {}

// Ownership passes inwards to outwards: title, children and footer are moved into the panel, the
// panel into the animation, and that into the host. A part must therefore be complete before the
// step that moves it.
AnyElement Sheet::render(Window& window, App& app) && {
  const theme::Theme& theme = theme::Theme::global(app);
  // 1. The inner area.
  const Edges<Pixels> margins = sheet_margins(window.window_decorations(), window.client_inset());
  const Size<Pixels> viewport = window.viewport_size();
  // Clamped so that a window smaller than its margins gives an empty area and not a negative one:
  // a 30 px wide viewport with 21 px on both sides would come to -12 and is taken as 0.
  const Size<Pixels> inner{px(std::max(viewport.width.value() - margins.left.value() - margins.right.value(), 0.0f)),
                           px(std::max(viewport.height.value() - margins.top.value() - margins.bottom.value(), 0.0f))};
  // 2. The body's horizontal padding.
  const Pixels rem = window.rem_size();
  const Pixels font = window.text_style().font_size.to_pixels(rem);
  auto read = [&](const auto& field) {
    return sheet_padding(field.has_value() ? std::optional<DefiniteLength>(*field) : std::nullopt, rem, font);
  };
  const Pixels pad_left = read(m_style.padding.left);
  const Pixels pad_right = read(m_style.padding.right);

  // 3. The backdrop blocks the window beneath, tinted or not.
  Div backdrop = div().occlude().background(Fill(m_overlay ? theme.colors.overlay : Hsla{0, 0, 0, 0}));
  backdrop.style().size.width = Length(inner.width);
  backdrop.style().size.height = Length(inner.height);

  // 4–6. The panel: its defaults, the caller's style, then the placement.
  Stateful<Div> panel = div().id("sheet-content");
  // Keeps presses on the panel from reaching the backdrop beneath it, where they could dismiss the
  // sheet.
  std::move(panel).occlude();
  {
    StyleRefinement& s = panel.style();
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Column;
    s.position = Position::Absolute;
    s.background = Fill(theme.colors.background);
    s.border_color = theme.colors.border;
    s.box_shadow = sheet_shadow();
    // The position in this sequence decides what a caller can change. Background, border colour
    // and shadow can be replaced, while the docked insets, the size across and the inner border
    // line are written afterwards and win. For a right-hand sheet a caller's width is lost to
    // m_size, but a caller's height stays.
    s.refine(m_style);
    const Length across(m_size);
    const Length zero(px(0));
    const Length top(theme.sheet_margin_top);
    const AbsoluteLength line(px(1));
    // Three edges are pinned and the fourth is left free for the size across. A right-hand sheet
    // of 350 px gets that width, rests on the right and bottom edges, starts below the theme's top
    // margin, and has its border line on the left, facing the window's content. Bottom does not
    // use the top margin because its top edge is the free one.
    switch (m_placement) {
      case SheetPlacement::Top:
        s.size.height = across;
        s.inset.top = top;
        s.inset.left = s.inset.right = zero;
        s.border_widths.bottom = line;
        break;
      case SheetPlacement::Bottom:
        s.size.height = across;
        s.inset.bottom = s.inset.left = s.inset.right = zero;
        s.border_widths.top = line;
        break;
      case SheetPlacement::Left:
        s.size.width = across;
        s.inset.top = top;
        s.inset.left = s.inset.bottom = zero;
        s.border_widths.right = line;
        break;
      case SheetPlacement::Right:
        s.size.width = across;
        s.inset.top = top;
        s.inset.right = s.inset.bottom = zero;
        s.border_widths.left = line;
        break;
    }
  }

  // 7. Title row, body, footer row.
  Div title_row = div().display(Display::Flex).align_items(AlignItems::Center).justify_content(AlignContent::SpaceBetween);
  {
    StyleRefinement& s = title_row.style();
    s.padding.top = s.padding.bottom = DefiniteLength(rems(0.5f));
    s.padding.right = DefiniteLength(rems(0.75f));
    s.padding.left = DefiniteLength(rems(1));
    s.size.width = Length(relative(1));
    s.text.font_weight = FontWeight{600};
  }
  // An empty element stands in for a missing title: the row spreads its children apart, and with
  // the button as its sole child the button would move to the left end.
  title_row.push_child(m_title ? std::move(*m_title) : into_any_element(div()));
  // The button does not close the sheet itself. It dispatches the Cancel action and leaves the
  // closing to that action's handler.
  title_row.push_child(into_any_element(
      button::button("close").small().ghost().icon(icon::IconName::Close).on_click(
          [](const ClickEvent&, Window& w, App& app) { w.dispatch_action(fendrel_base::actions::Cancel().boxed_clone(), app); })));
  panel.push_child(into_any_element(std::move(title_row)));

  Div rows = div().display(Display::Flex).flex_direction(FlexDirection::Column);
  rows.style().size.width = rows.style().size.height = Length(relative(1));
  // The padding sits on the rows inside the scrolling area, so the content is inset while the
  // scrolling area keeps the full width of the body.
  rows.style().padding.left = DefiniteLength(pad_left);
  rows.style().padding.right = DefiniteLength(pad_right);
  m_children.for_each([&](AnyElement& child) { rows.push_child(std::move(child)); });
  Div body = div();
  // Growing from a zero basis gives the body the height that the title and footer rows leave,
  // however tall its content is. Hidden overflow keeps longer content inside that height, where
  // the scrollable moves it.
  body.style().flex_grow = 1.0f;
  body.style().flex_shrink = 1.0f;
  body.style().flex_basis = Length(relative(0));
  body.style().overflow.x = body.style().overflow.y = Overflow::Hidden;
  body.push_child(
      into_any_element(scroll::scrollable::scrollable(std::move(rows), scroll::scrollable::ScrollbarAxis::Vertical)));
  panel.push_child(into_any_element(std::move(body)));
  if (m_footer) {
    Div footer = div().display(Display::Flex).align_items(AlignItems::Center).justify_content(AlignContent::SpaceBetween);
    footer.style().padding.left = footer.style().padding.right = DefiniteLength(rems(1));
    footer.style().padding.top = footer.style().padding.bottom = DefiniteLength(rems(0.75f));
    footer.style().size.width = Length(relative(1));
    footer.push_child(std::move(*m_footer));
    panel.push_child(into_any_element(std::move(footer)));
  }

  // 8. The slide: the docked edge's offset from −100 px to its rest.
  const SheetPlacement placement = m_placement;
  const float top_offset = theme.sheet_margin_top.value();
  auto slid = with_animation(std::move(panel), ElementId::name(SharedString::from_static("slide")),
                             Animation(std::chrono::milliseconds(150)),
                             [placement, top_offset](Stateful<Div> p, float progress) {
                               // Progress 0 gives -100, 0.25 gives -75 and 1 gives 0, the resting
                               // inset of the edges that have no margin.
                               const Length edge(px(-k_sheet_slide + k_sheet_slide * progress));
                               StyleRefinement& s = p.style();
                               // Only the docked edge moves. At progress 1 the value equals the
                               // inset that the placement switch set above, and the two must stay
                               // in step or the panel would come to rest in a different place.
                               switch (placement) {
                                 case SheetPlacement::Top:
                                   // The top edge rests at the theme's margin instead of 0: with a
                                   // margin of 32 it travels from -68 to 32.
                                   s.inset.top = Length(px(top_offset - k_sheet_slide + k_sheet_slide * progress));
                                   break;
                                 case SheetPlacement::Bottom:
                                   s.inset.bottom = edge;
                                   break;
                                 case SheetPlacement::Left:
                                   s.inset.left = edge;
                                   break;
                                 case SheetPlacement::Right:
                                   s.inset.right = edge;
                                   break;
                               }
                               return p;
                             });

  // 9. The base sheet at the inner area.
  fendrel_base::sheet::Sheet host = fendrel_base::sheet::Sheet(app)
                                        .focus_handle(m_focus_handle)
                                        .close_on_backdrop(m_overlay && m_overlay_closable)
                                        .on_dismiss([](Window& w, App& app) { root::WindowExt::close_sheet(w, app); })
                                        .on_close([f = m_on_close](const ClickEvent& click, Window& w, App& app) {
                                          (*f)(click, w, app);
                                        })
                                        .backdrop(std::move(backdrop))
                                        .content(fendrel_base::text_selection::TextSelectionScopeMarker(
                                            m_selection_scope, std::move(slid)));
  // The margins are the window border's band and line, in window
  // coordinates. When the border drew this frame (it records the window's
  // client inset), the layer holding the sheet already lies inside that
  // frame, so the host starts at the layer's own origin; offsetting it again
  // would leave the sheet floating a band's width away from its edge.
  const Edges<Pixels> origin = window.client_inset() ? Edges<Pixels>{} : margins;
  StyleRefinement& hs = host.style();
  hs.position = Position::Absolute;
  hs.inset.top = Length(origin.top);
  hs.inset.left = Length(origin.left);
  // The size is that of the inner area whichever origin was chosen: with an inset of 10 and no
  // tiled edges the host starts at 0, yet is still 22 px narrower than the viewport.
  hs.size.width = Length(inner.width);
  hs.size.height = Length(inner.height);
  return into_any_element(std::move(host));
}

}  // namespace fendrel_component::sheet
