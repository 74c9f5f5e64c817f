// A program's window under a private X server, for the thread sidebar's
// real-window tests: screenshots read as sidebar rows (which row is
// current, which carry the selection badge, which hold a title), real
// clicks and keys through XTest, and the X clipboard and primary selection
// read and set through xclip. GoogleTest only for its failure reports.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/storage/database.h"
#include "desktop_testing/desktop_run.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/x11/x_client.h"

namespace desktop::testing {

// A data folder whose one tab is `project`, shown in the agent mode, in the
// light look, its first-run setup done.
inline void write_agent_tab(const std::filesystem::path& data, const std::filesystem::path& project) {
  std::filesystem::create_directories(project);
  write_bytes(data / "projects.json", "{\"tabs\": [{\"path\": \"" + project.string() +
                                          "\", \"mode\": \"Ai\", \"sidebar_open\": true}], \"active\": 0, "
                                          "\"recent\": []}");
  write_bytes(data / "settings.json",
              R"({"theme": "tavrolith", "dark": false, "onboarding": {"step": "done", "outcome": "completed"}})");
}

// The first project row of a conversations file, read with a connection of
// the test's own: its revision and snapshot (0 and none while it cannot be
// read).
inline std::pair<std::int64_t, std::optional<ai::storage::Snapshot>> stored_row(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file))
    return {0, std::nullopt};
  base::Result<ai::storage::sqlite::Connection> connection = ai::storage::sqlite::Connection::open(file.native());
  if (!connection)
    return {0, std::nullopt};
  connection->busy_timeout(1000);
  base::Result<ai::storage::sqlite::Statement> select = connection->prepare("SELECT revision, snapshot FROM conversations");
  if (!select || !select->step().value_or(false))
    return {0, std::nullopt};
  base::Result<ai::storage::Snapshot> snapshot = ai::storage::database::decode<ai::storage::Snapshot>(select->column_text(1));
  return {select->column_int64(0), snapshot ? std::optional(std::move(*snapshot)) : std::nullopt};
}

// Three named Claude Code threads: "Alpha plan", "Beta notes" and "Gamma
// fix", an hour apart, the newest first in the list and current, with a
// finished turn so that the page shows its conversation. With `session` the
// current one holds its agent's session and its prompt names its turn, so
// that the prompt offers all its buttons.
inline ai::storage::Snapshot three_threads(bool session = false) {
  namespace storage = ai::storage;
  storage::Snapshot snapshot;
  const char* titles[] = {"Alpha plan", "Beta notes", "Gamma fix"};
  for (std::uint64_t i = 0; i < 3; ++i) {
    storage::SavedThread thread;
    thread.id = i + 1;
    thread.title = titles[i];
    thread.named = true;
    thread.created = thread.activity = 1767000000 - static_cast<std::int64_t>(i) * 3600;
    thread.provider = engine::protocol::Provider::Claude;
    snapshot.threads.push_back(std::move(thread));
  }
  storage::SavedThread& current = snapshot.threads.front();
  current.turn = 1;
  current.last_outcome = engine::protocol::TurnStatus::Completed;
  std::optional<std::string> prompt_id;
  if (session) {
    current.session_id = "session-1";
    prompt_id = "1:prompt:p1";
  }
  current.messages = storage::Shared<storage::SavedMessage>(
      {storage::SavedMessage{ai::Role::User, fendrel::SharedString("Plan the work"), prompt_id, {}, 1767000000, 0},
       storage::SavedMessage{ai::Role::Assistant, fendrel::SharedString("Here is the plan."), std::string("1:m1"), {},
                             1767000000, 1767000000}});
  snapshot.active = 1;
  snapshot.next_id = 4;
  snapshot.imports_settled = true;
  return snapshot;
}

// Saves `snapshot` (by default the three threads above) for `project` into
// the conversations file `file`.
inline bool save_three_threads(const std::filesystem::path& file, const std::filesystem::path& project,
                               const ai::storage::Snapshot& snapshot = three_threads()) {
  return ai::storage::database::save(file, project.native(), 0, snapshot, std::nullopt).has_value();
}

// The saved thread `id` of the conversations file `file`, once it reads.
inline std::optional<ai::storage::SavedThread> stored_thread(const std::filesystem::path& file, std::uint64_t id) {
  const std::optional<ai::storage::Snapshot> snapshot = stored_row(file).second;
  if (snapshot)
    for (const ai::storage::SavedThread& thread : snapshot->threads)
      if (thread.id == id)
        return thread;
  return std::nullopt;
}

// Where the window shows a wide, very dark bar: in the light mode only a
// primary button's pill is one (text and icons break their rows into short
// runs). Its centre, in window coordinates.
inline std::optional<std::pair<int, int>> primary_pill(const fendrel::testing::ScreenImage& image) {
  constexpr int k_least_run = 60;
  int top = -1, bottom = -1, left = image.width, right = -1;
  for (int y = 0; y < image.height; ++y) {
    int run = 0;
    for (int x = 0; x < image.width; ++x) {
      const fendrel::testing::ScreenColor c = image.at(x, y);
      run = c.r < 70 && c.g < 70 && c.b < 70 ? run + 1 : 0;
      if (run < k_least_run)
        continue;
      if (top < 0)
        top = y;
      bottom = y;
      left = std::min(left, x - run + 1);
      right = std::max(right, x);
    }
  }
  if (top < 0)
    return std::nullopt;
  return std::pair{(left + right) / 2, (top + bottom) / 2};
}

// What a shell command prints on its standard output.
inline std::string shell_output(const std::string& command) {
  std::string text;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      text.append(buffer, read);
    ::pclose(pipe);
  }
  return text;
}

// What the X clipboard holds, read by xclip; empty while nobody owns it.
// xclip asks the program, which answers from its own loop, so the read is
// bounded by a timeout.
inline std::string x_clipboard(const std::string& display) {
  return shell_output("DISPLAY=" + display + " timeout 5 xclip -o -selection clipboard 2>/dev/null");
}

// What the X primary selection holds, read by xclip; empty while nobody
// owns it.
inline std::string x_primary(const std::string& display) {
  return shell_output("DISPLAY=" + display + " timeout 5 xclip -o -selection primary 2>/dev/null");
}

// Makes `text` the X primary selection, owned by xclip until the private X
// server ends, and waits until the server says so: xclip's parent can exit
// before its background copy owns the selection.
inline bool set_x_primary(const std::string& display, const std::string& text) {
  std::string quoted;
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  (void)shell_output("printf '%s' '" + quoted + "' | DISPLAY=" + display +
                     " timeout 20 xclip -i -selection primary >/dev/null 2>&1");
  return wait_for([&] { return x_primary(display) == text; });
}

// Rows are 58 px apart below the sidebar's 32 px header and its list's
// 6 px padding; `top` is where the sidebar starts in the window.
struct SidebarShot {
  fendrel::testing::ScreenImage image;
  int top = 0;

  static constexpr int k_list = 38;
  static constexpr int k_row = 58;

  int row_top(int row) const { return top + k_list + row * k_row; }
  int luma(int x, int y) const {
    const fendrel::testing::ScreenColor c = image.at(x, y);
    return (c.r * 3 + c.g * 6 + c.b) / 10;
  }
  // The selection badge fills the row's status box (x 17 … 30, 30 … 43 px
  // into the row) with the accent; the run-state bar is 4 px high.
  bool badge(int row) const {
    const int at = row_top(row);
    const int reference = body(row);
    int differing = 0;
    for (int y = at + 31; y < at + 43; ++y)
      for (int x = 18; x < 30; ++x)
        differing += std::abs(luma(x, y) - reference) > 40;
    return differing > 60;
  }
  // The body's surface under its text: the current row's takes the main
  // panel's colour, lighter than the outer panel's in the light mode.
  int body(int row) const { return luma(150, row_top(row) + 48); }
  // Whether the row's title line holds text.
  bool titled(int row) const {
    const int at = row_top(row);
    const int reference = body(row);
    int ink = 0;
    for (int y = at + 8; y < at + 24; ++y)
      for (int x = 16; x < 140; ++x)
        ink += std::abs(luma(x, y) - reference) > 60;
    return ink > 20;
  }
  std::optional<int> current(int rows) const {
    std::vector<int> bodies;
    for (int row = 0; row < rows; ++row)
      bodies.push_back(body(row));
    std::vector<int> sorted = bodies;
    std::sort(sorted.begin(), sorted.end());
    const int median = sorted[sorted.size() / 2];
    std::optional<int> found;
    for (int row = 0; row < rows; ++row) {
      if (bodies[static_cast<std::size_t>(row)] > median + 6) {
        if (found)
          return std::nullopt;
        found = row;
      }
    }
    return found;
  }
};

// One run of a program with a window; its sidebar starts `sidebar_top`
// pixels down the window.
class SidebarWindowRun {
 public:
  explicit SidebarWindowRun(int sidebar_top = 0) : m_top(sidebar_top) {}

  // The next start runs openbox first, which maps, focuses and decorates
  // the window as a desktop does; the test then leaves the keyboard focus
  // to it.
  void managed() { m_managed = true; }
  // The next start puts the pointer in the screen's far corner before the
  // program starts, so that its window never has the pointer over it.
  void pointer_outside() { m_pointer_outside = true; }

  bool start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::map<std::string, std::string>& environment) {
    DesktopRunOptions options;
    options.arguments = arguments;
    options.environment = environment;
    options.window_manager = m_managed;
    if (m_pointer_outside)
      options.pointer = std::pair(options.xvfb.width - 1, options.xvfb.height - 1);
    auto run = DesktopRun::start(program, options);
    if (!run) {
      ADD_FAILURE() << run.error().message;
      return false;
    }
    m_run.emplace(std::move(*run));
    base::Result<unsigned long> window = m_run->find_window();
    if (!window) {
      ADD_FAILURE() << window.error().message << "\n" << m_run->terminate().err;
      return false;
    }
    m_window = *window;
    m_x = m_run->client().value();
    const bool shown = wait_for([&] {
      base::Result<WindowFacts> now = m_run->window_facts(m_window);
      if (now)
        m_facts = *now;
      return now && now->width > 0;
    });
    if (!m_managed)
      m_x->focus(m_window);
    return shown;
  }
  unsigned long window() const { return m_window; }
  fendrel::testing::XClient& x() { return *m_x; }
  // Reads the window's place and size again, after the window was resized
  // or moved; false while they cannot be read.
  bool refresh_facts() {
    base::Result<WindowFacts> now = m_run->window_facts(m_window);
    if (!now || now->width <= 0)
      return false;
    m_facts = *now;
    return true;
  }
  std::optional<SidebarShot> shot() {
    base::Result<fendrel::testing::ScreenImage> image = m_x->capture(m_facts.x, m_facts.y, m_facts.width, m_facts.height);
    if (!image)
      return std::nullopt;
    return SidebarShot{std::move(*image), m_top};
  }
  // Waits until a screenshot passes `check`.
  template <class F>
  bool until(F&& check, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return wait_for(
        [&] {
          const std::optional<SidebarShot> now = shot();
          return now && check(*now);
        },
        limit);
  }
  void click(int x, int y, const std::vector<const char*>& held = {}) {
    // The window must have the keyboard for the program to see the held
    // keys; a fresh window may not have taken it yet.
    m_x->focus(m_window);
    for (const char* key : held)
      (void)m_x->key(key, true);
    m_x->move_pointer(m_facts.x + x, m_facts.y + y);
    m_x->button(1, true);
    m_x->button(1, false);
    for (const char* key : held)
      (void)m_x->key(key, false);
    // Away from the rows, so that no row shows its hover colour.
    m_x->move_pointer(m_facts.x + m_facts.width - 20, m_facts.y + m_facts.height - 20);
  }
  void click_row(int row, const std::vector<const char*>& held = {}) {
    click(90, m_top + SidebarShot::k_list + row * SidebarShot::k_row + 20, held);
  }
  // New thread, in the sidebar's header.
  void click_new_thread() { click(70, m_top + 16); }
  void click_at(std::pair<int, int> place) { click(place.first, place.second); }
  void press(const char* key, const std::vector<const char*>& held = {}) {
    m_x->focus(m_window);
    for (const char* modifier : held)
      (void)m_x->key(modifier, true);
    (void)m_x->key(key, true);
    (void)m_x->key(key, false);
    for (const char* modifier : held)
      (void)m_x->key(modifier, false);
  }
  // Asks the window to close, as its close button does, and waits for the
  // program's end.
  int close() {
    m_x->request_close(m_window);
    DesktopExit exit = m_run->wait(std::chrono::seconds(60));
    m_run.reset();
    m_closed_err = std::move(exit.err);
    return exit.status;
  }
  // What the program wrote to its standard error by the end `close` saw.
  const std::string& closed_err() const { return m_closed_err; }
  std::string stop() { return m_run ? m_run->terminate().err : std::string(); }
  const WindowFacts& facts() const { return m_facts; }
  DesktopRun& run() { return *m_run; }

 private:
  int m_top = 0;
  bool m_managed = false;
  bool m_pointer_outside = false;
  std::optional<DesktopRun> m_run;
  unsigned long m_window = 0;
  fendrel::testing::XClient* m_x = nullptr;
  WindowFacts m_facts{};
  std::string m_closed_err;
};

}  // namespace desktop::testing
