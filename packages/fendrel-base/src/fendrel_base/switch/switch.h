// The unstyled on/off switch, in three parts that the caller composes:
// `Switch`, the focusable stateful div that announces itself as a switch and
// reports each click as the value it asks for, and its `SwitchTrack` and
// `SwitchThumb`. The owner keeps the value and re-renders after `on_change`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fendrel/element/child_list.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/element_id.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/control.h"

namespace fendrel_base::switch_ {

// Per-state styles over the caller's own. Plain values.
struct SwitchStyles {
  fendrel::StyleRefinement checked;
  fendrel::StyleRefinement disabled;
};
using SwitchTrackStyles = SwitchStyles;
using SwitchThumbStyles = SwitchStyles;

using ChangeHandler = std::function<void(bool requested, const fendrel::ClickEvent&, fendrel::Window&, fendrel::App&)>;

// Threading (all three): main-thread-only; lives for one frame and is
// consumed by its render.
class Switch : public FocusableControl<Switch> {
 public:
  explicit Switch(fendrel::ElementId id) : FocusableControl(std::move(id)) {}
  Switch(Switch&&) noexcept = default;
  Switch& operator=(Switch&&) noexcept = default;

  Switch&& checked(bool checked) && {
    m_checked = checked;
    return std::move(*this);
  }
  template <class F>
  Switch&& styles(F&& f) && {
    m_styles = std::forward<F>(f)(std::move(m_styles));
    return std::move(*this);
  }
  Switch&& on_change(ChangeHandler handler) && {
    m_on_change = std::make_shared<const ChangeHandler>(std::move(handler));
    return std::move(*this);
  }

  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  SwitchStyles m_styles;
  std::shared_ptr<const ChangeHandler> m_on_change;
  bool m_checked = false;
};

// The parts: `Base` is a stateful div for the track and a plain div for the
// thumb; neither has focus, listeners or an accessibility node of its own.
template <class Base, class Derived>
class SwitchPart : public fendrel::Styled<Derived>, public fendrel::ParentElement<Derived> {
 public:
  Derived&& disabled(bool disabled) && {
    m_disabled = disabled;
    return std::move(self());
  }
  template <class F>
  Derived&& styles(F&& f) && {
    m_styles = std::forward<F>(f)(std::move(m_styles));
    return std::move(self());
  }

  Base render(fendrel::Window& window, fendrel::App& app) &&;

  fendrel::StyleRefinement& style() { return m_style; }
  void push_child(fendrel::AnyElement child) { m_children.push(std::move(child)); }

 protected:
  SwitchPart(Base base, bool checked) : m_base(std::move(base)), m_checked(checked) {}
  SwitchPart(SwitchPart&&) noexcept = default;
  SwitchPart& operator=(SwitchPart&&) noexcept = default;

  Base m_base;
  fendrel::StyleRefinement m_style;
  SwitchStyles m_styles;
  fendrel::ChildList m_children;
  bool m_checked = false;
  bool m_disabled = false;

 private:
  Derived& self() { return static_cast<Derived&>(*this); }
};

class SwitchTrack : public SwitchPart<fendrel::Stateful<fendrel::Div>, SwitchTrack>,
                    public fendrel::InteractiveElement<SwitchTrack> {
 public:
  // The switch passes a child id made of its own id and a name.
  explicit SwitchTrack(fendrel::ElementId id) : SwitchPart(fendrel::div().id(id), false), m_id(std::move(id)) {}
  SwitchTrack(SwitchTrack&&) noexcept = default;
  SwitchTrack& operator=(SwitchTrack&&) noexcept = default;

  SwitchTrack&& checked(bool checked) && {
    m_checked = checked;
    return std::move(*this);
  }

  fendrel::Interactivity& interactivity() { return m_base.interactivity(); }
  using SwitchPart::style;

  // The id the track was made with.
  const fendrel::ElementId& element_id() const { return m_id; }
  // The hover callback set so far, taken out of the track (none left
  // behind), so that a listener installed over it can still call it.
  std::shared_ptr<std::function<void(bool, fendrel::Window&, fendrel::App&)>> take_hover_listener() {
    fendrel::PointerExtras* pointer = m_base.interactivity().pointer_extras_if();
    if (!pointer)
      return nullptr;
    return std::exchange(pointer->hover_listener, nullptr);
  }

 private:
  fendrel::ElementId m_id;
};

class SwitchThumb : public SwitchPart<fendrel::Div, SwitchThumb> {
 public:
  explicit SwitchThumb(bool checked) : SwitchPart(fendrel::div(), checked) {}
  SwitchThumb(SwitchThumb&&) noexcept = default;
  SwitchThumb& operator=(SwitchThumb&&) noexcept = default;
};

extern template class SwitchPart<fendrel::Stateful<fendrel::Div>, SwitchTrack>;
extern template class SwitchPart<fendrel::Div, SwitchThumb>;

inline Switch switch_(fendrel::ElementId id) { return Switch(std::move(id)); }
inline SwitchTrack switch_track(fendrel::ElementId id) { return SwitchTrack(std::move(id)); }
inline SwitchThumb switch_thumb(bool checked) { return SwitchThumb(checked); }

}  // namespace fendrel_base::switch_
