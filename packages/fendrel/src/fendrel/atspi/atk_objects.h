// The ATK objects behind the published nodes: one GObject per node, of a
// type that implements the ATK interfaces its role needs, reading the
// node's last published state. Only the bridge's thread touches them.
#pragma once

#include <atk/atk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fendrel/a11y/a11y_node.h"

namespace fendrel::atspi {

// Which interfaces an object implements beyond Component and Action: text
// inputs Text and EditableText, sliders and progress Value, and a node
// with selectable children (tabs, list items) Selection.
enum class ObjectKind : std::uint8_t { Plain, Text, Value, Selection };
ObjectKind object_kind(A11yRole role, bool selectable_children);
AtkRole atk_role_of(A11yRole role);
bool is_text_input(A11yRole role);

// What one object knows: filled in and changed by the bridge only.
struct NodeData {
  // The application's root object stands above the windows' frames.
  bool application = false;
  std::string application_name;
  // Null once the node left its tree (the object may live on while an
  // assistive technology holds it; it then answers as defunct).
  struct WindowState* window = nullptr;
  A11yNodeId id = k_a11y_root_id;
  A11yNode node;
  ObjectKind kind = ObjectKind::Plain;
  // Not owned: the window's table holds every object of its tree.
  AtkObject* parent = nullptr;
  std::vector<AtkObject*> children;
};

// What the objects ask of the window they belong to.
struct WindowState {
  std::uint64_t key = 0;
  // The content's place on the screen, device pixels.
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  A11yNodeId focus = k_a11y_root_id;
  // Sends one request to the window; false when the window cannot take it.
  std::function<bool(A11yAction, A11yNodeId, std::optional<A11yActionData>)> request;
};

// A new object (one reference, the caller's) of the type `kind` needs.
AtkObject* new_node_object(NodeData data);
NodeData& node_data(AtkObject* object);

// The states of a node as bits of `AtkStateType`.
std::uint64_t state_bits(const NodeData& data);

// The actions a node lists through the Action interface, in their order.
std::vector<A11yAction> listed_actions(const A11yNode& node);
const char* action_name(A11yAction action);

}  // namespace fendrel::atspi
