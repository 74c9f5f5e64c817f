// The component library's text elements over the base library's rich-text
// view: `TextView`, which lays its base view out dressed in the component
// style (resolved against the theme) and the fade-in of streamed text, and
// `Text`, a control's label: a plain string or such a view.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "fendrel/element/any_element.h"
#include "fendrel/element/element.h"
#include "fendrel/entity/entity.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/element_id.h"
#include "fendrel_base/text/stream_fade.h"
#include "fendrel_base/text/text_view.h"
#include "fendrel_component/text/style.h"

namespace fendrel_component::text::compat {

using BaseTextView = fendrel_base::text::text_view::TextView;
using fendrel_base::text::TextViewMotion;
using fendrel_base::text::text_view::TextViewState;

// The fade that `stream_fade(true)` gives: ease-out over 280 ms, new words
// starting 10 ms apart.
TextViewMotion stream_fade_motion();
// The motion that `stream_fade(false)` gives: no fade at all.
TextViewMotion no_fade_motion();

// The type-erased base view that request layout laid out, for prepaint and
// paint. Move-only.
struct TextViewLayoutState {
  std::optional<fendrel::AnyElement> inner;
};

// A value built afresh every frame; a copy copies the inner view and the
// style and shares what they share. Nothing of it outlives the frame: the
// base library's state entity keeps the document, selection, scroll and
// fade. Threading: main-thread-only.
class TextView {
 public:
  using RequestLayoutState = TextViewLayoutState;
  using PrepaintState = fendrel::NoState;

  // A view of `state`; its id is the entity's id in decimal, so views of one
  // entity have equal ids in every frame.
  explicit TextView(fendrel::Entity<TextViewState> state);
  // A view that keeps a state of its own in the window, made from `text`.
  static TextView markdown(fendrel::SharedString id, fendrel::SharedString text);

  TextView(const TextView&) = default;
  TextView& operator=(const TextView&) = default;
  TextView(TextView&&) noexcept = default;
  TextView& operator=(TextView&&) noexcept = default;

  // The component style, resolved over the theme at every layout.
  TextView&& style(style::TextViewStyle style) && {
    m_style = std::move(style);
    return std::move(*this);
  }
  // An explicit motion; it wins over `stream_fade`.
  TextView&& motion(TextViewMotion motion) && {
    m_motion = std::move(motion);
    return std::move(*this);
  }
  // On: streamed text fades in (`stream_fade_motion`); off: it never fades.
  // Unset, the inner view's own motion applies.
  TextView&& stream_fade(bool on) && {
    m_stream_fade = on;
    return std::move(*this);
  }
  // Configures the inner view with the base library's builders:
  // `f(BaseTextView) -> BaseTextView`.
  template <class F>
  TextView&& with_inner(F&& f) && {
    m_inner = std::forward<F>(f)(std::move(m_inner));
    return std::move(*this);
  }

  const BaseTextView& inner() const { return m_inner; }
  const std::optional<style::TextViewStyle>& component_style() const { return m_style; }
  const std::optional<TextViewMotion>& component_motion() const { return m_motion; }
  std::optional<bool> stream_fade_setting() const { return m_stream_fade; }

  // The copy of the inner view that layout lays out: the resolved style and
  // the highlighter of a non-default highlight theme when a style is set,
  // and the motion chosen by `motion`, else `stream_fade`, else the inner
  // view's own. The element itself is left as it is.
  BaseTextView dressed_inner(const fendrel::App& app) const;

  // Element operations.
  std::optional<fendrel::ElementId> id() const { return m_id; }
  std::pair<fendrel::LayoutId, TextViewLayoutState> request_layout(const std::optional<fendrel::GlobalElementId>&,
                                                                   fendrel::Window& window, fendrel::App& app);
  fendrel::NoState prepaint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<fendrel::Pixels>,
                            TextViewLayoutState& state, fendrel::Window& window, fendrel::App& app);
  void paint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<fendrel::Pixels>,
             TextViewLayoutState& state, fendrel::NoState&, fendrel::Window& window, fendrel::App& app);

 private:
  TextView(fendrel::ElementId id, BaseTextView inner) : m_id(std::move(id)), m_inner(std::move(inner)) {}

  fendrel::ElementId m_id;
  BaseTextView m_inner;
  std::optional<style::TextViewStyle> m_style;
  std::optional<TextViewMotion> m_motion;
  std::optional<bool> m_stream_fade;
};

// What the application's link chips and diagram renderer hook into a text
// view: usually markdown extensions registered on its inner view.
class TextViewPlugin {
 public:
  virtual ~TextViewPlugin();
  virtual TextView setup(TextView view) const = 0;
};

// A control's label: a shared string, or a text view boxed so that a plain
// label stays small. A component: rendered once, as plain text in the
// inherited text style or as the view. Move-only.
class Text {
 public:
  Text(fendrel::SharedString plain) : m_value(std::move(plain)) {}  // NOLINT(google-explicit-constructor)
  Text(const char* plain) : m_value(fendrel::SharedString(std::string(plain))) {}  // NOLINT(google-explicit-constructor)
  Text(std::string plain) : m_value(fendrel::SharedString(std::move(plain))) {}  // NOLINT(google-explicit-constructor)
  Text(TextView view) : m_value(std::make_unique<TextView>(std::move(view))) {}  // NOLINT(google-explicit-constructor)

  Text(Text&&) noexcept = default;
  Text& operator=(Text&&) noexcept = default;

  const fendrel::SharedString* plain() const { return std::get_if<fendrel::SharedString>(&m_value); }
  const TextView* view() const {
    const auto* boxed = std::get_if<std::unique_ptr<TextView>>(&m_value);
    return boxed ? boxed->get() : nullptr;
  }

  // The string itself, or the text of the view's state entity; "" for a
  // markdown view, whose state the window keeps.
  fendrel::SharedString get_text(fendrel::App& app) const;

  // A string that is not UTF-8 shows each bad sequence as U+FFFD.
  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  std::variant<fendrel::SharedString, std::unique_ptr<TextView>> m_value;
};

}  // namespace fendrel_component::text::compat
