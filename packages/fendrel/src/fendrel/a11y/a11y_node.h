// The records that pass between a window and the accessibility bridge of its
// platform window: nodes with a role, properties and supported actions, the
// complete tree update of one frame, and the action requests that come back
// from an assistive technology.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace fendrel {

// Names a node within one window's tree; the root is always 0. Messages
// print it as "#" and the number.
using A11yNodeId = std::uint64_t;
inline constexpr A11yNodeId k_a11y_root_id = 0;
std::string a11y_node_text(A11yNodeId id);

// The bridge's roles. The generic container (14) never gets a node of its
// own: its children attach to the node above it.
enum class A11yRole : std::uint8_t {
  Unknown = 0,
  TextRun = 1,
  Cell = 2,
  Label = 3,
  Image = 4,
  Link = 5,
  Row = 6,
  ListItem = 7,
  ListMarker = 8,
  TreeItem = 9,
  ListBoxOption = 10,
  MenuItem = 11,
  MenuListOption = 12,
  Paragraph = 13,
  GenericContainer = 14,
  CheckBox = 15,
  RadioButton = 16,
  TextInput = 17,
  Button = 18,
  DefaultButton = 19,
  Pane = 20,
  RowHeader = 21,
  ColumnHeader = 22,
  RowGroup = 23,
  List = 24,
  Table = 25,
  ListBox = 26,
  Tree = 27,
  Grid = 28,
  Heading = 29,
  Separator = 30,
  Group = 31,
  Toolbar = 32,
  Menu = 33,
  MenuBar = 34,
  Tab = 35,
  TabList = 36,
  TabPanel = 37,
  ScrollView = 38,
  ScrollBar = 39,
  Slider = 40,
  ProgressIndicator = 41,
  ComboBox = 42,
  Switch = 43,
  Tooltip = 44,
  Dialog = 45,
  AlertDialog = 46,
  Alert = 47,
  Status = 48,
  Document = 49,
  Article = 50,
  Navigation = 51,
  Region = 52,
  Window = 53,
  // The text-input kinds an assistive technology announces apart from a
  // plain text field.
  MultilineTextInput = 54,
  PasswordInput = 55,
  EmailInput = 56,
  PhoneNumberInput = 57,
  UrlInput = 58,
  DateInput = 59,
  DateTimeInput = 60,
  // A terminal's screen: read as text, its caret where the cursor stands.
  Terminal = 61,
  // A set of choices of which one is chosen at a time (a segmented
  // control); readers without a role of that name read it as a group.
  RadioGroup = 62,
};

// The bridge's actions, in its order; click is the default action.
enum class A11yAction : std::uint8_t {
  Click,
  Focus,
  Blur,
  Collapse,
  Expand,
  CustomAction,
  Decrement,
  Increment,
  HideTooltip,
  ShowTooltip,
  ReplaceSelectedText,
  ScrollDown,
  ScrollLeft,
  ScrollRight,
  ScrollUp,
  ScrollIntoView,
  ScrollToPoint,
  SetScrollOffset,
  SetTextSelection,
  SetSequentialFocusNavigationStartingPoint,
  SetValue,
  ShowContextMenu,
};
inline constexpr std::size_t k_a11y_action_count = 22;
// "Click", "Focus", ...; "Unknown" outside the enumeration.
std::string_view a11y_action_name(A11yAction action);

enum class A11yToggled : std::uint8_t { False, True, Mixed };
enum class A11yOrientation : std::uint8_t { Horizontal, Vertical };

// Device pixels relative to the window's content. Plain value.
struct A11yRect {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
  friend bool operator==(const A11yRect&, const A11yRect&) = default;
};

// A text input's selection in characters of its value: where it began
// (anchor) and where the caret stands (focus); the two are equal for a
// bare caret. Plain value.
struct A11yTextSelection {
  std::size_t anchor = 0;
  std::size_t focus = 0;
  friend bool operator==(const A11yTextSelection&, const A11yTextSelection&) = default;
};

// Where a text's characters were drawn: one box for each character from
// character `first` of the value on, in order, device pixels relative to
// the window's content. Characters outside the text's view have none.
// Plain value.
struct A11yCharacterBoxes {
  std::size_t first = 0;
  std::vector<A11yRect> boxes;
  friend bool operator==(const A11yCharacterBoxes&, const A11yCharacterBoxes&) = default;
};

// A link laid out inside a text that reads as its content: the link's node
// and where its text stands in the text, in characters, half-open.
struct A11yTextLink {
  A11yNodeId node = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const A11yTextLink&, const A11yTextLink&) = default;
};

struct A11yPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const A11yPoint&, const A11yPoint&) = default;
};

// The custom actions of a text's node, by number: its clipboard commands,
// on the selection set just before them (a caret for a paste).
enum class A11yTextCommand : std::int32_t { Copy = 1, Cut = 2, Paste = 3 };

// What an action request carries: a custom action's number, a text value,
// a numeric value, a point to scroll to or by, or a text selection to set.
using A11yActionData = std::variant<std::int32_t, std::string, double, A11yPoint, A11yTextSelection>;

// One node: a role, the properties set on it and its supported actions.
// Plain value.
struct A11yNode {
  A11yRole role = A11yRole::Unknown;
  std::optional<std::vector<A11yNodeId>> children;
  std::optional<A11yRect> bounds;
  // The part of the bounds left inside the boxes that clip it (a scrolling
  // box among them), when they cut any of it: empty for a node scrolled
  // out of view. Device pixels like the bounds.
  std::optional<A11yRect> visible_bounds;
  std::optional<std::string> label;
  std::optional<std::string> author_id;
  std::optional<std::string> description;
  std::optional<std::string> keyboard_shortcut;
  std::optional<std::string> value;
  std::optional<std::string> placeholder;
  std::optional<bool> selected;
  // A control that takes no input now (greyed).
  std::optional<bool> disabled;
  // Content a reader may read and select but not change.
  std::optional<bool> read_only;
  std::optional<bool> expanded;
  std::optional<A11yToggled> toggled;
  std::optional<double> numeric_value;
  std::optional<double> min_numeric_value;
  std::optional<double> max_numeric_value;
  std::optional<double> numeric_value_step;
  std::optional<A11yOrientation> orientation;
  std::optional<std::size_t> level;
  std::optional<std::size_t> position_in_set;
  std::optional<std::size_t> size_of_set;
  std::optional<std::size_t> row_index;
  std::optional<std::size_t> column_index;
  std::optional<std::size_t> row_count;
  std::optional<std::size_t> column_count;
  std::optional<A11yTextSelection> text_selection;
  std::optional<A11yCharacterBoxes> character_boxes;
  // The node reads as the text drawn inside it: each text laid out within
  // it while it is open adds its characters to `value` (a line feed
  // between two texts) and their places to `character_boxes`.
  bool text_from_content = false;
  // The links whose text a content text holds, in order.
  std::optional<std::vector<A11yTextLink>> links;
  // One bit per action, by its number.
  std::uint32_t actions = 0;

  A11yNode() = default;
  explicit A11yNode(A11yRole r) : role(r) {}

  void add_action(A11yAction action) { actions |= std::uint32_t{1} << static_cast<unsigned>(action); }
  bool supports(A11yAction action) const { return (actions >> static_cast<unsigned>(action)) & 1u; }
  void push_child(A11yNodeId id) {
    if (!children)
      children.emplace();
    children->push_back(id);
  }

  friend bool operator==(const A11yNode&, const A11yNode&) = default;
};

struct A11yTreeInfo {
  A11yNodeId root = k_a11y_root_id;
  std::optional<std::string> toolkit_name;
  std::optional<std::string> toolkit_version;
  friend bool operator==(const A11yTreeInfo&, const A11yTreeInfo&) = default;
};

// Which tree an update is for; this system only ever sends the root tree.
enum class A11yTreeId : std::uint8_t { Root };

// A complete tree: every node of the frame, each listed after all of its
// descendants, the root last. Plain value.
struct A11yTreeUpdate {
  std::vector<std::pair<A11yNodeId, A11yNode>> nodes;
  std::optional<A11yTreeInfo> tree;
  A11yTreeId tree_id = A11yTreeId::Root;
  A11yNodeId focus = k_a11y_root_id;
  // How many action requests the window had handled when it built this
  // tree: a request it was sent is reflected in every tree from the one
  // whose count reaches it on, so the bridge knows when an edit it asked
  // for has become the tree's text.
  std::uint64_t handled_requests = 0;

  // The node under `id`, or null.
  const A11yNode* find(A11yNodeId id) const;
  friend bool operator==(const A11yTreeUpdate&, const A11yTreeUpdate&) = default;
};

// What an assistive technology asks of a node. Plain value.
struct A11yActionRequest {
  A11yAction action = A11yAction::Click;
  A11yNodeId target = k_a11y_root_id;
  std::optional<A11yActionData> data;
};

}  // namespace fendrel
