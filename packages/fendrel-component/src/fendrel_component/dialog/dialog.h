// The component library's modal dialog. A value, rebuilt every frame it is
// open: the window's dialog layer makes a fresh `Dialog(App&)`, passes it
// through the open dialog's builder, then gives it the open dialog's focus
// handle, its place in the stack and its text-selection scope, and renders
// it. It draws on the base library's dialog, which traps focus, turns Enter,
// Escape and presses on the overlay into closing requests and asks the
// callbacks here whether they may go on.
//
// How each input closes the topmost dialog:
// - Enter ("ui::Confirm", keyboard on, focus inside): `on_ok`; true closes
//   it with focus given back after the event, so that keys typed at once
//   reach the element that had focus.
// - Escape ("ui::Cancel", keyboard on, focus inside), the close button
//   (whatever `keyboard` says) and a left press on the tinted or untinted
//   overlay of the topmost dialog below the title bar: `on_cancel`; true
//   closes it and gives focus back at once.
// - `on_close` runs after the dialog is gone from the window state, so it
//   may open or close other dialogs.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/element/any_element.h"
#include "fendrel/element/child_list.h"
#include "fendrel/executor/instant.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/platform/window_params.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/dialog/dialog.h"
#include "fendrel_base/text_selection/text_selection.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/dialog/content.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::dialog {

// (click, window, app) -> whether the dialog may close.
using DialogRefusable = std::function<bool(const fendrel::ClickEvent&, fendrel::Window&, fendrel::App&)>;
using DialogCloseCallback = std::function<void(const fendrel::ClickEvent&, fendrel::Window&, fendrel::App&)>;
using DialogContentBuilder = std::shared_ptr<
    const std::function<content::DialogContent(content::DialogContent, fendrel::Window&, fendrel::App&)>>;

// The dialog's callbacks and the settings of the OK and Cancel buttons a
// caller puts into its footer. The dialog reads only the callbacks; the
// rest is kept, merged and carried into dialogs opened from a trigger.
// Plain value.
struct DialogButtonProps {
  std::optional<fendrel::SharedString> ok_text;
  std::optional<fendrel::SharedString> cancel_text;
  std::shared_ptr<const DialogRefusable> on_ok;
  std::shared_ptr<const DialogRefusable> on_cancel;
  std::shared_ptr<const DialogCloseCallback> on_close;
  std::optional<button::ButtonVariant> ok_variant;
  std::optional<button::ButtonVariant> cancel_variant;
  std::optional<bool> show_cancel;

  // Every field set in `other` replaces this one's; unset fields leave it.
  void merge(const DialogButtonProps& other);

  // `on_ok`, or one that accepts.
  DialogRefusable ok_handler() const;
  // `on_cancel`, or one that accepts.
  DialogRefusable cancel_handler() const;
  // `on_close`, or one that does nothing.
  DialogCloseCallback close_handler() const;
};

// The values rendering computes from the window and the dialog's sizes, in
// logical pixels. Plain value.
struct DialogLayout {
  // The window's own shadow band on each untiled edge of a window that
  // draws its decorations: its client inset, 20 px while it has none.
  fendrel::Edges<fendrel::Pixels> insets;
  fendrel::Size<fendrel::Pixels> available;
  fendrel::Pixels margin_top;
  fendrel::Pixels width;
  // Window coordinates of the panel at rest.
  fendrel::Pixels left;
  fendrel::Pixels top;
  fendrel::Pixels max_height;
  fendrel::Edges<fendrel::Pixels> paddings;
  // Between the panel's blocks, both ways: max(top padding, 8).
  fendrel::Pixels gap;
  // The close button's offsets from the panel's top and right edges.
  fendrel::Pixels close_top;
  fendrel::Pixels close_right;

  friend bool operator==(const DialogLayout&, const DialogLayout&) = default;
};

// What the layout is computed from. Lengths that are negative or not a
// number count as 0 (an infinite width or margin as the most the window
// allows), so nothing of the kind reaches layout. Plain value.
struct DialogLayoutInput {
  fendrel::Decorations decorations;
  std::optional<fendrel::Pixels> client_inset;
  fendrel::Size<fendrel::Pixels> viewport;
  fendrel::Pixels width{448};
  std::optional<fendrel::Pixels> margin_top;
  std::size_t layer_ix = 0;
  // Resolved to pixels; unset ones are 16.
  fendrel::Edges<std::optional<fendrel::Pixels>> paddings;
};

DialogLayout dialog_layout(const DialogLayoutInput& input);

// A padding of a style in pixels: rems times `rem_size`, a fraction times
// `font_size`; none stays none.
std::optional<fendrel::Pixels> resolve_dialog_padding(std::optional<fendrel::DefiniteLength> padding,
                                                      fendrel::Pixels rem_size, fendrel::Pixels font_size);

// The entrance curve's value at linear progress `t`: 2.16t − 1.32t² + 0.16t³,
// the cubic Bézier through (1/3, 0.72) and (2/3, 1).
float dialog_ease(float t);

// The dialog's own shadows at `opacity`, for a window without a popup skin:
// two black shadows of alpha 0.1 × the opacity, clamped to 0..1 after the
// product (so alpha 1 only at opacity 10); offsets (0, 20) and (0, 8),
// blurs 25 and 10, spreads −5 and −6.
std::vector<fendrel::BoxShadow> dialog_fallback_shadow(float opacity);

// How long a dialog takes to open: its overlay fades in and its panel
// slides down over this time.
fendrel::Duration opening_duration();

// A component: lives for one frame and is consumed by `render`.
// Threading: main-thread-only.
class Dialog : public fendrel::Styled<Dialog>, public fendrel::ParentElement<Dialog> {
 public:
  // A new base dialog and focus handle, 448 px wide, the close button, the
  // overlay (closing on presses, untinted) and the keyboard on, layer 0,
  // scope 0, nothing else set.
  explicit Dialog(fendrel::App& app);
  Dialog(Dialog&&) noexcept = default;
  Dialog& operator=(Dialog&&) noexcept = default;

  // -------------------------------------------------------------------------
  // Builder operations: each takes the dialog and gives it back.

  Dialog&& title(fendrel::SharedString text) &&;
  Dialog&& title(std::string_view text) && { return std::move(*this).title(fendrel::SharedString(text)); }
  Dialog&& title(const char* text) && { return std::move(*this).title(fendrel::SharedString(std::string_view(text))); }
  Dialog&& title(std::string text) && { return std::move(*this).title(fendrel::SharedString(std::move(text))); }
  template <class T>
  Dialog&& header(T&& element) && {
    m_header.emplace(fendrel::into_any_element(std::forward<T>(element)));
    return std::move(*this);
  }
  template <class T>
  Dialog&& footer(T&& element) && {
    m_footer.emplace(fendrel::into_any_element(std::forward<T>(element)));
    return std::move(*this);
  }
  // When set, the dialog renders only this element, which opens a copy of
  // the dialog (its sizes, flags, style, callbacks and content builder, not
  // its title, header, footer or children) when pressed.
  template <class T>
  Dialog&& trigger(T&& element) && {
    m_trigger.emplace(fendrel::into_any_element(std::forward<T>(element)));
    return std::move(*this);
  }
  // Replaces an earlier content builder.
  template <class F>
  Dialog&& content(F&& build) && {
    m_content_builder = std::make_shared<
        const std::function<content::DialogContent(content::DialogContent, fendrel::Window&, fendrel::App&)>>(
        std::forward<F>(build));
    return std::move(*this);
  }
  Dialog&& content_builder(DialogContentBuilder build) && {
    m_content_builder = std::move(build);
    return std::move(*this);
  }
  Dialog&& width(fendrel::Pixels width) && {
    m_width = width;
    return std::move(*this);
  }
  Dialog&& max_width(fendrel::Pixels width) && {
    m_max_width = width;
    return std::move(*this);
  }
  // From the top of the window's content area; none is a tenth of its
  // height.
  Dialog&& margin_top(fendrel::Pixels margin) && {
    m_margin_top = margin;
    return std::move(*this);
  }
  Dialog&& close_button(bool show) && {
    m_close_button = show;
    return std::move(*this);
  }
  // Whether an overlay covers the window behind the panel.
  Dialog&& overlay(bool overlay) && {
    m_overlay = overlay;
    return std::move(*this);
  }
  Dialog&& overlay_closable(bool closable) && {
    m_overlay_closable = closable;
    return std::move(*this);
  }
  Dialog&& keyboard(bool keyboard) && {
    m_keyboard = keyboard;
    return std::move(*this);
  }
  Dialog&& on_ok(DialogRefusable f) && {
    m_button_props.on_ok = std::make_shared<const DialogRefusable>(std::move(f));
    return std::move(*this);
  }
  Dialog&& on_cancel(DialogRefusable f) && {
    m_button_props.on_cancel = std::make_shared<const DialogRefusable>(std::move(f));
    return std::move(*this);
  }
  Dialog&& on_close(DialogCloseCallback f) && {
    m_button_props.on_close = std::make_shared<const DialogCloseCallback>(std::move(f));
    return std::move(*this);
  }
  // Merges: what `props` sets replaces the dialog's.
  Dialog&& button_props(const DialogButtonProps& props) && {
    m_button_props.merge(props);
    return std::move(*this);
  }

  // Set by the dialog layer, whatever the builder set; a builder may call
  // them too, to no effect.
  Dialog&& focus_handle(fendrel::FocusHandle handle) && {
    m_focus_handle = std::move(handle);
    return std::move(*this);
  }
  Dialog&& layer_ix(std::size_t index) && {
    m_layer_ix = index;
    return std::move(*this);
  }
  Dialog&& selection_scope(fendrel_base::text_selection::TextSelectionScopeId scope) && {
    m_selection_scope = scope;
    return std::move(*this);
  }
  // Paints the overlay in the theme's "overlay" colour; the layer sets it on
  // the topmost dialog that wants an overlay.
  Dialog&& overlay_visible(bool visible) && {
    m_overlay_visible = visible;
    return std::move(*this);
  }

  void set_overlay_visible(bool visible) { m_overlay_visible = visible; }

  // For the builder mixins.
  fendrel::StyleRefinement& style() { return m_style; }
  void push_child(fendrel::AnyElement child) { m_children.push(std::move(child)); }

  // -------------------------------------------------------------------------
  // Reading

  const fendrel::StyleRefinement& style() const { return m_style; }
  const DialogButtonProps& button_props() const { return m_button_props; }
  const DialogContentBuilder& content_builder() const { return m_content_builder; }
  const fendrel::FocusHandle& focus_handle() const { return m_focus_handle; }
  std::size_t layer_ix() const { return m_layer_ix; }
  fendrel_base::text_selection::TextSelectionScopeId selection_scope() const { return m_selection_scope; }
  fendrel::Pixels width() const { return m_width; }
  std::optional<fendrel::Pixels> max_width() const { return m_max_width; }
  std::optional<fendrel::Pixels> margin_top() const { return m_margin_top; }
  bool close_button() const { return m_close_button; }
  bool overlay() const { return m_overlay; }
  bool overlay_closable() const { return m_overlay_closable; }
  bool overlay_visible() const { return m_overlay_visible; }
  bool keyboard() const { return m_keyboard; }
  bool has_title() const { return m_title.has_value(); }
  bool has_header() const { return m_header.has_value(); }
  bool has_footer() const { return m_footer.has_value(); }
  bool has_trigger() const { return m_trigger.has_value(); }
  std::size_t child_count() const { return m_children.size(); }

  // The layout of this dialog in `window` now.
  DialogLayout layout(const fendrel::Window& window) const;

  // Closes the topmost dialog, giving focus back right after the current
  // event; fatal in a window without the component state.
  static void defer_close_dialog(fendrel::Window& window, fendrel::App& app);

  // The trigger form when a trigger is set, else the dialog layer: the
  // overlay and the panel, fading and sliding in.
  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;
  // The trigger alone, opening a copy of this dialog's template when pressed.
  fendrel::AnyElement render_trigger(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::AnyElement render_dialog(fendrel::Window& window, fendrel::App& app) &&;

  fendrel_base::dialog::Dialog m_base;
  fendrel::StyleRefinement m_style;
  fendrel::ChildList m_children;
  std::optional<fendrel::AnyElement> m_trigger;
  std::optional<fendrel::AnyElement> m_title;
  std::optional<fendrel::AnyElement> m_header;
  std::optional<fendrel::AnyElement> m_footer;
  DialogContentBuilder m_content_builder;
  DialogButtonProps m_button_props;
  fendrel::FocusHandle m_focus_handle;
  std::size_t m_layer_ix = 0;
  fendrel_base::text_selection::TextSelectionScopeId m_selection_scope;
  std::optional<fendrel::Pixels> m_max_width;
  std::optional<fendrel::Pixels> m_margin_top;
  fendrel::Pixels m_width{448};
  bool m_close_button = true;
  bool m_overlay = true;
  bool m_overlay_closable = true;
  bool m_overlay_visible = false;
  bool m_keyboard = true;
};

}  // namespace fendrel_component::dialog
