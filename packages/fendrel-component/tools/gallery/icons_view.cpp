// The "icons" view. Each icon row is one size in one colour, wrapping at the
// window's width. The spinner with a style is rendered while a gallery
// `SpinnerStyle` is installed for that one call, so both looks show in one
// frame; the skinned popover takes a gallery skin the same way. The loading
// ring and the spinners stand at their first frame in a headless picture.
#include "icons_view.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/focus.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_component/icon/icon.h"
#include "fendrel_component/progress/progress_circle.h"
#include "fendrel_component/spinner/spinner.h"
#include "fendrel_component/styled/popup_skin.h"
#include "fendrel_component/styled/theme_styled.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::gallery {

namespace {

using namespace fendrel;
using styled::ComponentSize;
using theme::Theme;

Length icons_px(float value) { return Length(px(value)); }

// The font family comes from the theme and the colour from the caller. The default of 12 px is
// what the page sets for its whole content; captions ask for 11.
TextStyleRefinement icons_text(const Theme& theme, Hsla color, float size = 12) {
  TextStyleRefinement text;
  text.font_family = theme.font_family;
  text.font_size = AbsoluteLength(px(size));
  text.color = color;
  return text;
}

// Callers that need more room call `gap` again on the returned div, and the later value replaces
// the 4 px set here. The icon lines keep the 4 px.
Div icons_row() {
  return div().display(Display::Flex).flex_wrap(FlexWrap::Wrap).align_items(AlignItems::Center).gap(
      DefiniteLength(px(4)));
}

Div icons_caption(const Theme& theme, std::string_view text) {
  return div().text(icons_text(theme, theme.colors.muted_foreground, 11)).child(SharedString(text));
}

// The gallery's spinner style: a filled square in the given colour, so its
// look differs from the built-in loader at a glance.
spinner::SpinnerStyle icons_spinner_style() {
  // The style holds its renderer as a shared pointer to a constant function, so copies of the
  // style can share it. The function captures nothing and depends on its two arguments alone.
  spinner::SpinnerStyle style;
  style.render = std::make_shared<const std::function<AnyElement(Pixels, std::optional<Hsla>)>>(
      [](Pixels edge, std::optional<Hsla> color) {
        // The edge is used for both width and height, so the shape stays square at each spinner
        // size. Without a colour it falls back to an opaque mid grey, which has no saturation and
        // half lightness.
        return into_any_element(div()
                                    .size(Size<Length>{Length(edge), Length(edge)})
                                    .corner_radii(AbsoluteLength(px(2)))
                                    .background(Fill(color.value_or(Hsla{0.0f, 0.0f, 0.5f, 1.0f}))));
      });
  return style;
}

// A border of 0 and an empty radius both mean that the button's own style is left alone, which is
// not the same as setting it to zero. `label` must outlive the view because it is handed on
// without a copy.
struct FocusBox {
  const char* label;
  float border;
  std::optional<AbsoluteLength> radius;
};

// The position in this array is also the tab index, the number in the element's id and the index
// into `IconsView::focus`. Reordering the rows therefore changes the tab order as well as the
// picture.
constexpr std::array<FocusBox, 4> k_focus_boxes{{
    {"Plain box", 0, std::nullopt},
    {"Bordered box", 1, AbsoluteLength(px(6))},
    {"Rounded box", 0, AbsoluteLength(rems(0.5f))},
    {"Thick border box", 2, AbsoluteLength(px(2))},
}};

struct IconsView {
  // One handle per entry of `k_focus_boxes`, at the same index. They are made on the first render
  // and kept, since fresh handles on each frame would lose track of which box holds the focus.
  std::vector<FocusHandle> focus;
  // The page holds the focus first (not a tab stop), so that its Tab
  // handler hears the first Tab, which moves the focus onto the first box.
  std::optional<FocusHandle> page_focus;

  Div render(Window& window, Context<IconsView>& cx) {
    App& app = cx.app();
    const Theme& theme = Theme::global(app);
    const theme::ThemeColor& c = theme.colors;

    // This happens on the first render only. Taking the focus on each render would pull it back
    // from a box as soon as the page was drawn again.
    if (!page_focus) {
      page_focus.emplace(app.focus_handles());
      window.focus(*page_focus);
    }
    Div page = div()
                   .track_focus(*page_focus)
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .gap(DefiniteLength(px(8)))
                   .padding(DefiniteLength(px(12)))
                   .size(Size<Length>{Length(relative(1)), Length(relative(1))})
                   .background(Fill(c.background))
                   .text(icons_text(theme, c.foreground))
                   .on_key_down([](const KeyDownEvent& event, Window& window, App&) {
                     // Only Tab and Shift+Tab are handled. Combinations with Control or Alt return
                     // early, so they do not move the focus here.
                     if (event.keystroke.key != "tab" || event.keystroke.modifiers.control ||
                         event.keystroke.modifiers.alt)
                       return;
                     if (event.keystroke.modifiers.shift)
                       window.focus_prev();
                     else
                       window.focus_next();
                   });

    struct IconRow {
      const char* name;
      ComponentSize size;
    };
    // Three named sizes and one custom edge length, so both ways of giving a size are on show.
    const IconRow sizes[] = {{"XSmall", ComponentSize::XSmall},
                             {"Medium", ComponentSize::Medium},
                             {"Large", ComponentSize::Large},
                             {"Custom 40", ComponentSize::custom(px(40))}};
    const Hsla colours[] = {c.foreground, c.base_blue};
    // Each size gives one caption and then one wrapping line per colour: four sizes and two
    // colours make four captions and eight lines of icons.
    for (const IconRow& row : sizes) {
      page.push_child(into_any_element(icons_caption(theme, row.name)));
      for (const Hsla colour : colours) {
        Div line = icons_row();
        for (icon::IconName name : icon::all_icon_names())
          line.push_child(into_any_element(icon::Icon(name).with_size(row.size).text_color(colour)));
        page.push_child(into_any_element(std::move(line)));
      }
    }

    // Spinners: the built-in loader, then the same sizes with a style.
    Div spinners = icons_row().gap(DefiniteLength(px(12)));
    // `render` is called right here, not left for later, so these three are made before the
    // gallery's style is installed below.
    for (ComponentSize size : {ComponentSize::Small, ComponentSize::Medium, ComponentSize::Large})
      spinners.push_child(spinner::spinner().with_size(size).color(c.primary_background).render(window, app));
    // Whether a style was already installed decides two things: an existing style is neither
    // replaced nor removed, and one set here is taken away again. Without the removal, spinners in
    // later frames and elsewhere in the app would take on the square look.
    const bool had_style = app.has_global<spinner::SpinnerStyle>();
    if (!had_style)
      app.set_global(icons_spinner_style());
    // These must be rendered between the set and the removal, because the style is a global that
    // is present only in that stretch.
    for (ComponentSize size : {ComponentSize::Small, ComponentSize::Medium, ComponentSize::Large})
      spinners.push_child(spinner::spinner().with_size(size).style_color(c.danger_background).render(window, app));
    if (!had_style)
      app.remove_global<spinner::SpinnerStyle>();

    // Rings across the value range, one below 0 and one above 100 among them.
    Div rings = icons_row().gap(DefiniteLength(px(12)));
    // The values are passed on unchanged, and the label prints the same number, so the first ring
    // is labelled "Progress -10" and the last "Progress 150".
    const float values[] = {-10, 0, 25, 50, 75, 100, 150};
    // The index serves as the element id, which keeps the seven rings apart. The loading ring
    // after them has a name for its id, so it does not clash with the numbers.
    for (std::size_t i = 0; i < std::size(values); ++i)
      rings.push_child(into_any_element(progress::progress_circle(ElementId::integer(i))
                                            .value(values[i])
                                            .label(SharedString(fmt::format("Progress {}", values[i])))
                                            .with_size(ComponentSize::Large)));
    rings.push_child(into_any_element(progress::progress_circle("loading-ring")
                                          .loading(true)
                                          .label(SharedString("Loading"))
                                          .with_size(ComponentSize::Large)));

    // A popover surface, and the same with a skin.
    auto surface = [&](const char* text) {
      // The lambda borrows the theme colours by reference, which is fine because it is called only
      // within this render. It returns a new div on each call, since each popover takes its own.
      return div()
          .size(Size<Length>{icons_px(120), icons_px(44)})
          .display(Display::Flex)
          .align_items(AlignItems::Center)
          .justify_content(AlignContent::Center)
          .border_widths(AbsoluteLength(px(1)))
          .border_color(c.border)
          .child(SharedString(text));
    };
    // The skin is a plain local value. It is applied to one element only and nothing global is
    // changed, so the first popover keeps the standard look.
    const styled::PopupSkin skin{
        {{Hsla{0.0f, 0.0f, 0.0f, 0.25f}, {px(0), px(6)}, px(12), px(-2), false}}, std::nullopt,
        Hsla{0.58f, 0.6f, 0.85f, 1.0f}};
    // The skin goes on after `popover_style`, so both surfaces start from the same popover look
    // and the difference seen is the skin's.
    Div popovers = icons_row()
                       .gap(DefiniteLength(px(24)))
                       .padding(DefiniteLength(px(8)))
                       .child(styled::popover_style(surface("Popover"), app))
                       .child(styled::apply_popup_skin(styled::popover_style(surface("Skinned"), app), skin));

    // Focusable boxes; Tab moves the ring from one to the next.
    if (focus.empty())
      for (std::size_t i = 0; i < k_focus_boxes.size(); ++i)
        focus.emplace_back(app.focus_handles());
    Div boxes = icons_row().gap(DefiniteLength(px(16))).padding(DefiniteLength(px(6)));
    for (std::size_t i = 0; i < k_focus_boxes.size(); ++i) {
      const FocusBox& kind = k_focus_boxes[i];
      // The button is built anew on each render, but its id and focus handle stay the same from
      // frame to frame. That lets the focus stay on a box across redraws.
      fendrel_base::button::Button box =
          fendrel_base::button::button(ElementId::name(SharedString(fmt::format("focus-box-{}", i))))
              .accessibility_label(SharedString::from_static(kind.label))
              .tab_index(static_cast<std::int64_t>(i))
              .track_focus(focus[i])
              .size(Size<Length>{icons_px(60), icons_px(28)})
              .background(Fill(c.secondary_background));
      // The width and colour are set together, and only for boxes with a border. The two entries
      // with 0 keep whatever the button has by default.
      if (kind.border > 0) {
        box.style().border_widths = Edges<AbsoluteLength>::Refinement::all(AbsoluteLength(px(kind.border)));
        box.style().border_color = c.border;
      }
      if (kind.radius)
        box.style().corner_radii = Corners<AbsoluteLength>::Refinement::all(*kind.radius);
      // The ring is added last, so the helper receives the box with its final border and corners.
      // On the first render the page itself holds the focus, so none of the boxes gets a ring
      // until Tab is pressed.
      if (window.focused() == std::optional<FocusId>(focus[i].id()))
        box = styled::focus_ring_style(std::move(box), window, app);
      boxes.push_child(into_any_element(std::move(box)));
    }

    // The lower part of the page is two lines: spinners beside rings, then popovers beside
    // focusable boxes. The pieces are moved in, so they cannot be used after this.
    page.push_child(into_any_element(div()
                                         .display(Display::Flex)
                                         .gap(DefiniteLength(px(32)))
                                         .align_items(AlignItems::Center)
                                         .child(std::move(spinners))
                                         .child(std::move(rings))));
    page.push_child(into_any_element(div()
                                         .display(Display::Flex)
                                         .gap(DefiniteLength(px(32)))
                                         .align_items(AlignItems::Center)
                                         .child(std::move(popovers))
                                         .child(std::move(boxes))));
    return page;
  }
};

}  // namespace

// The view starts without focus handles, as these need the app during a render. Creating it here
// is therefore cheap.
AnyView make_icons_view(App& app) {
  return AnyView(app.new_entity<IconsView>([](Context<IconsView>&) { return IconsView{}; }));
}

}  // namespace fendrel_component::gallery
