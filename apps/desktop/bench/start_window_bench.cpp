// Start-up and idle memory as a user meets them: from the exec of a program
// to the first frame its window presents on a private X server, and what the
// program with all its children then holds, for the release `tavrolith` (one
// project open), a bare SDL2 + GLES 3 window (SDL's video, one window and
// context, one clear and swap: the floor of any window drawn like ours) and
// xterm, in the same run.
//
// A frame is seen through the X server's DAMAGE extension: the first damage
// to the program's top-level window (or any window inside it) after the
// window is mapped. The server's own paint of a window's background at its
// map is left out, so what counts is the first thing the program drew.
//
// Over a project with a saved 10-message thread, the program is also timed
// to the saved thread drawn (the first present after which the transcript's
// text stands as it does at rest) and to the window still (its last present
// before 4 s without one), against xterm's prompt.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/panic.h"
#include "base/system.h"
#include "bench_ratio.h"
#include "desktop/ai/storage/database.h"
#include "fendrel/testing/xvfb_server.h"

// Xlib's macros (None, Status) would rename words of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
namespace storage = desktop::ai::storage;

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The private X server every case runs on, and the bench's own connection
// to it, watching the root window's children.
struct PrivateScreen {
  std::optional<fendrel::testing::XvfbServer> server;
  Display* display = nullptr;
  int damage_event = 0;

  static PrivateScreen& get() {
    static PrivateScreen screen = [] {
      PrivateScreen made;
      made.server.emplace(MUST(fendrel::testing::XvfbServer::start({1920, 1080, 24})));
      made.display = XOpenDisplay(made.server->display_name().c_str());
      int error_base = 0;
      if (made.display == nullptr || !XDamageQueryExtension(made.display, &made.damage_event, &error_base))
        base::panic("the private X server offers no DAMAGE extension");
      XSelectInput(made.display, DefaultRootWindow(made.display), SubstructureNotifyMask);
      XSync(made.display, False);
      return made;
    }();
    return screen;
  }
};

// A folder removed with everything in it when dropped.
struct Scratch {
  fs::path root;
  Scratch() { root = MUST(base::system::mkdtemp(fs::temp_directory_path() / "tavrolith-start-XXXXXX")); }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// What to start, and where its state lives.
struct Program {
  std::vector<std::string> argv;
  std::vector<std::string> environment;
};

// The program as a user starts it from the second time on: set-up done and
// one project open, each run in a fresh HOME and data folder.
Program tavrolith(const Scratch& scratch) {
  const fs::path home = scratch.root / "home";
  const fs::path data = scratch.root / "data";
  const fs::path project = home / "project";
  fs::create_directories(project);
  fs::create_directories(scratch.root / "runtime");
  fs::permissions(scratch.root / "runtime", fs::perms::owner_all);
  write_file(project / "README.md", "# project\n");
  write_file(data / "settings.json", R"({"onboarding": {"version": 1, "step": "done", "outcome": "completed"}})");
  write_file(data / "projects.json", R"({"tabs": [{"path": ")" + project.string() +
                                         R"(", "mode": "Ai", "sidebar_open": true}], "active": 0, "recent": []})");
  return {{TAVROLITH_PROGRAM},
          {"HOME=" + home.string(), "TAVROLITH_DATA_DIR=" + data.string(),
           "XDG_RUNTIME_DIR=" + (scratch.root / "runtime").string()}};
}

// The same program over a project whose saved conversations hold one thread
// of 10 messages (questions and replies with a code block, a table and a
// list), which the window opens onto.
Program tavrolith_with_thread(const Scratch& scratch) {
  Program program = tavrolith(scratch);
  const fs::path project = scratch.root / "home" / "project";
  storage::Snapshot snapshot;
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  storage::SavedThread thread;
  thread.id = 1;
  thread.title = "Why the reader is slow";
  thread.named = true;
  thread.created = thread.activity = now - 3600;
  thread.provider = engine::protocol::Provider::Claude;
  std::vector<storage::SavedMessage> saved;
  for (std::size_t i = 0; i < 10; ++i) {
    storage::SavedMessage message;
    message.role = i % 2 == 0 ? desktop::ai::Role::User : desktop::ai::Role::Assistant;
    message.body = fendrel::SharedString(
        i % 2 == 0 ? "Question " + std::to_string(i / 2 + 1) + ": why is the reader slow?"
                   : std::string("The reader keeps its buffer between calls, so a long file costs one allocation.\n\n"
                                 "```cpp\nstd::string buffer;\nwhile (read(fd, buffer)) consume(buffer);\n```\n\n"
                                 "| case | before | after |\n|---|---|---|\n| small | 12 ms | 4 ms |\n\n"
                                 "- the first point, with `code` in it\n- the second point\n"));
    message.time = message.ended = now - 3600 + static_cast<std::int64_t>(i);
    saved.push_back(std::move(message));
  }
  thread.messages = storage::Shared<storage::SavedMessage>(std::move(saved));
  snapshot.threads.push_back(std::move(thread));
  snapshot.active = 1;
  snapshot.next_id = 2;
  snapshot.imports_settled = true;
  const fs::path data = scratch.root / "data";
  if (auto written = storage::database::save(data / "conversations.sqlite3", project.native(), 0, snapshot,
                                             std::nullopt);
      !written)
    base::panic("cannot save the thread: " + written.error().message);
  return program;
}

Program bare_window() { return {{TAVROLITH_BARE_WINDOW}, {}}; }
Program xterm() { return {{"xterm"}, {}}; }

std::vector<std::string> environment_for(const Program& program) {
  std::vector<std::string> entries;
  std::set<std::string> replaced;
  for (const std::string& entry : program.environment)
    replaced.insert(entry.substr(0, entry.find('=')));
  replaced.insert("DISPLAY");
  replaced.insert("WAYLAND_DISPLAY");
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    if (!replaced.contains(text.substr(0, text.find('='))))
      entries.push_back(std::move(text));
  }
  entries.insert(entries.end(), program.environment.begin(), program.environment.end());
  entries.push_back("DISPLAY=" + PrivateScreen::get().server->display_name());
  return entries;
}

// One start of a program: its times to the map and to the first frame.
struct Start {
  pid_t pid = -1;
  double map_ms = 0;
  double frame_ms = 0;
};

// Starts `program` and waits for its first presented frame (60 s at most).
Start start_and_wait_for_frame(const Program& program) {
  PrivateScreen& screen = PrivateScreen::get();
  Display* display = screen.display;
  const Window root = DefaultRootWindow(display);
  std::vector<char*> argv;
  for (const std::string& word : program.argv)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = environment_for(program);
  std::vector<char*> envp;
  for (const std::string& entry : environment)
    envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);

  Start start;
  std::map<Window, Damage> damages;
  std::set<Window> mapped;
  const Clock::time_point began = Clock::now();
  if (posix_spawnp(&start.pid, argv[0], nullptr, &attributes, argv.data(), envp.data()) != 0)
    base::panic("cannot start " + program.argv[0]);
  posix_spawnattr_destroy(&attributes);
  while (start.frame_ms == 0) {
    if (XPending(display) == 0) {
      if (milliseconds_since(began) > 60'000)
        base::panic(program.argv[0] + " showed no frame within 60 s");
      pollfd ready{ConnectionNumber(display), POLLIN, 0};
      ::poll(&ready, 1, 100);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
      damages[event.xcreatewindow.window] = XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
    } else if (event.type == MapNotify && event.xmap.event == root && damages.contains(event.xmap.window)) {
      start.map_ms = milliseconds_since(began);
      // The server paints the background of a window it maps while it maps
      // it: that damage is queued by the time the round trip returns, and is
      // not the program's.
      XSync(display, False);
      std::vector<XEvent> kept;
      while (XPending(display) > 0) {
        XEvent queued;
        XNextEvent(display, &queued);
        if (queued.type != screen.damage_event + XDamageNotify)
          kept.push_back(queued);
      }
      for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        XPutBackEvent(display, &*it);
      XDamageSubtract(display, damages[event.xmap.window], None, None);
      mapped.insert(event.xmap.window);
    } else if (event.type == screen.damage_event + XDamageNotify) {
      const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
      XDamageSubtract(display, notify.damage, None, None);
      if (mapped.contains(notify.drawable))
        start.frame_ms = milliseconds_since(began);
    }
  }
  for (const auto& [window, damage] : damages)
    XDamageDestroy(display, damage);
  XSync(display, False);
  return start;
}

// Ends the program's process group and waits until its windows are gone,
// so that the next start finds an empty screen.
void stop(pid_t pid) {
  Display* display = PrivateScreen::get().display;
  (void)::kill(-pid, SIGTERM);
  const Clock::time_point began = Clock::now();
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid || (ended < 0 && errno == ECHILD))
      break;
    if (milliseconds_since(began) > 5'000)
      (void)::kill(-pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (;;) {
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count);
    if (children != nullptr)
      XFree(children);
    if (count == 0 || milliseconds_since(began) > 10'000)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child left in the group (the engine, its watcher) goes too.
  (void)::kill(-pid, SIGKILL);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
  }
}

// When a start's picture was drawn and when it stopped changing: the first
// present after which the transcript's text stood as it stands at the end,
// and the last present, once none came for 4 s (60 s at most). The composer
// has the keyboard from the first frame on, so its caret blinks for as long
// as the window is open: a present that changed only the composer's band
// does not count.
struct Settled {
  double first_frame_ms = 0;
  double drawn_ms = 0;
  double still_ms = 0;
  std::size_t presents = 0;
};

// The left part of the transcript's column in the window's lower half (left
// of the outline and the scrollbar, which settle after the text), as a hash.
std::uint64_t transcript_hash(Display* display, Window window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.width < 700 || attributes.height < 500)
    return 0;
  const int left = 262;
  const int width = (attributes.width - 344) * 6 / 10;
  const int top = attributes.height / 2;
  const int height = attributes.height - 160 - top;
  XImage* image = XGetImage(display, window, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (image == nullptr)
    return 0;
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      hash = (hash ^ XGetPixel(image, x, y)) * 0x100000001b3ull;
  XDestroyImage(image);
  return hash;
}

// A window of the program may go before the bench has let go of what it
// watched it with; that is no failure of the bench.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

Settled start_and_wait_for_still(const Program& program) {
  PrivateScreen& screen = PrivateScreen::get();
  Display* display = screen.display;
  const auto previous_handler = XSetErrorHandler(&ignore_x_error);
  const Start start = start_and_wait_for_frame(program);
  const Clock::time_point began = Clock::now() - std::chrono::microseconds(static_cast<long>(start.frame_ms * 1e3));
  Window root_return = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count);
  if (count == 0)
    base::panic("the program's window is gone");
  const Window window = children[count - 1];
  XFree(children);
  const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
  const XserverRegion parts = XFixesCreateRegion(display, nullptr, 0);
  XWindowAttributes attributes;
  const int composer_top = XGetWindowAttributes(display, window, &attributes) != 0 ? attributes.height - 160 : 0;
  // Each present's time with the transcript as it stood just after it.
  std::vector<std::pair<double, std::uint64_t>> presents{{start.frame_ms, transcript_hash(display, window)}};
  Clock::time_point last = Clock::now();
  while (Clock::now() - last < std::chrono::seconds(4) && milliseconds_since(began) < 60'000) {
    if (XPending(display) == 0) {
      pollfd ready{ConnectionNumber(display), POLLIN, 0};
      ::poll(&ready, 1, 50);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != screen.damage_event + XDamageNotify)
      continue;
    XDamageSubtract(display, damage, None, parts);
    int count = 0;
    XRectangle* areas = XFixesFetchRegion(display, parts, &count);
    bool beyond_composer = false;
    for (int i = 0; i < count; ++i)
      beyond_composer = beyond_composer || areas[i].y < composer_top;
    if (areas != nullptr)
      XFree(areas);
    if (!beyond_composer)
      continue;
    last = Clock::now();
    presents.emplace_back(milliseconds_since(began), transcript_hash(display, window));
  }
  XFixesDestroyRegion(display, parts);
  XDamageDestroy(display, damage);
  Settled settled;
  settled.first_frame_ms = start.frame_ms;
  settled.still_ms = presents.back().first;
  settled.presents = presents.size();
  const std::uint64_t final_hash = presents.back().second;
  for (auto it = presents.rbegin(); it != presents.rend() && it->second == final_hash; ++it)
    settled.drawn_ms = it->first;
  stop(start.pid);
  XSync(display, False);
  XSetErrorHandler(previous_handler);
  return settled;
}

void thread_start(benchmark::State& state, bool drawn) {
  for (auto _ : state) {
    Scratch scratch;
    const Settled settled = start_and_wait_for_still(tavrolith_with_thread(scratch));
    state.SetIterationTime((drawn ? settled.drawn_ms : settled.still_ms) / 1e3);
    state.counters["first_frame_ms"] = settled.first_frame_ms;
    state.counters["drawn_ms"] = settled.drawn_ms;
    state.counters["still_ms"] = settled.still_ms;
    state.counters["presents"] = static_cast<double>(settled.presents);
  }
}

void first_frame(benchmark::State& state, Program (*make)(const Scratch&)) {
  for (auto _ : state) {
    Scratch scratch;
    const Program program = make(scratch);
    const Start start = start_and_wait_for_frame(program);
    state.SetIterationTime(start.frame_ms / 1e3);
    state.counters["map_ms"] = start.map_ms;
    stop(start.pid);
  }
}

// ---- memory ------------------------------------------------------------------

// What a mapping holds, by the file behind it.
std::string category_of(const std::string& path, const std::string& executable) {
  if (path.empty() || path.starts_with("[anon") || path == "[heap]")
    return "anonymous (heap, GPU buffers)";
  if (path.starts_with("[stack") || path == "[vvar]" || path == "[vdso]" || path == "[vsyscall]")
    return "stacks, kernel";
  if (path == executable)
    return "the program's binary";
  for (const char* driver : {"/dri/", "libLLVM", "libgallium", "libEGL", "libGLES", "libGLdispatch", "libglapi",
                             "libGLX", "libgbm", "libdrm", "libvulkan", "libxcb-glx", "libexpat", "libelf",
                             "libsensors", "libz3", "libxshmfence"})
    if (path.find(driver) != std::string::npos)
      return "GL driver";
  if (path.find("/fonts/") != std::string::npos || path.ends_with(".ttf") || path.ends_with(".otf") ||
      path.ends_with(".ttc"))
    return "fonts";
  if (path.find("fontconfig") != std::string::npos)
    return "font caches";
  if (path.find(".so") != std::string::npos)
    return "other libraries";
  return "other files";
}

struct Usage {
  long rss_kb = 0;
  long pss_kb = 0;
  long private_kb = 0;
  std::map<std::string, long> rss_by_category;
};

// One process's mappings as /proc/<pid>/smaps gives them.
Usage usage_of(pid_t pid) {
  Usage usage;
  std::error_code error;
  const std::string executable = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", error).string();
  std::ifstream smaps(fs::path("/proc") / std::to_string(pid) / "smaps");
  std::string line;
  std::string category;
  while (std::getline(smaps, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17 &&
        line.find(':') > 17) {
      // "start-end perms offset dev inode   path"
      std::istringstream fields(line);
      std::string range, perms, offset, device, inode, path;
      fields >> range >> perms >> offset >> device >> inode;
      std::getline(fields, path);
      path.erase(0, path.find_first_not_of(' '));
      if (path.ends_with(" (deleted)"))
        path.erase(path.size() - 10);
      category = category_of(path, executable);
      continue;
    }
    long value = 0;
    if (std::sscanf(line.c_str(), "Rss: %ld kB", &value) == 1) {
      usage.rss_kb += value;
      usage.rss_by_category[category] += value;
    } else if (std::sscanf(line.c_str(), "Pss: %ld kB", &value) == 1) {
      usage.pss_kb += value;
    } else if (std::sscanf(line.c_str(), "Private_Clean: %ld kB", &value) == 1 ||
               std::sscanf(line.c_str(), "Private_Dirty: %ld kB", &value) == 1) {
      usage.private_kb += value;
    }
  }
  return usage;
}

std::string read_line(const fs::path& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// `root` and every process below it.
std::vector<pid_t> process_tree(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const std::string stat = read_line(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
      continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && state != 'Z')
      children[parent].push_back(std::stoi(name));
  }
  std::vector<pid_t> tree{root};
  for (std::size_t at = 0; at < tree.size(); ++at)
    for (pid_t child : children[tree[at]])
      tree.push_back(child);
  return tree;
}

// Starts the program, lets it idle for `idle` after its first frame, and
// prints what each of its processes holds, by mapping.
void idle_memory(benchmark::State& state, const char* name, Program (*make)(const Scratch&), std::chrono::seconds idle) {
  for (auto _ : state) {
    Scratch scratch;
    const Program program = make(scratch);
    const Start start = start_and_wait_for_frame(program);
    std::this_thread::sleep_for(idle);
    Usage total;
    std::printf("\n%s, %lld s after its first frame:\n", name, static_cast<long long>(idle.count()));
    for (pid_t pid : process_tree(start.pid)) {
      const Usage usage = usage_of(pid);
      const std::string name = read_line(fs::path("/proc") / std::to_string(pid) / "comm");
      std::printf("  %-20s RSS %7.1f MB  PSS %7.1f MB  private %7.1f MB\n", name.c_str(), usage.rss_kb / 1024.0,
                  usage.pss_kb / 1024.0, usage.private_kb / 1024.0);
      for (const auto& [category, kb] : usage.rss_by_category)
        if (kb >= 512)
          std::printf("      %-32s %7.1f MB\n", category.c_str(), kb / 1024.0);
      total.rss_kb += usage.rss_kb;
      total.pss_kb += usage.pss_kb;
      total.private_kb += usage.private_kb;
      state.counters["rss_MB_" + name] = usage.rss_kb / 1024.0;
    }
    state.counters["rss_MB"] = total.rss_kb / 1024.0;
    state.counters["pss_MB"] = total.pss_kb / 1024.0;
    state.counters["private_MB"] = total.private_kb / 1024.0;
    state.SetIterationTime(start.frame_ms / 1e3);
    stop(start.pid);
  }
}

Program bare_window_in(const Scratch&) { return bare_window(); }
Program xterm_in(const Scratch&) { return xterm(); }

double minimum(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }
double maximum(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

void register_start(const char* name, Program (*make)(const Scratch&)) {
  benchmark::RegisterBenchmark(name, [make](benchmark::State& state) { first_frame(state, make); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(5)
      ->ComputeStatistics("min", &minimum)
      ->ComputeStatistics("max", &maximum);
}

void register_memory(const char* name, Program (*make)(const Scratch&)) {
  benchmark::RegisterBenchmark(name, [name, make](benchmark::State& state) {
    idle_memory(state, name, make, std::chrono::seconds(5));
  })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  PrivateScreen::get();
  register_start("start/bare_window", &bare_window_in);
  register_start("start/xterm", &xterm_in);
  register_start("start/tavrolith", &tavrolith);
  for (const bool drawn : {true, false})
    benchmark::RegisterBenchmark(drawn ? "thread/drawn" : "thread/still",
                                 [drawn](benchmark::State& state) { thread_start(state, drawn); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5)
        ->ComputeStatistics("min", &minimum)
        ->ComputeStatistics("max", &maximum);
  register_memory("memory/bare_window", &bare_window_in);
  register_memory("memory/xterm", &xterm_in);
  register_memory("memory/tavrolith", &tavrolith);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMillisecond, bench::Per::Iteration, "ms to a frame", "start/bare_window")
      .ratio("tavrolith's first frame ÷ the bare window's", "start/tavrolith", "start/bare_window")
      .ratio("tavrolith's first frame ÷ xterm's", "start/tavrolith", "start/xterm")
      .ratio("the saved thread drawn ÷ xterm's prompt (aim at most 1)", "thread/drawn", "start/xterm")
      .ratio("the saved thread still ÷ xterm's prompt", "thread/still", "start/xterm")
      .counter("idle RSS, bare window (MB)", "memory/bare_window", "rss_MB")
      .counter("idle RSS, xterm and its shell (MB)", "memory/xterm", "rss_MB")
      .counter("idle RSS, tavrolith and its children (MB)", "memory/tavrolith", "rss_MB")
      .counter("idle PSS, tavrolith and its children (MB)", "memory/tavrolith", "pss_MB");
  return bench::run(reporter);
}
