// The window shell's accessibility bridge on a private accessibility stack
// (session bus, AT-SPI bus launcher, registry), read over the bus the way
// AT-SPI clients read it: the application under the registry's desktop, a
// window's tree with its roles, names, states, extents, actions, text,
// caret, value and selected children; requests coming back as action
// requests for the window; the events a changed tree sends and the
// silence of an unchanged one; and the accessibility switch publishing and
// withdrawing the application.
#include "fendrel/atspi/atspi_bridge.h"

#include <atk/atk.h>
#include <fcntl.h>
#include <unistd.h>
#include <atspi/atspi-constants.h>
#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/atspi/atspi_session.h"
#include "fendrel/testing/child_process.h"

namespace fendrel::atspi {
namespace {

using fendrel::testing::AtspiSession;
using namespace std::chrono_literals;

constexpr auto k_patience = 20s;

// Polls `ready` until it holds or the limit passes; every condition here
// is the bridge's or the bus's state, which announces nothing to wait on.
bool eventually(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + k_patience;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// One object on the accessibility bus.
struct Ref {
  std::string bus;
  std::string path;
  friend bool operator==(const Ref&, const Ref&) = default;
};

// One signal an application sent, as its AT-SPI event.
struct Signal {
  std::string interface;
  std::string member;
  std::string detail;
  int detail1 = 0;
  std::string path;
};

// A plain D-Bus client of the accessibility bus: calls and signals as a
// screen reader's library makes and receives them, nothing cached.
class BusReader {
 public:
  explicit BusReader(const std::string& address) {
    context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error) {
      failure = error->message;
      g_clear_error(&error);
    }
  }
  ~BusReader() {
    for (guint id : subscriptions)
      g_dbus_connection_signal_unsubscribe(connection, id);
    if (connection)
      g_object_unref(connection);
    pump();
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }
  BusReader(const BusReader&) = delete;
  BusReader& operator=(const BusReader&) = delete;

  // The reply, or null (the error in `last_error`).
  GVariant* call(const Ref& ref, const char* interface, const char* method, GVariant* arguments,
                 const char* reply_type) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, ref.bus.c_str(), ref.path.c_str(), interface, method, arguments,
        reply_type ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 10'000, nullptr, &error);
    last_error = error ? error->message : "";
    g_clear_error(&error);
    return reply;
  }

  GVariant* property(const Ref& ref, const char* interface, const char* name) {
    GVariant* reply = call(ref, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name), "(v)");
    if (!reply)
      return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }

  std::string string_property(const Ref& ref, const char* interface, const char* name) {
    GVariant* value = property(ref, interface, name);
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
      if (value)
        g_variant_unref(value);
      return {};
    }
    std::string text = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    return text;
  }

  std::string name(const Ref& ref) { return string_property(ref, "org.a11y.atspi.Accessible", "Name"); }
  std::string accessible_id(const Ref& ref) {
    return string_property(ref, "org.a11y.atspi.Accessible", "AccessibleId");
  }

  std::string role_name(const Ref& ref) {
    GVariant* reply = call(ref, "org.a11y.atspi.Accessible", "GetRoleName", nullptr, "(s)");
    if (!reply)
      return {};
    const gchar* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    std::string copy = text;
    g_variant_unref(reply);
    return copy;
  }

  std::vector<Ref> children(const Ref& ref) {
    std::vector<Ref> list;
    GVariant* reply = call(ref, "org.a11y.atspi.Accessible", "GetChildren", nullptr, "(a(so))");
    if (!reply)
      return list;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(a(so))", &iter);
    const gchar* bus = nullptr;
    const gchar* path = nullptr;
    while (g_variant_iter_loop(iter, "(&s&o)", &bus, &path))
      list.push_back(Ref{bus, path});
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return list;
  }

  std::optional<Ref> parent(const Ref& ref) {
    GVariant* value = property(ref, "org.a11y.atspi.Accessible", "Parent");
    if (!value)
      return std::nullopt;
    const gchar* bus = nullptr;
    const gchar* path = nullptr;
    g_variant_get(value, "(&s&o)", &bus, &path);
    Ref found{bus, path};
    g_variant_unref(value);
    return found;
  }

  std::set<int> states(const Ref& ref) {
    std::set<int> set;
    GVariant* reply = call(ref, "org.a11y.atspi.Accessible", "GetState", nullptr, "(au)");
    if (!reply)
      return set;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(au)", &iter);
    guint32 word = 0;
    int base = 0;
    while (g_variant_iter_loop(iter, "u", &word)) {
      for (int bit = 0; bit < 32; ++bit)
        if ((word >> bit) & 1u)
          set.insert(base + bit);
      base += 32;
    }
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return set;
  }

  std::set<std::string> interfaces(const Ref& ref) {
    std::set<std::string> set;
    GVariant* reply = call(ref, "org.a11y.atspi.Accessible", "GetInterfaces", nullptr, "(as)");
    if (!reply)
      return set;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(as)", &iter);
    const gchar* name = nullptr;
    while (g_variant_iter_loop(iter, "&s", &name))
      set.insert(name);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return set;
  }

  std::optional<std::array<int, 4>> screen_extents(const Ref& ref) {
    GVariant* reply = call(ref, "org.a11y.atspi.Component", "GetExtents",
                           g_variant_new("(u)", static_cast<guint32>(ATSPI_COORD_TYPE_SCREEN)), "((iiii))");
    if (!reply)
      return std::nullopt;
    std::array<int, 4> box{};
    g_variant_get(reply, "((iiii))", &box[0], &box[1], &box[2], &box[3]);
    g_variant_unref(reply);
    return box;
  }

  std::vector<std::string> action_names(const Ref& ref) {
    std::vector<std::string> names;
    GVariant* reply = call(ref, "org.a11y.atspi.Action", "GetActions", nullptr, "(a(sss))");
    if (!reply)
      return names;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(a(sss))", &iter);
    const gchar* name = nullptr;
    while (g_variant_iter_loop(iter, "(&s&s&s)", &name, nullptr, nullptr))
      names.push_back(name);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return names;
  }

  // Calls a method that answers one boolean.
  std::optional<bool> yes_no(const Ref& ref, const char* interface, const char* method, GVariant* arguments) {
    GVariant* reply = call(ref, interface, method, arguments, "(b)");
    if (!reply)
      return std::nullopt;
    gboolean done = FALSE;
    g_variant_get(reply, "(b)", &done);
    g_variant_unref(reply);
    return done != FALSE;
  }

  std::optional<std::string> text(const Ref& ref) {
    GVariant* reply = call(ref, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 0, -1), "(s)");
    if (!reply)
      return std::nullopt;
    const gchar* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    std::string copy = text;
    g_variant_unref(reply);
    return copy;
  }

  // A text unit's reply: its text, start and end; -1s without a reply.
  static std::tuple<std::string, int, int> unit_of(GVariant* reply) {
    if (!reply)
      return {"", -1, -1};
    const gchar* text = nullptr;
    int start = 0;
    int end = 0;
    g_variant_get(reply, "(&sii)", &text, &start, &end);
    std::tuple<std::string, int, int> unit{text, start, end};
    g_variant_unref(reply);
    return unit;
  }

  // The unit of `granularity` at `offset`.
  std::tuple<std::string, int, int> string_at(const Ref& ref, int offset, AtspiTextGranularity granularity) {
    return unit_of(call(ref, "org.a11y.atspi.Text", "GetStringAtOffset",
                        g_variant_new("(iu)", offset, static_cast<guint32>(granularity)), "(sii)"));
  }

  // GetTextAtOffset, GetTextBeforeOffset or GetTextAfterOffset (`method`)
  // by `boundary`: the text, its start and its end.
  std::tuple<std::string, int, int> text_by(const Ref& ref, const char* method, int offset,
                                            AtspiTextBoundaryType boundary) {
    return unit_of(call(ref, "org.a11y.atspi.Text", method,
                        g_variant_new("(iu)", offset, static_cast<guint32>(boundary)), "(sii)"));
  }

  std::optional<double> double_property(const Ref& ref, const char* interface, const char* name) {
    GVariant* value = property(ref, interface, name);
    if (!value)
      return std::nullopt;
    const double number = g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE) ? g_variant_get_double(value) : -1;
    g_variant_unref(value);
    return number;
  }

  bool set_current_value(const Ref& ref, double value) {
    GVariant* reply = call(ref, "org.freedesktop.DBus.Properties", "Set",
                           g_variant_new("(ssv)", "org.a11y.atspi.Value", "CurrentValue", g_variant_new_double(value)),
                           nullptr);
    if (!reply)
      return false;
    g_variant_unref(reply);
    return true;
  }

  // Asks the registry to have applications send events of `type`
  // ("object:", "focus:"), as a screen reader's library does.
  bool listen(const char* type) {
    GVariant* reply = call(Ref{"org.a11y.atspi.Registry", "/org/a11y/atspi/registry"}, "org.a11y.atspi.Registry",
                           "RegisterEvent", g_variant_new("(s@ass)", type, g_variant_new_strv(nullptr, 0), ""),
                           nullptr);
    if (!reply)
      return false;
    g_variant_unref(reply);
    return true;
  }

  // Keeps every event signal that `bus` sends from now on.
  void record_signals_of(const std::string& bus) {
    subscriptions.push_back(g_dbus_connection_signal_subscribe(
        connection, bus.c_str(), nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar* path, const gchar* interface, const gchar* member,
           GVariant* parameters, gpointer data) {
          if (!g_str_has_prefix(interface, "org.a11y.atspi.Event."))
            return;
          Signal signal{interface, member, "", 0, path};
          if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(siiva{sv})"))) {
            const gchar* detail = nullptr;
            g_variant_get(parameters, "(&sii@va{sv})", &detail, &signal.detail1, nullptr, nullptr, nullptr);
            signal.detail = detail;
          }
          static_cast<BusReader*>(data)->signals.push_back(std::move(signal));
        },
        this, nullptr));
  }

  void pump() {
    while (g_main_context_iteration(context, FALSE)) {
    }
  }

  // Delivers every signal `ref`'s application sent before it answers one
  // more call: the bus keeps one sender's messages in order.
  void settle(const Ref& ref) {
    static_cast<void>(role_name(ref));
    pump();
  }

  GMainContext* context = nullptr;
  GDBusConnection* connection = nullptr;
  std::string failure;
  std::string last_error;
  std::vector<guint> subscriptions;
  std::vector<Signal> signals;
};

// What the window's action callback received.
struct Requests {
  std::mutex mutex;
  std::vector<A11yActionRequest> list;

  void add(const A11yActionRequest& request) {
    std::lock_guard lock(mutex);
    list.push_back(request);
  }
  std::optional<A11yActionRequest> find(A11yAction action, A11yNodeId target) {
    std::lock_guard lock(mutex);
    for (const A11yActionRequest& request : list)
      if (request.action == action && request.target == target)
        return request;
    return std::nullopt;
  }
};

constexpr A11yNodeId k_button = 11;
constexpr A11yNodeId k_entry = 12;
constexpr A11yNodeId k_dialog = 13;
constexpr A11yNodeId k_alert = 14;
constexpr A11yNodeId k_check = 15;
constexpr A11yNodeId k_slider = 16;
constexpr A11yNodeId k_hidden = 17;
constexpr A11yNodeId k_tabs = 18;
constexpr A11yNodeId k_tab_a = 19;
constexpr A11yNodeId k_tab_b = 20;
constexpr A11yNodeId k_radio = 21;
constexpr A11yNodeId k_switch = 22;
constexpr A11yNodeId k_send = 23;
constexpr A11yNodeId k_scroll = 24;
constexpr A11yNodeId k_far = 25;
constexpr A11yNodeId k_near = 26;
constexpr A11yNodeId k_menu = 27;
constexpr A11yNodeId k_terminal = 28;
constexpr A11yNodeId k_notice = 29;
constexpr A11yNodeId k_unseen_notice = 30;

constexpr WindowPlacement k_placement{100, 50, 800, 600};

A11yNode with_bounds(A11yRole role, double x0, double y0, double x1, double y1) {
  A11yNode node(role);
  node.bounds = A11yRect{x0, y0, x1, y1};
  return node;
}

// A window's tree with one node of each kind the bridge treats apart.
A11yTreeUpdate sample_tree(std::string entry_text = "hello world. again", A11yNodeId focus = k_a11y_root_id,
                           A11yTextSelection entry_selection = {5, 5}) {
  A11yTreeUpdate update;
  A11yNode root(A11yRole::Window);
  root.label = "Main window";
  for (A11yNodeId child :
       {k_button, k_entry, k_dialog, k_alert, k_check, k_slider, k_hidden, k_tabs, k_radio, k_switch, k_send, k_scroll,
        k_menu, k_terminal})
    root.push_child(child);
  update.nodes.emplace_back(k_a11y_root_id, root);

  A11yNode button = with_bounds(A11yRole::Button, 10, 20, 110, 50);
  button.label = "Run";
  button.author_id = "run-button";
  button.add_action(A11yAction::Click);
  button.add_action(A11yAction::Focus);
  update.nodes.emplace_back(k_button, button);

  A11yNode entry = with_bounds(A11yRole::MultilineTextInput, 10, 60, 410, 120);
  entry.label = "Message";
  entry.value = std::move(entry_text);
  entry.text_selection = entry_selection;
  entry.add_action(A11yAction::Focus);
  entry.add_action(A11yAction::SetValue);
  update.nodes.emplace_back(k_entry, entry);

  A11yNode dialog = with_bounds(A11yRole::Dialog, 200, 200, 400, 300);
  dialog.label = "Confirm";
  update.nodes.emplace_back(k_dialog, dialog);

  A11yNode alert = with_bounds(A11yRole::Alert, 0, 560, 800, 600);
  alert.label = "Saved";
  update.nodes.emplace_back(k_alert, alert);

  A11yNode check = with_bounds(A11yRole::CheckBox, 10, 130, 30, 150);
  check.label = "Wrap";
  check.toggled = A11yToggled::True;
  check.add_action(A11yAction::Click);
  update.nodes.emplace_back(k_check, check);

  A11yNode slider = with_bounds(A11yRole::Slider, 10, 160, 210, 180);
  slider.label = "Volume";
  slider.numeric_value = 30;
  slider.min_numeric_value = 0;
  slider.max_numeric_value = 100;
  slider.numeric_value_step = 5;
  slider.add_action(A11yAction::SetValue);
  update.nodes.emplace_back(k_slider, slider);

  A11yNode hidden = with_bounds(A11yRole::Label, 10, 190, 10, 190);
  hidden.label = "Collapsed";
  update.nodes.emplace_back(k_hidden, hidden);

  A11yNode tabs = with_bounds(A11yRole::TabList, 0, 0, 800, 20);
  tabs.push_child(k_tab_a);
  tabs.push_child(k_tab_b);
  update.nodes.emplace_back(k_tabs, tabs);
  A11yNode tab_a = with_bounds(A11yRole::Tab, 0, 0, 100, 20);
  tab_a.label = "api";
  tab_a.selected = true;
  tab_a.add_action(A11yAction::Click);
  update.nodes.emplace_back(k_tab_a, tab_a);
  A11yNode tab_b = with_bounds(A11yRole::Tab, 100, 0, 200, 20);
  tab_b.label = "web";
  tab_b.selected = false;
  tab_b.add_action(A11yAction::Click);
  update.nodes.emplace_back(k_tab_b, tab_b);

  A11yNode radio = with_bounds(A11yRole::RadioButton, 220, 130, 300, 150);
  radio.label = "Dark";
  radio.selected = true;
  update.nodes.emplace_back(k_radio, radio);
  A11yNode on = with_bounds(A11yRole::Switch, 220, 160, 260, 180);
  on.label = "Wrap lines";
  on.toggled = A11yToggled::True;
  update.nodes.emplace_back(k_switch, on);
  A11yNode send = with_bounds(A11yRole::Button, 420, 60, 450, 90);
  send.label = "Send message";
  send.disabled = true;
  update.nodes.emplace_back(k_send, send);
  // A scroll view whose first row is in view and whose second is scrolled
  // below it.
  A11yNode scroll = with_bounds(A11yRole::ScrollView, 500, 300, 700, 400);
  scroll.push_child(k_near);
  scroll.push_child(k_far);
  update.nodes.emplace_back(k_scroll, scroll);
  A11yNode near = with_bounds(A11yRole::Label, 500, 320, 700, 340);
  near.label = "In view";
  update.nodes.emplace_back(k_near, near);
  A11yNode far = with_bounds(A11yRole::Switch, 500, 450, 700, 470);
  far.label = "Below the view";
  far.toggled = A11yToggled::False;
  far.add_action(A11yAction::Click);
  update.nodes.emplace_back(k_far, far);
  // A menu button: no click handler of its own, pressed at its centre.
  A11yNode menu = with_bounds(A11yRole::Button, 460, 60, 490, 90);
  menu.label = "Thread actions";
  menu.add_action(A11yAction::Focus);
  update.nodes.emplace_back(k_menu, menu);

  // A terminal's shown lines, the caret at its cursor.
  A11yNode terminal = with_bounds(A11yRole::Terminal, 10, 480, 410, 550);
  terminal.label = "Terminal";
  terminal.value = "$ ls";
  terminal.text_selection = A11yTextSelection{4, 4};
  terminal.add_action(A11yAction::Focus);
  update.nodes.emplace_back(k_terminal, terminal);

  update.tree = A11yTreeInfo{};
  update.focus = focus;
  return update;
}

// One stack for the suite; the bridge is the process's one.
class AtspiBridgeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    base::Result<AtspiSession> started = AtspiSession::start(/*enabled=*/true);
    ASSERT_TRUE(started) << started.error().message;
    s_stack = new AtspiSession(std::move(*started));
    // The bridge finds the stack as a program of the desktop does: the
    // session bus from the environment, the accessibility bus from it.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", s_stack->session_address().c_str(), 1);
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    ::unsetenv("DISPLAY");
  }
  static void TearDownTestSuite() {
    delete s_stack;
    s_stack = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(s_stack, nullptr);
    ASSERT_TRUE(s_stack->set_enabled(true));
    reader.emplace(s_stack->accessibility_address());
    ASSERT_TRUE(reader->failure.empty()) << reader->failure;
    bridge = Bridge::shared("bridge-test");
  }

  void TearDown() override {
    if (bridge && window_added)
      bridge->remove_window(1);
    bridge.reset();
    reader.reset();
  }

  // Joins window 1, whose activation hands over `initial`.
  void add_window(A11yTreeUpdate initial) {
    auto tree = std::make_shared<const A11yTreeUpdate>(std::move(initial));
    bridge->add_window(
        1,
        WindowCallbacks{[tree] { return tree; },
                        [requests = requests](std::shared_ptr<const A11yActionRequest> request) {
                          requests->add(*request);
                        },
                        [deactivations = deactivations] { deactivations->fetch_add(1); }},
        k_placement);
    window_added = true;
  }

  // The application of this name under the registry's desktop, once it is
  // there.
  std::optional<Ref> application(const std::string& name = "bridge-test") {
    std::optional<Ref> found;
    eventually([&] {
      for (const Ref& child : reader->children(desktop()))
        if (reader->name(child) == name) {
          found = child;
          return true;
        }
      return false;
    });
    return found;
  }

  // The application's first frame, once it has one.
  std::optional<Ref> frame() {
    const std::optional<Ref> app = application();
    if (!app)
      return std::nullopt;
    std::optional<Ref> found;
    eventually([&] {
      const std::vector<Ref> frames = reader->children(*app);
      if (!frames.empty())
        found = frames.front();
      return found.has_value();
    });
    return found;
  }

  // The frame's descendant named `name`, depth first.
  std::optional<Ref> named(const Ref& root, const std::string& name) {
    for (const Ref& child : reader->children(root)) {
      if (reader->name(child) == name)
        return child;
      if (std::optional<Ref> deeper = named(child, name))
        return deeper;
    }
    return std::nullopt;
  }

  static Ref desktop() { return Ref{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"}; }

  void update(A11yTreeUpdate next) {
    const std::uint64_t before = bridge->counts().updates;
    bridge->update_window(1, std::make_shared<const A11yTreeUpdate>(std::move(next)), k_placement);
    ASSERT_TRUE(eventually([&] { return bridge->counts().updates > before; }));
  }

  // Has the application send events, and waits until a change is heard:
  // the registry tells the application about new listeners on its own
  // time.
  void listen_for_events(const Ref& frame_ref, const Ref& app) {
    ASSERT_TRUE(reader->listen("object:")) << reader->last_error;
    ASSERT_TRUE(reader->listen("focus:")) << reader->last_error;
    reader->record_signals_of(app.bus);
    std::string label = "warm";
    ASSERT_TRUE(eventually([&] {
      label += "!";
      A11yTreeUpdate next = sample_tree();
      next.nodes.front().second.label = label;
      update(std::move(next));
      reader->settle(frame_ref);
      for (const Signal& signal : reader->signals)
        if (signal.member == "PropertyChange" && signal.detail == "accessible-name")
          return true;
      return false;
    })) << "the application never sent an event";
    // Back to the sample tree, then quiet.
    update(sample_tree());
    reader->settle(frame_ref);
    reader->signals.clear();
  }

  // How a reader finds the nodes of the window: each named node's role,
  // the states it has and those it lacks.
  struct ReadCase {
    std::string name;
    std::string role;
    std::vector<int> states;
    std::vector<int> absent;
  };
  void expect_reads(const Ref& window, const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
      SCOPED_TRACE(c.name);
      const std::optional<Ref> node = named(window, c.name);
      ASSERT_TRUE(node);
      EXPECT_EQ(reader->role_name(*node), c.role);
      const std::set<int> states = reader->states(*node);
      for (int state : c.states)
        EXPECT_TRUE(states.contains(state)) << "state " << state;
      for (int state : c.absent)
        EXPECT_FALSE(states.contains(state)) << "state " << state;
    }
  }

  static AtspiSession* s_stack;
  std::optional<BusReader> reader;
  std::shared_ptr<Bridge> bridge;
  std::shared_ptr<Requests> requests = std::make_shared<Requests>();
  std::shared_ptr<std::atomic<int>> deactivations = std::make_shared<std::atomic<int>>(0);
  bool window_added = false;
};

AtspiSession* AtspiBridgeTest::s_stack = nullptr;

TEST_F(AtspiBridgeTest, TheTreeReadsAsRolesNamesStatesExtentsAndActions) {
  add_window(sample_tree());
  const std::optional<Ref> app = application();
  ASSERT_TRUE(app) << "the application never registered with the registry";
  EXPECT_EQ(reader->role_name(*app), "application");
  const std::optional<Ref> window = frame();
  ASSERT_TRUE(window);
  EXPECT_EQ(reader->role_name(*window), "frame");
  EXPECT_EQ(reader->name(*window), "Main window");
  EXPECT_EQ(reader->parent(*window), app);
  EXPECT_EQ(reader->screen_extents(*window), (std::array<int, 4>{100, 50, 800, 600}));

  const std::vector<ReadCase> cases = {
      {"Run", "push button", {ATSPI_STATE_FOCUSABLE, ATSPI_STATE_ENABLED, ATSPI_STATE_SHOWING, ATSPI_STATE_VISIBLE},
       {ATSPI_STATE_FOCUSED, ATSPI_STATE_EDITABLE}},
      {"Message", "entry", {ATSPI_STATE_EDITABLE, ATSPI_STATE_MULTI_LINE, ATSPI_STATE_FOCUSABLE}, {ATSPI_STATE_SINGLE_LINE}},
      {"Confirm", "dialog", {ATSPI_STATE_SHOWING}, {ATSPI_STATE_FOCUSABLE}},
      {"Saved", "notification", {ATSPI_STATE_SHOWING}, {}},
      {"Wrap", "check box", {ATSPI_STATE_CHECKABLE, ATSPI_STATE_CHECKED}, {}},
      {"Volume", "slider", {ATSPI_STATE_ENABLED}, {ATSPI_STATE_EDITABLE}},
      {"Collapsed", "label", {}, {ATSPI_STATE_SHOWING, ATSPI_STATE_VISIBLE}},
      {"api", "page tab", {ATSPI_STATE_SELECTABLE, ATSPI_STATE_SELECTED}, {}},
      {"web", "page tab", {ATSPI_STATE_SELECTABLE}, {ATSPI_STATE_SELECTED}},
      {"Dark", "radio button", {ATSPI_STATE_CHECKABLE, ATSPI_STATE_CHECKED, ATSPI_STATE_SELECTED}, {}},
      {"Wrap lines", "toggle button", {ATSPI_STATE_CHECKABLE, ATSPI_STATE_CHECKED}, {ATSPI_STATE_PRESSED}},
      {"Send message", "push button", {ATSPI_STATE_SHOWING}, {ATSPI_STATE_ENABLED, ATSPI_STATE_SENSITIVE}},
      {"In view", "label", {ATSPI_STATE_SHOWING, ATSPI_STATE_VISIBLE}, {}},
      {"Below the view", "toggle button", {ATSPI_STATE_CHECKABLE}, {ATSPI_STATE_SHOWING, ATSPI_STATE_VISIBLE,
                                                                     ATSPI_STATE_CHECKED}},
  };
  expect_reads(*window, cases);

  // The button: its author's id, its place on the screen (the window's
  // origin plus its bounds) and its actions.
  const std::optional<Ref> button = named(*window, "Run");
  ASSERT_TRUE(button);
  EXPECT_EQ(reader->accessible_id(*button), "run-button");
  EXPECT_EQ(reader->screen_extents(*button), (std::array<int, 4>{110, 70, 100, 30}));
  EXPECT_EQ(reader->action_names(*button), (std::vector<std::string>{"click", "focus"}));

  // The entry's text, by character, word and line.
  const std::optional<Ref> entry = named(*window, "Message");
  ASSERT_TRUE(entry);
  EXPECT_TRUE(reader->interfaces(*entry).contains("org.a11y.atspi.EditableText"));
  EXPECT_EQ(reader->text(*entry), "hello world. again");
  GVariant* caret = reader->property(*entry, "org.a11y.atspi.Text", "CaretOffset");
  ASSERT_TRUE(caret);
  EXPECT_EQ(g_variant_get_int32(caret), 5);
  g_variant_unref(caret);
  EXPECT_EQ(reader->string_at(*entry, 7, ATSPI_TEXT_GRANULARITY_CHAR), std::make_tuple(std::string("o"), 7, 8));
  EXPECT_EQ(reader->string_at(*entry, 2, ATSPI_TEXT_GRANULARITY_WORD), std::make_tuple(std::string("hello "), 0, 6));
  // A full stop before a word in lower case ends no sentence, as GTK reads it.
  EXPECT_EQ(reader->string_at(*entry, 15, ATSPI_TEXT_GRANULARITY_SENTENCE),
            std::make_tuple(std::string("hello world. again"), 0, 18));

  // The slider's value and limits.
  const std::optional<Ref> slider = named(*window, "Volume");
  ASSERT_TRUE(slider);
  EXPECT_EQ(reader->double_property(*slider, "org.a11y.atspi.Value", "CurrentValue"), 30.0);
  EXPECT_EQ(reader->double_property(*slider, "org.a11y.atspi.Value", "MaximumValue"), 100.0);
  EXPECT_EQ(reader->double_property(*slider, "org.a11y.atspi.Value", "MinimumIncrement"), 5.0);

  // The tab list: its selected tab through Selection.
  const std::optional<Ref> tabs = named(*window, "api").and_then([&](const Ref& tab) { return reader->parent(tab); });
  ASSERT_TRUE(tabs);
  EXPECT_EQ(reader->role_name(*tabs), "page tab list");
  EXPECT_TRUE(reader->interfaces(*tabs).contains("org.a11y.atspi.Selection"));
  GVariant* selected = reader->call(*tabs, "org.a11y.atspi.Selection", "GetSelectedChild", g_variant_new("(i)", 0),
                                    "((so))");
  ASSERT_TRUE(selected) << reader->last_error;
  const gchar* selected_bus = nullptr;
  const gchar* selected_path = nullptr;
  g_variant_get(selected, "((&s&o))", &selected_bus, &selected_path);
  EXPECT_EQ(reader->name(Ref{selected_bus, selected_path}), "api");
  g_variant_unref(selected);
  EXPECT_EQ(reader->yes_no(*tabs, "org.a11y.atspi.Selection", "IsChildSelected", g_variant_new("(i)", 1)), false);

  // Only nodes with text, a value or selectable children have those
  // interfaces.
  EXPECT_FALSE(reader->interfaces(*button).contains("org.a11y.atspi.Text"));
  EXPECT_FALSE(reader->interfaces(*button).contains("org.a11y.atspi.Value"));
  EXPECT_FALSE(reader->interfaces(*window).contains("org.a11y.atspi.Selection"));
}

TEST_F(AtspiBridgeTest, RequestsComeBackAsTheWindowsActionRequests) {
  add_window(sample_tree());
  const std::optional<Ref> window = frame();
  ASSERT_TRUE(window);
  const std::optional<Ref> button = named(*window, "Run");
  const std::optional<Ref> entry = named(*window, "Message");
  const std::optional<Ref> slider = named(*window, "Volume");
  const std::optional<Ref> dialog = named(*window, "Confirm");
  ASSERT_TRUE(button && entry && slider && dialog);

  EXPECT_EQ(reader->yes_no(*button, "org.a11y.atspi.Action", "DoAction", g_variant_new("(i)", 0)), true);
  EXPECT_EQ(reader->yes_no(*button, "org.a11y.atspi.Component", "GrabFocus", nullptr), true);
  EXPECT_EQ(reader->yes_no(*entry, "org.a11y.atspi.EditableText", "SetTextContents", g_variant_new("(s)", "typed")),
            true);
  // Inserted text is the whole new text the input is to hold, built on the
  // text the edit before it asked for, which the window has not handled.
  EXPECT_EQ(reader->yes_no(*entry, "org.a11y.atspi.EditableText", "InsertText",
                           g_variant_new("(isi)", 5, ",", 1)),
            true);
  EXPECT_TRUE(reader->set_current_value(*slider, 45));
  // Selecting a tab is its press.
  const std::optional<Ref> tabs = named(*window, "web").and_then([&](const Ref& tab) { return reader->parent(tab); });
  ASSERT_TRUE(tabs);
  EXPECT_EQ(reader->yes_no(*tabs, "org.a11y.atspi.Selection", "SelectChild", g_variant_new("(i)", 1)), true);
  ASSERT_TRUE(eventually([&] { return requests->find(A11yAction::Click, k_tab_b).has_value(); }));

  ASSERT_TRUE(eventually([&] { return requests->find(A11yAction::Click, k_button).has_value(); }));
  EXPECT_TRUE(requests->find(A11yAction::Focus, k_button));
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(requests->mutex);
    int texts = 0;
    for (const A11yActionRequest& request : requests->list)
      texts += request.action == A11yAction::SetValue && request.target == k_entry;
    return texts == 2;
  }));
  std::vector<std::string> texts;
  {
    std::lock_guard lock(requests->mutex);
    for (const A11yActionRequest& request : requests->list)
      if (request.action == A11yAction::SetValue && request.target == k_entry && request.data)
        texts.push_back(std::get<std::string>(*request.data));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"typed", "typed,"}));
  ASSERT_TRUE(eventually([&] { return requests->find(A11yAction::SetValue, k_slider).has_value(); }));
  EXPECT_EQ(std::get<double>(*requests->find(A11yAction::SetValue, k_slider)->data), 45.0);

  // What a node does not support is refused, and nothing is sent. An
  // action runs after the reply (the ATK bridge answers at once): the
  // check box's press, asked for after the button's missing action,
  // arrives after whatever that one sent.
  EXPECT_EQ(reader->yes_no(*dialog, "org.a11y.atspi.Component", "GrabFocus", nullptr), false);
  const std::optional<Ref> check = named(*window, "Wrap");
  ASSERT_TRUE(check);
  reader->yes_no(*button, "org.a11y.atspi.Action", "DoAction", g_variant_new("(i)", 7));
  reader->yes_no(*check, "org.a11y.atspi.Action", "DoAction", g_variant_new("(i)", 0));
  ASSERT_TRUE(eventually([&] { return requests->find(A11yAction::Click, k_check).has_value(); }));
  std::lock_guard lock(requests->mutex);
  std::vector<A11yAction> for_button;
  for (const A11yActionRequest& request : requests->list) {
    EXPECT_NE(request.target, k_dialog);
    if (request.target == k_button)
      for_button.push_back(request.action);
  }
  // The press waited for an idle moment, the focus did not: either order.
  std::ranges::sort(for_button);
  EXPECT_EQ(for_button, (std::vector<A11yAction>{A11yAction::Click, A11yAction::Focus}));
}

TEST_F(AtspiBridgeTest, APressReachesANodeOutOfViewAndTheFrameFollowsTheWindowsActivation) {
  add_window(sample_tree());
  const std::optional<Ref> app = application();
  const std::optional<Ref> window = frame();
  ASSERT_TRUE(app && window);
  const std::optional<Ref> menu = named(*window, "Thread actions");
  const std::optional<Ref> far = named(*window, "Below the view");
  ASSERT_TRUE(menu && far);

  // A press goes to the window as it is asked for, for a node scrolled out
  // of view too, whose control answers it where it stands; nothing is
  // scrolled first, and no node can be scrolled to. The ATK bridge answers
  // a press at once and runs it later, in order.
  EXPECT_EQ(reader->action_names(*menu), (std::vector<std::string>{"click", "focus"}));
  EXPECT_EQ(reader->yes_no(*far, "org.a11y.atspi.Action", "DoAction", g_variant_new("(i)", 0)), true);
  EXPECT_EQ(reader->yes_no(*menu, "org.a11y.atspi.Action", "DoAction", g_variant_new("(i)", 0)), true);
  ASSERT_TRUE(eventually([&] { return requests->find(A11yAction::Click, k_menu).has_value(); }));
  EXPECT_TRUE(requests->find(A11yAction::Click, k_far));
  EXPECT_FALSE(requests->find(A11yAction::ScrollIntoView, k_far));
  EXPECT_EQ(reader->yes_no(*far, "org.a11y.atspi.Component", "ScrollTo", g_variant_new("(u)", 0)), false);

  // The frame is active while the window is, with the window's events.
  ASSERT_TRUE(reader->listen("window:")) << reader->last_error;
  ASSERT_TRUE(reader->listen("object:")) << reader->last_error;
  reader->record_signals_of(app->bus);
  EXPECT_FALSE(reader->states(*window).contains(ATSPI_STATE_ACTIVE));
  auto heard = [&](std::string_view member) {
    for (const Signal& signal : reader->signals)
      if (signal.interface == "org.a11y.atspi.Event.Window" && signal.member == member)
        return true;
    return false;
  };
  // The registry hands the listener to the application on its own time.
  ASSERT_TRUE(eventually([&] {
    bridge->set_window_active(1, true);
    bridge->set_window_active(1, false);
    reader->settle(*window);
    return heard("Activate") && heard("Deactivate");
  }));
  bridge->set_window_active(1, true);
  EXPECT_TRUE(eventually([&] { return reader->states(*window).contains(ATSPI_STATE_ACTIVE); }));
  bridge->set_window_active(1, false);
  EXPECT_TRUE(eventually([&] { return !reader->states(*window).contains(ATSPI_STATE_ACTIVE); }));

  // Minimised, the frame is iconified and neither showing nor visible, and
  // says so; restored, it shows again.
  auto state_heard = [&](std::string_view state, int on) {
    for (const Signal& signal : reader->signals)
      if (signal.member == "StateChanged" && signal.detail == state && signal.detail1 == on)
        return true;
    return false;
  };
  bridge->set_window_iconified(1, true);
  EXPECT_TRUE(eventually([&] {
    const std::set<int> states = reader->states(*window);
    return states.contains(ATSPI_STATE_ICONIFIED) && !states.contains(ATSPI_STATE_SHOWING) &&
           !states.contains(ATSPI_STATE_VISIBLE);
  }));
  EXPECT_TRUE(eventually([&] {
    reader->settle(*window);
    return state_heard("iconified", 1) && state_heard("showing", 0);
  }));
  bridge->set_window_iconified(1, false);
  EXPECT_TRUE(eventually([&] {
    const std::set<int> states = reader->states(*window);
    return !states.contains(ATSPI_STATE_ICONIFIED) && states.contains(ATSPI_STATE_SHOWING) &&
           states.contains(ATSPI_STATE_VISIBLE);
  }));

  // The frame gaining a selectable child stays the application's one frame.
  A11yTreeUpdate selectable = sample_tree();
  selectable.nodes.front().second.push_child(99);
  A11yNode row = with_bounds(A11yRole::ListItem, 0, 500, 100, 520);
  row.label = "row";
  row.selected = true;
  selectable.nodes.emplace_back(99, row);
  update(std::move(selectable));
  reader->settle(*window);
  const std::vector<Ref> frames = reader->children(*app);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames.front(), *window);
  EXPECT_EQ(reader->name(frames.front()), "Main window");
  EXPECT_TRUE(named(frames.front(), "row"));
}

TEST_F(AtspiBridgeTest, AChangedTreeSendsItsChangesAndAnUnchangedOneNothing) {
  add_window(sample_tree());
  const std::optional<Ref> app = application();
  const std::optional<Ref> window = frame();
  ASSERT_TRUE(app && window);
  listen_for_events(*window, *app);

  // The same tree again, many times: not one signal.
  for (int i = 0; i < 5; ++i)
    update(sample_tree());
  reader->settle(*window);
  EXPECT_TRUE(reader->signals.empty()) << reader->signals.front().member << " " << reader->signals.front().detail;

  // Focus moves to the entry, its text changes, the other tab is selected
  // and the dialog leaves: each sends its own event.
  auto changed_tree = [] {
    A11yTreeUpdate next = sample_tree("hello brave world. again", k_entry, {6, 12});
    std::erase(*next.nodes.front().second.children, k_dialog);
    std::erase_if(next.nodes, [](const auto& entry) { return entry.first == k_dialog; });
    for (auto& [id, node] : next.nodes) {
      if (id == k_tab_a || id == k_tab_b)
        node.selected = id == k_tab_b;
      // The command printed a line, and the cursor stands on the prompt
      // after it.
      if (id == k_terminal) {
        node.value = "$ ls\nnotes.txt\n$ ";
        node.text_selection = A11yTextSelection{17, 17};
      }
    }
    // A notification appears in view, and another one without a pixel of
    // its own (which no one sees, so no reader hears).
    next.nodes.front().second.push_child(k_notice);
    next.nodes.front().second.push_child(k_unseen_notice);
    A11yNode notice = with_bounds(A11yRole::Alert, 0, 520, 800, 560);
    notice.label = "The reply is ready";
    next.nodes.emplace_back(k_notice, notice);
    A11yNode unseen = with_bounds(A11yRole::Alert, 0, 520, 0, 520);
    unseen.label = "Nobody sees this";
    next.nodes.emplace_back(k_unseen_notice, unseen);
    return next;
  };
  update(changed_tree());
  reader->settle(*window);

  auto sent = [&](const std::string& member, const std::string& detail, int detail1 = -1) {
    for (const Signal& signal : reader->signals)
      if (signal.member == member && signal.detail == detail && (detail1 < 0 || signal.detail1 == detail1))
        return true;
    return false;
  };
  EXPECT_TRUE(sent("StateChanged", "focused", 1));
  EXPECT_TRUE(sent("TextChanged", "insert", 6));
  EXPECT_TRUE(sent("ChildrenChanged", "remove"));
  EXPECT_TRUE(sent("StateChanged", "selected", 1));
  EXPECT_TRUE(sent("StateChanged", "selected", 0));
  // The dialog that left is no longer shown; its object is kept for its
  // return, so it is not defunct.
  EXPECT_TRUE(sent("StateChanged", "showing", 0));
  EXPECT_FALSE(sent("StateChanged", "defunct", 1));
  // The tabs do not hold the keys, which went to the entry: a reader told
  // of their selection would move its place off the entry.
  EXPECT_FALSE(sent("SelectionChanged", ""));
  EXPECT_TRUE(sent("TextCaretMoved", "", 12));
  EXPECT_TRUE(sent("TextSelectionChanged", ""));
  EXPECT_TRUE(sent("TextChanged", "insert", 4));
  EXPECT_TRUE(sent("TextCaretMoved", "", 17));
  // Readers speak a notification when it starts showing: the one in view
  // says so, once.
  const std::optional<Ref> notice = named(*window, "The reply is ready");
  ASSERT_TRUE(notice);
  EXPECT_EQ(reader->role_name(*notice), "notification");
  const auto showing = [&](const Ref& ref) {
    return std::count_if(reader->signals.begin(), reader->signals.end(), [&](const Signal& signal) {
      return signal.member == "StateChanged" && signal.detail == "showing" && signal.detail1 == 1 &&
             signal.path == ref.path;
    });
  };
  EXPECT_EQ(showing(*notice), 1);
  const std::optional<Ref> unseen = named(*window, "Nobody sees this");
  ASSERT_TRUE(unseen);
  EXPECT_EQ(showing(*unseen), 0);
  const std::optional<Ref> terminal = named(*window, "Terminal");
  ASSERT_TRUE(terminal);
  EXPECT_EQ(reader->role_name(*terminal), "terminal");
  EXPECT_EQ(reader->text(*terminal), "$ ls\nnotes.txt\n$ ");
  const std::optional<Ref> entry = named(*window, "Message");
  ASSERT_TRUE(entry);
  EXPECT_TRUE(reader->states(*entry).contains(ATSPI_STATE_FOCUSED));
  EXPECT_EQ(reader->text(*entry), "hello brave world. again");
  GVariant* range = reader->call(*entry, "org.a11y.atspi.Text", "GetSelection", g_variant_new("(i)", 0), "(ii)");
  ASSERT_TRUE(range) << reader->last_error;
  int from = -1;
  int to = -1;
  g_variant_get(range, "(ii)", &from, &to);
  g_variant_unref(range);
  EXPECT_EQ(std::make_pair(from, to), std::make_pair(6, 12));
  EXPECT_FALSE(named(*window, "Confirm"));

  // And the same changed tree again sends nothing more.
  reader->signals.clear();
  update(changed_tree());
  reader->settle(*window);
  EXPECT_TRUE(reader->signals.empty());

  // With the focus on a tab, a choice among the tabs is told.
  auto on_the_tabs = [&](A11yNodeId chosen) {
    A11yTreeUpdate next = changed_tree();
    next.focus = k_tab_b;
    for (auto& [id, node] : next.nodes)
      if (id == k_tab_a || id == k_tab_b)
        node.selected = id == chosen;
    return next;
  };
  update(on_the_tabs(k_tab_b));
  reader->settle(*window);
  reader->signals.clear();
  update(on_the_tabs(k_tab_a));
  reader->settle(*window);
  EXPECT_TRUE(sent("SelectionChanged", ""));
}

// A screen reader's keystroke listener, as Orca registers it: synchronous
// and allowed to consume. It consumes "x" (press and release) and lets
// every other key pass, and prints "ready" once the registry has it.
constexpr const char* k_consuming_listener = R"(
import sys
import pyatspi
def heard(event):
    return event.id == 0x78
pyatspi.Registry.registerKeystrokeListener(
    heard, mask=pyatspi.allModifiers(), kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
    synchronous=True, preemptive=True)
print("ready", flush=True)
pyatspi.Registry.start()
)";

// Every key reaches the readers' keystroke listeners before the window acts
// on it, and the answer says whether one consumed it: a reader keeps its
// own commands from the window. A key that no listener takes is the
// window's.
TEST_F(AtspiBridgeTest, AKeyAReadersListenerConsumesIsKeptFromTheWindow) {
  add_window(sample_tree());
  ASSERT_TRUE(frame());
  const auto key = [](bool press, std::uint32_t keysym, std::string text) {
    KeyEvent event;
    event.press = press;
    event.keysym = keysym;
    event.keycode = 53;
    event.text = std::move(text);
    return event;
  };
  EXPECT_FALSE(bridge->key_event(key(true, 'x', "x"))) << "consumed with no reader listening";

  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const std::array<const char*, 1> python = {"/usr/bin/python3"};
  const std::array<std::string, 2> set = {"DBUS_SESSION_BUS_ADDRESS=" + s_stack->session_address(),
                                          "AT_SPI_BUS_ADDRESS=" + s_stack->accessibility_address()};
  base::Result<pid_t> listener =
      fendrel::testing::start_server({"python3", "-c", k_consuming_listener}, python, out[1], set);
  ::close(out[1]);
  ASSERT_TRUE(listener) << listener.error().message;
  struct Ending {
    pid_t pid;
    int fd;
    ~Ending() {
      fendrel::testing::terminate_and_reap(pid);
      ::close(fd);
    }
  } ending{*listener, out[0]};
  base::Result<std::string> ready = fendrel::testing::read_ready_line(out[0], k_patience, "the key listener");
  ASSERT_TRUE(ready) << ready.error().message;
  ASSERT_EQ(*ready, "ready");

  EXPECT_TRUE(bridge->key_event(key(true, 'x', "x")));
  EXPECT_TRUE(bridge->key_event(key(false, 'x', "x")));
  EXPECT_FALSE(bridge->key_event(key(true, 'y', "y")));
  EXPECT_FALSE(bridge->key_event(key(false, 'y', "y")));
}

TEST_F(AtspiBridgeTest, TheSwitchPublishesAndWithdrawsTheApplication) {
  add_window(sample_tree());
  ASSERT_TRUE(frame());
  ASSERT_TRUE(s_stack->set_enabled(false));
  // Withdrawn: off the desktop, and the window told to stop building trees.
  EXPECT_TRUE(eventually([&] { return !bridge->counts().published; }));
  EXPECT_TRUE(eventually([&] { return deactivations->load() == 1; }));
  EXPECT_TRUE(eventually([&] {
    for (const Ref& child : reader->children(desktop()))
      if (reader->name(child) == "bridge-test")
        return false;
    return true;
  }));
  // A tree handed over meanwhile is not published, and does not fail.
  bridge->update_window(1, std::make_shared<const A11yTreeUpdate>(sample_tree()), k_placement);

  ASSERT_TRUE(s_stack->set_enabled(true));
  const std::optional<Ref> window = frame();
  ASSERT_TRUE(window) << "the switch turned on did not publish the application again";
  EXPECT_TRUE(named(*window, "Run"));
}

// The ATK bridge keeps a reference on the application object from every
// start; the object must still go with the bridge, whatever it held.
TEST_F(AtspiBridgeTest, TheApplicationObjectGoesWithTheBridgeAfterEveryStart) {
  add_window(sample_tree());
  ASSERT_TRUE(frame());
  GWeakRef application;
  g_weak_ref_init(&application, atk_get_root());
  ASSERT_TRUE(s_stack->set_enabled(false));
  ASSERT_TRUE(eventually([&] { return !bridge->counts().published; }));
  ASSERT_TRUE(s_stack->set_enabled(true));
  ASSERT_TRUE(frame()) << "the switch turned on did not publish the application again";

  bridge->remove_window(1);
  window_added = false;
  bridge.reset();
  auto* left = static_cast<GObject*>(g_weak_ref_get(&application));
  EXPECT_EQ(left, nullptr) << "the application object outlived the bridge with "
                           << (left ? left->ref_count - 1 : 0) << " references besides this one";
  if (left)
    g_object_unref(left);
  g_weak_ref_clear(&application);
}

}  // namespace
}  // namespace fendrel::atspi

namespace fendrel::atspi {
namespace {

// Read text laid out on rows: `rows` gives where each drawn row starts, in
// characters; each character is drawn 10 px wide, each row 20 px high.
A11yNode drawn_text(const std::string& text, const std::vector<std::size_t>& rows) {
  A11yNode node = with_bounds(A11yRole::Paragraph, 0, 100, 400, 100 + 20.0 * static_cast<double>(rows.size()));
  node.value = text;
  node.text_from_content = true;
  A11yCharacterBoxes boxes;
  std::size_t row = 0;
  const std::size_t count = static_cast<std::size_t>(g_utf8_strlen(text.c_str(), -1));
  for (std::size_t i = 0; i < count; ++i) {
    while (row + 1 < rows.size() && rows[row + 1] <= i)
      ++row;
    const double x = 10.0 * static_cast<double>(i - rows[row]);
    const double y = 100 + 20.0 * static_cast<double>(row);
    boxes.boxes.push_back(A11yRect{x, y, x + 10, y + 20});
  }
  node.character_boxes = std::move(boxes);
  return node;
}

// What GtkTextView answers for the same text, by unit, where a screen reader
// reads: at the text's end (where the caret stands after typing), around a
// line break, between sentences, and by the rows a wrapped text is drawn on.
TEST_F(AtspiBridgeTest, TextReadsByUnitAsGtkReadsIt) {
  A11yTreeUpdate tree = sample_tree();
  struct Text {
    A11yNodeId id;
    std::string label;
    std::string value;
    std::vector<std::size_t> rows;
  };
  const std::vector<Text> texts = {
      {40, "lines", "Hello big world. Next one.\nSecond line", {0, 27}},
      {41, "sentences", "Hi! Ok?  Yes... \"Quoted.\" Then (this). Last one\nNew line.  Another", {0, 48}},
      {42, "wrapped", "Alpha beta gamma delta", {0, 11, 17}},
  };
  for (const Text& text : texts) {
    A11yNode node = drawn_text(text.value, text.rows);
    node.label = text.label;
    tree.nodes.front().second.push_child(text.id);
    tree.nodes.emplace_back(text.id, std::move(node));
  }
  add_window(std::move(tree));
  const std::optional<Ref> window = frame();
  ASSERT_TRUE(window);

  struct Case {
    std::string text;
    const char* call;
    int offset;
    AtspiTextBoundaryType boundary;
    std::tuple<std::string, int, int> expected;
  };
  constexpr const char* at = "GetTextAtOffset";
  constexpr const char* before = "GetTextBeforeOffset";
  constexpr const char* after = "GetTextAfterOffset";
  const std::vector<Case> cases = {
      // At the end of the text the last word, sentence and line hold the
      // caret; nothing ends after it.
      {"lines", at, 38, ATSPI_TEXT_BOUNDARY_WORD_START, {"line", 34, 38}},
      {"lines", at, 38, ATSPI_TEXT_BOUNDARY_SENTENCE_START, {"Second line", 27, 38}},
      {"lines", at, 38, ATSPI_TEXT_BOUNDARY_LINE_START, {"Second line", 27, 38}},
      {"lines", at, 38, ATSPI_TEXT_BOUNDARY_LINE_END, {"\nSecond line", 26, 38}},
      {"lines", at, 38, ATSPI_TEXT_BOUNDARY_WORD_END, {"", 38, 38}},
      {"lines", at, 38, ATSPI_TEXT_BOUNDARY_CHAR, {"", 38, 38}},
      {"lines", before, 38, ATSPI_TEXT_BOUNDARY_WORD_START, {"Second ", 27, 34}},
      {"lines", after, 38, ATSPI_TEXT_BOUNDARY_LINE_START, {"", 38, 38}},
      // The line break belongs to the line it ends.
      {"lines", at, 26, ATSPI_TEXT_BOUNDARY_LINE_END, {"Hello big world. Next one.", 0, 26}},
      {"lines", at, 27, ATSPI_TEXT_BOUNDARY_LINE_END, {"\nSecond line", 26, 38}},
      {"lines", before, 26, ATSPI_TEXT_BOUNDARY_LINE_END, {"", 0, 0}},
      {"lines", after, 26, ATSPI_TEXT_BOUNDARY_LINE_END, {"\nSecond line", 26, 38}},
      {"lines", at, 26, ATSPI_TEXT_BOUNDARY_LINE_START, {"Hello big world. Next one.\n", 0, 27}},
      {"lines", at, 7, ATSPI_TEXT_BOUNDARY_WORD_START, {"big ", 6, 10}},
      {"lines", at, 16, ATSPI_TEXT_BOUNDARY_SENTENCE_END, {" Next one.", 16, 26}},
      // Sentences end after their closing marks and quotes; the spaces
      // after them go with the sentence by its start.
      {"sentences", at, 8, ATSPI_TEXT_BOUNDARY_SENTENCE_START, {"Ok?  ", 4, 9}},
      {"sentences", at, 20, ATSPI_TEXT_BOUNDARY_SENTENCE_START, {"\"Quoted.\" ", 16, 26}},
      {"sentences", at, 20, ATSPI_TEXT_BOUNDARY_SENTENCE_END, {" \"Quoted.\"", 15, 25}},
      {"sentences", at, 25, ATSPI_TEXT_BOUNDARY_SENTENCE_END, {" Then (this).", 25, 38}},
      {"sentences", before, 30, ATSPI_TEXT_BOUNDARY_SENTENCE_START, {"\"Quoted.\" ", 16, 26}},
      {"sentences", after, 7, ATSPI_TEXT_BOUNDARY_SENTENCE_END, {" \"Quoted.\"", 15, 25}},
      {"sentences", at, 47, ATSPI_TEXT_BOUNDARY_SENTENCE_END, {"\nNew line.", 47, 57}},
      {"sentences", at, 66, ATSPI_TEXT_BOUNDARY_SENTENCE_START, {"Another", 59, 66}},
      {"sentences", at, 47, ATSPI_TEXT_BOUNDARY_LINE_END,
       {"Hi! Ok?  Yes... \"Quoted.\" Then (this). Last one", 0, 47}},
      // A text drawn on three rows reads as three lines.
      {"wrapped", at, 10, ATSPI_TEXT_BOUNDARY_LINE_START, {"Alpha beta ", 0, 11}},
      {"wrapped", at, 11, ATSPI_TEXT_BOUNDARY_LINE_START, {"gamma ", 11, 17}},
      {"wrapped", at, 22, ATSPI_TEXT_BOUNDARY_LINE_START, {"delta", 17, 22}},
      {"wrapped", before, 11, ATSPI_TEXT_BOUNDARY_LINE_START, {"Alpha beta ", 0, 11}},
      {"wrapped", after, 9, ATSPI_TEXT_BOUNDARY_LINE_START, {"gamma ", 11, 17}},
      {"wrapped", at, 10, ATSPI_TEXT_BOUNDARY_LINE_END, {"Alpha beta", 0, 10}},
      {"wrapped", at, 11, ATSPI_TEXT_BOUNDARY_LINE_END, {" gamma", 10, 16}},
      {"wrapped", at, 22, ATSPI_TEXT_BOUNDARY_LINE_END, {" delta", 16, 22}},
      {"wrapped", after, 15, ATSPI_TEXT_BOUNDARY_LINE_END, {" delta", 16, 22}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " " + c.call + " " + std::to_string(c.offset) + " boundary " + std::to_string(c.boundary));
    const std::optional<Ref> node = named(*window, c.text);
    ASSERT_TRUE(node);
    EXPECT_EQ(reader->text_by(*node, c.call, c.offset, c.boundary), c.expected);
  }

  // The newer call by granularity reads the same units as by their starts,
  // and a negative offset is the end.
  struct Unit {
    std::string text;
    int offset;
    AtspiTextGranularity granularity;
    std::tuple<std::string, int, int> expected;
  };
  const std::vector<Unit> units = {
      {"lines", 38, ATSPI_TEXT_GRANULARITY_WORD, {"line", 34, 38}},
      {"lines", 38, ATSPI_TEXT_GRANULARITY_SENTENCE, {"Second line", 27, 38}},
      {"lines", 38, ATSPI_TEXT_GRANULARITY_LINE, {"Second line", 27, 38}},
      {"lines", -1, ATSPI_TEXT_GRANULARITY_LINE, {"Second line", 27, 38}},
      {"lines", -1, ATSPI_TEXT_GRANULARITY_CHAR, {"", 38, 38}},
      {"lines", 26, ATSPI_TEXT_GRANULARITY_LINE, {"Hello big world. Next one.\n", 0, 27}},
      {"sentences", 8, ATSPI_TEXT_GRANULARITY_SENTENCE, {"Ok?  ", 4, 9}},
      {"sentences", 20, ATSPI_TEXT_GRANULARITY_SENTENCE, {"\"Quoted.\" ", 16, 26}},
      {"sentences", 25, ATSPI_TEXT_GRANULARITY_SENTENCE, {"\"Quoted.\" ", 16, 26}},
      {"sentences", 47, ATSPI_TEXT_GRANULARITY_SENTENCE, {"Last one\n", 39, 48}},
      {"sentences", 48, ATSPI_TEXT_GRANULARITY_SENTENCE, {"New line.  ", 48, 59}},
      {"wrapped", 10, ATSPI_TEXT_GRANULARITY_LINE, {"Alpha beta ", 0, 11}},
      {"wrapped", 16, ATSPI_TEXT_GRANULARITY_LINE, {"gamma ", 11, 17}},
      {"wrapped", 22, ATSPI_TEXT_GRANULARITY_LINE, {"delta", 17, 22}},
  };
  for (const Unit& u : units) {
    SCOPED_TRACE(u.text + " GetStringAtOffset " + std::to_string(u.offset) + " granularity " +
                 std::to_string(u.granularity));
    const std::optional<Ref> node = named(*window, u.text);
    ASSERT_TRUE(node);
    EXPECT_EQ(reader->string_at(*node, u.offset, u.granularity), u.expected);
  }
}

// A control whose node moves to another id (its element laid out anew
// elsewhere in the tree) but keeps its accessible id stays the object a
// reader holds, with its focus, and reads the new node.
// A button or menu item whose owner keeps a chosen state for it carries a
// toggled state: a toggle button or check menu item is checked or not, as
// GTK's toggle buttons and switches are (a push button or plain item says
// nothing of it), and the state follows the node with one change a flip,
// never a pressed state beside the checked one, which readers spoke as a
// second "pressed".
TEST_F(AtspiBridgeTest, AButtonOrMenuItemWithAChosenStateReadsAsAToggle) {
  constexpr A11yNodeId k_pressed = 9001, k_unpressed = 9002, k_item = 9003;
  const auto tree = [&](bool on) {
    A11yTreeUpdate update = sample_tree();
    A11yNode pressed = with_bounds(A11yRole::Button, 10, 560, 110, 590);
    pressed.label = "Match case";
    pressed.toggled = on ? A11yToggled::True : A11yToggled::False;
    A11yNode unpressed = with_bounds(A11yRole::Button, 120, 560, 220, 590);
    unpressed.label = "Whole word";
    unpressed.toggled = A11yToggled::False;
    A11yNode item = with_bounds(A11yRole::MenuItem, 230, 560, 330, 590);
    item.label = "Show hidden files";
    item.toggled = A11yToggled::True;
    for (auto& [id, node] : update.nodes)
      if (id == k_a11y_root_id)
        for (A11yNodeId child : {k_pressed, k_unpressed, k_item})
          node.push_child(child);
    update.nodes.emplace_back(k_pressed, pressed);
    update.nodes.emplace_back(k_unpressed, unpressed);
    update.nodes.emplace_back(k_item, item);
    return update;
  };
  add_window(tree(true));
  const std::optional<Ref> window = frame();
  ASSERT_TRUE(window);
  const std::vector<ReadCase> cases = {
      {"Match case", "toggle button", {ATSPI_STATE_CHECKABLE, ATSPI_STATE_CHECKED}, {ATSPI_STATE_PRESSED}},
      {"Whole word", "toggle button", {ATSPI_STATE_CHECKABLE}, {ATSPI_STATE_PRESSED, ATSPI_STATE_CHECKED}},
      {"Show hidden files", "check menu item", {ATSPI_STATE_CHECKABLE, ATSPI_STATE_CHECKED}, {ATSPI_STATE_PRESSED}},
      {"Run", "push button", {}, {ATSPI_STATE_CHECKABLE, ATSPI_STATE_PRESSED}},
  };
  expect_reads(*window, cases);
  // Released, it reads so, told by one change of its checked state.
  const std::optional<Ref> app = application();
  ASSERT_TRUE(app);
  listen_for_events(*window, *app);
  update(tree(true));
  reader->settle(*window);
  reader->signals.clear();
  update(tree(false));
  const std::optional<Ref> released = named(*window, "Match case");
  ASSERT_TRUE(released);
  EXPECT_TRUE(eventually([&] { return !reader->states(*released).contains(ATSPI_STATE_CHECKED); }));
  EXPECT_EQ(reader->role_name(*released), "toggle button");
  reader->settle(*window);
  std::vector<std::string> told;
  for (const Signal& signal : reader->signals)
    if (signal.member == "StateChanged" && signal.path == released->path)
      told.push_back(signal.detail + "=" + std::to_string(signal.detail1));
  EXPECT_EQ(told, std::vector<std::string>{"checked=0"});
}

// A set of radio buttons reads as a panel named for the set, as GTK's
// labelled frame does (ATK has no radio group role, and readers name a
// radio button's set by the panel around it); content marked read-only
// says so, and other nodes do not.
TEST_F(AtspiBridgeTest, ARadioGroupReadsAsANamedPanelAndReadOnlyContentSaysSo) {
  constexpr A11yNodeId k_group = 9101, k_object = 9102;
  A11yTreeUpdate update = sample_tree();
  A11yNode group = with_bounds(A11yRole::RadioGroup, 10, 560, 210, 590);
  group.label = "Theme";
  A11yNode object = with_bounds(A11yRole::GenericContainer, 220, 560, 320, 590);
  object.label = "PR #12";
  object.read_only = true;
  for (auto& [id, node] : update.nodes)
    if (id == k_a11y_root_id)
      for (A11yNodeId child : {k_group, k_object})
        node.push_child(child);
  update.nodes.emplace_back(k_group, group);
  update.nodes.emplace_back(k_object, object);
  add_window(std::move(update));
  const std::optional<Ref> window = frame();
  ASSERT_TRUE(window);
  const std::vector<ReadCase> cases = {
      {"Theme", "panel", {ATSPI_STATE_ENABLED}, {ATSPI_STATE_READ_ONLY}},
      {"PR #12", "panel", {ATSPI_STATE_READ_ONLY, ATSPI_STATE_ENABLED}, {ATSPI_STATE_EDITABLE}},
      {"Message", "entry", {ATSPI_STATE_EDITABLE}, {ATSPI_STATE_READ_ONLY}},
  };
  expect_reads(*window, cases);
}

// A box holding radio buttons, the chosen one among them, selects
// nothing: it has no Selection for a reader to follow to the checked one,
// which reads checked.
TEST_F(AtspiBridgeTest, ABoxOfRadioButtonsSelectsNothing) {
  constexpr A11yNodeId k_pane = 9201, k_chosen = 9202, k_other = 9203;
  A11yTreeUpdate update = sample_tree();
  A11yNode pane = with_bounds(A11yRole::Pane, 10, 560, 410, 600);
  pane.label = "Settings page";
  pane.push_child(k_chosen);
  pane.push_child(k_other);
  A11yNode chosen = with_bounds(A11yRole::RadioButton, 10, 560, 110, 590);
  chosen.label = "Soft border";
  chosen.selected = true;
  A11yNode other = with_bounds(A11yRole::RadioButton, 120, 560, 220, 590);
  other.label = "Glow border";
  other.selected = false;
  for (auto& [id, node] : update.nodes)
    if (id == k_a11y_root_id)
      node.push_child(k_pane);
  update.nodes.emplace_back(k_chosen, chosen);
  update.nodes.emplace_back(k_other, other);
  update.nodes.emplace_back(k_pane, pane);
  add_window(std::move(update));
  const std::optional<Ref> window = frame();
  ASSERT_TRUE(window);
  const std::optional<Ref> box = named(*window, "Settings page");
  ASSERT_TRUE(box);
  EXPECT_FALSE(reader->interfaces(*box).contains("org.a11y.atspi.Selection"));
  const std::vector<ReadCase> cases = {
      {"Soft border", "radio button", {ATSPI_STATE_CHECKED}, {}},
      {"Glow border", "radio button", {}, {ATSPI_STATE_CHECKED}},
  };
  expect_reads(*window, cases);
}

TEST_F(AtspiBridgeTest, AControlKeepsItsObjectWhenItsNodeMoves) {
  auto with_entry_at = [](A11yNodeId id, std::string text) {
    A11yTreeUpdate tree = sample_tree(std::move(text), k_entry);
    for (auto& [node_id, node] : tree.nodes)
      if (node_id == k_entry) {
        node.author_id = "composer";
        node_id = id;
      }
    for (A11yNodeId& child : *tree.nodes.front().second.children)
      if (child == k_entry)
        child = id;
    tree.focus = id;
    return tree;
  };
  add_window(with_entry_at(k_entry, "draft"));
  const std::optional<Ref> window = frame();
  ASSERT_TRUE(window);
  const std::optional<Ref> held = named(*window, "Message");
  ASSERT_TRUE(held);
  EXPECT_TRUE(reader->states(*held).contains(ATSPI_STATE_FOCUSED));

  update(with_entry_at(77, "draft, longer"));
  reader->settle(*window);
  EXPECT_EQ(named(*window, "Message"), held);
  const std::set<int> states = reader->states(*held);
  EXPECT_FALSE(states.contains(ATSPI_STATE_DEFUNCT));
  EXPECT_TRUE(states.contains(ATSPI_STATE_FOCUSED));
  EXPECT_EQ(reader->text(*held), "draft, longer");
  // Requests on it reach the node under its new id.
  EXPECT_EQ(reader->yes_no(*held, "org.a11y.atspi.Component", "GrabFocus", nullptr), true);
  EXPECT_TRUE(eventually([&] { return requests->find(A11yAction::Focus, 77).has_value(); }));
}

// The tree of a page switched away and back: without the entry, then with
// it under another node id. The button has an accessible id of its own too;
// the alert has none and comes back under its node id, or, with
// `alert_as_text`, under that id as another kind of object.
TEST_F(AtspiBridgeTest, AControlKeepsItsObjectWhileItsPageIsAwayAndOneBackAsAnotherKindGoesDefunct) {
  auto page = [](bool shown, A11yNodeId entry_id, bool alert_as_text = false) {
    A11yTreeUpdate tree = sample_tree("draft", shown ? entry_id : k_a11y_root_id);
    std::vector<A11yNodeId>& children = *tree.nodes.front().second.children;
    for (auto it = tree.nodes.begin(); it != tree.nodes.end();) {
      if (it->first == k_entry)
        it->second.author_id = "composer";
      const bool leaves = !shown && (it->first == k_entry || it->first == k_button || it->first == k_alert);
      if (leaves) {
        std::erase(children, it->first);
        it = tree.nodes.erase(it);
        continue;
      }
      if (it->first == k_entry) {
        it->first = entry_id;
        std::replace(children.begin(), children.end(), k_entry, entry_id);
      }
      if (it->first == k_alert && alert_as_text)
        it->second.role = A11yRole::TextInput;
      ++it;
    }
    return tree;
  };
  add_window(page(true, k_entry));
  const std::optional<Ref> window = frame();
  ASSERT_TRUE(window);
  const std::optional<Ref> entry = named(*window, "Message");
  const std::optional<Ref> button = named(*window, "Run");
  const std::optional<Ref> alert = named(*window, "Saved");
  ASSERT_TRUE(entry && button && alert);

  update(page(false, k_entry));
  reader->settle(*window);
  EXPECT_FALSE(named(*window, "Message"));
  // Away, the controls' objects neither show nor reach the window, with an
  // id of their own or without.
  for (const Ref& away : {*entry, *button, *alert}) {
    const std::set<int> states = reader->states(away);
    EXPECT_FALSE(states.contains(ATSPI_STATE_DEFUNCT));
    EXPECT_FALSE(states.contains(ATSPI_STATE_SHOWING));
    EXPECT_FALSE(states.contains(ATSPI_STATE_FOCUSED));
  }
  // A defunct object reads so, or is no object any more.
  const auto defunct = [&](const Ref& ref) {
    const std::set<int> states = reader->states(ref);
    return states.empty() || states.contains(ATSPI_STATE_DEFUNCT);
  };
  EXPECT_EQ(reader->yes_no(*entry, "org.a11y.atspi.Component", "GrabFocus", nullptr), false);
  // The ATK bridge answers an edit as done whatever happens; it reaches no
  // window.
  reader->yes_no(*entry, "org.a11y.atspi.EditableText", "SetTextContents", g_variant_new("(s)", "lost"));

  update(page(true, 88));
  reader->settle(*window);
  EXPECT_EQ(named(*window, "Message"), entry);
  EXPECT_EQ(named(*window, "Run"), button);
  const std::set<int> states = reader->states(*entry);
  EXPECT_FALSE(states.contains(ATSPI_STATE_DEFUNCT));
  EXPECT_TRUE(states.contains(ATSPI_STATE_SHOWING));
  EXPECT_TRUE(states.contains(ATSPI_STATE_FOCUSED));
  EXPECT_EQ(reader->text(*entry), "draft");
  EXPECT_EQ(reader->yes_no(*entry, "org.a11y.atspi.Component", "GrabFocus", nullptr), true);
  EXPECT_TRUE(eventually([&] { return requests->find(A11yAction::Focus, 88).has_value(); }));
  // Nothing asked of it while it was away reached the window: the one
  // request for the entry is the focus asked since.
  {
    std::lock_guard lock(requests->mutex);
    std::vector<A11yAction> asked;
    for (const A11yActionRequest& request : requests->list)
      if (request.target == k_entry || request.target == 88)
        asked.push_back(request.action);
    EXPECT_EQ(asked, std::vector<A11yAction>{A11yAction::Focus});
  }
  // The alert, back under its node id, is the object it was.
  EXPECT_EQ(named(*window, "Saved"), alert);
  EXPECT_TRUE(reader->states(*alert).contains(ATSPI_STATE_SHOWING));

  // Away again, and back as another kind of object: that is another
  // object, and the one held goes defunct and stays so.
  update(page(false, k_entry));
  update(page(true, 88, /*alert_as_text=*/true));
  reader->settle(*window);
  EXPECT_TRUE(named(*window, "Saved"));
  EXPECT_NE(named(*window, "Saved"), alert);
  EXPECT_TRUE(defunct(*alert));
  EXPECT_EQ(named(*window, "Message"), entry);
}

// A text's attribute run is the whole text, whatever the offset, with or
// without the defaults, as a text view without tags answers.
TEST_F(AtspiBridgeTest, ATextsAttributeRunIsTheWholeText) {
  const std::string value = "alpha line\nbeta line";
  add_window(sample_tree(value));
  const std::optional<Ref> window = frame();
  ASSERT_TRUE(window);
  const std::optional<Ref> entry = named(*window, "Message");
  ASSERT_TRUE(entry);
  const int length = static_cast<int>(value.size());
  const auto run = [&](const char* method, GVariant* arguments) {
    GVariant* reply = reader->call(*entry, "org.a11y.atspi.Text", method, arguments, "(a{ss}ii)");
    std::pair<gint, gint> range{-1, -1};
    if (!reply)
      return range;
    g_variant_get(reply, "(a{ss}ii)", nullptr, &range.first, &range.second);
    g_variant_unref(reply);
    return range;
  };
  for (int offset : {0, 5, 11, length, length + 4}) {
    for (const gboolean defaults : std::array<gboolean, 2>{FALSE, TRUE})
      EXPECT_EQ(run("GetAttributeRun", g_variant_new("(ib)", offset, defaults)), std::make_pair(0, length))
          << "GetAttributeRun(" << offset << ", " << defaults << ") " << reader->last_error;
    EXPECT_EQ(run("GetAttributes", g_variant_new("(i)", offset)), std::make_pair(0, length))
        << "GetAttributes(" << offset << ") " << reader->last_error;
  }
}

// A list that holds other nodes beside its items (a row's own button) names
// its items through a relation and each item its list, so that a reader
// counts an item's place and the list's size among the items alone; a
// list of items only needs no relation. A tree whose rows stand flat in it,
// each with its level, names each row's folder (the tree for a top row),
// which a reader counts a row's level by, and an open folder its rows.
TEST_F(AtspiBridgeTest, AListWithOtherChildrenAndAFlatTreeNameTheirItemsByRelation) {
  constexpr A11yNodeId k_list = 9101, k_first = 9102, k_first_menu = 9103, k_second = 9104, k_second_menu = 9105,
                       k_plain = 9106, k_plain_item = 9107, k_tree = 9110;
  A11yTreeUpdate tree = sample_tree();
  tree.nodes.front().second.push_child(k_list);
  tree.nodes.front().second.push_child(k_plain);
  tree.nodes.front().second.push_child(k_tree);
  {
    // src/ (open), src/main.cpp, src/lib/ (open), src/lib/a.h, docs/ (shut),
    // README.md.
    struct Row {
      const char* label;
      std::size_t level;
      std::optional<bool> expanded;
    };
    const Row rows[] = {{"src", 1, true},  {"main.cpp", 2, std::nullopt}, {"lib", 2, true},
                        {"a.h", 3, std::nullopt}, {"docs", 1, false}, {"README.md", 1, std::nullopt}};
    A11yNode files = with_bounds(A11yRole::Tree, 600, 600, 800, 800);
    files.label = "Files";
    // The tree's scroll bar stands among its rows, as a list's does.
    files.push_child(k_tree + 100);
    A11yNode bar = with_bounds(A11yRole::ScrollBar, 790, 600, 800, 800);
    bar.label = "Files scroll bar";
    tree.nodes.emplace_back(k_tree + 100, bar);
    A11yNodeId id = k_tree + 1;
    double y = 600;
    for (const Row& row : rows) {
      files.push_child(id);
      A11yNode node = with_bounds(A11yRole::TreeItem, 600, y, 800, y + 20);
      node.label = row.label;
      node.level = row.level;
      node.expanded = row.expanded;
      tree.nodes.emplace_back(id++, node);
      y += 20;
    }
    tree.nodes.emplace_back(k_tree, files);
  }
  A11yNode list = with_bounds(A11yRole::List, 0, 600, 200, 700);
  list.label = "Threads";
  for (A11yNodeId child : {k_first, k_first_menu, k_second, k_second_menu})
    list.push_child(child);
  tree.nodes.emplace_back(k_list, list);
  const auto add = [&](A11yNodeId id, A11yRole role, const char* label, double y) {
    A11yNode node = with_bounds(role, 0, y, 200, y + 20);
    node.label = label;
    tree.nodes.emplace_back(id, node);
  };
  add(k_first, A11yRole::ListItem, "Alpha plan", 600);
  add(k_first_menu, A11yRole::Button, "Thread actions", 620);
  add(k_second, A11yRole::ListItem, "Beta notes", 640);
  add(k_second_menu, A11yRole::Button, "Thread actions", 660);
  A11yNode plain = with_bounds(A11yRole::List, 300, 600, 500, 700);
  plain.label = "Plain list";
  plain.push_child(k_plain_item);
  tree.nodes.emplace_back(k_plain, plain);
  add(k_plain_item, A11yRole::ListItem, "Only item", 600);
  // A tab list with a button among its tabs, as the rail holds its
  // appearance button among its pages.
  constexpr A11yNodeId k_rail = 9120, k_page_a = 9121, k_toggle = 9122, k_page_b = 9123;
  tree.nodes.front().second.push_child(k_rail);
  A11yNode rail = with_bounds(A11yRole::TabList, 900, 0, 948, 400);
  rail.label = "Pages";
  for (A11yNodeId child : {k_page_a, k_toggle, k_page_b})
    rail.push_child(child);
  tree.nodes.emplace_back(k_rail, rail);
  add(k_page_a, A11yRole::Tab, "AI page", 0);
  add(k_toggle, A11yRole::Button, "Switch to dark appearance", 40);
  add(k_page_b, A11yRole::Tab, "Settings page", 80);
  add_window(std::move(tree));
  const std::optional<Ref> window = frame();
  ASSERT_TRUE(window);

  // (relation type, target paths) of a node.
  const auto relations = [&](const Ref& ref) {
    std::vector<std::pair<guint, std::vector<std::string>>> found;
    GVariant* reply = reader->call(ref, "org.a11y.atspi.Accessible", "GetRelationSet", nullptr, "(a(ua(so)))");
    if (!reply)
      return found;
    GVariantIter* outer = nullptr;
    g_variant_get(reply, "(a(ua(so)))", &outer);
    guint type = 0;
    GVariantIter* targets = nullptr;
    while (g_variant_iter_loop(outer, "(ua(so))", &type, &targets)) {
      std::vector<std::string> paths;
      const gchar* bus = nullptr;
      const gchar* path = nullptr;
      while (g_variant_iter_loop(targets, "(&s&o)", &bus, &path))
        paths.emplace_back(path);
      found.emplace_back(type, std::move(paths));
    }
    g_variant_iter_free(outer);
    g_variant_unref(reply);
    return found;
  };
  const std::optional<Ref> threads = named(*window, "Threads");
  const std::optional<Ref> alpha = named(*window, "Alpha plan");
  const std::optional<Ref> beta = named(*window, "Beta notes");
  const std::optional<Ref> only = named(*window, "Only item");
  const std::optional<Ref> plain_list = named(*window, "Plain list");
  ASSERT_TRUE(threads && alpha && beta && only && plain_list);
  using Relations = std::vector<std::pair<guint, std::vector<std::string>>>;
  EXPECT_EQ(relations(*threads), (Relations{{ATSPI_RELATION_NODE_PARENT_OF, {alpha->path, beta->path}}}))
      << reader->last_error;
  EXPECT_EQ(relations(*beta), (Relations{{ATSPI_RELATION_NODE_CHILD_OF, {threads->path}}}));
  EXPECT_EQ(relations(*plain_list), Relations{});
  EXPECT_EQ(relations(*only), Relations{});

  const auto path_of = [&](const char* label) {
    const std::optional<Ref> found = named(*window, label);
    return found ? found->path : std::string("(none)");
  };
  const std::optional<Ref> files = named(*window, "Files");
  ASSERT_TRUE(files);
  EXPECT_EQ(relations(*named(*window, "src")),
            (Relations{{ATSPI_RELATION_NODE_CHILD_OF, {files->path}},
                       {ATSPI_RELATION_NODE_PARENT_OF, {path_of("main.cpp"), path_of("lib")}}}));
  EXPECT_EQ(relations(*named(*window, "main.cpp")), (Relations{{ATSPI_RELATION_NODE_CHILD_OF, {path_of("src")}}}));
  EXPECT_EQ(relations(*named(*window, "lib")),
            (Relations{{ATSPI_RELATION_NODE_CHILD_OF, {path_of("src")}},
                       {ATSPI_RELATION_NODE_PARENT_OF, {path_of("a.h")}}}));
  EXPECT_EQ(relations(*named(*window, "a.h")), (Relations{{ATSPI_RELATION_NODE_CHILD_OF, {path_of("lib")}}}));
  // The rail's tabs are counted among the tabs alone.
  const std::optional<Ref> pages = named(*window, "Pages");
  ASSERT_TRUE(pages);
  EXPECT_EQ(relations(*pages),
            (Relations{{ATSPI_RELATION_NODE_PARENT_OF, {path_of("AI page"), path_of("Settings page")}}}));
  EXPECT_EQ(relations(*named(*window, "Settings page")), (Relations{{ATSPI_RELATION_NODE_CHILD_OF, {pages->path}}}));
  EXPECT_EQ(relations(*named(*window, "Switch to dark appearance")), Relations{});
  // A shut folder names no rows; the rows after a deeper one are the tree's.
  EXPECT_EQ(relations(*named(*window, "docs")), (Relations{{ATSPI_RELATION_NODE_CHILD_OF, {files->path}}}));
  EXPECT_EQ(relations(*named(*window, "README.md")), (Relations{{ATSPI_RELATION_NODE_CHILD_OF, {files->path}}}));

  // The tree is a table of its rows in one column, as GTK's tree view; its
  // indexes count every child, the scroll bar among them.
  EXPECT_EQ(reader->role_name(*files), "tree table");
  EXPECT_EQ(reader->role_name(*named(*window, "src")), "table cell");
  ASSERT_TRUE(reader->interfaces(*files).contains("org.a11y.atspi.Table"));
  EXPECT_FALSE(reader->interfaces(*threads).contains("org.a11y.atspi.Table"));
  const auto count = [&](const char* name) {
    GVariant* value = reader->property(*files, "org.a11y.atspi.Table", name);
    const int n = value && g_variant_is_of_type(value, G_VARIANT_TYPE_INT32) ? g_variant_get_int32(value) : -100;
    if (value)
      g_variant_unref(value);
    return n;
  };
  EXPECT_EQ(count("NRows"), 6);
  EXPECT_EQ(count("NColumns"), 1);
  const auto number = [&](const char* method, GVariant* arguments) {
    GVariant* reply = reader->call(*files, "org.a11y.atspi.Table", method, arguments, "(i)");
    gint n = -100;
    if (reply) {
      g_variant_get(reply, "(i)", &n);
      g_variant_unref(reply);
    }
    return n;
  };
  const auto cell = [&](int row, int column) {
    GVariant* reply =
        reader->call(*files, "org.a11y.atspi.Table", "GetAccessibleAt", g_variant_new("(ii)", row, column), "((so))");
    std::string path = "(no reply)";
    if (reply) {
      const gchar* bus = nullptr;
      const gchar* object = nullptr;
      g_variant_get(reply, "((&s&o))", &bus, &object);
      path = object;
      g_variant_unref(reply);
    }
    return path;
  };
  EXPECT_EQ(cell(0, 0), path_of("src"));
  EXPECT_EQ(cell(2, 0), path_of("lib"));
  EXPECT_EQ(cell(5, 0), path_of("README.md"));
  for (const auto& [row, column] : {std::pair{6, 0}, std::pair{-1, 0}, std::pair{0, 1}})
    EXPECT_EQ(cell(row, column), "/org/a11y/atspi/null") << row << ", " << column;
  EXPECT_EQ(number("GetIndexAt", g_variant_new("(ii)", 0, 0)), 1);
  EXPECT_EQ(number("GetIndexAt", g_variant_new("(ii)", 5, 0)), 6);
  EXPECT_EQ(number("GetIndexAt", g_variant_new("(ii)", 6, 0)), -1);
  EXPECT_EQ(number("GetRowAtIndex", g_variant_new("(i)", 3)), 2);
  EXPECT_EQ(number("GetColumnAtIndex", g_variant_new("(i)", 3)), 0);
  EXPECT_EQ(number("GetRowAtIndex", g_variant_new("(i)", 0)), -1) << "the scroll bar is no row";
  EXPECT_EQ(number("GetColumnAtIndex", g_variant_new("(i)", 0)), -1);
  EXPECT_EQ(number("GetRowAtIndex", g_variant_new("(i)", 7)), -1);
  EXPECT_EQ(number("GetRowExtentAt", g_variant_new("(ii)", 1, 0)), 1);
}

// A list and a tree offer Selection, the tree Table as well, before any of
// their rows can be selected: the objects a reader holds stay theirs, live,
// when the first row becomes selected, and tell what is selected.
TEST_F(AtspiBridgeTest, AListAndATreeKeepTheirObjectsWhenTheirRowsBecomeSelectable) {
  constexpr A11yNodeId k_list = 9301, k_tree = 9310;
  const auto page = [&](std::optional<std::size_t> chosen) {
    A11yTreeUpdate tree = sample_tree();
    tree.nodes.front().second.push_child(k_list);
    tree.nodes.front().second.push_child(k_tree);
    A11yNode list = with_bounds(A11yRole::List, 0, 600, 200, 700);
    list.label = "Threads";
    A11yNode files = with_bounds(A11yRole::Tree, 300, 600, 500, 700);
    files.label = "Files";
    const char* const items[] = {"Alpha plan", "Beta notes"};
    const char* const rows[] = {"src", "README.md"};
    for (std::size_t i = 0; i < 2; ++i) {
      const double y = 600 + 20 * static_cast<double>(i);
      A11yNode item = with_bounds(A11yRole::ListItem, 0, y, 200, y + 20);
      item.label = items[i];
      A11yNode row = with_bounds(A11yRole::TreeItem, 300, y, 500, y + 20);
      row.label = rows[i];
      row.level = 1;
      if (chosen) {
        item.selected = *chosen == i;
        row.selected = *chosen == i;
      }
      list.push_child(k_list + 1 + i);
      files.push_child(k_tree + 1 + i);
      tree.nodes.emplace_back(k_list + 1 + i, item);
      tree.nodes.emplace_back(k_tree + 1 + i, row);
    }
    tree.nodes.emplace_back(k_list, list);
    tree.nodes.emplace_back(k_tree, files);
    return tree;
  };
  add_window(page(std::nullopt));
  const std::optional<Ref> window = frame();
  ASSERT_TRUE(window);
  const std::optional<Ref> threads = named(*window, "Threads");
  const std::optional<Ref> files = named(*window, "Files");
  ASSERT_TRUE(threads && files);
  EXPECT_TRUE(reader->interfaces(*threads).contains("org.a11y.atspi.Selection"));
  EXPECT_TRUE(reader->interfaces(*files).contains("org.a11y.atspi.Selection"));
  EXPECT_TRUE(reader->interfaces(*files).contains("org.a11y.atspi.Table"));
  const auto selected_count = [&](const Ref& ref) {
    GVariant* value = reader->property(ref, "org.a11y.atspi.Selection", "NSelectedChildren");
    const int n = value && g_variant_is_of_type(value, G_VARIANT_TYPE_INT32) ? g_variant_get_int32(value) : -100;
    if (value)
      g_variant_unref(value);
    return n;
  };
  EXPECT_EQ(selected_count(*threads), 0);
  EXPECT_EQ(selected_count(*files), 0);

  update(page(1));
  reader->settle(*window);
  for (const auto& [held, name] : {std::pair{*threads, "Threads"}, std::pair{*files, "Files"}}) {
    EXPECT_EQ(named(*window, name), held) << name;
    EXPECT_FALSE(reader->states(held).contains(ATSPI_STATE_DEFUNCT)) << name;
    EXPECT_EQ(selected_count(held), 1) << name;
  }
  EXPECT_EQ(reader->yes_no(*files, "org.a11y.atspi.Table", "IsRowSelected", g_variant_new("(i)", 1)), true);
  EXPECT_EQ(reader->yes_no(*files, "org.a11y.atspi.Table", "IsRowSelected", g_variant_new("(i)", 0)), false);
  GVariant* rows = reader->call(*files, "org.a11y.atspi.Table", "GetSelectedRows", nullptr, "(ai)");
  ASSERT_TRUE(rows) << reader->last_error;
  GVariantIter* iter = nullptr;
  g_variant_get(rows, "(ai)", &iter);
  std::vector<int> selected;
  gint row = 0;
  while (g_variant_iter_loop(iter, "i", &row))
    selected.push_back(row);
  g_variant_iter_free(iter);
  g_variant_unref(rows);
  EXPECT_EQ(selected, std::vector<int>{1});

  // Adding a row to the selection is that row's press, as through
  // Selection; removing one is refused, as the tree keeps a row selected.
  EXPECT_EQ(reader->yes_no(*files, "org.a11y.atspi.Table", "AddRowSelection", g_variant_new("(i)", 0)), true);
  EXPECT_TRUE(eventually([&] { return requests->find(A11yAction::Click, k_tree + 1).has_value(); }));
  EXPECT_EQ(reader->yes_no(*files, "org.a11y.atspi.Table", "AddRowSelection", g_variant_new("(i)", 1)), true)
      << "the selected row needs no press";
  EXPECT_EQ(reader->yes_no(*files, "org.a11y.atspi.Table", "AddRowSelection", g_variant_new("(i)", 2)), false);
  EXPECT_EQ(reader->yes_no(*files, "org.a11y.atspi.Table", "RemoveRowSelection", g_variant_new("(i)", 1)), false);
}

// A text that holds a link's words names the link through Hypertext: its
// place in the text and the link's own node; a place outside it is no
// link's.
TEST_F(AtspiBridgeTest, ATextNamesTheLinkItHoldsThroughHypertext) {
  constexpr A11yNodeId k_reply = 9201, k_link = 9202;
  A11yTreeUpdate tree = sample_tree();
  tree.nodes.front().second.push_child(k_reply);
  A11yNode reply = with_bounds(A11yRole::Article, 0, 300, 400, 320);
  reply.value = "Read the docs file.";
  reply.text_from_content = true;
  reply.links = std::vector<A11yTextLink>{{k_link, 9, 13}};
  reply.push_child(k_link);
  A11yNode link = with_bounds(A11yRole::Link, 90, 300, 130, 320);
  link.label = "docs";
  link.add_action(A11yAction::Click);
  tree.nodes.emplace_back(k_link, link);
  tree.nodes.emplace_back(k_reply, reply);
  add_window(std::move(tree));
  const std::optional<Ref> window = frame();
  ASSERT_TRUE(window);
  std::optional<Ref> article;
  for (const Ref& child : reader->children(*window))
    if (reader->role_name(child) == "article")
      article = child;
  ASSERT_TRUE(article);
  const auto number = [&](const Ref& ref, const char* interface, const char* method, GVariant* arguments) {
    GVariant* reply_value = reader->call(ref, interface, method, arguments, "(i)");
    gint value = -100;
    if (reply_value) {
      g_variant_get(reply_value, "(i)", &value);
      g_variant_unref(reply_value);
    }
    return value;
  };
  const auto reference = [&](const Ref& ref, const char* interface, const char* method, GVariant* arguments) {
    GVariant* reply_value = reader->call(ref, interface, method, arguments, "((so))");
    std::optional<Ref> found;
    if (reply_value) {
      const gchar* bus = nullptr;
      const gchar* path = nullptr;
      g_variant_get(reply_value, "((&s&o))", &bus, &path);
      found = Ref{bus, path};
      g_variant_unref(reply_value);
    }
    return found;
  };
  EXPECT_EQ(number(*article, "org.a11y.atspi.Hypertext", "GetNLinks", nullptr), 1) << reader->last_error;
  EXPECT_EQ(number(*article, "org.a11y.atspi.Hypertext", "GetLinkIndex", g_variant_new("(i)", 10)), 0);
  EXPECT_EQ(number(*article, "org.a11y.atspi.Hypertext", "GetLinkIndex", g_variant_new("(i)", 8)), -1);
  const std::optional<Ref> hyperlink =
      reference(*article, "org.a11y.atspi.Hypertext", "GetLink", g_variant_new("(i)", 0));
  ASSERT_TRUE(hyperlink) << reader->last_error;
  const auto index = [&](const char* name) {
    GVariant* value = reader->property(*hyperlink, "org.a11y.atspi.Hyperlink", name);
    gint found = -100;
    if (value) {
      found = g_variant_get_int32(value);
      g_variant_unref(value);
    }
    return found;
  };
  EXPECT_EQ(index("StartIndex"), 9);
  EXPECT_EQ(index("EndIndex"), 13);
  const std::optional<Ref> anchor =
      reference(*hyperlink, "org.a11y.atspi.Hyperlink", "GetObject", g_variant_new("(i)", 0));
  ASSERT_TRUE(anchor) << reader->last_error;
  EXPECT_EQ(reader->name(*anchor), "docs");
  EXPECT_EQ(reader->role_name(*anchor), "link");
}

}  // namespace
}  // namespace fendrel::atspi
