// A private accessibility stack for one test: a D-Bus session bus, the
// AT-SPI bus launcher on it (which runs the accessibility bus) and the
// registry on that bus, as a desktop with a screen reader has them; and a
// reading of the desktop's tree through libatspi, the client library that
// screen readers use. GoogleTest-free.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "base/result.h"
#include "fendrel/testing/dbus_session.h"

typedef struct _AtspiAccessible AtspiAccessible;

namespace fendrel::testing {

// Move-only; dropping it ends the registry, the launcher (with its bus) and
// the session bus.
class AtspiSession {
 public:
  // `enabled` is the launcher's accessibility switch (`IsEnabled`).
  static base::Result<AtspiSession> start(bool enabled = true);

  AtspiSession(AtspiSession&& other) noexcept;
  AtspiSession& operator=(AtspiSession&&) = delete;
  AtspiSession(const AtspiSession&) = delete;
  AtspiSession& operator=(const AtspiSession&) = delete;
  ~AtspiSession();

  const std::string& session_address() const { return m_session->address(); }
  const std::string& accessibility_address() const { return m_accessibility_address; }
  // The NAME=value entries a program needs to find the stack.
  std::vector<std::pair<std::string, std::string>> environment() const;
  // Turns the launcher's accessibility switch on or off.
  base::Result<void> set_enabled(bool enabled);

  // Points this process's libatspi at the stack and starts it; once per
  // process (libatspi keeps its first bus).
  base::Result<void> connect_client();

 private:
  AtspiSession() = default;
  void stop();

  std::optional<DbusSession> m_session;
  std::filesystem::path m_runtime;
  pid_t m_launcher = -1;
  pid_t m_registry = -1;
  // Whether this process's libatspi was started on the stack.
  bool m_client = false;
  std::string m_accessibility_address;
};

// The client side, on this process's libatspi (after `connect_client`).
// Each reading goes over the bus to the application; failures read as
// empty values. Objects are owned references (`AtspiRef`).
class AtspiRef {
 public:
  AtspiRef() = default;
  explicit AtspiRef(AtspiAccessible* owned) : m_object(owned) {}
  AtspiRef(const AtspiRef& other);
  AtspiRef& operator=(const AtspiRef& other);
  AtspiRef(AtspiRef&& other) noexcept;
  AtspiRef& operator=(AtspiRef&& other) noexcept;
  ~AtspiRef();

  AtspiAccessible* get() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

  std::string name() const;
  // The role's name as AT-SPI gives it ("push button", "entry", ...).
  std::string role_name() const;
  std::string accessible_id() const;
  int child_count() const;
  AtspiRef child(int index) const;
  AtspiRef parent() const;
  std::vector<AtspiRef> children() const;
  // Whether the object's state set has the state of this name ("focused",
  // "editable", ...).
  bool has_state(std::string_view state) const;
  // Extents on the screen: x, y, width, height; none without Component.
  std::optional<std::array<int, 4>> screen_extents() const;
  // The names of its actions; and runs the one of this name.
  std::vector<std::string> action_names() const;
  bool do_action(std::string_view name) const;
  // Text and EditableText.
  std::optional<std::string> text() const;
  bool set_text(std::string_view text) const;
  bool grab_focus() const;

 private:
  AtspiAccessible* m_object = nullptr;
};

// The desktop's application of this name, or none.
AtspiRef find_application(std::string_view name);
// The first object under `root` (depth first, `root` included) for which
// `match` holds; none when there is none. `limit` bounds the nodes visited.
AtspiRef find_descendant(const AtspiRef& root, const std::function<bool(const AtspiRef&)>& match,
                         int limit = 20000);
// Every such object.
std::vector<AtspiRef> find_all(const AtspiRef& root, const std::function<bool(const AtspiRef&)>& match,
                               int limit = 20000);
// One line per object under `root`: indentation, role, name; for failure
// messages.
std::string dump_tree(const AtspiRef& root, int limit = 3000);

// Events from the accessibility bus, counted by type ("object:state-changed:focused",
// "object:children-changed:add", ...); delivered while `pump` runs.
class AtspiEvents {
 public:
  // `types` as libatspi's listeners take them ("object:", "focus:", ...).
  explicit AtspiEvents(const std::vector<std::string>& types);
  ~AtspiEvents();
  AtspiEvents(const AtspiEvents&) = delete;
  AtspiEvents& operator=(const AtspiEvents&) = delete;

  struct Event {
    std::string type;
    std::string source_name;
    std::string source_role;
    int detail1 = 0;
    // The child a children-changed event names, when it carries one.
    std::string child_name;
    std::string child_role;
    std::string child_id;
  };
  const std::vector<Event>& events() const;
  void clear();

  struct State;

 private:
  State* m_state;
  std::vector<std::string> m_types;
};

// Delivers what the bus has for this process's libatspi (events, replies).
void pump_atspi();

}  // namespace fendrel::testing
