// The find panel's bar: the query row (query field with the case toggle,
// the replace-mode toggle, previous, next, the match counter, close) and,
// in replace mode, the replacement row. Nothing at all while closed.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/keymap/key_context.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/element_ext/element_ext.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/icon/icon.h"
#include "fendrel_component/input/input.h"
#include "fendrel_component/input/search.h"
#include "fendrel_component/label.h"
#include "fendrel_component/locale.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::input::search {

using namespace fendrel;
namespace base_input = fendrel_base::input;
using fendrel_base::input::CaseFolding;
using button::Button;
using button::ButtonClickHandler;
using button::ButtonVariant;
using label::Label;

// Zero is handled first because `count - 1` would wrap round. Index 0 of 5 gives "1/5", and a
// stale index 9 of 5 is clamped to 4 and gives "5/5".
std::string counter_text(std::size_t current, std::size_t count) {
  if (count == 0)
    return "0/0";
  return std::to_string(std::min(current, count - 1) + 1) + "/" + std::to_string(count);
}

namespace {

DefiniteLength rem(float count) { return DefiniteLength(rems(count)); }

// The same distance between columns and between rows.
SizeRefinement<DefiniteLength> gap_of(float count) { return {rem(count), rem(count)}; }

ElementId name_id(const char* name) { return ElementId::name(SharedString::from_static(name)); }

// An icon button of the bar's top row.
Button bar_button(const char* id, icon::IconName icon) {
  return Button(name_id(id)).icon(icon).xsmall().variant(ButtonVariant::Ghost);
}

// Runs during prepaint, after the elements of this frame were built, so the stored width serves
// the next render. A width of 240 is kept, while infinite, NaN, zero or negative ones become 0. It
// does not notify: a redraw asked for from every prepaint would never come to rest.
template <class M>
void store_query_width(const Entity<SearchPanel<M>>& panel, Bounds<Pixels> bounds, App& app) {
  const float width = bounds.size.width.value();
  app.update_entity(panel, [&](SearchPanel<M>& p, Context<SearchPanel<M>>&) {
    p.set_query_width(std::isfinite(width) && width > 0.0f ? width : 0.0f);
  });
}

template <class M>
fendrel_base::element_ext::PrepaintCallback query_width_probe(Entity<SearchPanel<M>> panel) {
  // The callback owns its panel handle, because it runs after `render` has returned.
  return [panel = std::move(panel)](Bounds<Pixels> bounds, Window&, App& app) {
    store_query_width(panel, bounds, app);
  };
}

// A click handler that runs `op(panel, window, cx)` in an update of the panel.
template <class M, class Op>
ButtonClickHandler panel_click(const Context<SearchPanel<M>>& cx, Op op) {
  // `op` is copied into the handler, which outlives this call. The click event itself is dropped,
  // so mouse details never reach the panel's operations.
  return cx.template listener<ClickEvent>(
      [op](SearchPanel<M>& panel, const ClickEvent&, Window& window, Context<SearchPanel<M>>& pcx) {
        op(panel, window, pcx);
      });
}

// `M` and `A` are given by the caller and only `F` is deduced. The result is a `std::function`
// with the exact signature for the action type `A`, ready to be handed to `on_action`.
template <class M, class A, class F>
std::function<void(const A&, Window&, App&)> panel_action(const Context<SearchPanel<M>>& cx, F f) {
  return std::function<void(const A&, Window&, App&)>(cx.template listener<A>(std::move(f)));
}

}  // namespace

// Draws from the panel's copy of the session, not from the live input, apart from asking whether
// replacing is allowed. The open check comes first, so a closed panel builds no elements. Replace
// mode is settled next, because the toggle in the top row and the replacement row both depend on
// it.
template <class M>
AnyElement SearchPanel<M>::render(Window& window, Cx& cx) {
  // 1.
  if (!m_session.open())
    return into_any_element(Empty{});
  const theme::Theme& theme = theme::Theme::global(cx);
  // 2.
  const bool replaceable = this->replaceable(cx);
  // An input that became read-only or disabled, or is gone, loses replace mode here, so that
  // `cycle_focus` also stops offering the hidden field.
  if (!replaceable)
    m_session.set_replace_mode(false);
  // 3.
  const std::size_t count = m_session.matcher().matches()->size();
  // Without matches, previous, next and both replace buttons are disabled and the counter is
  // muted.
  const bool none = count == 0;
  // The button shows as pressed for exact matching, although its id reads "case-insensitive".
  const bool case_selected = m_session.folding() == CaseFolding::Exact;

  // The case toggle inside the query field.
  Button case_toggle = Button(name_id("case-insensitive"))
                           .icon(icon::IconName::CaseSensitive)
                           .xsmall()
                           .variant(ButtonVariant::Text)
                           .compact()
                           .selected(case_selected)
                           .toggled(case_selected)
                           .on_click(panel_click<M>(cx, [](Self& p, Window&, Cx& pcx) { p.toggle_case(pcx); }));
  // The element is built anew on each render, while the text, selection and focus live in the
  // `m_query_input` entity and so survive.
  Input query = Input(TextInputState(m_query_input)).with_size(ComponentSize::Small).focus_border(false);
  query.style().size.width = Length(relative(1));
  query.style().box_shadow = std::vector<BoxShadow>{};
  // As a suffix the toggle sits inside the field, so its width is part of the area measured below.
  query = auto(std::move(query)).suffix(std::move(case_toggle));

  Div area = div();
  StyleRefinement& as = area.style();
  as.display = Display::Flex;
  as.flex_direction = FlexDirection::Row;
  as.position = Position::Relative;
  // With grow and shrink at 1 and a basis of 0, the area takes what the rest of the row leaves. In
  // a row of 600 px where the other items and gaps need 200, it gets 400.
  as.flex_grow = 1.0f;
  as.flex_shrink = 1.0f;
  as.flex_basis = Length(relative(0));
  as.gap = gap_of(0.25f);
  area.push_child(into_any_element(std::move(query)));
  // Measures the whole query area so that the replacement field can be given the same width.
  area = fendrel_base::element_ext::on_prepaint(std::move(area), query_width_probe<M>(cx.entity()));

  Div top = div();
  StyleRefinement& ts = top.style();
  ts.display = Display::Flex;
  ts.flex_direction = FlexDirection::Row;
  ts.align_items = AlignItems::Center;
  ts.size.width = Length(relative(1));
  ts.gap = gap_of(0.5f);
  top.push_child(into_any_element(std::move(area)));
  // Left out altogether, not just disabled, when the input does not allow replacing.
  if (replaceable) {
    const bool on = m_session.replace_mode();
    top.push_child(into_any_element(
        bar_button("replace-mode", icon::IconName::Replace)
            .selected(on)
            .toggled(on)
            .on_click(panel_click<M>(cx, [](Self& p, Window& w, Cx& pcx) { p.toggle_replace_mode(w, pcx); }))));
  }
  // Goes through the same `prev` as Shift+Enter, so button and key wrap alike.
  top.push_child(into_any_element(bar_button("prev", icon::IconName::ChevronLeft)
                                      .disabled(none)
                                      .on_click(panel_click<M>(cx, [](Self& p, Window& w, Cx& pcx) { p.prev(w, pcx); }))));
  top.push_child(into_any_element(bar_button("next", icon::IconName::ChevronRight)
                                      .disabled(none)
                                      .on_click(panel_click<M>(cx, [](Self& p, Window& w, Cx& pcx) { p.next(w, pcx); }))));
  // Index and count come from the same copy, so they belong together.
  Label counter(SharedString(counter_text(m_session.matcher().current(), count)));
  // A minimum width keeps the close button still while the counter grows, say from "9/9" to
  // "10/12", as long as the text fits in 4 rem.
  counter.style().min_size.width = Length(rem(4.0f));
  counter.style().text.text_align = TextAlign::Left;
  if (none)
    counter.style().text.color = theme.colors.muted_foreground;
  top.push_child(into_any_element(std::move(counter)));
  Div spacer = div();
  spacer.style().size.width = Length(rem(1.75f));
  top.push_child(into_any_element(std::move(spacer)));
  top.push_child(into_any_element(bar_button("close", icon::IconName::Close)
                                      .on_click(panel_click<M>(cx, [](Self& p, Window& w, Cx& pcx) {
                                        // `true` hands the focus back to the searched input, as
                                        // Escape does.
                                        p.hide_with_focus(true, w, pcx);
                                      }))));

  // The panel has no focus handle of its own; the root below tracks the query field's.
  const FocusHandle query_focus = m_query_input.read(cx).focus_handle();
  // This and the next four handlers sit on the root, so one set serves both fields: an action that
  // a field lets through bubbles up to here. Each forwards to the panel method that consumes it.
  std::function<void(const base_input::Enter&, Window&, App&)> on_enter = panel_action<M, base_input::Enter>(
      cx, [](Self& p, const base_input::Enter& a, Window& w, Cx& c) { p.on_action_enter(a, w, c); });
  std::function<void(const base_input::Escape&, Window&, App&)> on_escape = panel_action<M, base_input::Escape>(
      cx, [](Self& p, const base_input::Escape& a, Window& w, Cx& c) { p.on_action_escape(a, w, c); });
  std::function<void(const base_input::IndentInline&, Window&, App&)> on_tab =
      panel_action<M, base_input::IndentInline>(
          cx, [](Self& p, const base_input::IndentInline& a, Window& w, Cx& c) { p.on_action_tab(a, w, c); });
  std::function<void(const base_input::OutdentInline&, Window&, App&)> on_tab_prev =
      panel_action<M, base_input::OutdentInline>(
          cx, [](Self& p, const base_input::OutdentInline& a, Window& w, Cx& c) { p.on_action_tab_prev(a, w, c); });
  std::function<void(const base_input::Replace&, Window&, App&)> on_replace = panel_action<M, base_input::Replace>(
      cx, [](Self& p, const base_input::Replace& a, Window& w, Cx& c) { p.on_action_replace(a, w, c); });
  // Key bindings can be limited to this panel by the context name "SearchPanel", so changing that
  // string would cut off any binding that uses it. The id again comes last, as it turns the `Div`
  // into a `Stateful<Div>`.
  Stateful<Div> root = div()
                           .key_context(KeyContext::parse("SearchPanel"))
                           .track_focus(query_focus)
                           .on_action<base_input::Enter>(std::move(on_enter))
                           .on_action<base_input::Escape>(std::move(on_escape))
                           .on_action<base_input::IndentInline>(std::move(on_tab))
                           .on_action<base_input::OutdentInline>(std::move(on_tab_prev))
                           .on_action<base_input::Replace>(std::move(on_replace))
                           .id(name_id("search-panel"));
  StyleRefinement& rs = root.style();
  rs.display = Display::Flex;
  rs.flex_direction = FlexDirection::Column;
  rs.align_items = AlignItems::Center;
  rs.size.width = Length(relative(1));
  rs.padding.top = rem(0.5f);
  rs.padding.bottom = rem(0.5f);
  rs.padding.left = rem(0.75f);
  rs.padding.right = rem(0.75f);
  rs.gap = gap_of(0.25f);
  rs.background = Fill(theme.tokens.popover_background.paint);
  rs.border_widths.bottom = AbsoluteLength(px(1));
  rs.border_color = theme.colors.border;
  // Half the theme's radius: a theme radius of 6 px gives corners of 3 px.
  rs.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(theme.radius.value() / 2.0f)));
  rs.text.font_family = theme.font_family;
  root.push_child(into_any_element(std::move(top)));

  // The second row exists only in replace mode. Its field keeps its text while hidden, since that
  // lives in `m_replace_input`.
  if (replaceable && m_session.replace_mode()) {
    Input replacement = Input(TextInputState(m_replace_input)).with_size(ComponentSize::Small).focus_border(false);
    // The width comes from the latest prepaint, which lines this field up with the query area
    // above. It is 0 until a first prepaint has run, and follows a resize one render later.
    replacement.style().size.width = Length(DefiniteLength(AbsoluteLength(px(m_query_width))));
    replacement.style().box_shadow = std::vector<BoxShadow>{};
    Div row = div();
    StyleRefinement& ws = row.style();
    ws.display = Display::Flex;
    ws.flex_direction = FlexDirection::Row;
    ws.align_items = AlignItems::Center;
    ws.size.width = Length(relative(1));
    ws.gap = gap_of(0.5f);
    row.push_child(into_any_element(std::move(replacement)));
    // The label is translated on every render, so a changed language shows at the next draw.
    row.push_child(into_any_element(Button(name_id("replace-one"))
                                        .small()
                                        .label(SharedString(std::string(locale::translate("Input.Replace"))))
                                        .disabled(none)
                                        .on_click(panel_click<M>(cx, [](Self& p, Window& w, Cx& pcx) {
                                          p.replace_next(w, pcx);
                                        }))));
    // Unlike the button before it, this one passes through `replace` with `all` set, so every
    // match changes in one go.
    row.push_child(into_any_element(Button(name_id("replace-all"))
                                        .small()
                                        .label(SharedString(std::string(locale::translate("Input.Replace All"))))
                                        .disabled(none)
                                        .on_click(panel_click<M>(cx, [](Self& p, Window& w, Cx& pcx) {
                                          p.replace_all(w, pcx);
                                        }))));
    root.push_child(into_any_element(std::move(row)));
  }
  // The window is not needed to build the bar; the cast keeps the compiler from warning about an
  // unused parameter.
  static_cast<void>(window);
  return into_any_element(std::move(root));
}

// The class instantiations in search.cpp cannot generate `render`, because its body is visible
// only here. Without these lines its callers would fail to link.
template AnyElement SearchPanel<InputMode>::render(Window&, Context<SearchPanel<InputMode>>&);
template AnyElement SearchPanel<TextareaMode>::render(Window&, Context<SearchPanel<TextareaMode>>&);
template AnyElement SearchPanel<EditorMode>::render(Window&, Context<SearchPanel<EditorMode>>&);

}  // namespace fendrel_component::input::search
