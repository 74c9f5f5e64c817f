#include "fendrel/atspi/atspi_bridge.h"

#include <atk-bridge.h>
#include <atk/atk.h>
#include <fmt/format.h>
#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "fendrel/atspi/atk_objects.h"
#include "fendrel/platform/session_bus.h"
#include "fendrel/util/log.h"

namespace fendrel::atspi {

namespace {

constexpr std::string_view k_log_target = "fendrel::atspi";

// The bridge whose thread runs now; read by the ATK utility's root query,
// which the ATK bridge calls on that thread.
Bridge::Impl* g_running = nullptr;

std::mutex g_shared_mutex;
std::weak_ptr<Bridge> g_shared;

}  // namespace

// One window on the bridge's thread.
struct BridgeWindow {
  WindowState state;
  WindowCallbacks callbacks;
  bool active = false;
  // Every object of the window's tree, one reference each.
  std::unordered_map<A11yNodeId, AtkObject*> objects;
  // The objects of controls whose nodes left the tree (their page was
  // switched away), oldest first, one reference each, with an index by
  // their key (`parking_key`): a node that comes back under that key takes
  // its object again, so that a reader holding the control still holds it.
  std::list<std::pair<std::string, AtkObject*>> parked;
  std::unordered_map<std::string, std::list<std::pair<std::string, AtkObject*>>::iterator> parked_by_key;
  // The words each notification with an accessible id was announced with,
  // hashed.
  std::unordered_map<std::string, std::optional<std::size_t>> announced;
};

// How many notifications' words are remembered before the record starts
// again.
constexpr std::size_t k_announced_ids = 1024;

// How many left controls keep their objects; the oldest beyond go defunct.
constexpr std::size_t k_parked_objects = 2048;

// What a parked object is found again by: the accessible id its author
// gave the control, else its node id, which follows the element's place in
// the tree and so is the same when a page is drawn again. The two never
// meet: a node id's key starts with a byte no accessible id holds.
std::string parking_key(const std::optional<std::string>& author_id, A11yNodeId id) {
  if (author_id)
    return *author_id;
  return fmt::format("\x1f#{}", id);
}

struct Bridge::Impl {
  explicit Impl(std::string name) : application_name(std::move(name)) {}

  std::string application_name;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;
  std::atomic<std::uint64_t> update_count{0};
  std::atomic<std::uint64_t> event_count{0};
  std::atomic<std::uint64_t> dropped_count{0};
  std::atomic<bool> published{false};
  // Published with at least one key listener: a key then waits for their
  // answer. Read on any thread.
  std::atomic<bool> listening{false};

  // The bridge's thread only, from here on.
  std::map<std::uint64_t, std::unique_ptr<BridgeWindow>> windows;
  AtkObject* application = nullptr;
  GDBusConnection* session = nullptr;
  guint name_watch = 0;
  guint status_signal = 0;
  bool is_enabled = false;
  bool screen_reader_enabled = false;
  bool utility_installed = false;
  // Whether the ATK bridge ever failed to start; see `run`.
  bool start_failed = false;
  // The ATK bridge's key listeners, by the id the utility gave each.
  std::map<guint, std::pair<AtkKeySnoopFunc, gpointer>> key_listeners;
  guint next_key_listener = 1;

  void update_listening() { listening.store(published.load() && !key_listeners.empty()); }
  bool notify_key_listeners(const KeyEvent& event);

  // Runs `work` on the bridge's thread.
  void post(std::move_only_function<void(Impl&)> work);
  void run();
  void watch_status();
  void read_status();
  void set_switches(GVariant* properties);
  void refresh();
  void publish();
  void unpublish();
  void activate(BridgeWindow& window);
  void deactivate(BridgeWindow& window);
  // The frame's active state and the window event that goes with it.
  void window_activation_changed(BridgeWindow& window);
  void apply(BridgeWindow& window, const A11yTreeUpdate& update);
  void announce_notifications(BridgeWindow& window, const std::unordered_set<A11yNodeId>& created);
  // Whether a notification was announced already with the words it has now
  // (by its accessible id, else as this object); from now on it was.
  bool announced_before(BridgeWindow& window, NodeData& data);
  // The states to tell a change from: a notification that shows again with
  // the words it was announced with (its page come back) is no news, and
  // its showing is not told again.
  std::uint64_t quiet_notification(BridgeWindow& window, NodeData& data, std::uint64_t before, std::uint64_t now);
  // Moves each object whose node now has another id but the same accessible
  // id to its new id; the window's focus as it was, under its new id.
  template <class KindOf>
  A11yNodeId rekey_moved_objects(BridgeWindow& window, const A11yTreeUpdate& update,
                                 const std::unordered_map<A11yNodeId, const A11yNode*>& next, KindOf&& kind_of);
  void drop_objects(BridgeWindow& window);
  AtkObject* application_object();

  void count_event() { event_count.fetch_add(1, std::memory_order_relaxed); }
  void children_changed(AtkObject* parent, bool added, std::size_t index, AtkObject* child) {
    g_signal_emit_by_name(parent, added ? "children-changed::add" : "children-changed::remove",
                          static_cast<guint>(index), child);
    count_event();
  }
  void state_changed(AtkObject* object, std::uint64_t before, std::uint64_t after) {
    const std::uint64_t changed = before ^ after;
    if (changed == 0)
      return;
    for (int state = 0; state < 64; ++state)
      if ((changed >> state) & 1u) {
        atk_object_notify_state_change(object, static_cast<AtkState>(state), ((after >> state) & 1u) != 0);
        count_event();
      }
  }
  void property_changed(AtkObject* object, const char* property) {
    g_object_notify(G_OBJECT(object), property);
    count_event();
  }
};

namespace {

using Work = std::move_only_function<void(Bridge::Impl&)>;

struct PostedWork {
  Bridge::Impl* impl;
  Work work;
};

gboolean run_posted(gpointer data) {
  auto* posted = static_cast<PostedWork*>(data);
  posted->work(*posted->impl);
  return G_SOURCE_REMOVE;
}

void drop_posted(gpointer data) { delete static_cast<PostedWork*>(data); }

AtkObject* utility_root() { return g_running ? g_running->application_object() : nullptr; }

guint utility_add_key_listener(AtkKeySnoopFunc listener, gpointer data) {
  if (!g_running || !listener)
    return 0;
  const guint id = g_running->next_key_listener++;
  g_running->key_listeners.emplace(id, std::pair{listener, data});
  g_running->update_listening();
  return id;
}

void utility_remove_key_listener(guint id) {
  if (g_running) {
    g_running->key_listeners.erase(id);
    g_running->update_listening();
  }
}
const gchar* utility_toolkit_name() { return "fendrel"; }
const gchar* utility_toolkit_version() { return "1"; }

std::string text_or_empty(const std::optional<std::string>& text) { return text ? *text : std::string(); }

// Where two texts differ: the length of their common start and end, in
// characters.
std::pair<glong, glong> common_ends(const std::string& before, const std::string& after) {
  std::vector<gunichar> a, b;
  for (const char* p = before.c_str(); *p; p = g_utf8_next_char(p))
    a.push_back(g_utf8_get_char(p));
  for (const char* p = after.c_str(); *p; p = g_utf8_next_char(p))
    b.push_back(g_utf8_get_char(p));
  std::size_t start = 0;
  while (start < a.size() && start < b.size() && a[start] == b[start])
    ++start;
  std::size_t end = 0;
  while (end < a.size() - start && end < b.size() - start && a[a.size() - 1 - end] == b[b.size() - 1 - end])
    ++end;
  return {static_cast<glong>(start), static_cast<glong>(end)};
}

std::string characters(const std::string& text, glong from, glong count) {
  const char* start = g_utf8_offset_to_pointer(text.c_str(), from);
  const char* stop = g_utf8_offset_to_pointer(start, count);
  return std::string(start, stop);
}

}  // namespace

void Bridge::Impl::post(Work work) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new PostedWork{this, std::move(work)}, drop_posted);
  g_source_attach(source, context);
  g_source_unref(source);
}

AtkObject* Bridge::Impl::application_object() {
  if (!application) {
    NodeData data;
    data.application = true;
    data.application_name = application_name;
    application = new_node_object(std::move(data));
  }
  return application;
}

void Bridge::Impl::run() {
  if (!g_main_context_acquire(context)) {
    log_error(k_log_target, "Accessibility is off: another thread runs GLib's main context");
    return;
  }
  g_running = this;
  watch_status();
  g_main_loop_run(loop);

  unpublish();
  for (auto& [key, window] : windows)
    drop_objects(*window);
  windows.clear();
  if (status_signal)
    g_dbus_connection_signal_unsubscribe(session, status_signal);
  if (name_watch)
    g_bus_unwatch_name(name_watch);
  if (session)
    g_object_unref(session);
  session = nullptr;
  // What the last callbacks queued still runs here, before the thread
  // lets the context go.
  while (g_main_context_iteration(context, FALSE)) {
  }
  if (application) {
    // The ATK bridge takes a reference on the root object each time it
    // starts, and its clean-up frees its state without giving it back. Once
    // it is cleaned up and every window's objects are gone, the references
    // past ours are those, so they go too, or the application object and
    // what it holds would outlive the bridge. A bridge that failed to start
    // may still hold its state, so its reference stays.
    if (!start_failed)
      while (g_atomic_int_get(&G_OBJECT(application)->ref_count) > 1)
        g_object_unref(application);
    g_object_unref(application);
  }
  application = nullptr;
  g_running = nullptr;
  g_main_context_release(context);
}

void Bridge::Impl::watch_status() {
  // No bus is started just to look.
  const std::optional<std::string> address = session_bus_address();
  if (!address) {
    log_info(k_log_target, "No session bus: accessibility stays off");
    return;
  }
  GError* error = nullptr;
  session = g_dbus_connection_new_for_address_sync(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!session) {
    log_info(k_log_target, "No session bus ({}): accessibility stays off", error ? error->message : "");
    g_clear_error(&error);
    return;
  }
  status_signal = g_dbus_connection_signal_subscribe(
      session, "org.a11y.Bus", "org.freedesktop.DBus.Properties", "PropertiesChanged", "/org/a11y/bus", nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
         gpointer data) {
        const gchar* interface = nullptr;
        GVariant* changed = nullptr;
        g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
        auto* self = static_cast<Impl*>(data);
        if (g_strcmp0(interface, "org.a11y.Status") == 0)
          self->set_switches(changed);
        g_variant_unref(changed);
      },
      this, nullptr);
  // Watched without starting it: a bus that nobody runs stays off.
  name_watch = g_bus_watch_name_on_connection(
      session, "org.a11y.Bus", G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer data) { static_cast<Impl*>(data)->read_status(); },
      [](GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->is_enabled = false;
        self->screen_reader_enabled = false;
        self->refresh();
      },
      this, nullptr);
}

void Bridge::Impl::read_status() {
  g_dbus_connection_call(
      session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "GetAll",
      g_variant_new("(s)", "org.a11y.Status"), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!reply) {
          log_info(k_log_target, "The accessibility bus did not say whether it is on: {}", error->message);
          g_clear_error(&error);
          return;
        }
        GVariant* properties = g_variant_get_child_value(reply, 0);
        static_cast<Impl*>(data)->set_switches(properties);
        g_variant_unref(properties);
        g_variant_unref(reply);
      },
      this);
}

void Bridge::Impl::set_switches(GVariant* properties) {
  gboolean value = FALSE;
  if (g_variant_lookup(properties, "IsEnabled", "b", &value))
    is_enabled = value;
  if (g_variant_lookup(properties, "ScreenReaderEnabled", "b", &value))
    screen_reader_enabled = value;
  refresh();
  if (!published.load())
    log_info(k_log_target, "Accessibility is switched off: the tree is not published");
}

void Bridge::Impl::refresh() {
  if (is_enabled || screen_reader_enabled)
    publish();
  else
    unpublish();
}

void Bridge::Impl::publish() {
  if (published.load())
    return;
  if (!utility_installed) {
    auto* utility = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
    utility->get_root = utility_root;
    utility->get_toolkit_name = utility_toolkit_name;
    utility->get_toolkit_version = utility_toolkit_version;
    utility->add_key_event_listener = utility_add_key_listener;
    utility->remove_key_event_listener = utility_remove_key_listener;
    utility_installed = true;
  }
  application_object();
  if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
    start_failed = true;
    log_error(k_log_target, "Can't publish the accessibility tree: the AT-SPI bridge did not start");
    return;
  }
  published.store(true);
  update_listening();
  log_info(k_log_target, "Publishing the accessibility tree over AT-SPI");
  for (auto& [key, window] : windows)
    activate(*window);
}

void Bridge::Impl::unpublish() {
  if (!published.load())
    return;
  for (auto& [key, window] : windows)
    deactivate(*window);
  atk_bridge_adaptor_cleanup();
  published.store(false);
  update_listening();
  log_info(k_log_target, "No longer publishing the accessibility tree");
}

void Bridge::Impl::activate(BridgeWindow& window) {
  if (window.active || !window.callbacks.activation)
    return;
  std::shared_ptr<const A11yTreeUpdate> initial = window.callbacks.activation();
  window.active = true;
  if (initial)
    apply(window, *initial);
  else
    apply(window, A11yTreeUpdate{{{k_a11y_root_id, A11yNode(A11yRole::Window)}}, A11yTreeInfo{}});
  AtkObject* frame = window.objects.at(k_a11y_root_id);
  NodeData& app = node_data(application_object());
  // The application holds its frames: a client may ask for one at any time.
  g_object_ref(frame);
  app.children.push_back(frame);
  children_changed(application, true, app.children.size() - 1, frame);
  if (window.state.active)
    window_activation_changed(window);
}

void Bridge::Impl::window_activation_changed(BridgeWindow& window) {
  const auto found = window.objects.find(k_a11y_root_id);
  if (found == window.objects.end())
    return;
  AtkObject* frame = found->second;
  atk_object_notify_state_change(frame, ATK_STATE_ACTIVE, window.state.active);
  g_signal_emit_by_name(frame, window.state.active ? "activate" : "deactivate");
  event_count.fetch_add(2, std::memory_order_relaxed);
  // A window that gets the keys back names the control that has them, as a
  // toolkit's window does, not its frame alone.
  if (!window.state.active || window.state.focus == k_a11y_root_id)
    return;
  const auto focused = window.objects.find(window.state.focus);
  if (focused == window.objects.end())
    return;
  atk_object_notify_state_change(focused->second, ATK_STATE_FOCUSED, TRUE);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  atk_focus_tracker_notify(focused->second);
  G_GNUC_END_IGNORE_DEPRECATIONS
  event_count.fetch_add(2, std::memory_order_relaxed);
}

void Bridge::Impl::deactivate(BridgeWindow& window) {
  if (!window.active)
    return;
  window.active = false;
  drop_objects(window);
  if (window.callbacks.deactivation)
    window.callbacks.deactivation();
}

void Bridge::Impl::drop_objects(BridgeWindow& window) {
  if (auto root = window.objects.find(k_a11y_root_id); root != window.objects.end() && application) {
    std::vector<AtkObject*>& frames = node_data(application).children;
    if (auto at = std::find(frames.begin(), frames.end(), root->second); at != frames.end()) {
      const std::size_t index = static_cast<std::size_t>(at - frames.begin());
      frames.erase(at);
      children_changed(application, false, index, root->second);
      g_object_unref(root->second);
    }
  }
  for (auto& [id, object] : window.objects) {
    NodeData& data = node_data(object);
    data.window = nullptr;
    data.parent = nullptr;
    data.children.clear();
    g_object_unref(object);
  }
  window.objects.clear();
  for (auto& [key, object] : window.parked) {
    node_data(object).window = nullptr;
    g_object_unref(object);
  }
  window.parked.clear();
  window.parked_by_key.clear();
}

// A control keeps its object for its life: a client holding it (a screen
// reader on the focused entry) would otherwise find it gone, and hear the
// new one announced as if focus had moved. The node id follows the
// element's place in the tree, which moves when a control is laid out
// anew (the composer between its one-row and its stacked layout); the
// accessible id its author gave it does not. So a node that left and a
// node that came, with the same accessible id, one of each, and the same
// kind of object, are the one control.
template <class KindOf>
A11yNodeId Bridge::Impl::rekey_moved_objects(BridgeWindow& window, const A11yTreeUpdate& update,
                                             const std::unordered_map<A11yNodeId, const A11yNode*>& next,
                                             KindOf&& kind_of) {
  A11yNodeId focus = window.state.focus;
  // By accessible id: the node that came, and how many did.
  std::unordered_map<std::string_view, std::pair<A11yNodeId, int>> came;
  for (const auto& [id, node] : update.nodes)
    if (node.author_id && !window.objects.contains(id)) {
      auto& [first, count] = came[*node.author_id];
      first = id;
      ++count;
    }
  if (came.empty())
    return focus;
  std::unordered_map<std::string_view, std::pair<A11yNodeId, int>> left;
  for (const auto& [id, object] : window.objects) {
    const NodeData& data = node_data(object);
    if (data.node.author_id && !next.contains(id)) {
      auto& [first, count] = left[*data.node.author_id];
      first = id;
      ++count;
    }
  }
  for (const auto& [author_id, gone] : left) {
    const auto found = came.find(author_id);
    if (gone.second != 1 || found == came.end() || found->second.second != 1)
      continue;
    const A11yNodeId from = gone.first;
    const A11yNodeId to = found->second.first;
    AtkObject* object = window.objects.at(from);
    NodeData& data = node_data(object);
    if (data.kind != kind_of(to, *next.at(to)))
      continue;
    window.objects.erase(from);
    window.objects.emplace(to, object);
    data.id = to;
    if (focus == from)
      focus = to;
  }
  window.state.focus = focus;
  return focus;
}

void Bridge::Impl::apply(BridgeWindow& window, const A11yTreeUpdate& update) {
  update_count.fetch_add(1, std::memory_order_relaxed);

  std::unordered_map<A11yNodeId, const A11yNode*> next;
  next.reserve(update.nodes.size());
  for (const auto& [id, node] : update.nodes)
    next.emplace(id, &node);
  if (!next.contains(k_a11y_root_id))
    return;
  // The nodes with a child that can be selected get Selection (lists and
  // trees have it whatever their rows, `object_kind`). A radio
  // button's choice is its checked state, as in GTK: the box around a set
  // of them selects nothing, and a reader given the focus on that box
  // stays on it rather than moving to the checked one.
  std::unordered_set<A11yNodeId> selectable;
  for (const auto& [id, node] : update.nodes)
    if (node.children)
      for (A11yNodeId child : *node.children)
        if (auto found = next.find(child); found != next.end() && found->second->selected &&
                                           found->second->role != A11yRole::RadioButton) {
          selectable.insert(id);
          break;
        }
  auto kind_of = [&](A11yNodeId id, const A11yNode& node) {
    return object_kind(id, node.role, selectable.contains(id));
  };
  // Edits the window has handled by now are in this tree's text.
  for (auto& [id, object] : window.objects) {
    NodeData& data = node_data(object);
    if (data.pending_text && update.handled_requests >= data.pending_request)
      data.pending_text.reset();
    if (data.text_unknown_until && update.handled_requests >= data.text_unknown_until)
      data.text_unknown_until = 0;
  }

  const A11yNodeId old_focus = rekey_moved_objects(window, update, next, kind_of);

  // Objects whose node left, or whose node needs another type of object.
  std::vector<AtkObject*> gone;
  for (auto it = window.objects.begin(); it != window.objects.end();) {
    const auto found = next.find(it->first);
    if (found == next.end() || kind_of(found->first, *found->second) != node_data(it->second).kind) {
      gone.push_back(it->second);
      it = window.objects.erase(it);
    } else {
      ++it;
    }
  }
  // Of those, a control that left the tree keeps its object, parked for
  // its node's return: by its accessible id where it has one of its own
  // (one object of that id, none in the new tree), else by its node id.
  // One whose node is still here as another kind of object goes defunct.
  std::unordered_map<std::string_view, int> ids_now;
  for (const auto& [id, node] : update.nodes)
    if (node.author_id)
      ++ids_now[*node.author_id];
  std::unordered_map<std::string_view, int> ids_gone;
  for (AtkObject* object : gone)
    if (const NodeData& data = node_data(object); data.node.author_id)
      ++ids_gone[*data.node.author_id];
  std::vector<std::pair<std::string, AtkObject*>> parking;
  std::erase_if(gone, [&](AtkObject* object) {
    const NodeData& data = node_data(object);
    if (data.kind == ObjectKind::Window || next.contains(data.id))
      return false;
    const bool own_id = data.node.author_id && ids_gone[*data.node.author_id] == 1 &&
                        !ids_now.contains(*data.node.author_id);
    parking.emplace_back(parking_key(own_id ? data.node.author_id : std::nullopt, data.id), object);
    return true;
  });

  // What each kept node looked like before this update.
  struct Kept {
    AtkObject* object;
    A11yNode before;
    std::uint64_t bits;
    std::vector<AtkObject*> children;
  };
  std::vector<Kept> kept;
  std::unordered_set<A11yNodeId> created;
  for (const auto& [id, node] : update.nodes) {
    auto [slot, inserted] = window.objects.try_emplace(id, nullptr);
    if (inserted && !window.parked.empty()) {
      // A control back in the tree takes the object it had.
      auto at = window.parked_by_key.find(parking_key(node.author_id, id));
      if (at == window.parked_by_key.end() && node.author_id)
        at = window.parked_by_key.find(parking_key(std::nullopt, id));
      // Under its key as another kind of object, the control is another
      // one: what a reader held of the old goes defunct.
      if (at != window.parked_by_key.end() && node_data(at->second->second).kind != kind_of(id, node)) {
        gone.push_back(at->second->second);
        window.parked.erase(at->second);
        window.parked_by_key.erase(at);
        at = window.parked_by_key.end();
      }
      if (at != window.parked_by_key.end()) {
        AtkObject* object = at->second->second;
        window.parked.erase(at->second);
        window.parked_by_key.erase(at);
        NodeData& data = node_data(object);
        kept.push_back(Kept{object, data.node, state_bits(data), {}});
        data.parked = false;
        data.id = id;
        data.node = node;
        slot->second = object;
        continue;
      }
    }
    if (inserted) {
      NodeData data;
      data.window = &window.state;
      data.id = id;
      data.node = node;
      data.kind = kind_of(id, node);
      slot->second = new_node_object(std::move(data));
      created.insert(id);
      continue;
    }
    NodeData& data = node_data(slot->second);
    if (data.node == node && old_focus == update.focus)
      continue;
    kept.push_back(Kept{slot->second, data.node, state_bits(data), {}});
    data.node = node;
  }

  // Parents and children, as this update has them.
  for (auto& [id, object] : window.objects)
    node_data(object).parent = nullptr;
  std::unordered_map<AtkObject*, std::vector<AtkObject*>> old_children;
  for (const auto& [id, node] : update.nodes) {
    AtkObject* object = window.objects.at(id);
    NodeData& data = node_data(object);
    std::vector<AtkObject*> children;
    if (node.children) {
      children.reserve(node.children->size());
      for (A11yNodeId child : *node.children)
        if (auto found = window.objects.find(child); found != window.objects.end()) {
          children.push_back(found->second);
          node_data(found->second).parent = object;
        }
    }
    if (children != data.children) {
      if (!created.contains(id))
        old_children.emplace(object, std::move(data.children));
      data.children = std::move(children);
    }
  }
  AtkObject* frame = window.objects.at(k_a11y_root_id);
  node_data(frame).parent = application_object();
  window.state.focus = update.focus;

  // Events: only what changed.
  for (auto& [parent, before] : old_children) {
    const std::vector<AtkObject*>& after = node_data(parent).children;
    const std::unordered_set<AtkObject*> now(after.begin(), after.end());
    const std::unordered_set<AtkObject*> then(before.begin(), before.end());
    for (std::size_t i = before.size(); i-- > 0;)
      if (!now.contains(before[i]))
        children_changed(parent, false, i, before[i]);
    for (std::size_t i = 0; i < after.size(); ++i)
      if (!then.contains(after[i]))
        children_changed(parent, true, i, after[i]);
  }
  std::vector<AtkObject*> selections_changed;
  for (Kept& entry : kept) {
    const NodeData& data = node_data(entry.object);
    if (entry.before.selected != data.node.selected && data.parent &&
        (node_data(data.parent).kind == ObjectKind::Selection || node_data(data.parent).kind == ObjectKind::Tree) &&
        std::find(selections_changed.begin(), selections_changed.end(), data.parent) == selections_changed.end())
      selections_changed.push_back(data.parent);
    if (entry.before.label != data.node.label)
      property_changed(entry.object, "accessible-name");
    if (entry.before.description != data.node.description)
      property_changed(entry.object, "accessible-description");
    if (atk_role_of(entry.before) != atk_role_of(data.node))
      property_changed(entry.object, "accessible-role");
    if (entry.before.author_id != data.node.author_id) {
      atk_object_set_accessible_id(entry.object, text_or_empty(data.node.author_id).c_str());
      count_event();
    }
    // Read text without a value is its label.
    auto shown_text = [&](const A11yNode& node) {
      return data.kind == ObjectKind::StaticText && !node.value ? text_or_empty(node.label) : text_or_empty(node.value);
    };
    if ((data.kind == ObjectKind::Text || data.kind == ObjectKind::StaticText) &&
        shown_text(entry.before) != shown_text(data.node)) {
      const std::string before = shown_text(entry.before);
      const std::string after = shown_text(data.node);
      const auto [start, end] = common_ends(before, after);
      const glong removed = g_utf8_strlen(before.c_str(), -1) - start - end;
      const glong inserted = g_utf8_strlen(after.c_str(), -1) - start - end;
      if (removed > 0) {
        const std::string text = characters(before, start, removed);
        g_signal_emit_by_name(entry.object, "text-remove", static_cast<gint>(start), static_cast<gint>(removed),
                              text.c_str());
        count_event();
      }
      if (inserted > 0) {
        const std::string text = characters(after, start, inserted);
        g_signal_emit_by_name(entry.object, "text-insert", static_cast<gint>(start), static_cast<gint>(inserted),
                              text.c_str());
        count_event();
      }
    }
    // A read text with a caret (a terminal's cursor) moves it as an input does.
    if ((data.kind == ObjectKind::Text || data.kind == ObjectKind::StaticText) &&
        entry.before.text_selection != data.node.text_selection && data.node.text_selection) {
      const A11yTextSelection& now = *data.node.text_selection;
      if (!entry.before.text_selection || entry.before.text_selection->focus != now.focus) {
        g_signal_emit_by_name(entry.object, "text-caret-moved", static_cast<gint>(now.focus));
        count_event();
      }
      const bool had_range = entry.before.text_selection &&
                             entry.before.text_selection->anchor != entry.before.text_selection->focus;
      if (had_range || now.anchor != now.focus) {
        g_signal_emit_by_name(entry.object, "text-selection-changed");
        count_event();
      }
    }
    if (data.kind == ObjectKind::Value && entry.before.numeric_value != data.node.numeric_value)
      property_changed(entry.object, "accessible-value");
    const std::uint64_t now = state_bits(data);
    state_changed(entry.object, quiet_notification(window, node_data(entry.object), entry.bits, now), now);
  }
  // A reader moves its place to what a selection change names, so only a
  // container that holds the keys (it or an item of it has the focus) tells
  // of one: the rail's page or the thread list's row chosen while the keys
  // went to the composer would otherwise take the reader's place from the
  // control that has them.
  const auto holds_focus = [&](AtkObject* container) {
    const auto focused = window.objects.find(update.focus);
    for (AtkObject* at = focused == window.objects.end() ? nullptr : focused->second; at; at = node_data(at).parent)
      if (at == container)
        return true;
    return false;
  };
  for (AtkObject* parent : selections_changed) {
    if (!holds_focus(parent))
      continue;
    g_signal_emit_by_name(parent, "selection-changed");
    count_event();
  }
  if (update.focus != old_focus || created.contains(update.focus)) {
    const auto found = window.objects.find(update.focus);
    AtkObject* focused = found == window.objects.end() ? frame : found->second;
    if (created.contains(update.focus) && update.focus != k_a11y_root_id) {
      atk_object_notify_state_change(focused, ATK_STATE_FOCUSED, TRUE);
      count_event();
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    atk_focus_tracker_notify(focused);
    G_GNUC_END_IGNORE_DEPRECATIONS
    count_event();
  }

  announce_notifications(window, created);

  // The parked objects leave the tree: neither showing nor a way to the
  // window until their node comes back.
  for (auto& [key, object] : parking) {
    NodeData& data = node_data(object);
    const std::uint64_t before = state_bits(data);
    data.parent = nullptr;
    data.children.clear();
    data.pending_text.reset();
    data.parked = true;
    state_changed(object, before, state_bits(data));
    // An older object under the same key can no longer come back.
    if (auto older = window.parked_by_key.find(key); older != window.parked_by_key.end()) {
      gone.push_back(older->second->second);
      window.parked.erase(older->second);
      window.parked_by_key.erase(older);
    }
    window.parked.emplace_back(key, object);
    window.parked_by_key.insert_or_assign(std::move(key), std::prev(window.parked.end()));
  }
  while (window.parked.size() > k_parked_objects) {
    gone.push_back(window.parked.front().second);
    window.parked_by_key.erase(window.parked.front().first);
    window.parked.pop_front();
  }

  // The objects that left answer as defunct from now on. They let go of
  // each other first: one may be another's parent, freed before it.
  for (AtkObject* object : gone) {
    node_data(object).parent = nullptr;
    node_data(object).children.clear();
  }
  for (AtkObject* object : gone) {
    NodeData& data = node_data(object);
    const std::uint64_t before = state_bits(data);
    data.window = nullptr;
    state_changed(object, before & (std::uint64_t{1} << ATK_STATE_DEFUNCT), state_bits(data));
    g_object_unref(object);
  }
}

bool Bridge::Impl::announced_before(BridgeWindow& window, NodeData& data) {
  const std::size_t words = std::hash<std::string>{}(text_or_empty(data.node.label));
  // The record stays small: a page's notifications, one per reply.
  if (window.announced.size() >= k_announced_ids && data.node.author_id &&
      !window.announced.contains(*data.node.author_id))
    window.announced.clear();
  std::optional<std::size_t>& seen = data.node.author_id ? window.announced[*data.node.author_id] : data.announced;
  if (seen == words)
    return true;
  seen = words;
  return false;
}

std::uint64_t Bridge::Impl::quiet_notification(BridgeWindow& window, NodeData& data, std::uint64_t before,
                                               std::uint64_t now) {
  constexpr std::uint64_t k_shown = (std::uint64_t{1} << ATK_STATE_SHOWING) | (std::uint64_t{1} << ATK_STATE_VISIBLE);
  const bool appears = (now & k_shown) != 0 && (before & k_shown) == 0;
  if (!appears || atk_role_of(data.node.role) != ATK_ROLE_NOTIFICATION)
    return before;
  return announced_before(window, data) ? before | (now & k_shown) : before;
}

void Bridge::Impl::announce_notifications(BridgeWindow& window, const std::unordered_set<A11yNodeId>& created) {
  // Screen readers speak a notification when it starts showing, as the
  // toolkits' notifications tell them; one that appears showing says so.
  for (A11yNodeId id : created) {
    AtkObject* object = window.objects.at(id);
    NodeData& data = node_data(object);
    if (atk_role_of(data.node.role) == ATK_ROLE_NOTIFICATION && node_showing(data) && !announced_before(window, data)) {
      atk_object_notify_state_change(object, ATK_STATE_SHOWING, TRUE);
      count_event();
    }
  }
}

Bridge::Bridge(std::string application_name) : m_impl(std::make_unique<Impl>(std::move(application_name))) {
  m_impl->context = g_main_context_ref(g_main_context_default());
  m_impl->loop = g_main_loop_new(m_impl->context, FALSE);
  m_impl->thread = std::thread([impl = m_impl.get()] { impl->run(); });
}

Bridge::~Bridge() {
  m_impl->post([](Impl& impl) { g_main_loop_quit(impl.loop); });
  m_impl->thread.join();
  g_main_loop_unref(m_impl->loop);
  g_main_context_unref(m_impl->context);
}

std::shared_ptr<Bridge> Bridge::shared(std::string application_name) {
  std::lock_guard lock(g_shared_mutex);
  if (std::shared_ptr<Bridge> running = g_shared.lock())
    return running;
  std::shared_ptr<Bridge> bridge(new Bridge(std::move(application_name)));
  g_shared = bridge;
  return bridge;
}

void Bridge::add_window(std::uint64_t key, WindowCallbacks callbacks, WindowPlacement placement) {
  auto shared = std::make_shared<WindowCallbacks>(std::move(callbacks));
  m_impl->post([key, shared, placement](Impl& impl) {
    auto window = std::make_unique<BridgeWindow>();
    window->state.key = key;
    window->state.x = placement.x;
    window->state.y = placement.y;
    window->state.width = placement.width;
    window->state.height = placement.height;
    window->callbacks = std::move(*shared);
    BridgeWindow* raw = window.get();
    window->state.request = [raw](A11yAction action, A11yNodeId target, std::optional<A11yActionData> data) {
      if (!raw->active || !raw->callbacks.action)
        return false;
      auto request = std::make_shared<A11yActionRequest>();
      request->action = action;
      request->target = target;
      request->data = std::move(data);
      raw->callbacks.action(std::move(request));
      ++raw->state.sent_requests;
      return true;
    };
    auto [slot, inserted] = impl.windows.try_emplace(key, std::move(window));
    if (!inserted)
      return;
    if (impl.published.load())
      impl.activate(*slot->second);
  });
}

void Bridge::update_window(std::uint64_t key, std::shared_ptr<const A11yTreeUpdate> update,
                           WindowPlacement placement) {
  if (!update)
    return;
  m_impl->post([key, update = std::move(update), placement](Impl& impl) {
    const auto found = impl.windows.find(key);
    if (found == impl.windows.end() || !found->second->active) {
      impl.dropped_count.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    BridgeWindow& window = *found->second;
    window.state.x = placement.x;
    window.state.y = placement.y;
    window.state.width = placement.width;
    window.state.height = placement.height;
    impl.apply(window, *update);
  });
}

void Bridge::move_window(std::uint64_t key, WindowPlacement placement) {
  m_impl->post([key, placement](Impl& impl) {
    const auto found = impl.windows.find(key);
    if (found == impl.windows.end())
      return;
    WindowState& state = found->second->state;
    state.x = placement.x;
    state.y = placement.y;
    state.width = placement.width;
    state.height = placement.height;
  });
}

void Bridge::set_window_active(std::uint64_t key, bool active) {
  m_impl->post([key, active](Impl& impl) {
    const auto found = impl.windows.find(key);
    if (found == impl.windows.end() || found->second->state.active == active)
      return;
    BridgeWindow& window = *found->second;
    window.state.active = active;
    if (window.active)
      impl.window_activation_changed(window);
  });
}

void Bridge::set_window_iconified(std::uint64_t key, bool iconified) {
  m_impl->post([key, iconified](Impl& impl) {
    const auto found = impl.windows.find(key);
    if (found == impl.windows.end() || found->second->state.iconified == iconified)
      return;
    BridgeWindow& window = *found->second;
    const auto frame = window.objects.find(k_a11y_root_id);
    if (!window.active || frame == window.objects.end()) {
      window.state.iconified = iconified;
      return;
    }
    const std::uint64_t before = state_bits(node_data(frame->second));
    window.state.iconified = iconified;
    impl.state_changed(frame->second, before, state_bits(node_data(frame->second)));
  });
}

bool Bridge::Impl::notify_key_listeners(const KeyEvent& event) {
  if (!published.load() || key_listeners.empty())
    return false;
  AtkKeyEventStruct key{};
  key.type = event.press ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
  key.state = event.modifiers;
  key.keyval = event.keysym;
  key.length = static_cast<gint>(event.text.size());
  key.string = const_cast<gchar*>(event.text.c_str());
  key.keycode = event.keycode;
  key.timestamp = event.time;
  // A listener may leave while the others run. Each one hears of the key,
  // as the toolkits call them, and one that consumed it is enough.
  std::vector<std::pair<AtkKeySnoopFunc, gpointer>> listeners;
  for (const auto& [id, listener] : key_listeners)
    listeners.push_back(listener);
  bool consumed = false;
  for (const auto& [listener, data] : listeners)
    consumed = listener(&key, data) != 0 || consumed;
  return consumed;
}

namespace {

// The listeners' answer about one key, handed from the bridge's thread to
// the window's.
struct KeyAnswer {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<bool> consumed;
};

}  // namespace

bool Bridge::key_event(KeyEvent event) {
  if (!m_impl->listening.load())
    return false;
  auto answer = std::make_shared<KeyAnswer>();
  m_impl->post([event = std::move(event), answer](Impl& impl) {
    const bool consumed = impl.notify_key_listeners(event);
    std::lock_guard lock(answer->mutex);
    answer->consumed = consumed;
    answer->changed.notify_all();
  });
  std::unique_lock lock(answer->mutex);
  if (!answer->changed.wait_for(lock, k_key_answer_limit, [&] { return answer->consumed.has_value(); })) {
    log_warn(k_log_target, "The screen reader did not answer about a key in time: the window takes it");
    return false;
  }
  return *answer->consumed;
}

void Bridge::remove_window(std::uint64_t key) {
  m_impl->post([key](Impl& impl) {
    const auto found = impl.windows.find(key);
    if (found == impl.windows.end())
      return;
    impl.drop_objects(*found->second);
    impl.windows.erase(found);
  });
}

BridgeCounts Bridge::counts() const {
  return BridgeCounts{m_impl->update_count.load(), m_impl->event_count.load(), m_impl->dropped_count.load(),
                      m_impl->published.load()};
}

std::string published_role_name(A11yRole role) { return atk_role_get_name(atk_role_of(role)); }

}  // namespace fendrel::atspi
