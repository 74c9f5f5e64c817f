// The window's one tooltip. Controls do not draw their tooltips: they ask
// the window's overlay to show one (with a builder of its view and their
// own bounds), to hide it after a short grace when the pointer leaves, or
// to hide it at once. A first tooltip waits 700 ms; while one is shown, or
// during the 300 ms grace after a hide was asked for, a new request takes
// its place at once, so moving along a row of controls switches tooltips
// without waiting again. The renderer is told whether a tooltip came up
// where none was or moved over from the one before, so that it can animate
// the switch. This overlay belongs to the base library; the framework's
// own per-element tooltips are a separate mechanism.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "fendrel/app/context.h"
#include "fendrel/element/any_element.h"
#include "fendrel/elements/div.h"
#include "fendrel/executor/instant.h"
#include "fendrel/executor/task.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/style/styled.h"
#include "fendrel/view/any_view.h"
#include "fendrel_base/positioner/positioner.h"

namespace fendrel_base::tooltip {

// How long the pointer rests before a first tooltip shows, and how long a
// shown one lingers after a hide was asked for.
inline constexpr fendrel::Duration k_show_delay = std::chrono::milliseconds(700);
inline constexpr fendrel::Duration k_hide_grace = std::chrono::milliseconds(300);

using TooltipBuild = std::function<fendrel::AnyView(fendrel::Window&, fendrel::App&)>;

// One tooltip to show. Plain value; copies share the builder.
struct TooltipRequest {
  // Called each time the overlay renders the tooltip. A request without one
  // is dropped.
  std::shared_ptr<const TooltipBuild> build;
  // The requester's bounds in window coordinates as it last laid them out;
  // the tooltip stays beside this copy even when the element moves.
  fendrel::Bounds<fendrel::Pixels> anchor{};
  // The side preferred; none is above.
  std::optional<positioner::PositionerSide> placement;
  // The requesting control, so that its own leave cannot take away the
  // tooltip of a neighbour the pointer entered first. None: any hide acts.
  std::optional<fendrel::ElementId> owner;
  // When given, the request lapses once this expires (the control's element
  // is gone): a waiting show then never comes up.
  std::optional<std::weak_ptr<const void>> alive;
};

inline TooltipRequest tooltip_request(TooltipBuild build, fendrel::Bounds<fendrel::Pixels> anchor,
                                      std::optional<positioner::PositionerSide> placement = std::nullopt) {
  return TooltipRequest{std::make_shared<const TooltipBuild>(std::move(build)), anchor, placement, std::nullopt,
                        std::nullopt};
}

// How the shown tooltip came to be shown, for the renderer. `revision`
// tells one appearance from the next. Plain value.
struct TooltipTransition {
  // Where no tooltip was shown.
  struct Appear {
    std::uint64_t revision = 0;
    friend bool operator==(const Appear&, const Appear&) = default;
  };
  // In place of the shown one, whose anchor was `from`.
  struct Move {
    fendrel::Bounds<fendrel::Pixels> from{};
    fendrel::Bounds<fendrel::Pixels> to{};
    std::uint64_t revision = 0;
    friend bool operator==(const Move&, const Move&) = default;
  };

  std::variant<Appear, Move> kind;

  std::uint64_t revision() const {
    return std::visit([](const auto& k) { return k.revision; }, kind);
  }
  const Move* as_move() const { return std::get_if<Move>(&kind); }
  friend bool operator==(const TooltipTransition&, const TooltipTransition&) = default;
};

// Turns the tooltip's view into the element that gets placed: its frame,
// style and animation.
using TooltipRenderer = std::shared_ptr<const std::function<fendrel::AnyElement(
    fendrel::AnyView, const TooltipTransition&, fendrel::Window&, fendrel::App&)>>;

// The view that wraps the tooltip in a plain div and ignores the
// transition.
TooltipRenderer default_renderer();

// One per window. Its timers hold it weakly: a released overlay or a closed
// window ends them without effect, and a pending request is dropped.
// Threading: main-thread-only, an entity that renders.
class TooltipOverlay {
 public:
  // Nothing shown or pending, the counters at 0, enabled, the default
  // renderer.
  TooltipOverlay();
  TooltipOverlay(TooltipOverlay&&) noexcept = default;
  TooltipOverlay& operator=(TooltipOverlay&&) noexcept = default;

  // A null renderer keeps the one there was.
  TooltipOverlay with_renderer(TooltipRenderer renderer) && {
    if (renderer)
      m_renderer = std::move(renderer);
    return std::move(*this);
  }

  // Cancels a pending hide. With a tooltip shown (or lingering) the request
  // replaces it at once, as a move from the old anchor; otherwise it is
  // shown 700 ms from now unless a newer request or a hide comes first.
  // Dropped while the overlay is disabled.
  void request_show(TooltipRequest request, fendrel::Window& window, fendrel::Context<TooltipOverlay>& cx);
  // Cancels a pending show; a shown tooltip goes 300 ms from now unless a
  // request comes first. With an `owner`, a hide from a control that owns
  // neither the shown nor the waiting request is ignored, so the order in
  // which one control's leave and the next one's enter arrive does not
  // matter.
  void request_hide(fendrel::Window& window, fendrel::Context<TooltipOverlay>& cx,
                    const std::optional<fendrel::ElementId>& owner = std::nullopt);
  // Back to nothing at once; notifies only when something was shown or
  // pending.
  void hide(fendrel::Context<TooltipOverlay>& cx);
  // On at creation. Turning it off also hides at once (as `hide`), so that
  // a show already pending cannot come up while it is off; turning it on
  // changes nothing else.
  void set_enabled(bool enabled, fendrel::Context<TooltipOverlay>& cx);
  bool is_enabled() const { return m_enabled; }

  // The shown request, if any.
  const std::optional<TooltipRequest>& current() const { return m_current; }
  // How many times a tooltip became the shown one.
  std::uint64_t revision() const { return m_revision; }

  // Nothing when no tooltip is shown; otherwise the renderer's element
  // beside the request's anchor, kept 4 px inside the window and drawn
  // after the main tree and above popups.
  fendrel::AnyElement render(fendrel::Window& window, fendrel::Context<TooltipOverlay>& cx);

  // The ends of the timers that started with `started`; each acts only when
  // the generation still holds it.
  void on_show_timer(std::uint64_t started, TooltipRequest request, fendrel::Context<TooltipOverlay>& cx);
  void on_hide_timer(std::uint64_t started, fendrel::Context<TooltipOverlay>& cx);

 private:
  // Clearing a handle cancels its timer; a handle whose timer already ran
  // stays until a request or `hide` clears it.
  std::optional<fendrel::Task<void>> m_show_task;
  std::optional<fendrel::Task<void>> m_hide_task;
  std::optional<TooltipRequest> m_current;
  // The owner of the request waiting for its delay, while one waits.
  std::optional<fendrel::ElementId> m_waiting_owner;
  bool m_waiting = false;
  TooltipRenderer m_renderer;
  // Shared by both timers.
  std::uint64_t m_generation = 0;
  std::uint64_t m_revision = 0;
  // The anchor of the tooltip the shown one replaced.
  std::optional<fendrel::Bounds<fendrel::Pixels>> m_previous_anchor;
  bool m_enabled = true;
};

// Makes the request of a control's tooltip when the pointer enters it, or
// none to ask for nothing.
using RequestBuilder = std::function<std::optional<TooltipRequest>(fendrel::Window&, fendrel::App&)>;

// The hover listener of a control with a tooltip: entering asks `overlay`
// for the tooltip that `request` makes (called then, so that it can read
// the control's latest bounds), leaving asks for the hide. When the pointer
// crosses from one control straight onto a neighbour drawn after it, the
// neighbour hears of the enter before the first one hears of the leave;
// the enter's request is therefore made once the event's other listeners
// have run, so that the leave cannot cancel the neighbour's pending
// tooltip or take away its shown one. `owner`, when given, marks the
// requests and the hides as this control's. Holds the overlay weakly.
std::function<void(bool, fendrel::Window&, fendrel::App&)> hover_requests(
    fendrel::WeakEntity<TooltipOverlay> overlay, RequestBuilder request,
    std::optional<fendrel::ElementId> owner = std::nullopt);

// The container that tooltip views are built from: one stateful div, with
// its id, style and children given by its creator, rendered unchanged.
// Threading: main-thread-only; a component.
class Tooltip : public fendrel::Styled<Tooltip>, public fendrel::ParentElement<Tooltip> {
 public:
  explicit Tooltip(fendrel::Stateful<fendrel::Div> frame) : m_frame(std::move(frame)) {}
  Tooltip(Tooltip&&) noexcept = default;
  Tooltip& operator=(Tooltip&&) noexcept = default;

  fendrel::StyleRefinement& style() { return m_frame.style(); }
  void push_child(fendrel::AnyElement child) { m_frame.push_child(std::move(child)); }

  fendrel::Stateful<fendrel::Div> render(fendrel::Window&, fendrel::App&) && { return std::move(m_frame); }

 private:
  fendrel::Stateful<fendrel::Div> m_frame;
};

inline Tooltip tooltip(fendrel::ElementId id) { return Tooltip(fendrel::div().id(std::move(id))); }

}  // namespace fendrel_base::tooltip
