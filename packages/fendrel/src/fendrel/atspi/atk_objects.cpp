#include "fendrel/atspi/atk_objects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

#include <pango/pango.h>

namespace fendrel::atspi {

namespace {

struct NodeObject {
  AtkObject parent_instance;
  NodeData* data;
  // The link objects a reader was handed for the links of this node's
  // text, one reference each: ATK hands them out without one.
  std::vector<AtkHyperlink*>* hyperlinks;
};

struct NodeObjectClass {
  AtkObjectClass parent_class;
};

gpointer g_parent_class = nullptr;

NodeData& data_of(gpointer object) { return *reinterpret_cast<NodeObject*>(object)->data; }

// A new reference for the caller.
AtkObject* referenced(AtkObject* object) {
  g_object_ref(object);
  return object;
}

// ---------------------------------------------------------------------------
// AtkObject

const gchar* get_name(AtkObject* object) {
  const NodeData& data = data_of(object);
  if (data.application)
    return data.application_name.c_str();
  return data.node.label ? data.node.label->c_str() : nullptr;
}

const gchar* get_description(AtkObject* object) {
  const NodeData& data = data_of(object);
  return data.node.description ? data.node.description->c_str() : nullptr;
}

AtkObject* get_parent(AtkObject* object) { return data_of(object).parent; }

gint get_n_children(AtkObject* object) { return static_cast<gint>(data_of(object).children.size()); }

AtkObject* ref_child(AtkObject* object, gint index) {
  const NodeData& data = data_of(object);
  if (index < 0 || static_cast<std::size_t>(index) >= data.children.size())
    return nullptr;
  return referenced(data.children[static_cast<std::size_t>(index)]);
}

gint get_index_in_parent(AtkObject* object) {
  const NodeData& data = data_of(object);
  if (!data.parent)
    return -1;
  const std::vector<AtkObject*>& siblings = data_of(data.parent).children;
  const auto found = std::find(siblings.begin(), siblings.end(), object);
  return found == siblings.end() ? -1 : static_cast<gint>(found - siblings.begin());
}

AtkRole get_role(AtkObject* object) {
  const NodeData& data = data_of(object);
  return data.application ? ATK_ROLE_APPLICATION : atk_role_of(data.node);
}

AtkStateSet* ref_state_set(AtkObject* object) {
  AtkStateSet* set = atk_state_set_new();
  const std::uint64_t bits = state_bits(data_of(object));
  for (int state = 0; state < 64; ++state)
    if ((bits >> state) & 1u)
      atk_state_set_add_state(set, static_cast<AtkStateType>(state));
  return set;
}

AtkAttributeSet* get_attributes(AtkObject* object) {
  const NodeData& data = data_of(object);
  AtkAttributeSet* set = nullptr;
  auto add = [&](const char* name, const std::string& value) {
    auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    attribute->name = g_strdup(name);
    attribute->value = g_strdup(value.c_str());
    set = g_slist_prepend(set, attribute);
  };
  if (data.node.placeholder)
    add("placeholder-text", *data.node.placeholder);
  if (data.node.keyboard_shortcut)
    add("keyshortcuts", *data.node.keyboard_shortcut);
  if (data.node.level)
    add("level", std::to_string(*data.node.level));
  if (data.node.position_in_set)
    add("posinset", std::to_string(*data.node.position_in_set));
  if (data.node.size_of_set)
    add("setsize", std::to_string(*data.node.size_of_set));
  return set;
}

// A list's items are its children of the list item role, a tab list's its
// tabs. A list that holds other nodes beside them (a row's own buttons, a
// loader; the rail's appearance button among its pages) names its items
// through a relation, and each item its list, so that a reader counts an
// item's place and the list's size among the items alone, as it counts them
// through these relations.
AtkRole role_of_live(AtkObject* object) {
  const NodeData& data = data_of(object);
  if (data.application || !data.window)
    return ATK_ROLE_INVALID;
  return atk_role_of(data.node);
}

// The role of a list's items; invalid for what is no list.
AtkRole item_role_of_list(AtkObject* object) {
  switch (role_of_live(object)) {
    case ATK_ROLE_LIST:
    case ATK_ROLE_LIST_BOX: return ATK_ROLE_LIST_ITEM;
    case ATK_ROLE_PAGE_TAB_LIST: return ATK_ROLE_PAGE_TAB;
    default: return ATK_ROLE_INVALID;
  }
}

bool is_list(AtkObject* object) { return item_role_of_list(object) != ATK_ROLE_INVALID; }

// An item of a list, a tab of a tab list.
bool is_list_item(AtkObject* object) {
  const AtkRole role = role_of_live(object);
  return role == ATK_ROLE_LIST_ITEM || role == ATK_ROLE_PAGE_TAB;
}

// The list's items, when it holds other children too; empty otherwise.
std::vector<AtkObject*> mixed_list_items(AtkObject* list) {
  std::vector<AtkObject*> items;
  bool others = false;
  const AtkRole item_role = item_role_of_list(list);
  for (AtkObject* child : data_of(list).children) {
    if (role_of_live(child) == item_role)
      items.push_back(child);
    else
      others = true;
  }
  if (!others)
    items.clear();
  return items;
}

// A tree's rows may stand flat in it, each told its depth. A reader finds
// a row's folder, and so its level, by the relation from the row to the
// folder's row (to the tree itself for a top row), as GTK's tree views give
// it, and an open folder's rows by the relation back.
bool is_tree_item(AtkObject* object) {
  const NodeData& data = data_of(object);
  return !data.application && data.window && data.node.role == A11yRole::TreeItem;
}

std::size_t tree_level(AtkObject* row) { return data_of(row).node.level.value_or(1); }

// The row's folder: its parent when rows nest, else the nearest row before
// it one level up; the tree for a top row.
AtkObject* tree_row_folder(AtkObject* row) {
  AtkObject* parent = data_of(row).parent;
  if (!parent || is_tree_item(parent))
    return parent;
  const std::size_t level = tree_level(row);
  if (level <= 1)
    return parent;
  const std::vector<AtkObject*>& rows = data_of(parent).children;
  const auto at = std::find(rows.begin(), rows.end(), row);
  for (auto it = std::make_reverse_iterator(at); it != rows.rend(); ++it) {
    if (!is_tree_item(*it))
      continue;
    const std::size_t above = tree_level(*it);
    if (above == level - 1)
      return *it;
    if (above < level - 1)
      break;
  }
  return parent;
}

// The rows of an open folder that stand flat after it, one level down.
std::vector<AtkObject*> tree_folder_rows(AtkObject* row) {
  std::vector<AtkObject*> rows;
  AtkObject* parent = data_of(row).parent;
  if (!parent || is_tree_item(parent) || data_of(row).node.expanded != std::optional<bool>(true))
    return rows;
  const std::size_t level = tree_level(row);
  const std::vector<AtkObject*>& siblings = data_of(parent).children;
  auto it = std::find(siblings.begin(), siblings.end(), row);
  for (it = it == siblings.end() ? it : std::next(it); it != siblings.end(); ++it) {
    if (!is_tree_item(*it))
      continue;
    const std::size_t below = tree_level(*it);
    if (below <= level)
      break;
    if (below == level + 1)
      rows.push_back(*it);
  }
  return rows;
}

AtkRelationSet* ref_relation_set(AtkObject* object) {
  AtkRelationSet* set = atk_relation_set_new();
  const NodeData& data = data_of(object);
  if (data.application || !data.window)
    return set;
  if (is_list(object)) {
    std::vector<AtkObject*> items = mixed_list_items(object);
    if (!items.empty()) {
      AtkRelation* relation =
          atk_relation_new(items.data(), static_cast<gint>(items.size()), ATK_RELATION_NODE_PARENT_OF);
      atk_relation_set_add(set, relation);
      g_object_unref(relation);
    }
  }
  if (data.parent && is_list_item(object) && item_role_of_list(data.parent) == role_of_live(object) &&
      !mixed_list_items(data.parent).empty()) {
    AtkObject* list = data.parent;
    AtkRelation* relation = atk_relation_new(&list, 1, ATK_RELATION_NODE_CHILD_OF);
    atk_relation_set_add(set, relation);
    g_object_unref(relation);
  }
  if (is_tree_item(object)) {
    if (AtkObject* folder = tree_row_folder(object)) {
      AtkRelation* relation = atk_relation_new(&folder, 1, ATK_RELATION_NODE_CHILD_OF);
      atk_relation_set_add(set, relation);
      g_object_unref(relation);
    }
    std::vector<AtkObject*> rows = tree_folder_rows(object);
    if (!rows.empty()) {
      AtkRelation* relation = atk_relation_new(rows.data(), static_cast<gint>(rows.size()), ATK_RELATION_NODE_PARENT_OF);
      atk_relation_set_add(set, relation);
      g_object_unref(relation);
    }
  }
  return set;
}

void finalize(GObject* object) {
  auto* node = reinterpret_cast<NodeObject*>(object);
  for (AtkHyperlink* link : *node->hyperlinks)
    g_object_unref(link);
  delete node->hyperlinks;
  node->hyperlinks = nullptr;
  delete node->data;
  node->data = nullptr;
  G_OBJECT_CLASS(g_parent_class)->finalize(object);
}

void instance_init(GTypeInstance* instance, gpointer) {
  reinterpret_cast<NodeObject*>(instance)->data = new NodeData;
  reinterpret_cast<NodeObject*>(instance)->hyperlinks = new std::vector<AtkHyperlink*>;
}

void class_init(gpointer klass, gpointer) {
  g_parent_class = g_type_class_peek_parent(klass);
  G_OBJECT_CLASS(klass)->finalize = finalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = get_name;
  atk->get_description = get_description;
  atk->get_parent = get_parent;
  atk->get_n_children = get_n_children;
  atk->ref_child = ref_child;
  atk->get_index_in_parent = get_index_in_parent;
  atk->get_role = get_role;
  atk->ref_state_set = ref_state_set;
  atk->get_attributes = get_attributes;
  atk->ref_relation_set = ref_relation_set;
}

// ---------------------------------------------------------------------------
// Requests

bool request(AtkObject* object, A11yAction action, std::optional<A11yActionData> argument = std::nullopt) {
  const NodeData& data = data_of(object);
  if (!data.window || !data.window->request || data.parked)
    return false;
  return data.window->request(action, data.id, std::move(argument));
}

bool request_if_supported(AtkObject* object, A11yAction action) {
  const NodeData& data = data_of(object);
  const bool supported =
      data.node.supports(action) || (action == A11yAction::Click && pressed_by_pointer(data.node));
  return supported && request(object, action);
}

// ---------------------------------------------------------------------------
// AtkComponent

// Device pixels relative to the window's content; false without bounds.
bool window_rect(const NodeData& data, A11yRect& rect) {
  if (!data.window)
    return false;
  if (data.id == k_a11y_root_id) {
    rect = {0, 0, data.window->width, data.window->height};
    return true;
  }
  if (!data.node.bounds)
    return false;
  rect = *data.node.bounds;
  return true;
}

void get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type) {
  const NodeData& data = data_of(component);
  A11yRect rect;
  const bool known = !data.application && window_rect(data, rect);
  gint left = -1, top = -1, w = -1, h = -1;
  if (known) {
    double dx = 0, dy = 0;
    if (type == ATK_XY_SCREEN) {
      dx = data.window->x;
      dy = data.window->y;
    } else if (type == ATK_XY_PARENT && data.parent && !data_of(data.parent).application) {
      A11yRect parent;
      if (window_rect(data_of(data.parent), parent)) {
        dx = -parent.x0;
        dy = -parent.y0;
      }
    }
    left = static_cast<gint>(rect.x0 + dx);
    top = static_cast<gint>(rect.y0 + dy);
    w = static_cast<gint>(rect.x1 - rect.x0);
    h = static_cast<gint>(rect.y1 - rect.y0);
  }
  if (x)
    *x = left;
  if (y)
    *y = top;
  if (width)
    *width = w;
  if (height)
    *height = h;
}

bool contains_point(AtkObject* object, gint x, gint y, AtkCoordType type) {
  gint left, top, width, height;
  get_extents(ATK_COMPONENT(object), &left, &top, &width, &height, type);
  return width > 0 && height > 0 && x >= left && y >= top && x < left + width && y < top + height;
}

AtkObject* ref_accessible_at_point(AtkComponent* component, gint x, gint y, AtkCoordType type) {
  // The deepest descendant under the point; later siblings are drawn over
  // earlier ones, so they are asked first.
  AtkObject* found = nullptr;
  AtkObject* current = ATK_OBJECT(component);
  while (true) {
    AtkObject* next = nullptr;
    const std::vector<AtkObject*>& children = data_of(current).children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if (contains_point(*it, x, y, type)) {
        next = *it;
        break;
      }
    if (!next)
      break;
    found = current = next;
  }
  return found ? referenced(found) : nullptr;
}

gboolean grab_focus(AtkComponent* component) { return request_if_supported(ATK_OBJECT(component), A11yAction::Focus); }

AtkLayer get_layer(AtkComponent* component) {
  const NodeData& data = data_of(component);
  return data.id == k_a11y_root_id ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
}

// Only a node whose element scrolls itself into view can be scrolled to;
// any other answers that nothing was done.
gboolean scroll_to(AtkComponent* component, AtkScrollType) {
  return request_if_supported(ATK_OBJECT(component), A11yAction::ScrollIntoView);
}

void component_init(gpointer iface, gpointer) {
  auto* component = static_cast<AtkComponentIface*>(iface);
  component->get_extents = get_extents;
  component->ref_accessible_at_point = ref_accessible_at_point;
  component->grab_focus = grab_focus;
  component->get_layer = get_layer;
  component->scroll_to = scroll_to;
}

// ---------------------------------------------------------------------------
// AtkAction

gint get_n_actions(AtkAction* action) { return static_cast<gint>(listed_actions(data_of(action).node).size()); }

std::optional<A11yAction> listed_action(AtkAction* action, gint index) {
  const std::vector<A11yAction> actions = listed_actions(data_of(action).node);
  if (index < 0 || static_cast<std::size_t>(index) >= actions.size())
    return std::nullopt;
  return actions[static_cast<std::size_t>(index)];
}

gboolean do_action(AtkAction* action, gint index) {
  const std::optional<A11yAction> listed = listed_action(action, index);
  if (!listed)
    return FALSE;
  return request(ATK_OBJECT(action), *listed);
}

const gchar* get_action_name(AtkAction* action, gint index) {
  const std::optional<A11yAction> listed = listed_action(action, index);
  return listed ? action_name(*listed) : nullptr;
}

// ATK's form is "mnemonic;sequence;shortcut": the element's keys work
// wherever the focus is, so they are the shortcut, with no mnemonic and
// no sequence of menus before them.
const gchar* get_keybinding(AtkAction* action, gint index) {
  NodeData& data = data_of(action);
  if (index != 0 || !data.node.keyboard_shortcut || listed_actions(data.node).empty())
    return nullptr;
  data.keybinding = ";;" + *data.node.keyboard_shortcut;
  return data.keybinding.c_str();
}

void action_init(gpointer iface, gpointer) {
  auto* action = static_cast<AtkActionIface*>(iface);
  action->get_n_actions = get_n_actions;
  action->do_action = do_action;
  action->get_name = get_action_name;
  action->get_localized_name = get_action_name;
  action->get_keybinding = get_keybinding;
}

// ---------------------------------------------------------------------------
// AtkText and AtkEditableText: the input's value, as the last frame had it.

// The text as the edits sent so far leave it: the input's own value, or the
// text an edit asked for while the window has not yet handled it.
const std::string& text_of(gpointer object) {
  static const std::string empty;
  const NodeData& data = data_of(object);
  if (data.pending_text && data.text_unknown_until == 0)
    return *data.pending_text;
  if (data.node.value)
    return *data.node.value;
  // Read text without a value of its own is its label.
  if (data.kind == ObjectKind::StaticText && data.node.label)
    return *data.node.label;
  return empty;
}

glong character_count(const std::string& text) { return g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())); }

// The byte offset of character `offset`, clamped to the text.
std::size_t byte_offset(const std::string& text, glong offset) {
  const glong count = character_count(text);
  offset = std::clamp<glong>(offset, 0, count);
  return static_cast<std::size_t>(g_utf8_offset_to_pointer(text.c_str(), offset) - text.c_str());
}

gchar* get_text(AtkText* text, gint start, gint end) {
  const std::string& value = text_of(text);
  const glong count = character_count(value);
  const glong last = end < 0 ? count : std::min<glong>(end, count);
  const glong first = std::clamp<glong>(start, 0, last);
  const std::size_t from = byte_offset(value, first);
  const std::size_t to = byte_offset(value, last);
  return g_strndup(value.c_str() + from, to - from);
}

gint get_character_count(AtkText* text) { return static_cast<gint>(character_count(text_of(text))); }

// The caret and the selection as the last frame had them; an input that
// published none (a masked one) has no caret.
gint get_caret_offset(AtkText* text) {
  const std::optional<A11yTextSelection>& selection = data_of(text).node.text_selection;
  return selection ? static_cast<gint>(selection->focus) : -1;
}

// The texts carry no attributes of their own, so one run spans the whole
// text whatever the offset (a reader reads a line through this range; an
// offset past either end is taken as the nearest end, as a text view's is).
AtkAttributeSet* get_run_attributes(AtkText* text, gint, gint* start, gint* end) {
  if (start)
    *start = 0;
  if (end)
    *end = get_character_count(text);
  return nullptr;
}

AtkAttributeSet* get_default_attributes(AtkText*) { return nullptr; }

gunichar get_character_at_offset(AtkText* text, gint offset) {
  const std::string& value = text_of(text);
  if (offset < 0 || offset >= character_count(value))
    return 0;
  return g_utf8_get_char(value.c_str() + byte_offset(value, offset));
}

// The characters of `text`, for walking by unit.
std::vector<gunichar> characters_of(const std::string& text) {
  std::vector<gunichar> out;
  for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p))
    out.push_back(g_utf8_get_char(p));
  return out;
}

gint get_n_selections(AtkText* text) {
  const std::optional<A11yTextSelection>& selection = data_of(text).node.text_selection;
  return selection && selection->anchor != selection->focus ? 1 : 0;
}

gchar* get_selection(AtkText* text, gint index, gint* start, gint* end) {
  const std::optional<A11yTextSelection>& selection = data_of(text).node.text_selection;
  if (index != 0 || !selection || selection->anchor == selection->focus) {
    *start = *end = 0;
    return nullptr;
  }
  *start = static_cast<gint>(std::min(selection->anchor, selection->focus));
  *end = static_cast<gint>(std::max(selection->anchor, selection->focus));
  return get_text(text, *start, *end);
}

std::optional<A11yRect> character_box(const NodeData& data, glong offset);

// Where the last frame began a drawn row inside a line, the text wrapped
// there: a character drawn below the one before it, on a row of its own.
// Characters outside the view have no box and begin no row.
std::vector<glong> wrapped_row_starts(const NodeData& data, const std::vector<gunichar>& text) {
  std::vector<glong> starts;
  const std::optional<A11yCharacterBoxes>& boxes = data.node.character_boxes;
  if (!boxes || boxes->boxes.size() < 2)
    return starts;
  std::optional<A11yRect> previous;
  const glong first = static_cast<glong>(boxes->first);
  const glong last = std::min<glong>(first + static_cast<glong>(boxes->boxes.size()), static_cast<glong>(text.size()));
  for (glong i = first; i < last; ++i) {
    const std::optional<A11yRect> box = character_box(data, i);
    if (!box || box->y1 <= box->y0 || text[static_cast<std::size_t>(i)] == '\n')
      continue;
    if (previous && i > 0 && text[static_cast<std::size_t>(i) - 1] != '\n' &&
        box->y0 >= (previous->y0 + previous->y1) / 2)
      starts.push_back(i);
    previous = box;
  }
  return starts;
}

// The places where characters or lines start (or, for the line end kind,
// end), with the text's start and end; ascending, no repeats. Lines are
// the rows the text was drawn on, as a reader's line is the row it sees.
std::vector<glong> boundaries(const NodeData& data, const std::vector<gunichar>& text, AtkTextBoundary boundary) {
  const glong count = static_cast<glong>(text.size());
  auto at = [&](glong i) { return text[static_cast<std::size_t>(i)]; };
  std::vector<glong> out{0};
  auto add = [&](glong place) {
    if (place > out.back() && place < count)
      out.push_back(place);
  };
  switch (boundary) {
    case ATK_TEXT_BOUNDARY_CHAR:
      for (glong i = 1; i < count; ++i)
        add(i);
      break;
    default:
      // Words and sentences are `TextUnits`'.
      break;
    case ATK_TEXT_BOUNDARY_LINE_START:
    case ATK_TEXT_BOUNDARY_LINE_END: {
      const bool starts = boundary == ATK_TEXT_BOUNDARY_LINE_START;
      const std::vector<glong> wrapped = wrapped_row_starts(data, text);
      auto row = wrapped.begin();
      for (glong i = 1; i <= count; ++i) {
        const bool broken = at(i - 1) == '\n';
        const bool wraps = row != wrapped.end() && *row == i;
        if (wraps)
          ++row;
        if (starts && (broken || wraps))
          add(i);
        // A row's end: its line break, or for a wrapped row the place
        // before the space it wrapped at.
        else if (!starts && broken)
          add(i - 1);
        else if (!starts && wraps)
          add(g_unichar_isspace(at(i - 1)) ? i - 1 : i);
      }
      break;
    }
  }
  if (count > 0)
    out.push_back(count);
  return out;
}

// Words and sentences as GTK's text buffer finds them, so that a reader
// hears the units it hears in a GtkTextView: Pango's attributes of each
// paragraph (a line with its line break), and the steps of GTK's text
// iterator over them (to a unit's start or end, within a paragraph or on
// into the next), which the answers by unit are built from.
class TextUnits {
 public:
  explicit TextUnits(const std::string& value) {
    glong from = 0;
    const char* line = value.c_str();
    glong count = 0;
    for (const char* p = value.c_str(); *p; p = g_utf8_next_char(p)) {
      ++count;
      if (*p == '\n') {
        add_paragraph(line, p + 1, from, count - from);
        line = p + 1;
        from = count;
      }
    }
    add_paragraph(line, value.c_str() + value.size(), from, count - from);
    m_count = count;
  }

  glong count() const { return m_count; }

  // Pango's attributes are bit fields; these read them by kind.
  enum class Kind { WordStart, WordEnd, SentenceStart, SentenceEnd };

  bool is(glong at, Kind kind) const {
    const Paragraph& p = m_paragraphs[paragraph_of(at)];
    if (p.length == 0)
      return false;
    return flag(p.attrs[static_cast<std::size_t>(at - p.start)], kind);
  }
  // Inside a word (or sentence): the nearest start or end at or before
  // the place, within its paragraph, is a start.
  bool inside(glong at, Kind start, Kind end) const {
    const Paragraph& p = m_paragraphs[paragraph_of(at)];
    if (p.length == 0)
      return false;
    for (glong i = at - p.start; i >= 0; --i) {
      const PangoLogAttr& a = p.attrs[static_cast<std::size_t>(i)];
      if (flag(a, start) || flag(a, end))
        return flag(a, start);
    }
    return false;
  }
  // The next place after `at` of `kind`, on through the paragraphs; none
  // leaves `at` where it was.
  bool forward(glong& at, Kind kind) const {
    std::size_t k = paragraph_of(at);
    glong i = at - m_paragraphs[k].start + 1;
    while (true) {
      const Paragraph& p = m_paragraphs[k];
      if (p.length > 0)
        for (; i <= p.length; ++i)
          if (flag(p.attrs[static_cast<std::size_t>(i)], kind)) {
            at = p.start + i;
            return at < m_count;
          }
      if (++k >= m_paragraphs.size())
        return false;
      i = 0;
    }
  }
  // The nearest place before `at` of `kind`, back through the paragraphs
  // (from a paragraph's last character before its break).
  bool backward(glong& at, Kind kind) const {
    std::size_t k = paragraph_of(at);
    glong i = at - m_paragraphs[k].start - 1;
    while (true) {
      const Paragraph& p = m_paragraphs[k];
      if (p.length > 0)
        for (; i >= 0; --i)
          if (flag(p.attrs[static_cast<std::size_t>(i)], kind)) {
            at = p.start + i;
            return true;
          }
      if (k == 0)
        return false;
      --k;
      // Every paragraph before the last ends in its line break.
      i = m_paragraphs[k].length - 1;
    }
  }

 private:
  struct Paragraph {
    glong start = 0;
    glong length = 0;
    std::vector<PangoLogAttr> attrs;  // length + 1 entries
  };

  static bool flag(const PangoLogAttr& a, Kind kind) {
    switch (kind) {
      case Kind::WordStart: return a.is_word_start;
      case Kind::WordEnd: return a.is_word_end;
      case Kind::SentenceStart: return a.is_sentence_start;
      case Kind::SentenceEnd: return a.is_sentence_end;
    }
    return false;
  }

  void add_paragraph(const char* from, const char* to, glong start, glong length) {
    Paragraph p;
    p.start = start;
    p.length = length;
    if (length > 0) {
      p.attrs.resize(static_cast<std::size_t>(length) + 1);
      pango_get_log_attrs(from, static_cast<int>(to - from), -1, pango_language_get_default(), p.attrs.data(),
                          static_cast<int>(p.attrs.size()));
    }
    m_paragraphs.push_back(std::move(p));
  }

  // The paragraph a place lies in; the text's end lies in the last one.
  std::size_t paragraph_of(glong at) const {
    std::size_t k = 0;
    while (k + 1 < m_paragraphs.size() && m_paragraphs[k + 1].start <= at)
      ++k;
    return k;
  }

  std::vector<Paragraph> m_paragraphs;
  glong m_count = 0;
};

// GTK's steps by one character: none past either end, and a step onto the
// text's end is made but answered as no step.
bool forward_char(glong& at, glong count) {
  if (at >= count)
    return false;
  ++at;
  return at < count;
}
bool backward_char(glong& at) {
  if (at <= 0)
    return false;
  --at;
  return true;
}

using UnitKind = TextUnits::Kind;

// The kinds a boundary's units start and end at.
std::pair<UnitKind, UnitKind> unit_kinds(AtkTextBoundary boundary) {
  const bool words = boundary == ATK_TEXT_BOUNDARY_WORD_START || boundary == ATK_TEXT_BOUNDARY_WORD_END;
  return words ? std::pair{UnitKind::WordStart, UnitKind::WordEnd}
               : std::pair{UnitKind::SentenceStart, UnitKind::SentenceEnd};
}

// From a place to the next unit's start (by the *_START boundaries): past
// the unit the place is inside, then on to a start.
void forward_to_start(const TextUnits& units, glong& at, UnitKind start, UnitKind end) {
  if (units.inside(at, start, end))
    units.forward(at, end);
  while (!units.is(at, start))
    if (!forward_char(at, units.count()))
      break;
}

// Back from a place to the end of the unit before it (by the *_END
// boundaries).
void backward_to_end(const TextUnits& units, glong& at, UnitKind end) {
  while (!units.is(at, end))
    if (!backward_char(at))
      break;
}

// The unit of a word or sentence boundary around `at` (shift 0), before it
// (-1) or after it (1), as GTK's text buffer answers it.
std::pair<glong, glong> word_or_sentence(const TextUnits& units, AtkTextBoundary boundary, glong at, int shift) {
  const auto [start_kind, end_kind] = unit_kinds(boundary);
  const bool by_start = boundary == ATK_TEXT_BOUNDARY_WORD_START || boundary == ATK_TEXT_BOUNDARY_SENTENCE_START;
  glong first = at;
  glong last = at;
  if (shift <= 0) {
    if (by_start) {
      if (!units.is(first, start_kind))
        units.backward(first, start_kind);
    } else {
      if (units.inside(first, start_kind, end_kind) && !units.is(first, start_kind))
        units.backward(first, start_kind);
      backward_to_end(units, first, end_kind);
    }
  }
  if (shift == 0) {
    if (by_start)
      forward_to_start(units, last, start_kind, end_kind);
    else
      units.forward(last, end_kind);
  } else if (shift < 0) {
    last = first;
    units.backward(first, start_kind);
    if (!by_start)
      backward_to_end(units, first, end_kind);
  } else {
    if (by_start) {
      forward_to_start(units, last, start_kind, end_kind);
      first = last;
      if (last < units.count()) {
        units.forward(last, end_kind);
        forward_to_start(units, last, start_kind, end_kind);
      }
    } else {
      units.forward(last, end_kind);
      first = last;
      if (last < units.count())
        units.forward(last, end_kind);
    }
  }
  return {first, last};
}

// The text between two neighbouring boundaries: the one around `offset`
// (`shift` 0), the one before it (-1) or after it (1). An offset past the
// end is the end, and so is a negative one, as GTK answers; no such
// neighbour gives an empty text at the nearest end.
//
// At a boundary, a unit that starts there holds the offset, except a
// line by its end: the end of a line (its break) belongs to that line. At
// the text's end, where the caret stands after typing, the last word,
// sentence or line holds the offset; by the *_END units of words and
// sentences nothing follows there.
gchar* text_by_boundary(AtkText* text, gint offset, AtkTextBoundary boundary, int shift, gint* start, gint* end) {
  const std::string& value = text_of(text);
  if (boundary != ATK_TEXT_BOUNDARY_CHAR && boundary != ATK_TEXT_BOUNDARY_LINE_START &&
      boundary != ATK_TEXT_BOUNDARY_LINE_END) {
    const TextUnits units(value);
    const glong at = offset < 0 ? units.count() : std::min<glong>(offset, units.count());
    const auto [first, last] = word_or_sentence(units, boundary, at, shift);
    *start = static_cast<gint>(first);
    *end = static_cast<gint>(last);
    return get_text(text, *start, *end);
  }
  const std::vector<gunichar> chars = characters_of(value);
  const glong count = static_cast<glong>(chars.size());
  const std::vector<glong> places = boundaries(data_of(text), chars, boundary);
  const glong at = offset < 0 ? count : std::min<glong>(offset, count);
  const bool by_line_end = boundary == ATK_TEXT_BOUNDARY_LINE_END;
  const bool last_holds_end = boundary == ATK_TEXT_BOUNDARY_WORD_START ||
                              boundary == ATK_TEXT_BOUNDARY_SENTENCE_START ||
                              boundary == ATK_TEXT_BOUNDARY_LINE_START || by_line_end;
  // The segment [places[i], places[i + 1]) that holds the offset.
  std::ptrdiff_t segment = 0;
  for (std::size_t i = 0; i < places.size(); ++i)
    if (places[i] < at || (places[i] == at && !by_line_end))
      segment = static_cast<std::ptrdiff_t>(i);
  if (at == count && last_holds_end && places.size() >= 2)
    segment = static_cast<std::ptrdiff_t>(places.size()) - 2;
  segment += shift;
  glong first = at, last = at;
  if (places.size() >= 2 && segment >= 0 && segment + 1 < static_cast<std::ptrdiff_t>(places.size())) {
    first = places[static_cast<std::size_t>(segment)];
    last = places[static_cast<std::size_t>(segment) + 1];
  } else if (segment < 0) {
    first = last = 0;
  } else {
    first = last = count;
  }
  *start = static_cast<gint>(first);
  *end = static_cast<gint>(last);
  return get_text(text, *start, *end);
}

// By granularity a unit is the one that starts at or before the offset, as
// by the *_START boundaries. A paragraph runs to its line break, which it
// holds.
gchar* get_string_at_offset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end) {
  switch (granularity) {
    case ATK_TEXT_GRANULARITY_CHAR:
      return text_by_boundary(text, offset, ATK_TEXT_BOUNDARY_CHAR, 0, start, end);
    case ATK_TEXT_GRANULARITY_WORD:
      return text_by_boundary(text, offset, ATK_TEXT_BOUNDARY_WORD_START, 0, start, end);
    case ATK_TEXT_GRANULARITY_SENTENCE:
      return text_by_boundary(text, offset, ATK_TEXT_BOUNDARY_SENTENCE_START, 0, start, end);
    case ATK_TEXT_GRANULARITY_LINE:
      return text_by_boundary(text, offset, ATK_TEXT_BOUNDARY_LINE_START, 0, start, end);
    case ATK_TEXT_GRANULARITY_PARAGRAPH:
      break;
  }
  const std::string& value = text_of(text);
  const std::vector<gunichar> chars = characters_of(value);
  const glong count = static_cast<glong>(chars.size());
  const glong at = offset < 0 ? count : std::min<glong>(offset, count);
  glong first = at;
  while (first > 0 && chars[static_cast<std::size_t>(first) - 1] != '\n')
    --first;
  // At the end, past a final line break, the paragraph is the empty one
  // after it.
  glong last = at;
  while (last < count && chars[static_cast<std::size_t>(last)] != '\n')
    ++last;
  if (last < count)
    ++last;
  *start = static_cast<gint>(first);
  *end = static_cast<gint>(last);
  return get_text(text, *start, *end);
}

gchar* get_text_at_offset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
  return text_by_boundary(text, offset, boundary, 0, start, end);
}
gchar* get_text_before_offset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
  return text_by_boundary(text, offset, boundary, -1, start, end);
}
gchar* get_text_after_offset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
  return text_by_boundary(text, offset, boundary, 1, start, end);
}

// The caret and selections are set through the input's set-text-selection
// request, in characters.
bool send_selection(AtkText* text, glong anchor, glong focus) {
  return request(ATK_OBJECT(text), A11yAction::SetTextSelection,
                 A11yActionData(A11yTextSelection{static_cast<std::size_t>(anchor), static_cast<std::size_t>(focus)}));
}

// A place past the text's end is refused while the bridge knows the text;
// while only the window knows it, the window clamps it.
bool request_selection(AtkText* text, glong anchor, glong focus) {
  const NodeData& data = data_of(text);
  if (!data.node.supports(A11yAction::SetTextSelection) || anchor < 0 || focus < 0)
    return false;
  if (data.text_unknown_until == 0) {
    const glong count = character_count(text_of(text));
    if (anchor > count || focus > count)
      return false;
  }
  return send_selection(text, anchor, focus);
}

gboolean set_caret_offset(AtkText* text, gint offset) { return request_selection(text, offset, offset); }

// One selection at most: adding one replaces the caret's (or the last
// frame's) selection.
gboolean add_selection(AtkText* text, gint start, gint end) {
  const glong count = character_count(text_of(text));
  const glong last = end < 0 ? count : end;
  return start != last && request_selection(text, start, last);
}

gboolean set_selection(AtkText* text, gint index, gint start, gint end) {
  return index == 0 && add_selection(text, start, end);
}

gboolean remove_selection(AtkText* text, gint index) {
  const std::optional<A11yTextSelection>& selection = data_of(text).node.text_selection;
  if (index != 0 || !selection || selection->anchor == selection->focus)
    return FALSE;
  return request_selection(text, static_cast<glong>(selection->focus), static_cast<glong>(selection->focus));
}

// How far a rectangle relative to the window's content moves in `type`'s
// coordinates.
std::pair<double, double> coordinate_shift(const NodeData& data, AtkCoordType type) {
  if (type == ATK_XY_SCREEN)
    return {data.window->x, data.window->y};
  if (type == ATK_XY_PARENT && data.parent && !data_of(data.parent).application) {
    A11yRect parent;
    if (window_rect(data_of(data.parent), parent))
      return {-parent.x0, -parent.y0};
  }
  return {0, 0};
}

// The box of character `offset` as the last frame drew it; none for a
// character outside the text's view or past its end.
std::optional<A11yRect> character_box(const NodeData& data, glong offset) {
  const std::optional<A11yCharacterBoxes>& boxes = data.node.character_boxes;
  // While an edit is on its way the boxes are of the text before it.
  if (!boxes || !data.window || data.pending_text || data.text_unknown_until || offset < 0)
    return std::nullopt;
  const std::size_t at = static_cast<std::size_t>(offset);
  if (at < boxes->first || at - boxes->first >= boxes->boxes.size())
    return std::nullopt;
  return boxes->boxes[at - boxes->first];
}

void get_character_extents(AtkText* text, gint offset, gint* x, gint* y, gint* width, gint* height,
                           AtkCoordType coords) {
  const NodeData& data = data_of(text);
  gint left = -1, top = -1, w = -1, h = -1;
  if (const std::optional<A11yRect> box = character_box(data, offset)) {
    const auto [dx, dy] = coordinate_shift(data, coords);
    left = static_cast<gint>(std::floor(box->x0 + dx));
    top = static_cast<gint>(std::floor(box->y0 + dy));
    w = static_cast<gint>(std::ceil(box->x1 + dx)) - left;
    h = static_cast<gint>(std::ceil(box->y1 + dy)) - top;
  }
  if (x)
    *x = left;
  if (y)
    *y = top;
  if (width)
    *width = w;
  if (height)
    *height = h;
}

// The character whose box holds the point; -1 over no character.
gint get_offset_at_point(AtkText* text, gint x, gint y, AtkCoordType coords) {
  const NodeData& data = data_of(text);
  const std::optional<A11yCharacterBoxes>& boxes = data.node.character_boxes;
  if (!boxes || !data.window || data.pending_text || data.text_unknown_until)
    return -1;
  const auto [dx, dy] = coordinate_shift(data, coords);
  const double px = x - dx + 0.5;
  const double py = y - dy + 0.5;
  for (std::size_t i = 0; i < boxes->boxes.size(); ++i) {
    const A11yRect& box = boxes->boxes[i];
    if (px >= box.x0 && px < box.x1 && py >= box.y0 && py < box.y1)
      return static_cast<gint>(boxes->first + i);
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Hypertext: the links whose words a read text holds in place, each a link
// object with its place in the text and the link's own node, which a
// reader presses to open it.

struct LinkObject {
  AtkHyperlink parent_instance;
  GWeakRef owner;
  std::size_t index;
};

struct LinkObjectClass {
  AtkHyperlinkClass parent_class;
};

gpointer g_link_parent_class = nullptr;

// The text's link this object stands for, while the text and the link are
// there; `owner` takes a reference the caller drops.
const A11yTextLink* text_link(AtkHyperlink* link, AtkObject*& owner) {
  auto* object = reinterpret_cast<LinkObject*>(link);
  owner = static_cast<AtkObject*>(g_weak_ref_get(&object->owner));
  if (!owner)
    return nullptr;
  const NodeData& data = data_of(owner);
  if (!data.window || !data.node.links || object->index >= data.node.links->size())
    return nullptr;
  return &(*data.node.links)[object->index];
}

template <class F>
auto with_text_link(AtkHyperlink* link, F&& read) {
  AtkObject* owner = nullptr;
  const A11yTextLink* found = text_link(link, owner);
  auto result = read(found, owner);
  if (owner)
    g_object_unref(owner);
  return result;
}

// The object of node `id` under `root`, depth first.
AtkObject* descendant_of(AtkObject* root, A11yNodeId id) {
  for (AtkObject* child : data_of(root).children) {
    if (data_of(child).id == id)
      return child;
    if (AtkObject* deeper = descendant_of(child, id))
      return deeper;
  }
  return nullptr;
}

gint link_start(AtkHyperlink* link) {
  return with_text_link(link, [](const A11yTextLink* found, AtkObject*) {
    return found ? static_cast<gint>(found->start) : -1;
  });
}
gint link_end(AtkHyperlink* link) {
  return with_text_link(link, [](const A11yTextLink* found, AtkObject*) {
    return found ? static_cast<gint>(found->end) : -1;
  });
}
gboolean link_valid(AtkHyperlink* link) {
  return with_text_link(link, [](const A11yTextLink* found, AtkObject*) { return found ? TRUE : FALSE; });
}
gint link_anchors(AtkHyperlink* link) {
  return with_text_link(link, [](const A11yTextLink* found, AtkObject*) { return found ? 1 : 0; });
}
// The link's own node (transfer none: the window's table holds it).
AtkObject* link_object(AtkHyperlink* link, gint anchor) {
  return with_text_link(link, [anchor](const A11yTextLink* found, AtkObject* owner) -> AtkObject* {
    return found && anchor == 0 ? descendant_of(owner, found->node) : nullptr;
  });
}
// The link's address is its node's description when it has one.
gchar* link_uri(AtkHyperlink* link, gint anchor) {
  AtkObject* object = link_object(link, anchor);
  const char* uri = object && data_of(object).node.description ? data_of(object).node.description->c_str() : "";
  return g_strdup(uri);
}

void link_finalize(GObject* object) {
  g_weak_ref_clear(&reinterpret_cast<LinkObject*>(object)->owner);
  G_OBJECT_CLASS(g_link_parent_class)->finalize(object);
}

void link_class_init(gpointer klass, gpointer) {
  g_link_parent_class = g_type_class_peek_parent(klass);
  G_OBJECT_CLASS(klass)->finalize = link_finalize;
  AtkHyperlinkClass* hyperlink = ATK_HYPERLINK_CLASS(klass);
  hyperlink->get_uri = link_uri;
  hyperlink->get_object = link_object;
  hyperlink->get_start_index = link_start;
  hyperlink->get_end_index = link_end;
  hyperlink->is_valid = link_valid;
  hyperlink->get_n_anchors = link_anchors;
}

// A type of this bridge's objects, registered with GLib.
GType registered_type(GType parent, const char* name, std::size_t class_size, GClassInitFunc init_class,
                      std::size_t instance_size, GInstanceInitFunc init_instance) {
  GTypeInfo info{};
  info.class_size = static_cast<guint16>(class_size);
  info.class_init = init_class;
  info.instance_size = static_cast<guint16>(instance_size);
  info.instance_init = init_instance;
  return g_type_register_static(parent, name, &info, GTypeFlags{});
}

GType link_type() {
  static const GType type = registered_type(ATK_TYPE_HYPERLINK, "FendrelHyperlink", sizeof(LinkObjectClass),
                                            link_class_init, sizeof(LinkObject), nullptr);
  return type;
}

gint get_n_links(AtkHypertext* text) {
  const NodeData& data = data_of(text);
  return data.node.links ? static_cast<gint>(data.node.links->size()) : 0;
}

AtkHyperlink* get_link(AtkHypertext* text, gint index) {
  if (index < 0 || index >= get_n_links(text))
    return nullptr;
  std::vector<AtkHyperlink*>& made = *reinterpret_cast<NodeObject*>(text)->hyperlinks;
  while (made.size() <= static_cast<std::size_t>(index)) {
    auto* link = static_cast<LinkObject*>(g_object_new(link_type(), nullptr));
    g_weak_ref_init(&link->owner, text);
    link->index = made.size();
    made.push_back(ATK_HYPERLINK(link));
  }
  return made[static_cast<std::size_t>(index)];
}

gint get_link_index(AtkHypertext* text, gint offset) {
  const NodeData& data = data_of(text);
  if (!data.node.links || offset < 0)
    return -1;
  for (std::size_t i = 0; i < data.node.links->size(); ++i) {
    const A11yTextLink& link = (*data.node.links)[i];
    if (static_cast<std::size_t>(offset) >= link.start && static_cast<std::size_t>(offset) < link.end)
      return static_cast<gint>(i);
  }
  return -1;
}

void hypertext_init(gpointer iface, gpointer) {
  auto* hypertext = static_cast<AtkHypertextIface*>(iface);
  hypertext->get_n_links = get_n_links;
  hypertext->get_link = get_link;
  hypertext->get_link_index = get_link_index;
}

void text_init(gpointer iface, gpointer) {
  auto* text = static_cast<AtkTextIface*>(iface);
  text->get_character_extents = get_character_extents;
  text->get_offset_at_point = get_offset_at_point;
  text->get_text = get_text;
  text->get_text_at_offset = get_text_at_offset;
  text->get_text_before_offset = get_text_before_offset;
  text->get_text_after_offset = get_text_after_offset;
  text->set_caret_offset = set_caret_offset;
  text->add_selection = add_selection;
  text->set_selection = set_selection;
  text->remove_selection = remove_selection;
  text->get_character_count = get_character_count;
  text->get_caret_offset = get_caret_offset;
  text->get_character_at_offset = get_character_at_offset;
  text->get_run_attributes = get_run_attributes;
  text->get_default_attributes = get_default_attributes;
  text->get_string_at_offset = get_string_at_offset;
  text->get_n_selections = get_n_selections;
  text->get_selection = get_selection;
}

// Whether the bridge knows the text the requests sent so far leave.
bool text_known(const NodeData& data) { return data.text_unknown_until == 0; }

// After a request whose effect on the text only the window knows: later
// edits and reads wait for the tree that shows it.
void text_now_unknown(NodeData& data) {
  if (!data.window)
    return;
  data.pending_text.reset();
  data.text_unknown_until = data.window->sent_requests;
}

// The text as the edit just sent leaves it, for the edits that follow.
void text_now(NodeData& data, std::string text) {
  if (!data.window || !text_known(data))
    return;
  data.pending_text = std::move(text);
  data.pending_request = data.window->sent_requests;
}

// A new text for the input, sent as the set-value request the input handles.
// The text stands as asked for the edits that follow, until the window has
// handled the request.
bool request_text(gpointer object, std::string text) {
  NodeData& data = data_of(object);
  if (!data.node.supports(A11yAction::SetValue) || !request(ATK_OBJECT(object), A11yAction::SetValue, A11yActionData(text)))
    return false;
  // A whole text is known whatever came before it.
  data.text_unknown_until = 0;
  text_now(data, std::move(text));
  return true;
}

// Characters [first, last) replaced by `piece`: the range selected and its
// text replaced, two requests the window handles in order on the text it
// has then, so an edit lands where it was asked for even after a paste
// whose text only the window knows. An input that edits only whole texts
// gets the whole new text, which needs the text known.
bool request_edit(gpointer object, glong first, glong last, const std::string& piece) {
  NodeData& data = data_of(object);
  if (!data.node.supports(A11yAction::SetValue))
    return false;
  const bool known = text_known(data);
  std::string next;
  if (known) {
    const std::string& value = text_of(object);
    next = value.substr(0, byte_offset(value, first)) + piece + value.substr(byte_offset(value, last));
  }
  if (!data.node.supports(A11yAction::SetTextSelection) || !data.node.supports(A11yAction::ReplaceSelectedText))
    return known && request_text(object, std::move(next));
  const A11yTextSelection range{static_cast<std::size_t>(first), static_cast<std::size_t>(last)};
  if (!request(ATK_OBJECT(object), A11yAction::SetTextSelection, A11yActionData(range)) ||
      !request(ATK_OBJECT(object), A11yAction::ReplaceSelectedText, A11yActionData(piece)))
    return false;
  if (known)
    text_now(data, std::move(next));
  else
    text_now_unknown(data);
  return true;
}

void set_text_contents(AtkEditableText* text, const gchar* contents) { request_text(text, contents ? contents : ""); }

void insert_text(AtkEditableText* text, const gchar* inserted, gint length, gint* position) {
  if (!inserted || !position)
    return;
  const std::string piece = length < 0 ? std::string(inserted) : std::string(inserted, static_cast<std::size_t>(length));
  if (!g_utf8_validate(piece.c_str(), static_cast<gssize>(piece.size()), nullptr))
    return;
  // Past the end is the end; while the text is the window's to know, the
  // window clamps it.
  glong at = std::max<glong>(*position, 0);
  if (text_known(data_of(text)))
    at = std::min<glong>(at, character_count(text_of(text)));
  if (request_edit(text, at, at, piece))
    *position = static_cast<gint>(at + character_count(piece));
}

void delete_text(AtkEditableText* text, gint start, gint end) {
  const bool known = text_known(data_of(text));
  if (!known && end < 0)
    return;
  const glong count = known ? character_count(text_of(text)) : std::max<glong>(start, end);
  const glong last = end < 0 ? count : std::min<glong>(end, count);
  const glong first = std::clamp<glong>(start, 0, last);
  if (first == last)
    return;
  request_edit(text, first, last, "");
}

// Copy, cut and paste are the input's own commands (its clipboard is the
// program's), sent after the selection they work on: the range asked for,
// or a caret where a paste goes. Nothing is sent for a range outside the
// text, or to an input that does not take the command.
void clipboard_command(AtkEditableText* text, glong start, glong end, A11yTextCommand command) {
  NodeData& data = data_of(text);
  if (!data.node.supports(A11yAction::CustomAction) || !data.node.supports(A11yAction::SetTextSelection))
    return;
  const bool edits = command != A11yTextCommand::Copy;
  if (edits && !data.node.supports(A11yAction::SetValue))
    return;
  const bool known = text_known(data);
  const std::string value = text_of(text);
  const glong count = character_count(value);
  if (end < 0) {
    if (!known)
      return;
    end = count;
  }
  if (start < 0 || start > end || (known && end > count) || (command != A11yTextCommand::Paste && start == end))
    return;
  if (!send_selection(ATK_TEXT(text), start, end) ||
      !request(ATK_OBJECT(text), A11yAction::CustomAction, A11yActionData(static_cast<std::int32_t>(command))))
    return;
  if (command == A11yTextCommand::Cut && known) {
    // Later edits build on the text the cut leaves.
    text_now(data, value.substr(0, byte_offset(value, start)) + value.substr(byte_offset(value, end)));
  } else if (command == A11yTextCommand::Paste || command == A11yTextCommand::Cut) {
    // What the clipboard held is the window's to know: later edits go as
    // ranges the window applies after the paste, and reads wait for the
    // tree that shows it.
    text_now_unknown(data);
  }
}

void copy_text(AtkEditableText* text, gint start, gint end) { clipboard_command(text, start, end, A11yTextCommand::Copy); }
void cut_text(AtkEditableText* text, gint start, gint end) { clipboard_command(text, start, end, A11yTextCommand::Cut); }
void paste_text(AtkEditableText* text, gint position) {
  clipboard_command(text, position, position, A11yTextCommand::Paste);
}

void editable_text_init(gpointer iface, gpointer) {
  auto* editable = static_cast<AtkEditableTextIface*>(iface);
  editable->set_text_contents = set_text_contents;
  editable->insert_text = insert_text;
  editable->delete_text = delete_text;
  editable->copy_text = copy_text;
  editable->cut_text = cut_text;
  editable->paste_text = paste_text;
}

// ---------------------------------------------------------------------------
// AtkValue: sliders and progress indicators.

double number_or(const std::optional<double>& value, double fallback) { return value ? *value : fallback; }

void get_value_and_text(AtkValue* value, gdouble* current, gchar** text) {
  const NodeData& data = data_of(value);
  if (current)
    *current = number_or(data.node.numeric_value, 0);
  if (text)
    *text = data.node.value ? g_strdup(data.node.value->c_str()) : nullptr;
}

AtkRange* get_range(AtkValue* value) {
  const NodeData& data = data_of(value);
  if (!data.node.min_numeric_value && !data.node.max_numeric_value)
    return nullptr;
  return atk_range_new(number_or(data.node.min_numeric_value, 0), number_or(data.node.max_numeric_value, 0), nullptr);
}

gdouble get_increment(AtkValue* value) { return number_or(data_of(value).node.numeric_value_step, 0); }

void set_value(AtkValue* value, gdouble number) {
  if (data_of(value).node.supports(A11yAction::SetValue))
    request(ATK_OBJECT(value), A11yAction::SetValue, A11yActionData(number));
}

// The older calls, which the bridge still uses for the limits.
void get_current_value(AtkValue* value, GValue* out) {
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, number_or(data_of(value).node.numeric_value, 0));
}
void get_minimum_value(AtkValue* value, GValue* out) {
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, number_or(data_of(value).node.min_numeric_value, 0));
}
void get_maximum_value(AtkValue* value, GValue* out) {
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, number_or(data_of(value).node.max_numeric_value, 0));
}
void get_minimum_increment(AtkValue* value, GValue* out) {
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, number_or(data_of(value).node.numeric_value_step, 0));
}
gboolean set_current_value(AtkValue* value, const GValue* in) {
  if (!G_VALUE_HOLDS_DOUBLE(in) || !data_of(value).node.supports(A11yAction::SetValue))
    return FALSE;
  return request(ATK_OBJECT(value), A11yAction::SetValue, A11yActionData(g_value_get_double(in)));
}

void value_init(gpointer iface, gpointer) {
  auto* value = static_cast<AtkValueIface*>(iface);
  value->get_value_and_text = get_value_and_text;
  value->get_range = get_range;
  value->get_increment = get_increment;
  value->set_value = set_value;
  value->get_current_value = get_current_value;
  value->get_minimum_value = get_minimum_value;
  value->get_maximum_value = get_maximum_value;
  value->get_minimum_increment = get_minimum_increment;
  value->set_current_value = set_current_value;
}

// ---------------------------------------------------------------------------
// AtkSelection: the children whose node says it is selected. Selecting is
// the child's own press (a tab, a list item), which the window routes to
// the child's handler; nothing here clears or selects all.

bool child_selected(AtkObject* child) {
  const std::optional<bool>& selected = data_of(child).node.selected;
  return selected && *selected;
}

AtkObject* selected_child(AtkSelection* selection, gint index) {
  if (index < 0)
    return nullptr;
  for (AtkObject* child : data_of(selection).children)
    if (child_selected(child) && index-- == 0)
      return child;
  return nullptr;
}

AtkObject* ref_selection(AtkSelection* selection, gint index) {
  AtkObject* child = selected_child(selection, index);
  return child ? referenced(child) : nullptr;
}

gint get_selection_count(AtkSelection* selection) {
  const std::vector<AtkObject*>& children = data_of(selection).children;
  return static_cast<gint>(std::count_if(children.begin(), children.end(), child_selected));
}

AtkObject* child_at(AtkSelection* selection, gint index) {
  const std::vector<AtkObject*>& children = data_of(selection).children;
  if (index < 0 || static_cast<std::size_t>(index) >= children.size())
    return nullptr;
  return children[static_cast<std::size_t>(index)];
}

gboolean is_child_selected(AtkSelection* selection, gint index) {
  AtkObject* child = child_at(selection, index);
  return child && child_selected(child);
}

// Selects `child` by its own press; a child already selected needs none.
gboolean select_child(AtkObject* child) {
  if (!child)
    return FALSE;
  if (child_selected(child))
    return TRUE;
  return request_if_supported(child, A11yAction::Click);
}

gboolean add_selection(AtkSelection* selection, gint index) { return select_child(child_at(selection, index)); }

void selection_init(gpointer iface, gpointer) {
  auto* selection = static_cast<AtkSelectionIface*>(iface);
  selection->add_selection = add_selection;
  selection->ref_selection = ref_selection;
  selection->get_selection_count = get_selection_count;
  selection->is_child_selected = is_child_selected;
}

// ---------------------------------------------------------------------------
// AtkTable: a tree's rows that stand in it, one column, as GTK's tree views
// publish them; readers count an open folder's rows and find a row's place
// through it. An index is a child's place among all the tree's children (a
// scroll bar may stand among them), as GTK's indexes are. A row is added to
// the selection by its own press, as through Selection; a tree keeps the
// row pressed last selected, so removing a row or a column from the
// selection, or adding a column, is refused (ATK's answer for a call a
// table does not take).

std::vector<AtkObject*> table_rows(AtkTable* table) {
  std::vector<AtkObject*> rows;
  for (AtkObject* child : data_of(table).children)
    if (is_tree_item(child))
      rows.push_back(child);
  return rows;
}

AtkObject* table_row(AtkTable* table, gint row, gint column) {
  if (row < 0 || column != 0)
    return nullptr;
  for (AtkObject* child : data_of(table).children)
    if (is_tree_item(child) && row-- == 0)
      return child;
  return nullptr;
}

AtkObject* table_ref_at(AtkTable* table, gint row, gint column) {
  AtkObject* cell = table_row(table, row, column);
  return cell ? referenced(cell) : nullptr;
}

gint table_index_at(AtkTable* table, gint row, gint column) {
  AtkObject* cell = table_row(table, row, column);
  if (!cell)
    return -1;
  const std::vector<AtkObject*>& children = data_of(table).children;
  return static_cast<gint>(std::find(children.begin(), children.end(), cell) - children.begin());
}

gint table_row_at_index(AtkTable* table, gint index) {
  const std::vector<AtkObject*>& children = data_of(table).children;
  if (index < 0 || static_cast<std::size_t>(index) >= children.size() ||
      !is_tree_item(children[static_cast<std::size_t>(index)]))
    return -1;
  return static_cast<gint>(std::count_if(children.begin(), children.begin() + index, is_tree_item));
}

gint table_column_at_index(AtkTable* table, gint index) { return table_row_at_index(table, index) < 0 ? -1 : 0; }

gint table_n_columns(AtkTable*) { return 1; }

gint table_n_rows(AtkTable* table) { return static_cast<gint>(table_rows(table).size()); }

gint table_extent_at(AtkTable* table, gint row, gint column) { return table_row(table, row, column) ? 1 : 0; }

gboolean table_is_selected(AtkTable* table, gint row, gint column) {
  AtkObject* cell = table_row(table, row, column);
  return cell && child_selected(cell);
}

gboolean table_is_row_selected(AtkTable* table, gint row) { return table_is_selected(table, row, 0); }

gboolean table_add_row_selection(AtkTable* table, gint row) { return select_child(table_row(table, row, 0)); }

gint table_selected_rows(AtkTable* table, gint** selected) {
  std::vector<gint> rows;
  const std::vector<AtkObject*> all = table_rows(table);
  for (std::size_t i = 0; i < all.size(); ++i)
    if (child_selected(all[i]))
      rows.push_back(static_cast<gint>(i));
  if (selected) {
    *selected = nullptr;
    if (!rows.empty()) {
      *selected = g_new(gint, rows.size());
      std::copy(rows.begin(), rows.end(), *selected);
    }
  }
  return static_cast<gint>(rows.size());
}

void table_init(gpointer iface, gpointer) {
  auto* table = static_cast<AtkTableIface*>(iface);
  table->ref_at = table_ref_at;
  table->get_index_at = table_index_at;
  table->get_column_at_index = table_column_at_index;
  table->get_row_at_index = table_row_at_index;
  table->get_n_columns = table_n_columns;
  table->get_n_rows = table_n_rows;
  table->get_column_extent_at = table_extent_at;
  table->get_row_extent_at = table_extent_at;
  table->get_selected_rows = table_selected_rows;
  table->is_row_selected = table_is_row_selected;
  table->is_selected = table_is_selected;
  table->add_row_selection = table_add_row_selection;
}

// ---------------------------------------------------------------------------
// Types

GType base_type() {
  static const GType type = [] {
    const GType registered = registered_type(ATK_TYPE_OBJECT, "FendrelAccessible", sizeof(NodeObjectClass),
                                             class_init, sizeof(NodeObject), instance_init);
    const GInterfaceInfo component{component_init, nullptr, nullptr};
    g_type_add_interface_static(registered, ATK_TYPE_COMPONENT, &component);
    const GInterfaceInfo action{action_init, nullptr, nullptr};
    g_type_add_interface_static(registered, ATK_TYPE_ACTION, &action);
    return registered;
  }();
  return type;
}

GType derived_type(const char* name, std::initializer_list<std::pair<GType, GInterfaceInitFunc>> interfaces) {
  const GType registered =
      registered_type(base_type(), name, sizeof(NodeObjectClass), nullptr, sizeof(NodeObject), nullptr);
  for (const auto& [iface, init] : interfaces) {
    const GInterfaceInfo interface_info{init, nullptr, nullptr};
    g_type_add_interface_static(registered, iface, &interface_info);
  }
  return registered;
}

GType type_of(ObjectKind kind) {
  static const GType text = derived_type(
      "FendrelAccessibleText", {{ATK_TYPE_TEXT, text_init}, {ATK_TYPE_EDITABLE_TEXT, editable_text_init}});
  static const GType value = derived_type("FendrelAccessibleValue", {{ATK_TYPE_VALUE, value_init}});
  static const GType read_text =
      derived_type("FendrelAccessibleReadText", {{ATK_TYPE_TEXT, text_init}, {ATK_TYPE_HYPERTEXT, hypertext_init}});
  static const GType selection = derived_type("FendrelAccessibleSelection", {{ATK_TYPE_SELECTION, selection_init}});
  static const GType tree =
      derived_type("FendrelAccessibleTree", {{ATK_TYPE_SELECTION, selection_init}, {ATK_TYPE_TABLE, table_init}});
  // AtkWindow has no calls, only the signals (activate, deactivate) that the
  // ATK bridge sends on as window events.
  static const GType window = derived_type("FendrelAccessibleWindow", {{ATK_TYPE_WINDOW, nullptr}});
  switch (kind) {
    case ObjectKind::Window:
      return window;
    case ObjectKind::Text:
      return text;
    case ObjectKind::StaticText:
      return read_text;
    case ObjectKind::Value:
      return value;
    case ObjectKind::Selection:
      return selection;
    case ObjectKind::Tree:
      return tree;
    case ObjectKind::Plain:
      break;
  }
  return base_type();
}

constexpr std::uint64_t bit(AtkStateType state) { return std::uint64_t{1} << static_cast<unsigned>(state); }

}  // namespace

bool is_text_input(A11yRole role) {
  switch (role) {
    case A11yRole::TextInput:
    case A11yRole::MultilineTextInput:
    case A11yRole::PasswordInput:
    case A11yRole::EmailInput:
    case A11yRole::PhoneNumberInput:
    case A11yRole::UrlInput:
    case A11yRole::DateInput:
    case A11yRole::DateTimeInput:
    case A11yRole::ComboBox:
      return true;
    default:
      return false;
  }
}

bool is_read_text(A11yRole role) {
  switch (role) {
    case A11yRole::Label:
    case A11yRole::Paragraph:
    case A11yRole::Article:
    case A11yRole::Heading:
    case A11yRole::TextRun:
    case A11yRole::Terminal:
      return true;
    default:
      return false;
  }
}

ObjectKind object_kind(A11yNodeId id, A11yRole role, bool selectable_children) {
  if (id == k_a11y_root_id)
    return ObjectKind::Window;
  if (is_text_input(role))
    return ObjectKind::Text;
  if (is_read_text(role))
    return ObjectKind::StaticText;
  if (role == A11yRole::Slider || role == A11yRole::ProgressIndicator || role == A11yRole::ScrollBar)
    return ObjectKind::Value;
  if (role == A11yRole::Tree)
    return ObjectKind::Tree;
  // As GTK's list boxes and notebooks, a list offers Selection whether or
  // not a row can be selected yet: its object stays when one can.
  if (role == A11yRole::List || role == A11yRole::ListBox || role == A11yRole::TabList)
    return ObjectKind::Selection;
  return selectable_children ? ObjectKind::Selection : ObjectKind::Plain;
}

AtkRole atk_role_of(A11yRole role) {
  switch (role) {
    case A11yRole::Unknown: return ATK_ROLE_UNKNOWN;
    case A11yRole::TextRun: return ATK_ROLE_STATIC;
    case A11yRole::Cell: return ATK_ROLE_TABLE_CELL;
    case A11yRole::Label: return ATK_ROLE_LABEL;
    case A11yRole::Image: return ATK_ROLE_IMAGE;
    case A11yRole::Link: return ATK_ROLE_LINK;
    case A11yRole::Row: return ATK_ROLE_TABLE_ROW;
    case A11yRole::ListItem: return ATK_ROLE_LIST_ITEM;
    case A11yRole::ListMarker: return ATK_ROLE_STATIC;
    // A tree is GTK's tree view, a table of rows in one column: readers
    // speak an open folder's size only of such a table's cell.
    case A11yRole::TreeItem: return ATK_ROLE_TABLE_CELL;
    case A11yRole::ListBoxOption: return ATK_ROLE_LIST_ITEM;
    case A11yRole::MenuItem: return ATK_ROLE_MENU_ITEM;
    case A11yRole::MenuListOption: return ATK_ROLE_MENU_ITEM;
    case A11yRole::Paragraph: return ATK_ROLE_PARAGRAPH;
    case A11yRole::GenericContainer: return ATK_ROLE_PANEL;
    case A11yRole::CheckBox: return ATK_ROLE_CHECK_BOX;
    case A11yRole::RadioButton: return ATK_ROLE_RADIO_BUTTON;
    case A11yRole::TextInput: return ATK_ROLE_ENTRY;
    case A11yRole::Button: return ATK_ROLE_PUSH_BUTTON;
    case A11yRole::DefaultButton: return ATK_ROLE_PUSH_BUTTON;
    case A11yRole::Pane: return ATK_ROLE_PANEL;
    case A11yRole::RowHeader: return ATK_ROLE_ROW_HEADER;
    case A11yRole::ColumnHeader: return ATK_ROLE_COLUMN_HEADER;
    case A11yRole::RowGroup: return ATK_ROLE_PANEL;
    case A11yRole::List: return ATK_ROLE_LIST;
    case A11yRole::Table: return ATK_ROLE_TABLE;
    case A11yRole::ListBox: return ATK_ROLE_LIST_BOX;
    case A11yRole::Tree: return ATK_ROLE_TREE_TABLE;
    case A11yRole::Grid: return ATK_ROLE_TABLE;
    case A11yRole::Heading: return ATK_ROLE_HEADING;
    case A11yRole::Separator: return ATK_ROLE_SEPARATOR;
    case A11yRole::Group: return ATK_ROLE_GROUPING;
    case A11yRole::Toolbar: return ATK_ROLE_TOOL_BAR;
    case A11yRole::Menu: return ATK_ROLE_MENU;
    case A11yRole::MenuBar: return ATK_ROLE_MENU_BAR;
    case A11yRole::Tab: return ATK_ROLE_PAGE_TAB;
    case A11yRole::TabList: return ATK_ROLE_PAGE_TAB_LIST;
    case A11yRole::TabPanel: return ATK_ROLE_PANEL;
    case A11yRole::ScrollView: return ATK_ROLE_SCROLL_PANE;
    case A11yRole::ScrollBar: return ATK_ROLE_SCROLL_BAR;
    case A11yRole::Slider: return ATK_ROLE_SLIDER;
    case A11yRole::ProgressIndicator: return ATK_ROLE_PROGRESS_BAR;
    case A11yRole::ComboBox: return ATK_ROLE_COMBO_BOX;
    case A11yRole::Switch: return ATK_ROLE_TOGGLE_BUTTON;
    case A11yRole::Tooltip: return ATK_ROLE_TOOL_TIP;
    case A11yRole::Dialog: return ATK_ROLE_DIALOG;
    case A11yRole::AlertDialog: return ATK_ROLE_ALERT;
    case A11yRole::Alert: return ATK_ROLE_NOTIFICATION;
    case A11yRole::Status: return ATK_ROLE_STATUSBAR;
    case A11yRole::Document: return ATK_ROLE_DOCUMENT_FRAME;
    case A11yRole::Article: return ATK_ROLE_ARTICLE;
    case A11yRole::Navigation: return ATK_ROLE_LANDMARK;
    case A11yRole::Region: return ATK_ROLE_SECTION;
    case A11yRole::Window: return ATK_ROLE_FRAME;
    case A11yRole::MultilineTextInput: return ATK_ROLE_ENTRY;
    case A11yRole::PasswordInput: return ATK_ROLE_PASSWORD_TEXT;
    case A11yRole::EmailInput: return ATK_ROLE_ENTRY;
    case A11yRole::PhoneNumberInput: return ATK_ROLE_ENTRY;
    case A11yRole::UrlInput: return ATK_ROLE_ENTRY;
    case A11yRole::DateInput: return ATK_ROLE_ENTRY;
    case A11yRole::DateTimeInput: return ATK_ROLE_ENTRY;
    case A11yRole::Terminal: return ATK_ROLE_TERMINAL;
    // ATK has no radio group role. GTK sets its radio buttons in a labelled
    // frame, a panel, and readers name a radio button's set by the panel
    // around it; a grouping's name they never say.
    case A11yRole::RadioGroup: return ATK_ROLE_PANEL;
  }
  return ATK_ROLE_UNKNOWN;
}

AtkRole atk_role_of(const A11yNode& node) {
  // Readers say pressed or not only of a toggle button, checked or not of
  // a check menu item: a push button or plain item says neither.
  if (node.toggled) {
    if (node.role == A11yRole::Button || node.role == A11yRole::DefaultButton)
      return ATK_ROLE_TOGGLE_BUTTON;
    if (node.role == A11yRole::MenuItem || node.role == A11yRole::MenuListOption)
      return ATK_ROLE_CHECK_MENU_ITEM;
  }
  return atk_role_of(node.role);
}

AtkObject* new_node_object(NodeData data) {
  const GType type = data.application ? base_type() : type_of(data.kind);
  AtkObject* object = ATK_OBJECT(g_object_new(type, nullptr));
  NodeData& kept = data_of(object);
  kept = std::move(data);
  if (kept.node.author_id)
    atk_object_set_accessible_id(object, kept.node.author_id->c_str());
  return object;
}

NodeData& node_data(AtkObject* object) { return data_of(object); }

std::uint64_t state_bits(const NodeData& data) {
  if (data.application)
    return 0;
  if (!data.window)
    return bit(ATK_STATE_DEFUNCT);
  const A11yNode& node = data.node;
  std::uint64_t bits = 0;
  if (!node.disabled || !*node.disabled)
    bits |= bit(ATK_STATE_ENABLED) | bit(ATK_STATE_SENSITIVE);
  if (node.read_only && *node.read_only)
    bits |= bit(ATK_STATE_READ_ONLY);
  if (node_showing(data))
    bits |= bit(ATK_STATE_SHOWING) | bit(ATK_STATE_VISIBLE);
  if (data.id == k_a11y_root_id && data.window->active)
    bits |= bit(ATK_STATE_ACTIVE);
  if (data.id == k_a11y_root_id && data.window->iconified)
    bits |= bit(ATK_STATE_ICONIFIED);
  if (node.supports(A11yAction::Focus))
    bits |= bit(ATK_STATE_FOCUSABLE);
  if (data.window->focus == data.id && data.id != k_a11y_root_id && !data.parked)
    bits |= bit(ATK_STATE_FOCUSED);
  if (node.selected) {
    bits |= bit(ATK_STATE_SELECTABLE);
    if (*node.selected)
      bits |= bit(ATK_STATE_SELECTED);
    // A radio button is read by whether it is checked.
    if (node.role == A11yRole::RadioButton) {
      bits |= bit(ATK_STATE_CHECKABLE);
      if (*node.selected)
        bits |= bit(ATK_STATE_CHECKED);
    }
  }
  if (node.expanded) {
    bits |= bit(ATK_STATE_EXPANDABLE);
    bits |= *node.expanded ? bit(ATK_STATE_EXPANDED) : bit(ATK_STATE_COLLAPSED);
  }
  if (node.toggled) {
    bits |= bit(ATK_STATE_CHECKABLE);
    // A switch, and a button with a chosen state, is a toggle button that
    // is checked while on, as GTK's switches and toggle buttons are; a
    // pressed state beside it would be a second change that readers speak
    // again ("pressed" twice for one flip).
    if (*node.toggled == A11yToggled::True)
      bits |= bit(ATK_STATE_CHECKED);
    else if (*node.toggled == A11yToggled::Mixed)
      bits |= bit(ATK_STATE_INDETERMINATE);
  }
  if (is_text_input(node.role)) {
    if (node.supports(A11yAction::SetValue))
      bits |= bit(ATK_STATE_EDITABLE);
    bits |= node.role == A11yRole::MultilineTextInput ? bit(ATK_STATE_MULTI_LINE) : bit(ATK_STATE_SINGLE_LINE);
  }
  // A terminal takes what is typed into it, over many lines.
  if (node.role == A11yRole::Terminal)
    bits |= bit(ATK_STATE_EDITABLE) | bit(ATK_STATE_MULTI_LINE);
  if (node.orientation)
    bits |= *node.orientation == A11yOrientation::Horizontal ? bit(ATK_STATE_HORIZONTAL) : bit(ATK_STATE_VERTICAL);
  // An alert dialog holds the window until it is answered; other dialogs
  // (popovers among them) may not.
  if (node.role == A11yRole::AlertDialog)
    bits |= bit(ATK_STATE_MODAL);
  return bits;
}

bool pressed_by_pointer(const A11yNode& node) {
  // A control that answers a press of the pointer without a click handler
  // of its own (a menu button, whose popover listens for the press around
  // it) is pressed as a user presses it: the window's click lands at the
  // node's centre.
  if (!node.bounds || node.bounds->x1 <= node.bounds->x0 || node.bounds->y1 <= node.bounds->y0)
    return false;
  switch (node.role) {
    case A11yRole::Button:
    case A11yRole::DefaultButton:
    case A11yRole::CheckBox:
    case A11yRole::RadioButton:
    case A11yRole::Switch:
    case A11yRole::Link:
    case A11yRole::MenuItem:
    case A11yRole::MenuListOption:
    case A11yRole::Tab:
    case A11yRole::ListItem:
    case A11yRole::ListBoxOption:
    case A11yRole::TreeItem:
    case A11yRole::ComboBox:
      return true;
    default:
      return false;
  }
}

bool node_showing(const NodeData& data) {
  if (!data.window || data.parked)
    return false;
  if (data.id == k_a11y_root_id)
    return !data.window->iconified;
  if (!data.node.bounds)
    return false;
  A11yRect visible = data.node.visible_bounds ? *data.node.visible_bounds : *data.node.bounds;
  auto clip = [&](const A11yRect& by) {
    visible.x0 = std::max(visible.x0, by.x0);
    visible.y0 = std::max(visible.y0, by.y0);
    visible.x1 = std::min(visible.x1, by.x1);
    visible.y1 = std::min(visible.y1, by.y1);
  };
  clip(A11yRect{0, 0, data.window->width, data.window->height});
  for (AtkObject* above = data.parent; above; above = data_of(above).parent) {
    const NodeData& ancestor = data_of(above);
    if (ancestor.application || ancestor.id == k_a11y_root_id)
      break;
    if (ancestor.node.role == A11yRole::ScrollView && ancestor.node.bounds)
      clip(*ancestor.node.bounds);
  }
  return visible.x1 > visible.x0 && visible.y1 > visible.y0;
}

std::vector<A11yAction> listed_actions(const A11yNode& node) {
  // The actions that need no argument; the others come through the Text,
  // EditableText and Value interfaces.
  static constexpr std::array k_listed = {
      A11yAction::Click,      A11yAction::Focus,       A11yAction::Blur,           A11yAction::Expand,
      A11yAction::Collapse,   A11yAction::Increment,   A11yAction::Decrement,      A11yAction::ShowContextMenu,
      A11yAction::ShowTooltip, A11yAction::HideTooltip, A11yAction::ScrollIntoView, A11yAction::ScrollUp,
      A11yAction::ScrollDown, A11yAction::ScrollLeft,  A11yAction::ScrollRight,
  };
  std::vector<A11yAction> actions;
  for (A11yAction action : k_listed)
    if (node.supports(action) || (action == A11yAction::Click && pressed_by_pointer(node)))
      actions.push_back(action);
  return actions;
}

const char* action_name(A11yAction action) {
  switch (action) {
    case A11yAction::Click: return "click";
    case A11yAction::Focus: return "focus";
    case A11yAction::Blur: return "blur";
    case A11yAction::Expand: return "expand";
    case A11yAction::Collapse: return "collapse";
    case A11yAction::Increment: return "increment";
    case A11yAction::Decrement: return "decrement";
    case A11yAction::ShowContextMenu: return "show-context-menu";
    case A11yAction::ShowTooltip: return "show-tooltip";
    case A11yAction::HideTooltip: return "hide-tooltip";
    case A11yAction::ScrollIntoView: return "scroll-into-view";
    case A11yAction::ScrollUp: return "scroll-up";
    case A11yAction::ScrollDown: return "scroll-down";
    case A11yAction::ScrollLeft: return "scroll-left";
    case A11yAction::ScrollRight: return "scroll-right";
    default: return "";
  }
}

}  // namespace fendrel::atspi
