// The themed push button: a colour family with theme colours per state, an
// outline look, sizes and corner rounding, an optional leading icon, a label,
// extra children and a drop-down caret, loading and disabled behaviour, a
// focus ring, accessibility data, and the two application globals that
// change every button at once (`ButtonSkin`, `BareButtons`). It dresses the
// base library's button, which supplies the clickable, focusable element.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "fendrel/a11y/a11y.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel/action/action.h"
#include "fendrel/element/child_list.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"
#include "fendrel/view/any_view.h"
#include "fendrel/window/element_id.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/positioner/positioner.h"
#include "fendrel_component/button/button_icon.h"
#include "fendrel_component/button/colors.h"
#include "fendrel_component/icon/icon.h"
#include "fendrel_component/styled/size.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::button {

using styled::ComponentSize;

// The corner radius of a button. Plain value. Ordered as declared.
class ButtonRounded {
 public:
  enum class Kind : std::uint8_t { None, Small, Medium, Large, Custom };

  static const ButtonRounded None;
  static const ButtonRounded Small;
  static const ButtonRounded Medium;
  static const ButtonRounded Large;

  // `Medium`.
  constexpr ButtonRounded() = default;
  static constexpr ButtonRounded custom(fendrel::Pixels radius) { return ButtonRounded(Kind::Custom, radius.value()); }

  constexpr Kind kind() const { return m_kind; }
  // The radius for a theme radius of `theme_radius`: 0, half of it, it,
  // twice it, or the custom pixels (a negative, infinite or NaN radius
  // counts as 0, as for a custom size).
  fendrel::Pixels radius(fendrel::Pixels theme_radius) const;

  friend constexpr bool operator==(ButtonRounded a, ButtonRounded b) {
    return a.m_kind == b.m_kind && (a.m_kind != Kind::Custom || a.m_radius == b.m_radius);
  }

 private:
  constexpr ButtonRounded(Kind kind, float radius) : m_kind(kind), m_radius(radius) {}

  Kind m_kind = Kind::Medium;
  float m_radius = 0;
};

inline constexpr ButtonRounded ButtonRounded::None{ButtonRounded::Kind::None, 0};
inline constexpr ButtonRounded ButtonRounded::Small{ButtonRounded::Kind::Small, 0};
inline constexpr ButtonRounded ButtonRounded::Medium{ButtonRounded::Kind::Medium, 0};
inline constexpr ButtonRounded ButtonRounded::Large{ButtonRounded::Kind::Large, 0};

// The application-wide shadows of every button that keeps a visible fill.
// Installed with `App::set_global` (the theme presets install, replace or
// remove it); read at every render. Plain value.
struct ButtonSkin {
  std::vector<fendrel::BoxShadow> shadows;
  // For a filled `Primary` button.
  std::vector<fendrel::BoxShadow> primary_shadows;
  // Appended to the list while the button is pressed.
  std::vector<fendrel::BoxShadow> pressed_shadows;
};

// While installed, every `Default` or `Secondary` button renders as a plain
// `Ghost` button (its outline flag cleared). A marker; plain value.
struct BareButtons {};

// Which accessibility role the button announces. Plain value.
class ButtonRole {
 public:
  // The link role for `Link` buttons, the button role for all others.
  static constexpr ButtonRole unset() { return ButtonRole(Kind::Unset, fendrel::A11yRole::Unknown); }
  // No role.
  static constexpr ButtonRole cleared() { return ButtonRole(Kind::Cleared, fendrel::A11yRole::Unknown); }
  static constexpr ButtonRole named(fendrel::A11yRole role) { return ButtonRole(Kind::Named, role); }

  constexpr bool is_unset() const { return m_kind == Kind::Unset; }
  constexpr bool is_cleared() const { return m_kind == Kind::Cleared; }
  // The role written for a button of `variant`; none when cleared.
  constexpr std::optional<fendrel::A11yRole> resolve(const ButtonVariant& variant) const {
    switch (m_kind) {
      case Kind::Unset:
        return variant.is(ButtonVariant::Kind::Link) ? fendrel::A11yRole::Link : fendrel::A11yRole::Button;
      case Kind::Cleared:
        return std::nullopt;
      case Kind::Named:
        return m_role;
    }
    return fendrel::A11yRole::Button;
  }

  friend constexpr bool operator==(ButtonRole, ButtonRole) = default;

 private:
  enum class Kind : std::uint8_t { Unset, Cleared, Named };
  constexpr ButtonRole(Kind kind, fendrel::A11yRole role) : m_kind(kind), m_role(role) {}

  Kind m_kind;
  fendrel::A11yRole m_role;
};

// The action a text tooltip names, with the key context its binding is
// looked up in. Plain value; copies share the action.
struct ButtonTooltipBinding {
  std::shared_ptr<const fendrel::Action> action;
  std::optional<fendrel::SharedString> key_context;
};

// A text tooltip and its optional binding. Plain value.
struct ButtonTooltip {
  fendrel::SharedString text;
  std::optional<ButtonTooltipBinding> binding;
};

using ButtonClickHandler = std::function<void(const fendrel::ClickEvent&, fendrel::Window&, fendrel::App&)>;
using ButtonHoverHandler = std::function<void(bool, fendrel::Window&, fendrel::App&)>;
using ButtonTooltipBuilder = std::function<fendrel::AnyView(fendrel::Window&, fendrel::App&)>;

// Four flags, one per corner in the order top left, top right, bottom
// right, bottom left. Plain value.
struct ButtonCorners {
  bool top_left = true;
  bool top_right = true;
  bool bottom_right = true;
  bool bottom_left = true;

  friend constexpr bool operator==(const ButtonCorners&, const ButtonCorners&) = default;
};

// Four flags, one per side in the order top, right, bottom, left. Plain value.
struct ButtonBorders {
  bool top = true;
  bool right = true;
  bool bottom = true;
  bool left = true;

  friend constexpr bool operator==(const ButtonBorders&, const ButtonBorders&) = default;
};

// A component: built fresh by a view on every frame with chained settings,
// consumed by its render. The styling interface writes the base button's
// root style, which the render refines last, so the caller's settings win
// over the button's own colours. What outlives a frame is the focus handle,
// kept by the window under the button's id.
//
// Threading: main-thread-only; lives for one frame.
class Button : public fendrel::Styled<Button> {
 public:
  // A medium `Default` button with medium rounding and nothing in it.
  explicit Button(fendrel::ElementId id) : m_base(id), m_id(std::move(id)) {}
  // The named-integer id form.
  Button(std::string_view name, std::uint64_t index)
      : Button(fendrel::ElementId::named_integer(fendrel::SharedString(name), index)) {}
  // Dresses a base button made elsewhere under `id` (a dialog's close
  // control, say): its accessibility label, click handler and style stay
  // unless the themed button's own settings replace them.
  Button(fendrel_base::button::Button base, fendrel::ElementId id) : m_base(std::move(base)), m_id(std::move(id)) {}
  Button(Button&&) noexcept = default;
  Button& operator=(Button&&) noexcept = default;

  Button&& label(fendrel::SharedString label) && {
    m_label = std::move(label);
    return std::move(*this);
  }
  Button&& label(std::string_view label) && { return std::move(*this).label(fendrel::SharedString(label)); }
  Button&& label(const char* label) && { return std::move(*this).label(fendrel::SharedString(std::string_view(label))); }
  Button&& label(std::string label) && { return std::move(*this).label(fendrel::SharedString(std::move(label))); }
  // The leading icon: the built-in icon `name`, or an icon, spinner or ring.
  Button&& icon(icon::IconName name) && {
    m_icon.emplace(icon::Icon(name));
    return std::move(*this);
  }
  Button&& icon(ButtonIcon icon) && {
    m_icon.emplace(std::move(icon));
    return std::move(*this);
  }
  // A text tooltip without an action binding.
  Button&& tooltip(fendrel::SharedString text) && {
    m_tooltip = ButtonTooltip{std::move(text), std::nullopt};
    return std::move(*this);
  }
  Button&& tooltip(std::string_view text) && { return std::move(*this).tooltip(fendrel::SharedString(text)); }
  // A text tooltip that also names `action`, looked up in `key_context`.
  Button&& tooltip(fendrel::SharedString text, std::shared_ptr<const fendrel::Action> action,
                   std::optional<fendrel::SharedString> key_context = std::nullopt) && {
    m_tooltip = ButtonTooltip{std::move(text), ButtonTooltipBinding{std::move(action), std::move(key_context)}};
    return std::move(*this);
  }
  // A custom tooltip; it wins over a text tooltip.
  Button&& tooltip_builder(ButtonTooltipBuilder builder) && {
    m_tooltip_builder = std::make_shared<const ButtonTooltipBuilder>(std::move(builder));
    return std::move(*this);
  }
  Button&& tooltip_placement(std::optional<fendrel_base::positioner::PositionerSide> placement) && {
    m_tooltip_placement = placement;
    return std::move(*this);
  }
  Button&& accessibility_label(fendrel::SharedString label) && {
    m_accessibility_label = std::move(label);
    return std::move(*this);
  }
  // What a reader announces after the name: the line a row shows under its
  // title, for one.
  Button&& accessibility_description(fendrel::SharedString text) && {
    m_accessibility_description = std::move(text);
    return std::move(*this);
  }
  // The keys that press the button, as a reader announces them beside its
  // name ("Ctrl+1"); the name itself stays free of them.
  Button&& keyboard_shortcut(fendrel::SharedString keys) && {
    m_keyboard_shortcut = std::move(keys);
    return std::move(*this);
  }
  Button&& accessibility_label(std::string_view label) && {
    return std::move(*this).accessibility_label(fendrel::SharedString(label));
  }
  // Only the last handler counts.
  Button&& on_click(ButtonClickHandler handler) && {
    m_on_click = std::make_shared<const ButtonClickHandler>(std::move(handler));
    return std::move(*this);
  }
  // Called with true when the pointer enters the button, false when it leaves.
  Button&& on_hover(ButtonHoverHandler handler) && {
    m_on_hover = std::make_shared<const ButtonHoverHandler>(std::move(handler));
    return std::move(*this);
  }
  // Appended after the label, in call order: an element, an icon, a div, a text.
  template <class T>
  Button&& child(T&& value) && {
    if constexpr (std::is_convertible_v<T, std::string_view> && !std::is_same_v<std::remove_cvref_t<T>, fendrel::SharedString>)
      m_children.push(fendrel::into_any_element(fendrel::SharedString(std::string_view(value))));
    else
      m_children.push(fendrel::into_any_element(std::forward<T>(value)));
    return std::move(*this);
  }
  void push_child(fendrel::AnyElement child) { m_children.push(std::move(child)); }

  Button&& variant(ButtonVariant variant) && {
    m_variant = variant;
    return std::move(*this);
  }
  Button&& primary() && { return std::move(*this).variant(ButtonVariant::Primary); }
  Button&& secondary() && { return std::move(*this).variant(ButtonVariant::Secondary); }
  Button&& danger() && { return std::move(*this).variant(ButtonVariant::Danger); }
  Button&& info() && { return std::move(*this).variant(ButtonVariant::Info); }
  Button&& success() && { return std::move(*this).variant(ButtonVariant::Success); }
  Button&& warning() && { return std::move(*this).variant(ButtonVariant::Warning); }
  Button&& ghost() && { return std::move(*this).variant(ButtonVariant::Ghost); }
  Button&& link() && { return std::move(*this).variant(ButtonVariant::Link); }
  // (`Text` has no shorthand: `text` is the styling interface's text style.)
  Button&& custom(ButtonCustomVariant colors) && { return std::move(*this).variant(ButtonVariant::custom(colors)); }

  Button&& with_size(ComponentSize size) && {
    m_size = size;
    return std::move(*this);
  }
  Button&& xsmall() && { return std::move(*this).with_size(ComponentSize::XSmall); }
  Button&& small() && { return std::move(*this).with_size(ComponentSize::Small); }
  Button&& medium() && { return std::move(*this).with_size(ComponentSize::Medium); }
  Button&& large() && { return std::move(*this).with_size(ComponentSize::Large); }
  Button&& rounded(ButtonRounded rounded) && {
    m_rounded = rounded;
    return std::move(*this);
  }
  Button&& icon_size(ComponentSize size) && {
    m_icon_size = size;
    return std::move(*this);
  }
  Button&& loading_icon(icon::Icon icon) && {
    m_loading_icon = std::move(icon);
    return std::move(*this);
  }
  Button&& content_style(fendrel::StyleRefinement style) && {
    m_content_style = std::move(style);
    return std::move(*this);
  }
  // The hover group whose hover tints this button.
  Button&& group(fendrel::SharedString name) && {
    m_group = std::move(name);
    return std::move(*this);
  }
  Button&& group(std::string_view name) && { return std::move(*this).group(fendrel::SharedString(name)); }
  Button&& tab_index(std::int32_t index) && {
    m_tab_index = index;
    return std::move(*this);
  }
  Button&& corners(ButtonCorners corners) && {
    m_corners = corners;
    return std::move(*this);
  }
  Button&& borders(ButtonBorders borders) && {
    m_borders = borders;
    return std::move(*this);
  }
  Button&& disabled(bool disabled) && {
    m_disabled = disabled;
    return std::move(*this);
  }
  // The chosen state, drawn and read out (see the base button); a button
  // never given one reads as a plain button.
  Button&& selected(bool selected) && {
    m_selected = selected;
    return std::move(*this);
  }
  Button&& toggled(bool toggled) && {
    m_toggled = toggled;
    return std::move(*this);
  }
  // The selected look alone, read out as nothing.
  Button&& highlighted(bool highlighted) && {
    m_highlighted = highlighted;
    return std::move(*this);
  }
  Button&& outline(bool outline = true) && {
    m_outline = outline;
    return std::move(*this);
  }
  Button&& dropdown_caret(bool caret) && {
    m_dropdown_caret = caret;
    return std::move(*this);
  }
  Button&& tinted(bool tinted) && {
    m_tinted = tinted;
    return std::move(*this);
  }
  Button&& compact(bool compact = true) && {
    m_compact = compact;
    return std::move(*this);
  }
  Button&& loading(bool loading) && {
    m_loading = loading;
    return std::move(*this);
  }
  Button&& focus_ring(bool focus_ring) && {
    m_focus_ring = focus_ring;
    return std::move(*this);
  }
  Button&& tab_stop(bool tab_stop) && {
    m_tab_stop = tab_stop;
    return std::move(*this);
  }
  // Copied into the base element's hit-testing mode: a button over other
  // content can block their hover, or every pointer event, behind it.
  Button&& interactivity_flag(fendrel::HitboxMode mode) && {
    m_interactivity_flag = mode;
    return std::move(*this);
  }
  Button&& role(ButtonRole role) && {
    m_role = role;
    return std::move(*this);
  }
  // The handle the button tracks in place of the one kept under its id,
  // for an owner that gives the focus back to it.
  Button&& track_focus(const fendrel::FocusHandle& handle) && {
    m_base = auto(std::move(m_base)).track_focus(handle);
    return std::move(*this);
  }
  // The id a reader knows the button by: a button drawn anew under the same
  // id (its page shown again) is the same object to the reader.
  Button&& accessibility_id(fendrel::SharedString id) && {
    m_base.interactivity().extras().aria().author_id = std::move(id);
    return std::move(*this);
  }
  // The button stands for `handle`, held by an element around it (a menu's
  // highlighted row while the menu has the keys): the reader's focus is on
  // the button while the handle has the window's.
  Button&& a11y_focus(const fendrel::FocusHandle& handle) && {
    m_base.interactivity().extras().a11y_focus = handle;
    return std::move(*this);
  }
  // What an assistive technology's `action` on the button's node does.
  Button&& on_a11y_action(fendrel::A11yAction action, fendrel::A11yActionHandler handler) && {
    m_base.interactivity().extras().a11y_action_handlers.emplace_back(action, std::move(handler));
    return std::move(*this);
  }

  // For the styling interface: the base button's root style.
  fendrel::StyleRefinement& style() { return m_base.style(); }

  // The fields as set.
  const fendrel::ElementId& id() const { return m_id; }
  const std::optional<fendrel::SharedString>& label_text() const { return m_label; }
  // The name a reader hears: the accessible name, else the label.
  const std::optional<fendrel::SharedString>& accessible_name() const {
    return m_accessibility_label ? m_accessibility_label : m_label;
  }
  const std::optional<ButtonTooltip>& tooltip_text() const { return m_tooltip; }
  const std::shared_ptr<const ButtonTooltipBuilder>& tooltip_builder_fn() const { return m_tooltip_builder; }
  const std::optional<fendrel_base::positioner::PositionerSide>& placement() const { return m_tooltip_placement; }
  const ButtonVariant& button_variant() const { return m_variant; }
  ComponentSize button_size() const { return m_size; }
  std::size_t child_count() const { return m_children.size(); }

  // The dressed base button (the steps are in render.cpp).
  fendrel_base::button::Button render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  // The heap-owning fields are declared in the reverse of the order in which
  // a dropped button releases them (C++ destroys members bottom up): the id
  // first, then the base button, the icon, the label, the accessible name,
  // the children, the group, the content style, the tooltip, its builder,
  // the click and hover handlers and the loading icon.
  std::optional<icon::Icon> m_loading_icon;
  std::shared_ptr<const ButtonHoverHandler> m_on_hover;
  std::shared_ptr<const ButtonClickHandler> m_on_click;
  std::shared_ptr<const ButtonTooltipBuilder> m_tooltip_builder;
  std::optional<ButtonTooltip> m_tooltip;
  fendrel::StyleRefinement m_content_style;
  std::optional<fendrel::SharedString> m_group;
  fendrel::ChildList m_children;
  std::optional<fendrel::SharedString> m_accessibility_label;
  std::optional<fendrel::SharedString> m_keyboard_shortcut;
  std::optional<fendrel::SharedString> m_accessibility_description;
  std::optional<fendrel::SharedString> m_label;
  std::optional<ButtonIcon> m_icon;
  fendrel_base::button::Button m_base;
  fendrel::ElementId m_id;

  ButtonVariant m_variant;
  ComponentSize m_size = ComponentSize::Medium;
  ButtonRounded m_rounded;
  std::optional<ComponentSize> m_icon_size;
  std::optional<std::int32_t> m_tab_index;
  ButtonCorners m_corners;
  ButtonBorders m_borders;
  bool m_disabled = false;
  std::optional<bool> m_selected;
  std::optional<bool> m_toggled;
  bool m_highlighted = false;
  bool m_outline = false;
  bool m_dropdown_caret = false;
  bool m_tinted = false;
  bool m_compact = false;
  bool m_loading = false;
  bool m_focus_ring = true;
  bool m_tab_stop = true;
  std::optional<fendrel::HitboxMode> m_interactivity_flag;
  std::optional<fendrel_base::positioner::PositionerSide> m_tooltip_placement;
  ButtonRole m_role = ButtonRole::unset();
};

inline Button button(fendrel::ElementId id) { return Button(std::move(id)); }

// A dialog's close control as its dialog makes it: the base button "close"
// (labelled "Close", its click closing the dialog) dressed as a small,
// icon-only `Ghost` button with the close icon. For `DialogClose::trigger`.
inline Button dialog_close_button(fendrel_base::button::Button base) {
  return Button(std::move(base), fendrel::ElementId::name(fendrel::SharedString::from_static("close")))
      .ghost()
      .small()
      .icon(icon::IconName::Close);
}
inline Button button(std::string_view name, std::uint64_t index) { return Button(name, index); }

}  // namespace fendrel_component::button
