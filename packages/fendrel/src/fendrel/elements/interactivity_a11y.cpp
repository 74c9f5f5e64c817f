// What a div-like element contributes to the window's accessibility tree:
// its node's properties and actions, the focus and current-item claims of
// its prepaint, and its action handlers.
#include "fendrel/elements/interactivity.h"

namespace fendrel {

namespace {

// Gives the accessibility tree a node's contents, then its focus claims, then its handlers.
// write_a11y_info copies the set aria values and announces actions. The two focus methods tie a
// focus id to the node id made from the element's global id, the held focus yielding to a claim
// already in the builder. register_a11y_actions moves the handlers out and empties their store, so
// write_a11y_info has to run before it or those actions go unannounced.
template <class T, class U>
void write_if(const std::optional<T>& member, std::optional<U>& property) {
  // Presence is tested, not the value: a member holding false or 0 is written, while an empty one
  // leaves the property as it was.
  if (member)
    property = static_cast<U>(*member);
}

void write_text_if(const std::optional<SharedString>& member, std::optional<std::string>& property) {
  if (member)
    property = member->str();
}

void write_aria(const AriaProperties& aria, A11yNode& node) {
  write_text_if(aria.author_id, node.author_id);
  write_text_if(aria.label, node.label);
  write_text_if(aria.description, node.description);
  write_text_if(aria.keyboard_shortcut, node.keyboard_shortcut);
  write_if(aria.selected, node.selected);
  write_if(aria.disabled, node.disabled);
  write_if(aria.expanded, node.expanded);
  write_if(aria.toggled, node.toggled);
  write_if(aria.numeric_value, node.numeric_value);
  write_if(aria.min_numeric_value, node.min_numeric_value);
  write_if(aria.max_numeric_value, node.max_numeric_value);
  write_if(aria.numeric_value_step, node.numeric_value_step);
  write_text_if(aria.value, node.value);
  write_text_if(aria.placeholder, node.placeholder);
  write_if(aria.orientation, node.orientation);
  write_if(aria.level, node.level);
  write_if(aria.position_in_set, node.position_in_set);
  write_if(aria.size_of_set, node.size_of_set);
  write_if(aria.row_index, node.row_index);
  write_if(aria.column_index, node.column_index);
  write_if(aria.row_count, node.row_count);
  write_if(aria.column_count, node.column_count);
  write_if(aria.text_selection, node.text_selection);
  // Only true is ever written, so a flag the node already carries is not cleared.
  if (aria.text_from_content)
    node.text_from_content = true;
}

}  // namespace

void Interactivity::write_a11y_info(A11yNode& node) const {
  if (tracked_focus_handle || focusable)
    node.add_action(A11yAction::Focus);
  // An element without extras can still be clickable, so this early way out repeats the click test
  // made below.
  if (!m_extras) {
    if (m_pointer && !m_pointer->click_listeners.empty())
      node.add_action(A11yAction::Click);
    return;
  }
  if (const AriaProperties* properties = m_extras->aria_if())
    write_aria(*properties, node);

  if (m_pointer && !m_pointer->click_listeners.empty())
    node.add_action(A11yAction::Click);
  // Only the keys are used here; the handlers stay in place for register_a11y_actions to move.
  for (const auto& [action, handler] : m_extras->a11y_action_handlers)
    node.add_action(action);
}

void Interactivity::prepaint_a11y(const std::optional<GlobalElementId>& id, Window& window) {
  if (!window.a11y_active())
    return;
  A11y& a11y = window.a11y();
  if (tracked_focus_handle) {
    const FocusId focus = tracked_focus_handle->id();
    const bool focused = window.focused() == focus;
    // A node is addressed through the global id. Without one the focus cannot be placed, so it is
    // merely noted, and only while this handle has it.
    if (id) {
      const A11yNodeId node = id->a11y_node_id();
      a11y.set_focusable(node, focus);
      if (focused)
        a11y.set_focus(node);
    } else if (focused) {
      a11y.note_unexposed_focus(focus, "it has no element id");
    }
  }
  // This second handle is tied to the same node as the tracked one, but without an id it is passed
  // over silently.
  if (id && m_extras && m_extras->a11y_focus) {
    const FocusId focus = m_extras->a11y_focus->id();
    const A11yNodeId node = id->a11y_node_id();
    a11y.set_focusable(node, focus);
    if (window.focused() == focus)
      a11y.set_focus(node);
  }
  if (a11y_active_descendant && id)
    a11y.set_active_descendant(id->a11y_node_id());
}

void Interactivity::claim_held_focus_a11y(const std::optional<GlobalElementId>& id, Window& window) {
  if (!id || !m_extras || !m_extras->held_focus || !window.a11y_active())
    return;
  const FocusId held = m_extras->held_focus->id();
  A11y& a11y = window.a11y();
  // Any focus already in the builder wins, so this has to run after the claims that should take
  // precedence.
  if (window.focused() != held || a11y.builder().focus())
    return;
  const A11yNodeId node = id->a11y_node_id();
  a11y.set_focusable(node, held);
  a11y.set_focus(node);
}

void Interactivity::register_a11y_actions(const std::optional<GlobalElementId>& id, Window& window) {
  if (!window.a11y_active() || !id || !m_extras || m_extras->a11y_action_handlers.empty())
    return;
  const A11yNodeId node = id->a11y_node_id();
  for (auto& [action, handler] : m_extras->a11y_action_handlers)
    window.on_a11y_action(node, action, std::move(handler));
  // The loop leaves moved-from handlers behind; clearing them makes a second call return at the
  // empty test instead of registering them again.
  m_extras->a11y_action_handlers.clear();
}

}  // namespace fendrel
