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

// Which interfaces an object implements beyond Component and Action: the
// window's frame Window (whatever its children, so that the application's
// frame is one object for the window's life), text inputs Text and
// EditableText, text that is read (labels, paragraphs, articles, headings)
// Text alone, sliders and progress Value, a tree Selection and Table (its
// rows in one column, as GTK's tree views), and a list, a tab list or any
// other node with selectable children (tabs, list items) Selection. A list
// or tree offers Selection whether or not a row is selectable yet, so its
// object never changes kind when its first row becomes selected.
enum class ObjectKind : std::uint8_t { Plain, Text, StaticText, Value, Selection, Tree, Window };
ObjectKind object_kind(A11yNodeId id, A11yRole role, bool selectable_children);
AtkRole atk_role_of(A11yRole role);
// The role a node is published with: its role's, but a button or menu item
// that carries a toggled state is a toggle button or check menu item.
AtkRole atk_role_of(const A11yNode& node);
bool is_text_input(A11yRole role);
// Whether a node of `role` is text to be read, with the Text interface.
bool is_read_text(A11yRole role);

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
  // Not owned: the window's table holds every object of its tree (the
  // application's frames are the exception: it holds a reference on each).
  AtkObject* parent = nullptr;
  std::vector<AtkObject*> children;
  // A text input's text as the edits asked for so far leave it, until the
  // window has handled the request that sets it (`pending_request`, in the
  // window's count): later edits build on it, not on the last frame's text.
  std::optional<std::string> pending_text;
  std::uint64_t pending_request = 0;
  // Nonzero while the text the requests sent so far leave is the window's
  // alone to know (a paste puts in what the program's clipboard holds):
  // until the window has handled request `text_unknown_until`, edits go as
  // ranges the window replaces in its own text, in order, and reads answer
  // the last frame's text.
  std::uint64_t text_unknown_until = 0;
  // The last key binding handed out, kept for as long as ATK may read it.
  std::string keybinding;
  // A notification without an accessible id: the words it was announced
  // with, hashed.
  std::optional<std::size_t> announced;
  // The node left the tree and its object waits for it to come back: it
  // neither shows nor reaches the window meanwhile.
  bool parked = false;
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
  // Whether the window is the desktop's active one (has the keyboard).
  bool active = false;
  // Whether the window is minimised: its frame is iconified and not
  // showing.
  bool iconified = false;
  // The requests sent to the window so far.
  std::uint64_t sent_requests = 0;
  // Sends one request to the window; false when the window cannot take it.
  std::function<bool(A11yAction, A11yNodeId, std::optional<A11yActionData>)> request;
};

// A new object (one reference, the caller's) of the type `kind` needs.
AtkObject* new_node_object(NodeData data);
NodeData& node_data(AtkObject* object);

// The states of a node as bits of `AtkStateType`.
std::uint64_t state_bits(const NodeData& data);
// Whether any of the node lies inside the window's content and inside every
// scroll view above it.
bool node_showing(const NodeData& data);

// Whether the node is a control that a press at its centre works, whether
// or not its element lists a click of its own.
bool pressed_by_pointer(const A11yNode& node);
// The actions a node lists through the Action interface, in their order.
std::vector<A11yAction> listed_actions(const A11yNode& node);
const char* action_name(A11yAction action);

}  // namespace fendrel::atspi
