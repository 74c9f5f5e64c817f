// A floating card of rich content shown while the pointer rests on a
// trigger, as a link preview: it opens after 300 ms, stays while the
// pointer crosses onto it and closes 180 ms after the pointer left both.
// The open state and the timers live in the base hover card it configures;
// this adds the popover's card panel, a button trigger, children and a
// style for the panel.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/element/any_element.h"
#include "fendrel/executor/instant.h"
#include "fendrel/style/styled.h"
#include "fendrel/window/element_id.h"
#include "fendrel_base/hover_card/hover_card.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/popover/placement.h"

namespace fendrel_component::hover_card {

using HoverCardContentBuilder =
    std::function<fendrel::AnyElement(fendrel_base::hover_card::HoverCardState&, fendrel::Window&,
                                      fendrel::Context<fendrel_base::hover_card::HoverCardState>&)>;

// A component: built anew every frame, consumed by its render; it keeps
// nothing between frames. Without a trigger it renders an empty element and
// never opens. Threading: main-thread-only.
class HoverCard : public fendrel::Styled<HoverCard>, public fendrel::ParentElement<HoverCard> {
 public:
  explicit HoverCard(fendrel::ElementId id) : m_id(std::move(id)) {}
  HoverCard(HoverCard&&) noexcept = default;
  HoverCard& operator=(HoverCard&&) noexcept = default;

  HoverCard&& trigger(button::Button trigger) &&;
  HoverCard&& content(HoverCardContentBuilder builder) && {
    m_content = std::make_shared<const HoverCardContentBuilder>(std::move(builder));
    return std::move(*this);
  }
  HoverCard&& on_open_change(fendrel_base::hover_card::OpenChangeCallback callback) && {
    m_on_open_change = std::make_shared<const fendrel_base::hover_card::OpenChangeCallback>(std::move(callback));
    return std::move(*this);
  }
  HoverCard&& open_delay(fendrel::Duration delay) && {
    m_open_delay = delay;
    return std::move(*this);
  }
  HoverCard&& close_delay(fendrel::Duration delay) && {
    m_close_delay = delay;
    return std::move(*this);
  }
  HoverCard&& surface(bool surface) && {
    m_surface = surface;
    return std::move(*this);
  }
  HoverCard&& placement(popover::PopoverPlacement placement) && {
    m_placement = placement;
    return std::move(*this);
  }

  fendrel::StyleRefinement& style() { return m_style; }
  void push_child(fendrel::AnyElement child) { m_children.push_back(std::move(child)); }

  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::ElementId m_id;
  fendrel::StyleRefinement m_style;
  std::vector<fendrel::AnyElement> m_children;
  std::optional<std::function<fendrel::AnyElement(fendrel::Window&, fendrel::App&)>> m_trigger;
  std::shared_ptr<const HoverCardContentBuilder> m_content;
  std::shared_ptr<const fendrel_base::hover_card::OpenChangeCallback> m_on_open_change;
  fendrel::Duration m_open_delay = fendrel_base::hover_card::k_default_open_delay;
  fendrel::Duration m_close_delay = fendrel_base::hover_card::k_default_close_delay;
  bool m_surface = false;
  popover::PopoverPlacement m_placement = popover::PopoverPlacement::BelowStart;
};

}  // namespace fendrel_component::hover_card
