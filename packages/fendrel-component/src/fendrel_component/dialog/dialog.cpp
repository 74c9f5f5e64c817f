// The dialog's builder, its closing paths, its layout and its render.
#include "fendrel_component/dialog/dialog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/elements/animation.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "fendrel_base/motion/easing.h"
#include "fendrel_base/positioner/positioner.h"
#include "fendrel_base/text_selection/scope.h"
#include "fendrel_component/dialog/title.h"
#include "fendrel_component/icon/icon.h"
#include "fendrel_component/root/window_state.h"
#include "fendrel_component/scroll/scrollable.h"
#include "fendrel_component/styled/popup_skin.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::dialog {

using namespace fendrel;

namespace {

// A length that may come from a caller: NaN and negative ones are 0, +inf
// stays for the min rules to cap.
float dialog_sane(float value) {
  // NaN fails every comparison, so `value < 0` alone would let it through; it needs its own test.
  // For example -5 and NaN give 0 and 12.5 stays 12.5.
  if (std::isnan(value) || value < 0)
    return 0;
  return value;
}

// The part of a window a dialog may not cover: its shadow band on the
// untiled edges of a window that draws its own decorations.
constexpr float k_dialog_default_inset = 20;
// Overlay presses above this far below the top inset are left to the title
// bar until one reports where its bottom edge is.
constexpr float k_dialog_title_band = 34;
constexpr float k_dialog_default_padding = 16;
// Each layer moves its panel down by this much and loses the same amount of maximum height, so the
// edge of the dialog below stays visible at the top.
constexpr float k_dialog_stack_step = 16;

const Animation& dialog_animation() {
  // Built on the first call and then shared by reference, so the overlay, the shadow and the slide
  // run with one duration and one curve. The control points' x values of 1/3 and 2/3 make x equal
  // to time, which is why `dialog_ease` can state the same curve as a plain cubic.
  static const Animation animation = Animation(std::chrono::milliseconds(250))
                                         .with_easing(fendrel_base::motion::cubic_bezier(1.0f / 3, 0.72f, 2.0f / 3, 1.0f));
  return animation;
}

// Whether the dialog whose focus handle is `id` is still open in the
// window's state. A window without the state has no stack to check.
bool dialog_still_open(FocusId id, const Window& window, const App& app) {
  // The listeners that call this outlive the `Dialog` value of their frame, so they keep only the
  // focus id, which stays the same while the dialog is open, and look it up in the current stack.
  std::optional<Entity<root::WindowState>> state = root::WindowState::entity(window, app);
  if (!state)
    return true;
  const std::vector<root::ActiveDialog>& open = app.read_entity(*state).active_dialogs();
  return std::ranges::any_of(open, [&](const root::ActiveDialog& entry) { return entry.focus_handle.id() == id; });
}

// A box with the dialog's horizontal paddings around `element`.
Div dialog_padded(AnyElement element, const DialogLayout& layout) {
  // Used for the header and the footer, whose elements are already built and can no longer be
  // styled here. The title and content blocks take the same paddings in their own style, and the
  // vertical ones belong to the panel.
  Div box = div();
  box.style().padding.left = DefiniteLength(layout.paddings.left);
  box.style().padding.right = DefiniteLength(layout.paddings.right);
  box.push_child(std::move(element));
  return box;
}

// What a trigger captures of its dialog to open copies of it.
struct DialogTemplate {
  // `render_trigger` fills this struct by position. Keep the order of the fields and of that list
  // equal: two swapped flags would still compile.
  StyleRefinement style;
  DialogButtonProps props;
  DialogContentBuilder content;
  std::optional<Pixels> max_width;
  std::optional<Pixels> margin_top;
  Pixels width;
  bool close_button = true;
  bool overlay = true;
  bool overlay_closable = true;
  bool overlay_visible = false;
  bool keyboard = true;
};

}  // namespace

fendrel::Duration opening_duration() { return dialog_animation().duration; }

std::vector<BoxShadow> dialog_fallback_shadow(float opacity) {
  // The factor is applied before the clamp, so an opacity of 0.5 passes 0.05 on, and both shadows
  // share the result.
  const float alpha = styled::shadow_opacity(0.1f * opacity);
  return {BoxShadow{Hsla{0, 0, 0, alpha}, Point<Pixels>{px(0), px(20)}, px(25), px(-5)},
          BoxShadow{Hsla{0, 0, 0, alpha}, Point<Pixels>{px(0), px(8)}, px(10), px(-6)}};
}

// ---------------------------------------------------------------------------
// DialogButtonProps

void DialogButtonProps::merge(const DialogButtonProps& other) {
  if (other.ok_text)
    ok_text = other.ok_text;
  if (other.cancel_text)
    cancel_text = other.cancel_text;
  // Callbacks are shared pointers, so merging shares the function object and any state it holds
  // with `other`.
  if (other.on_ok)
    on_ok = other.on_ok;
  if (other.on_cancel)
    on_cancel = other.on_cancel;
  if (other.on_close)
    on_close = other.on_close;
  if (other.ok_variant)
    ok_variant = other.ok_variant;
  if (other.cancel_variant)
    cancel_variant = other.cancel_variant;
  // This tests whether the option is set, not its value: an explicit false in `other` replaces a
  // true here.
  if (other.show_cancel)
    show_cancel = other.show_cancel;
}

DialogRefusable DialogButtonProps::ok_handler() const {
  // The returned function holds its own share of the callback, so it may outlive these props and
  // the dialog they came from.
  if (on_ok)
    return [f = on_ok](const ClickEvent& click, Window& window, App& app) { return (*f)(click, window, app); };
  return [](const ClickEvent&, Window&, App&) { return true; };
}

DialogRefusable DialogButtonProps::cancel_handler() const {
  if (on_cancel)
    return [f = on_cancel](const ClickEvent& click, Window& window, App& app) { return (*f)(click, window, app); };
  return [](const ClickEvent&, Window&, App&) { return true; };
}

DialogCloseCallback DialogButtonProps::close_handler() const {
  // Unlike the two handlers above, this one returns nothing, so it cannot hold the dialog open.
  if (on_close)
    return [f = on_close](const ClickEvent& click, Window& window, App& app) { (*f)(click, window, app); };
  return [](const ClickEvent&, Window&, App&) {};
}

// ---------------------------------------------------------------------------
// Layout

float dialog_ease(float t) { return 2.16f * t - 1.32f * t * t + 0.16f * t * t * t; }

std::optional<Pixels> resolve_dialog_padding(std::optional<DefiniteLength> padding, Pixels rem_size, Pixels font_size) {
  // None must stay distinct from 0: `dialog_layout` turns none into the default of 16 and keeps an
  // explicit 0.
  if (!padding)
    return std::nullopt;
  // A fraction is taken of the font size, not of the parent's width: 0.5 at a 16 px font gives 8
  // px.
  if (padding->is_fraction())
    return font_size * padding->fraction();
  return padding->absolute().to_pixels(rem_size);
}

// Example: a 1000 by 800 viewport with a 20 px inset on all four edges, width 448, layer 1 and no
// margin. The available area is 960 by 760, the margin 76, left 20 + (960 - 448) / 2 = 276, top 20
// + 76 + 16 = 112 and the maximum height 760 - 32 - 16 = 712.
DialogLayout dialog_layout(const DialogLayoutInput& input) {
  DialogLayout out;
  // Without client decorations the insets keep their defaults and the whole viewport counts as
  // content area.
  if (input.decorations.is_client()) {
    const float inset = input.client_inset ? dialog_sane(input.client_inset->value()) : k_dialog_default_inset;
    const Tiling tiling = input.decorations.tiling;
    out.insets.top = px(tiling.top ? 0 : inset);
    out.insets.left = px(tiling.left ? 0 : inset);
    out.insets.right = px(tiling.right ? 0 : inset);
    out.insets.bottom = px(tiling.bottom ? 0 : inset);
  }
  const float vw = dialog_sane(input.viewport.width.value());
  const float vh = dialog_sane(input.viewport.height.value());
  // Insets larger than the viewport would make this negative, so it stops at 0 and the sizes
  // derived from it stay valid.
  const float aw = std::max(vw - out.insets.left.value() - out.insets.right.value(), 0.0f);
  const float ah = std::max(vh - out.insets.top.value() - out.insets.bottom.value(), 0.0f);
  out.available = {px(aw), px(ah)};
  // A margin past the content area would only push the panel out of it.
  const float margin = input.margin_top ? std::min(dialog_sane(input.margin_top->value()), ah) : ah / 10;
  out.margin_top = px(margin);
  // The 32 leaves 16 px on each side, the same window margin that `render_dialog` gives the
  // positioner. A 300 px wide area caps the panel at 268, and an infinite width ends up at this
  // cap too.
  const float width = std::min(dialog_sane(input.width.value()), std::max(aw - 32, 0.0f));
  out.width = px(width);
  const float layer = static_cast<float>(input.layer_ix);
  out.left = px(out.insets.left.value() + (aw - width) / 2);
  out.top = px(out.insets.top.value() + margin + k_dialog_stack_step * layer);
  // Deep stacks or low windows would take this below zero, so it stops at 0.
  out.max_height = px(std::max(ah - 32 - k_dialog_stack_step * layer, 0.0f));
  // Paddings no larger than the content area, so no block is pushed out
  // of it however large a caller made them.
  const float cap = std::max(aw, ah);
  // Only an unset padding becomes 16; a negative or NaN one was set by the caller and becomes 0.
  auto padding = [&](const std::optional<Pixels>& p) {
    return px(std::min(p ? dialog_sane(p->value()) : k_dialog_default_padding, cap));
  };
  out.paddings.top = padding(input.paddings.top);
  out.paddings.right = padding(input.paddings.right);
  out.paddings.bottom = padding(input.paddings.bottom);
  out.paddings.left = padding(input.paddings.left);
  // Only the top padding decides the gap: 24 gives 24, while 0 still leaves 8 between the blocks.
  out.gap = px(std::max(out.paddings.top.value(), 8.0f));
  // The button sits 10 px closer to the corner than the padding, but at least 8 from the edge: a
  // padding of 24 gives 14, the default 16 gives 8.
  out.close_top = px(std::max(out.paddings.top.value() - 10, 8.0f));
  out.close_right = px(std::max(out.paddings.right.value() - 10, 8.0f));
  return out;
}

// ---------------------------------------------------------------------------
// Dialog

Dialog::Dialog(App& app) : m_base(app), m_focus_handle(app.focus_handles()) {}

// `auto(...)` moves the base into a temporary before the builder call, so the assignment never
// moves an object onto itself. The same pattern is used for `base` and `close` further down.
Dialog&& Dialog::title(SharedString text) && {
  // The title names the dialog for a screen reader too.
  m_base = auto(std::move(m_base)).accessibility_label(text);
  // The label above has to be set first, because this line moves the text away. A second call
  // replaces the earlier title.
  m_title.emplace(into_any_element(std::move(text)));
  return std::move(*this);
}

DialogLayout Dialog::layout(const Window& window) const {
  // Rems and fractions are resolved against the window's current rem size and text style, so the
  // result holds for this frame only. A font size set in the dialog's own style is not looked at.
  const Pixels rem = window.rem_size();
  const Pixels font = window.text_style().font_size.to_pixels(rem);
  auto read = [&](const auto& field) {
    return resolve_dialog_padding(field.has_value() ? std::optional<DefiniteLength>(*field) : std::nullopt, rem, font);
  };
  DialogLayoutInput input;
  input.decorations = window.window_decorations();
  input.client_inset = window.client_inset();
  input.viewport = window.viewport_size();
  input.width = m_width;
  input.margin_top = m_margin_top;
  input.layer_ix = m_layer_ix;
  input.paddings.top = read(m_style.padding.top);
  input.paddings.right = read(m_style.padding.right);
  input.paddings.bottom = read(m_style.padding.bottom);
  input.paddings.left = read(m_style.padding.left);
  return dialog_layout(input);
}

void Dialog::defer_close_dialog(Window& window, App& app) {
  // Static and free of captures, so a listener can call it after the dialog value of its frame has
  // been consumed.
  root::WindowState::update(window, app, [](root::WindowState& state, Window& w, root::WindowState::Cx& cx) {
    state.defer_close_dialog(w, cx);
  });
}

AnyElement Dialog::render(Window& window, App& app) && {
  // A trigger wins over everything else set on the dialog. The dialog it opens gets no trigger
  // from the template, so that one takes the other path.
  if (m_trigger)
    return std::move(*this).render_trigger(window, app);
  return std::move(*this).render_dialog(window, app);
}

AnyElement Dialog::render_trigger(Window&, App&) && {
  // Reached only when a caller uses this method directly without a trigger, since `render` checks
  // first.
  if (!m_trigger)
    return into_any_element(div());
  AnyElement trigger = std::move(*m_trigger);
  // Moving out of an optional leaves it engaged, so it is reset to keep `has_trigger` truthful.
  m_trigger.reset();
  // The builder below runs again for each frame the opened dialog is shown, so it reads one
  // shared, constant template and must not move anything out of it.
  auto kept = std::make_shared<const DialogTemplate>(DialogTemplate{
      m_style, m_button_props, m_content_builder, m_max_width, m_margin_top, m_width, m_close_button, m_overlay,
      m_overlay_closable, m_overlay_visible, m_keyboard});
  return into_any_element(fendrel_base::dialog::DialogTrigger(std::move(trigger)).on_open([kept](Window& w, App& app) {
    root::WindowExt::open_dialog(w, app, root::dialog_builder([kept](Dialog d, Window&, App&) {
                                   d.style().refine(kept->style);
                                   DialogContentBuilder content = kept->content;
                                   // Without a caller's builder an identity builder stands in, so
                                   // the opened dialog still lays out a content block, only an
                                   // empty one.
                                   if (!content)
                                     content = std::make_shared<const std::function<content::DialogContent(
                                         content::DialogContent, Window&, App&)>>(
                                         [](content::DialogContent c, Window&, App&) { return c; });
                                   Dialog out = std::move(d)
                                                    .button_props(kept->props)
                                                    .width(kept->width)
                                                    .close_button(kept->close_button)
                                                    .overlay(kept->overlay)
                                                    .overlay_closable(kept->overlay_closable)
                                                    .overlay_visible(kept->overlay_visible)
                                                    .keyboard(kept->keyboard)
                                                    .content_builder(std::move(content));
                                   // Set directly because the public setters take a plain length
                                   // and could not pass on that none was given.
                                   out.m_max_width = kept->max_width;
                                   out.m_margin_top = kept->margin_top;
                                   return out;
                                 }));
  }));
}

// Works from the inside out: blocks go into the body, the body into the panel, then come the
// shadow animation, the selection scope, the positioner with its slide, the base dialog and the
// anchored root. The elements are moved out on the way, so the dialog is spent afterwards.
AnyElement Dialog::render_dialog(Window& window, App& app) && {
  const theme::Theme& theme = theme::Theme::global(app);
  const DialogLayout layout = this->layout(window);
  const Animation& animation = dialog_animation();

  // The window state decides whether this dialog is on top and where its
  // title bar ends; rendered outside a window state it stands alone.
  bool topmost = true;
  // With a 20 px top inset this guess is 54; a bottom edge reported by the title bar replaces it
  // below.
  Pixels band = px(layout.insets.top.value() + k_dialog_title_band);
  if (std::optional<Entity<root::WindowState>> state = root::WindowState::entity(window, app)) {
    const root::WindowState& s = app.read_entity(*state);
    // Adding 1 to the index, instead of taking 1 from the size, keeps an empty stack from wrapping
    // around the unsigned size. In a stack of two, layer 1 is the topmost.
    topmost = m_layer_ix + 1 == s.active_dialogs().size();
    if (s.title_bar_bottom())
      band = *s.title_bar_bottom();
  }

  // Requests that reach a dialog already closed in this frame (through
  // listeners of the frame before) are refused, so they close nothing else.
  const FocusId id = m_focus_handle.id();
  fendrel_base::dialog::Dialog base =
      std::move(m_base)
          .focus_handle(m_focus_handle)
          .id(m_layer_ix)
          .backdrop_closable(topmost)
          .pass_through_height(band)
          .keyboard(m_keyboard)
          .close_on_backdrop(m_overlay_closable)
          .on_ok([ok = m_button_props.ok_handler(), id](const ClickEvent& click, Window& w, App& app) {
            // The check comes first so that the caller's callback does not even run for a closed
            // dialog. The `on_close` handler below goes without it, because that one runs once the
            // dialog has left the state and would be refused.
            return dialog_still_open(id, w, app) && ok(click, w, app);
          })
          .on_cancel([cancel = m_button_props.cancel_handler(), id](const ClickEvent& click, Window& w, App& app) {
            return dialog_still_open(id, w, app) && cancel(click, w, app);
          })
          .on_close(m_button_props.close_handler())
          .on_dismiss([](bool confirmed, Window& w, App& app) {
            // The two paths differ in when focus returns: after the current event for a confirmed
            // dialog, at once for a cancelled one.
            if (confirmed)
              Dialog::defer_close_dialog(w, app);
            else
              root::WindowExt::close_dialog(w, app);
          });
  if (m_overlay) {
    Div overlay = div().position(Position::Absolute).size(Size<Length>{Length(relative(1)), Length(relative(1))});
    // An untinted overlay is still laid over the window and handed to the base; only its colour is
    // missing.
    if (m_overlay_visible)
      overlay = auto(std::move(overlay)).background(Fill(theme.colors.overlay));
    // The base dialog draws deferred, outside any opacity of the elements
    // around it: overlay and panel fade in themselves, on the same clock.
    base = auto(std::move(base)).backdrop(with_animation(std::move(overlay),
                                                         ElementId::name(SharedString::from_static("fade-in")),
                                                         animation, [](Div o, float progress) {
                                                           o.style().opacity = progress;
                                                           return o;
                                                         }));
  }

  // The panel.
  Stateful<Div> panel = div().id(ElementId::integer(m_layer_ix));
  {
    // The order of these style steps matters: first the plain look, then the theme's popup skin,
    // then the panel's defaults, the caller's style, and last the values from the layout. Each may
    // override the ones before it.
    StyleRefinement& s = panel.style();
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Column;
    s.background = Fill(theme.colors.background);
    s.border_widths.top = s.border_widths.right = s.border_widths.bottom = s.border_widths.left =
        AbsoluteLength(px(1));
    s.border_color = theme.colors.border;
    s.corner_radii.top_left = s.corner_radii.top_right = s.corner_radii.bottom_right = s.corner_radii.bottom_left =
        AbsoluteLength(theme.radius_lg);
  }
  panel = styled::popup_skin(std::move(panel), app);
  {
    StyleRefinement& s = panel.style();
    s.min_size.height = Length(rems(6));
    // The width is already clamped to the window. An automatic minimum
    // would ask the whole body for its min-content width every frame: a
    // second pass over every row of a long body.
    s.min_size.width = Length(px(0));
    s.gap.width = DefiniteLength(layout.gap);
    s.gap.height = DefiniteLength(layout.gap);
    // From here the caller's style beats the defaults above, such as the gap and the minimum
    // height, but not the paddings, width and maximum height set below.
    s.refine(m_style);
    // The caller's paddings, as resolved and clamped; the blocks apply the
    // horizontal ones themselves.
    s.padding.top = DefiniteLength(layout.paddings.top);
    s.padding.bottom = DefiniteLength(layout.paddings.bottom);
    s.padding.left = DefiniteLength(px(0));
    s.padding.right = DefiniteLength(px(0));
    s.size.width = Length(layout.width);
    // When no maximum was given through `max_width`, one set in the caller's style stays in force.
    if (m_max_width)
      s.max_size.width = Length(px(dialog_sane(m_max_width->value())));
    s.max_size.height = Length(layout.max_height);
  }
  std::move(panel).occlude();

  Div body = div().display(Display::Flex).flex_direction(FlexDirection::Column);
  {
    StyleRefinement& s = body.style();
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    // A zero basis with grow and shrink sizes the body by the space the panel has left, not by its
    // content; what does not fit is clipped.
    s.flex_basis = Length(relative(0));
    s.overflow.x = s.overflow.y = Overflow::Hidden;
    // This is the spacing between the blocks inside the body; the panel's own gap separates the
    // body from the footer.
    s.gap.height = DefiniteLength(rems(0.5f));
  }
  if (m_header)
    body.push_child(into_any_element(dialog_padded(std::move(*m_header), layout)));
  if (m_title) {
    title::DialogTitle heading;
    heading.style().padding.left = DefiniteLength(layout.paddings.left);
    heading.style().padding.right = DefiniteLength(layout.paddings.right);
    heading.push_child(std::move(*m_title));
    body.push_child(into_any_element(std::move(heading)));
  }
  // The builder receives the block with paddings and gap already set and returns the one to show,
  // so it may change them. It runs on every render and should stay cheap.
  if (m_content_builder) {
    content::DialogContent block;
    block.style().padding.left = DefiniteLength(layout.paddings.left);
    block.style().padding.right = DefiniteLength(layout.paddings.right);
    block.style().gap.width = DefiniteLength(layout.paddings.bottom);
    block.style().gap.height = DefiniteLength(layout.paddings.bottom);
    body.push_child(into_any_element((*m_content_builder)(std::move(block), window, app)));
  }
  // The scroll area exists only when there are children, so a dialog with just a content block
  // does not share its spare height with an empty one.
  if (!m_children.empty()) {
    Div rows = div().display(Display::Flex).flex_direction(FlexDirection::Column);
    rows.style().size.width = rows.style().size.height = Length(relative(1));
    // The paddings sit on the rows inside the scroll area, not around it, so the scrollbar can
    // reach the panel's edge.
    rows.style().padding.left = DefiniteLength(layout.paddings.left);
    rows.style().padding.right = DefiniteLength(layout.paddings.right);
    m_children.for_each([&](AnyElement& child) { rows.push_child(std::move(child)); });
    Div area = div();
    area.style().flex_grow = 1.0f;
    area.style().flex_shrink = 1.0f;
    area.style().flex_basis = Length(relative(0));
    area.style().overflow.x = area.style().overflow.y = Overflow::Hidden;
    area.push_child(
        into_any_element(scroll::scrollable::scrollable(std::move(rows), scroll::scrollable::ScrollbarAxis::Vertical)));
    body.push_child(into_any_element(std::move(area)));
  }
  panel.push_child(into_any_element(std::move(body)));
  // The footer is a child of the panel, not of the body, so it stays outside the part that clips
  // and scrolls.
  if (m_footer)
    panel.push_child(into_any_element(dialog_padded(std::move(*m_footer), layout)));
  if (m_close_button) {
    fendrel_base::dialog::DialogClose close;
    // Taken before `close` is moved from below. The click listener keeps this target, not the
    // element, which does not outlive the frame.
    fendrel_base::dialog::CloseTarget target = close.target();
    close = auto(std::move(close)).trigger([&](fendrel_base::button::Button) {
      return button::button(ElementId::name(SharedString::from_static("close")))
          .ghost()
          .small()
          .icon(icon::IconName::Close)
          .accessibility_label(SharedString::from_static("Close"))
          .on_click([target](const ClickEvent&, Window& w, App& app) {
            fendrel_base::dialog::DialogClose::activate(target, w, app);
          });
    });
    // Absolute placement keeps the button out of the column, so it takes no height from the
    // blocks. Its offsets count from the panel's corner.
    close.style().position = Position::Absolute;
    close.style().inset.top = Length(layout.close_top);
    close.style().inset.right = Length(layout.close_right);
    panel.push_child(into_any_element(std::move(close)));
  }

  // Shadow, scope, place: the panel grows its shadow while it slides down
  // from the top of the content area to its resting place.
  auto shadowed = with_animation(
      std::move(panel), ElementId::name(SharedString::from_static("slide-down-shadow")), animation,
      [skin = styled::popup_skin_shadow(app)](Stateful<Div> p, float progress) {
        // Recomputed at each step from the skin captured once, so shadow and opacity grow
        // together.
        p.style().box_shadow = styled::popup_shadow(skin, progress, dialog_fallback_shadow);
        p.style().opacity = progress;
        return p;
      });
  fendrel_base::text_selection::TextSelectionScopeMarker scoped(m_selection_scope, std::move(shadowed));
  using fendrel_base::positioner::PointPlacement;
  fendrel_base::positioner::Positioner place =
      fendrel_base::positioner::positioner()
          .placement(PointPlacement{AnchorCorner::TopLeft, Point<Pixels>{layout.left, layout.top}})
          .window_margin(px(16));
  place.push_child(into_any_element(std::move(scoped)));
  // The distance from the top of the content area to the resting place: `insets.top + rest` equals
  // `layout.top`. With a margin of 76 on layer 1 it is 92.
  const float rest = layout.margin_top.value() + k_dialog_stack_step * static_cast<float>(m_layer_ix);
  auto slid = with_animation(std::move(place), ElementId::name(SharedString::from_static("slide-down")), animation,
                             [left = layout.left, top = layout.insets.top, rest](
                                 fendrel_base::positioner::Positioner p, float progress) {
                               // Replaces the resting placement given above on each step: with a
                               // top inset of 20 and a rest of 92 the panel starts at 20, is at 66
                               // at progress 0.5 and ends at 112.
                               return std::move(p).placement(PointPlacement{
                                   AnchorCorner::TopLeft, Point<Pixels>{left, px(top.value() + rest * progress)}});
                             });
  base = auto(std::move(base)).content(std::move(slid));

  // The layer number tells stacked dialogs apart, since the animations inside use the same names
  // in each of them.
  Stateful<Div> dialog_root = div().id(ElementId::named_integer(SharedString::from_static("dialog"), m_layer_ix));
  // The root covers the content area only and is anchored at the insets, so the overlay inside it
  // leaves the window's shadow band free.
  dialog_root.style().size.width = Length(layout.available.width);
  dialog_root.style().size.height = Length(layout.available.height);
  dialog_root.push_child(into_any_element(std::move(base)));
  return into_any_element(
      anchored().position(Point<Pixels>{layout.insets.left, layout.insets.top}).child(std::move(dialog_root)));
}

}  // namespace fendrel_component::dialog
