// Writing an accessibility tree update as JSON.
#include "gallery_a11y.h"

#include <array>

#include "base/json/value.h"

namespace fendrel_base::gallery {

using namespace fendrel;

namespace {

// By the role's number.
constexpr std::array<std::string_view, 63> k_role_names = {
    "Unknown",     "TextRun",   "Cell",        "Label",       "Image",         "Link",
    "Row",         "ListItem",  "ListMarker",  "TreeItem",    "ListBoxOption", "MenuItem",
    "MenuListOption", "Paragraph", "GenericContainer", "CheckBox", "RadioButton", "TextInput",
    "Button",      "DefaultButton", "Pane",    "RowHeader",   "ColumnHeader",  "RowGroup",
    "List",        "Table",     "ListBox",     "Tree",        "Grid",          "Heading",
    "Separator",   "Group",     "Toolbar",     "Menu",        "MenuBar",       "Tab",
    "TabList",     "TabPanel",  "ScrollView",  "ScrollBar",   "Slider",        "ProgressIndicator",
    "ComboBox",    "Switch",    "Tooltip",     "Dialog",      "AlertDialog",   "Alert",
    "Status",      "Document",  "Article",     "Navigation",  "Region",        "Window",
    "MultilineTextInput", "PasswordInput", "EmailInput", "PhoneNumberInput", "UrlInput", "DateInput",
    "DateTimeInput", "Terminal", "RadioGroup",
};
// The table is indexed by a role's number, so its 63 names must stand in the enumeration's order.
// This compares only the count with the last role's number: a role inserted before RadioGroup
// stops the build until a name is added, but putting that name in the right slot is up to whoever
// adds it.
static_assert(k_role_names.size() == static_cast<std::size_t>(A11yRole::RadioGroup) + 1,
              "every role has its name");

// The return after the switch answers for a value outside the three states, which reads as
// "false".
std::string_view toggled_name(A11yToggled toggled) {
  switch (toggled) {
    case A11yToggled::False:
      return "false";
    case A11yToggled::True:
      return "true";
    case A11yToggled::Mixed:
      return "mixed";
  }
  return "false";
}

// The keys id, role, focused and actions are written for every node. The others appear only when
// the node has them set, so an absent key means "not set" and a reader can tell it from a zero or
// an empty text.
base::json::Value node_json(A11yNodeId id, const A11yNode& node, A11yNodeId focus) {
  base::json::Value out = base::json::Value::object();
  out["id"] = id;
  out["role"] = std::string(a11y_role_name(node.role));
  out["focused"] = id == focus;
  if (node.label)
    out["label"] = *node.label;
  if (node.value)
    out["value"] = *node.value;
  if (node.numeric_value)
    out["numeric_value"] = *node.numeric_value;
  if (node.min_numeric_value)
    out["min_numeric_value"] = *node.min_numeric_value;
  if (node.max_numeric_value)
    out["max_numeric_value"] = *node.max_numeric_value;
  if (node.numeric_value_step)
    out["numeric_value_step"] = *node.numeric_value_step;
  if (node.orientation)
    out["orientation"] = *node.orientation == A11yOrientation::Horizontal ? "horizontal" : "vertical";
  if (node.toggled)
    out["toggled"] = std::string(toggled_name(*node.toggled));
  base::json::Value actions = base::json::Value::array();
  // Walks the action numbers from 0, so the names come out in the enumeration's order. A node that
  // supports none still gets an empty array.
  for (std::size_t action = 0; action < k_a11y_action_count; ++action) {
    if (node.supports(static_cast<A11yAction>(action)))
      actions.push_back(std::string(a11y_action_name(static_cast<A11yAction>(action))));
  }
  out["actions"] = std::move(actions);
  if (node.bounds)
    out["bounds"] = {{"x0", node.bounds->x0}, {"y0", node.bounds->y0}, {"x1", node.bounds->x1},
                     {"y1", node.bounds->y1}};
  if (node.children)
    out["children"] = *node.children;
  return out;
}

}  // namespace

// Role 3 gives "Label". A number of 63 or more has no entry and gets the same "Unknown" as role 0,
// so the table is not read past its end.
std::string_view a11y_role_name(A11yRole role) {
  const auto index = static_cast<std::size_t>(role);
  return index < k_role_names.size() ? k_role_names[index] : "Unknown";
}

// The focus id is written at the top and also compared with each node's id. If it names a node
// that the update does not list, every record says it is not focused.
std::string a11y_tree_json(const A11yTreeUpdate& update) {
  base::json::Value nodes = base::json::Value::array();
  for (const auto& [id, node] : update.nodes)
    nodes.push_back(node_json(id, node, update.focus));
  base::json::Value out = base::json::Value::object();
  out["focus"] = update.focus;
  out["nodes"] = std::move(nodes);
  return base::json::dump(out, base::json::Style::Pretty) + "\n";
}

}  // namespace fendrel_base::gallery
