/*
 * Starts a session bus, the accessibility bus launcher and the registry as child processes, then
 * reads and drives applications on them through libatspi. The session is brought up in dependency
 * order and torn down in reverse, and a start that fails midway ends whatever it had already
 * started. `connect_client` must run before the reading functions and the event listener, which
 * work on the libatspi state of the whole process. Tree searches and dumps walk the objects
 * recursively, one bus reading at a time, under a node budget. Events are recorded only while the
 * default GLib main context is being pumped.
 */
#include "fendrel/testing/atspi/atspi_session.h"

#include <atspi/atspi.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/system.h"
#include "fendrel/testing/child_process.h"

namespace fendrel::testing {

namespace {

// Applies to each wait on its own: `start` waits once for the launcher and once for the registry,
// so a slow start may take about twice this long.
constexpr auto k_start_limit = std::chrono::seconds(20);

// Opens a connection of its own, not GLib's shared one, so the caller owns the reference and must
// unref it. `why` is written only on failure.
GDBusConnection* connect_to(const std::string& address, std::string& why) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!connection) {
    why = error ? error->message : "no reason given";
    g_clear_error(&error);
  }
  return connection;
}

// The reply of one call, or none (with `why`).
GVariant* call(GDBusConnection* connection, const char* destination, const char* path, const char* interface,
               const char* method, GVariant* arguments, std::string& why) {
  GError* error = nullptr;
  // Without auto-start, a name nobody owns yet fails at once instead of making the bus launch a
  // service, which is what the polling callers rely on. The call gives up after 5000 ms and
  // consumes `arguments` when they are floating, as a fresh `g_variant_new` is.
  GVariant* reply = g_dbus_connection_call_sync(connection, destination, path, interface, method, arguments, nullptr,
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &error);
  if (!reply) {
    why = error ? error->message : "no reason given";
    g_clear_error(&error);
  }
  return reply;
}

// A failed call counts as "no owner", so a wait built on this simply asks again.
bool name_has_owner(GDBusConnection* connection, const char* name) {
  std::string why;
  GVariant* reply = call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", g_variant_new("(s)", name), why);
  if (!reply)
    return false;
  // Must be a `gboolean`, which is as wide as an int: `g_variant_get` writes that many bytes, more
  // than a `bool` holds.
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// Polls `ready` until it holds or the start limit passes: the servers
// announce nothing on their own.
template <class F>
bool wait_until(F&& ready) {
  // The deadline is looked at only after `ready` has failed, so `ready` runs at least once, and a
  // slow call inside it can overrun the limit by its own timeout.
  const auto deadline = std::chrono::steady_clock::now() + k_start_limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The guard matters because of the negation below: a pid of 0 would signal the test's own process
// group, and -1 would become process 1. The group is signalled before the leader is reaped, while
// its id cannot have been reused. Setting -1 afterwards makes a second call do nothing.
void end_group(pid_t& pid) {
  if (pid <= 0)
    return;
  // The launcher's bus daemon is in its process group.
  (void)::kill(-pid, SIGTERM);
  terminate_and_reap(pid);
  pid = -1;
}

// Takes ownership of a GLib string and frees it; null reads as empty.
std::string take(gchar* text) {
  if (!text)
    return {};
  std::string copy(text);
  g_free(text);
  return copy;
}

}  // namespace

// Each resource goes into `stack` as soon as it exists, so any early return tears down what is
// already running through the destructor. The steps cannot be reordered: the launcher needs the
// session bus address, and the registry needs the accessibility bus address that only the running
// launcher can give.
base::Result<AtspiSession> AtspiSession::start(bool enabled) {
  AtspiSession stack;
  stack.m_session = TRY(DbusSession::start());
  stack.m_runtime = TRY(base::system::mkdtemp(std::filesystem::temp_directory_path() / "fendrel-atspi-XXXXXX"));
  ::chmod(stack.m_runtime.c_str(), 0700);

  // Not owned by `stack`, so the returns between here and the registry's start have to close it
  // themselves.
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0)
    return base::failure("cannot open /dev/null");
  const std::array<std::string, 2> unset_names = {"DISPLAY", "WAYLAND_DISPLAY"};
  // The launcher keeps its switches in GSettings: in a key file of the
  // test's own, so that a switch set stays set (GSettings' memory back end,
  // without a desktop's settings service, turns it back off).
  std::filesystem::create_directories(stack.m_runtime / "config");
  std::array<std::string, 4> set_launcher = {"DBUS_SESSION_BUS_ADDRESS=" + stack.m_session->address(),
                                             "XDG_RUNTIME_DIR=" + stack.m_runtime.string(),
                                             "XDG_CONFIG_HOME=" + (stack.m_runtime / "config").string(),
                                             "GSETTINGS_BACKEND=keyfile"};
  std::array<const char*, 2> launchers = {"/usr/libexec/at-spi-bus-launcher",
                                          "/usr/lib/at-spi2-core/at-spi-bus-launcher"};
  base::Result<pid_t> launcher =
      start_server({"at-spi-bus-launcher", "--launch-immediately", enabled ? "--a11y=1" : "--a11y=0"}, launchers,
                   null_fd, set_launcher, unset_names);
  if (!launcher) {
    ::close(null_fd);
    return std::unexpected(launcher.error());
  }
  stack.m_launcher = *launcher;

  std::string why;
  GDBusConnection* session = connect_to(stack.m_session->address(), why);
  if (!session) {
    ::close(null_fd);
    return base::failure(fmt::format("cannot reach the test's session bus: {}", why));
  }
  // Until the launcher has taken its name the call fails and `why` keeps the latest reason, which
  // ends up in the error below. An empty address counts as not ready yet.
  const bool launched = wait_until([&] {
    GVariant* reply = call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, why);
    if (!reply)
      return false;
    // `&s` borrows the text from `reply`, so it has to be copied before the reply is released.
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    stack.m_accessibility_address = address ? address : "";
    g_variant_unref(reply);
    return !stack.m_accessibility_address.empty();
  });
  g_object_unref(session);
  if (!launched) {
    ::close(null_fd);
    return base::failure(fmt::format("at-spi-bus-launcher gave no accessibility bus: {}", why));
  }

  std::array<std::string, 3> set_registry = {"DBUS_SESSION_BUS_ADDRESS=" + stack.m_session->address(),
                                             "AT_SPI_BUS_ADDRESS=" + stack.m_accessibility_address,
                                             "XDG_RUNTIME_DIR=" + stack.m_runtime.string()};
  std::array<const char*, 2> registries = {"/usr/libexec/at-spi2-registryd", "/usr/lib/at-spi2-core/at-spi2-registryd"};
  base::Result<pid_t> registry = start_server({"at-spi2-registryd"}, registries, null_fd, set_registry, unset_names);
  ::close(null_fd);
  if (!registry)
    return std::unexpected(registry.error());
  stack.m_registry = *registry;

  GDBusConnection* accessibility = connect_to(stack.m_accessibility_address, why);
  if (!accessibility)
    return base::failure(fmt::format("cannot reach the accessibility bus: {}", why));
  // A running process is not enough: clients address the registry by this name, so the session is
  // handed out only once the name is owned.
  const bool registered = wait_until([&] { return name_has_owner(accessibility, "org.a11y.atspi.Registry"); });
  g_object_unref(accessibility);
  if (!registered)
    return base::failure("at-spi2-registryd did not take its name on the accessibility bus");
  return stack;
}

// The source must end up with nothing to stop, since its destructor still runs. A leftover pid or
// directory there would kill the servers or delete the runtime directory now in use by the new
// object.
AtspiSession::AtspiSession(AtspiSession&& other) noexcept
    : m_session(std::move(other.m_session)),
      m_runtime(std::exchange(other.m_runtime, {})),
      m_launcher(std::exchange(other.m_launcher, -1)),
      m_registry(std::exchange(other.m_registry, -1)),
      m_client(std::exchange(other.m_client, false)),
      m_accessibility_address(std::move(other.m_accessibility_address)) {
  // Moving from an optional leaves it engaged, so it is emptied explicitly.
  other.m_session.reset();
}

AtspiSession::~AtspiSession() { stop(); }

// Ends things in reverse order of their start: the registry lives on the launcher's bus, and the
// launcher on the session bus. The directory goes last, when its users have ended. Each step
// clears its own field, so a repeated call, or one on a partly started or moved-from session,
// skips what is not there.
void AtspiSession::stop() {
  // libatspi lets go of what it cached of the desktop before the buses go.
  if (m_client) {
    atspi_exit();
    m_client = false;
  }
  end_group(m_registry);
  end_group(m_launcher);
  m_session.reset();
  if (!m_runtime.empty()) {
    std::error_code ignored;
    // The overload with an error code is used because this runs in the destructor, where a thrown
    // exception would end the program.
    std::filesystem::remove_all(m_runtime, ignored);
    m_runtime.clear();
  }
}

// The session bus address suffices: a program asks `org.a11y.Bus` there for the accessibility bus,
// as `start` does.
std::vector<std::pair<std::string, std::string>> AtspiSession::environment() const {
  return {{"DBUS_SESSION_BUS_ADDRESS", m_session->address()}};
}

base::Result<void> AtspiSession::set_enabled(bool enabled) {
  std::string why;
  GDBusConnection* session = connect_to(m_session->address(), why);
  if (!session)
    return base::failure(fmt::format("cannot reach the test's session bus: {}", why));
  // The call consumes the floating tuple, and the tuple consumes the boolean inside it, so only
  // the reply needs releasing.
  GVariant* reply = call(session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                         g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(enabled)), why);
  g_object_unref(session);
  if (!reply)
    return base::failure(fmt::format("cannot switch accessibility: {}", why));
  g_variant_unref(reply);
  return {};
}

// The variables must be set before `atspi_init`, since libatspi finds its bus through them. They
// change the environment of the whole process and stay set after the session ends.
base::Result<void> AtspiSession::connect_client() {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", m_session->address().c_str(), 1);
  ::setenv("AT_SPI_BUS_ADDRESS", m_accessibility_address.c_str(), 1);
  // 0 means started and 1 means it was already initialized; only larger values are errors.
  if (atspi_init() > 1)
    return base::failure("libatspi did not start");
  m_client = true;
  return {};
}

// ---------------------------------------------------------------------------

AtspiRef::AtspiRef(const AtspiRef& other) : m_object(other.m_object) {
  // Copying adds a reference, whereas the constructor from a raw pointer adopts the one it is
  // given.
  if (m_object)
    g_object_ref(m_object);
}

AtspiRef& AtspiRef::operator=(const AtspiRef& other) {
  if (this != &other) {
    // The old object ends up in `copy`, whose destructor releases it.
    AtspiRef copy(other);
    std::swap(m_object, copy.m_object);
  }
  return *this;
}

AtspiRef::AtspiRef(AtspiRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}

AtspiRef& AtspiRef::operator=(AtspiRef&& other) noexcept {
  // The previous object is not released here; it passes to `other` and lives until that is
  // destroyed or assigned again.
  std::swap(m_object, other.m_object);
  return *this;
}

AtspiRef::~AtspiRef() {
  if (m_object)
    g_object_unref(m_object);
}

// A failed call and an object without a name both give an empty string.
std::string AtspiRef::name() const {
  if (!m_object)
    return {};
  GError* error = nullptr;
  std::string text = take(atspi_accessible_get_name(m_object, &error));
  g_clear_error(&error);
  return text;
}

std::string AtspiRef::role_name() const {
  if (!m_object)
    return {};
  GError* error = nullptr;
  std::string text = take(atspi_accessible_get_role_name(m_object, &error));
  g_clear_error(&error);
  return text;
}

std::string AtspiRef::accessible_id() const {
  if (!m_object)
    return {};
  GError* error = nullptr;
  std::string text = take(atspi_accessible_get_accessible_id(m_object, &error));
  g_clear_error(&error);
  return text;
}

int AtspiRef::child_count() const {
  if (!m_object)
    return 0;
  GError* error = nullptr;
  const int count = atspi_accessible_get_child_count(m_object, &error);
  g_clear_error(&error);
  // libatspi answers -1 on failure, which would otherwise reach callers as a count.
  return count < 0 ? 0 : count;
}

AtspiRef AtspiRef::child(int index) const {
  if (!m_object)
    return {};
  GError* error = nullptr;
  AtspiAccessible* child = atspi_accessible_get_child_at_index(m_object, index, &error);
  g_clear_error(&error);
  // The getter returns a reference the caller owns, so it is adopted without another ref; null
  // gives an empty `AtspiRef`.
  return AtspiRef(child);
}

AtspiRef AtspiRef::parent() const {
  if (!m_object)
    return {};
  GError* error = nullptr;
  AtspiAccessible* parent = atspi_accessible_get_parent(m_object, &error);
  g_clear_error(&error);
  return AtspiRef(parent);
}

// The count is read once, and children that cannot be fetched are skipped. The list may therefore
// be shorter than `child_count()`, and a position in it need not be the child's index.
std::vector<AtspiRef> AtspiRef::children() const {
  std::vector<AtspiRef> list;
  const int count = child_count();
  for (int i = 0; i < count; ++i)
    if (AtspiRef child = this->child(i))
      list.push_back(std::move(child));
  return list;
}

// Translates the name to libatspi's state number through the enum's nicknames, then tests that bit
// in the set the application sends. An unknown name reads as false.
bool AtspiRef::has_state(std::string_view state) const {
  if (!m_object)
    return false;
  auto* states = static_cast<GEnumClass*>(g_type_class_ref(ATSPI_TYPE_STATE_TYPE));
  const GEnumValue* value = g_enum_get_value_by_nick(states, std::string(state).c_str());
  // The number is copied out because `value` points into the enum class released on the next line.
  const int wanted = value ? value->value : -1;
  g_type_class_unref(states);
  if (wanted < 0)
    return false;
  // Asked on the bus directly and answered without dispatching anything
  // else meanwhile: the cached set may lag behind.
  DBusConnection* bus = atspi_get_a11y_bus();
  // `parent` is the embedded base struct holding the application and object path, not the parent
  // in the accessibility tree.
  const AtspiObject& object = m_object->parent;
  if (!bus || !object.app || !object.app->bus_name || !object.path)
    return false;
  DBusMessage* call = dbus_message_new_method_call(object.app->bus_name, object.path, "org.a11y.atspi.Accessible",
                                                   "GetState");
  if (!call)
    return false;
  DBusError error;
  dbus_error_init(&error);
  // Blocks for up to 10 seconds. An error reply also comes back as null, so a timeout and a
  // vanished object look the same below.
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 10'000, &error);
  dbus_message_unref(call);
  dbus_error_free(&error);
  // An object the application no longer serves is defunct, as libatspi
  // reports it.
  if (!reply)
    return wanted == ATSPI_STATE_DEFUNCT;
  bool found = false;
  DBusMessageIter args;
  DBusMessageIter words;
  if (dbus_message_iter_init(reply, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY) {
    dbus_message_iter_recurse(&args, &words);
    // The set arrives as 32-bit words, lowest states first, and `base` is the state number of the
    // current word's bit 0. State 37 is skipped in the first word (0 to 31) and found in the
    // second, where `base` is 32, as bit 5. The range test also keeps the shift between 0 and 31.
    for (int base = 0; dbus_message_iter_get_arg_type(&words) == DBUS_TYPE_UINT32; base += 32) {
      dbus_uint32_t word = 0;
      dbus_message_iter_get_basic(&words, &word);
      if (wanted >= base && wanted < base + 32 && ((word >> (wanted - base)) & 1u))
        found = true;
      dbus_message_iter_next(&words);
    }
  }
  dbus_message_unref(reply);
  return found;
}

std::optional<std::array<int, 4>> AtspiRef::screen_extents() const {
  if (!m_object)
    return std::nullopt;
  AtspiComponent* component = atspi_accessible_get_component_iface(m_object);
  if (!component)
    return std::nullopt;
  GError* error = nullptr;
  AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
  g_object_unref(component);
  g_clear_error(&error);
  if (!rect)
    return std::nullopt;
  // Copied out because the rectangle is an allocation of its own, freed right after.
  std::array<int, 4> extents = {rect->x, rect->y, rect->width, rect->height};
  g_free(rect);
  return extents;
}

// A name's position is the action's index, which `do_action` depends on. A name that cannot be
// read is therefore kept as an empty string instead of being dropped.
std::vector<std::string> AtspiRef::action_names() const {
  std::vector<std::string> names;
  if (!m_object)
    return names;
  AtspiAction* action = atspi_accessible_get_action_iface(m_object);
  if (!action)
    return names;
  GError* error = nullptr;
  const int count = atspi_action_get_n_actions(action, &error);
  g_clear_error(&error);
  for (int i = 0; i < count; ++i) {
    names.push_back(take(atspi_action_get_action_name(action, i, &error)));
    g_clear_error(&error);
  }
  g_object_unref(action);
  return names;
}

// Runs the first action with this name. An empty reference yields no names, so `m_object` is not
// null once a name has matched.
bool AtspiRef::do_action(std::string_view name) const {
  const std::vector<std::string> names = action_names();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != name)
      continue;
    AtspiAction* action = atspi_accessible_get_action_iface(m_object);
    if (!action)
      return false;
    GError* error = nullptr;
    const bool done = atspi_action_do_action(action, static_cast<int>(i), &error);
    g_clear_error(&error);
    g_object_unref(action);
    return done;
  }
  return false;
}

// None means there is no Text interface or the read failed; an empty string means the object has
// text and it is empty.
std::optional<std::string> AtspiRef::text() const {
  if (!m_object)
    return std::nullopt;
  AtspiText* text = atspi_accessible_get_text_iface(m_object);
  if (!text)
    return std::nullopt;
  GError* error = nullptr;
  // An end offset of -1 reads to the end of the text.
  gchar* content = atspi_text_get_text(text, 0, -1, &error);
  g_object_unref(text);
  if (error) {
    g_clear_error(&error);
    g_free(content);
    return std::nullopt;
  }
  return take(content);
}

bool AtspiRef::set_text(std::string_view value) const {
  if (!m_object)
    return false;
  AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(m_object);
  if (!editable)
    return false;
  GError* error = nullptr;
  // Replaces the whole content. The copy supplies the terminating null that a `string_view` does
  // not promise, and text after an embedded null is lost.
  const bool done = atspi_editable_text_set_text_contents(editable, std::string(value).c_str(), &error);
  g_clear_error(&error);
  g_object_unref(editable);
  return done;
}

bool AtspiRef::grab_focus() const {
  if (!m_object)
    return false;
  AtspiComponent* component = atspi_accessible_get_component_iface(m_object);
  if (!component)
    return false;
  GError* error = nullptr;
  const bool done = atspi_component_grab_focus(component, &error);
  g_clear_error(&error);
  g_object_unref(component);
  return done;
}

AtspiRef find_application(std::string_view name) {
  AtspiRef desktop(atspi_get_desktop(0));
  for (AtspiRef& application : desktop.children())
    if (application.name() == name) {
      // Every reading goes to the application, never to a cache that an
      // event may not have updated yet; but for the states, which libatspi
      // itself consults while it dispatches events (it would block on its
      // own call for them), and which `has_state` asks for past it.
      atspi_accessible_set_cache_mask(application.get(), ATSPI_CACHE_STATES);
      // Returns a copy with its own reference, as the list being iterated dies with the loop.
      return application;
    }
  return {};
}

namespace {

// Walks parents before children, in child order. `budget` is shared by the whole walk, not counted
// per level: with 3 left, a root with children A and B, where A has one child, visits the root, A
// and A's child, and then stops at B.
void visit(const AtspiRef& node, const std::function<bool(const AtspiRef&)>& match, int& budget,
           std::vector<AtspiRef>& found, bool first_only) {
  // The second test stops the remaining siblings at every level once the recursion has found a
  // match.
  if (budget-- <= 0 || (first_only && !found.empty()))
    return;
  if (match(node)) {
    found.push_back(node);
    if (first_only)
      return;
  }
  for (const AtspiRef& child : node.children())
    visit(child, match, budget, found, first_only);
}

void dump(const AtspiRef& node, int depth, int& budget, std::string& out) {
  if (budget-- <= 0)
    return;
  const std::string id = node.accessible_id();
  // The first placeholder pads an empty string to `depth * 2` columns. At depth 2, an "entry"
  // named "Search" with id "q" becomes four spaces followed by: entry "Search" #q
  out += fmt::format("{:{}}{} \"{}\"{}\n", "", depth * 2, node.role_name(), node.name(), id.empty() ? "" : " #" + id);
  for (const AtspiRef& child : node.children())
    dump(child, depth + 1, budget, out);
}

}  // namespace

// `limit` is this call's own copy, used up as the budget. An empty result can mean no match or a
// budget that ran out first.
AtspiRef find_descendant(const AtspiRef& root, const std::function<bool(const AtspiRef&)>& match, int limit) {
  std::vector<AtspiRef> found;
  visit(root, match, limit, found, true);
  return found.empty() ? AtspiRef() : found.front();
}

// Matches come parents first. When the budget runs out, those found so far are returned with no
// sign that the walk was cut short.
std::vector<AtspiRef> find_all(const AtspiRef& root, const std::function<bool(const AtspiRef&)>& match, int limit) {
  std::vector<AtspiRef> found;
  visit(root, match, limit, found, false);
  return found;
}

std::string dump_tree(const AtspiRef& root, int limit) {
  std::string out;
  dump(root, 0, limit, out);
  return out;
}

// ---------------------------------------------------------------------------

struct AtspiEvents::State {
  // Lives on the heap behind a raw pointer, because libatspi hands that same pointer back to
  // `on_event` with every event.
  AtspiEventListener* listener = nullptr;
  std::vector<Event> events;
};

namespace {

// Copies the event into plain strings so that tests can examine it later. Names and roles are
// fetched from the application now, so they show its state at delivery, not at the moment the
// event was sent.
void on_event(AtspiEvent* event, void* data) {
  auto* state = static_cast<AtspiEvents::State*>(data);
  AtspiEvents::Event copy;
  copy.type = event->type ? event->type : "";
  copy.detail1 = event->detail1;
  if (event->source) {
    // `AtspiRef` releases what it holds, so it gets an extra reference; the event's own goes when
    // the event is freed.
    AtspiRef source(ATSPI_ACCESSIBLE(g_object_ref(event->source)));
    copy.source_name = source.name();
    copy.source_role = source.role_name();
  }
  // The payload's type depends on the event, so it is read as a child only when it really holds an
  // accessible object.
  if (G_VALUE_HOLDS_OBJECT(&event->any_data) && ATSPI_IS_ACCESSIBLE(g_value_get_object(&event->any_data))) {
    AtspiRef child(ATSPI_ACCESSIBLE(g_object_ref(g_value_get_object(&event->any_data))));
    copy.child_name = child.name();
    copy.child_role = child.role_name();
    copy.child_id = child.accessible_id();
  }
  state->events.push_back(std::move(copy));
  // The callback owns the event it receives and has to free it.
  g_boxed_free(ATSPI_TYPE_EVENT, event);
}

}  // namespace

// A type that fails to register is passed over silently and simply delivers nothing. The types are
// kept so that the destructor can deregister the same ones.
AtspiEvents::AtspiEvents(const std::vector<std::string>& types) : m_state(new State), m_types(types) {
  m_state->listener = atspi_event_listener_new(on_event, m_state, nullptr);
  for (const std::string& type : types) {
    GError* error = nullptr;
    atspi_event_listener_register(m_state->listener, type.c_str(), &error);
    g_clear_error(&error);
  }
}

// Deregistering comes first: the listener holds a bare pointer to the state, and an event
// delivered after the delete would write to freed memory.
AtspiEvents::~AtspiEvents() {
  for (const std::string& type : m_types) {
    GError* error = nullptr;
    atspi_event_listener_deregister(m_state->listener, type.c_str(), &error);
    g_clear_error(&error);
  }
  g_object_unref(m_state->listener);
  delete m_state;
}

// Refers to the live list: pumping may append to it and `clear` empties it, so references to
// single events do not outlast either.
const std::vector<AtspiEvents::Event>& AtspiEvents::events() const { return m_state->events; }
void AtspiEvents::clear() { m_state->events.clear(); }

// Runs the default main context until nothing is ready, without ever waiting. An event still on
// its way is not seen, so a caller expecting one has to pump repeatedly.
void pump_atspi() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace fendrel::testing
