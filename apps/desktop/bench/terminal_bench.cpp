// Terminal throughput: `cat` of a large file with ANSI colours through a real
// Session until the shell has ended, against `cat` over a bare
// pseudo-terminal into nothing (the floor) and against libvterm alone fed the
// same bytes (what our layer costs). And the walk over a full 200 × 60 screen
// of coloured text against the same screen as plain text, and the prepaint
// and paint of that coloured screen in a window against the same text drawn
// as 60 plain lines. When xterm is installed, also `xterm -e cat` of the same
// file under a private X server, as a terminal users know.
//
// TERMINAL_BENCH_MB sets the file's size (100 by default).
#include <signal.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "desktop/terminal/core.h"
#include "desktop/terminal/element.h"
#include "desktop/terminal/pty.h"
#include "desktop/terminal/session.h"
#include "desktop/terminal/view.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/testing/xvfb_server.h"

namespace {

using namespace desktop::terminal;

std::size_t file_bytes() {
  const char* mb = std::getenv("TERMINAL_BENCH_MB");
  const long value = mb != nullptr ? std::strtol(mb, nullptr, 10) : 100;
  return static_cast<std::size_t>(value > 0 ? value : 100) << 20;
}

// Lines of words in the 16 colours, 256 colours and true colour, bold and
// underlined now and then.
std::string coloured_text(std::size_t bytes) {
  std::string out;
  out.reserve(bytes + 256);
  unsigned n = 0;
  while (out.size() < bytes) {
    ++n;
    out += "\x1b[" + std::to_string(31 + n % 7) + "mword" + std::to_string(n);
    out += " \x1b[38;5;" + std::to_string(n % 256) + "mcube";
    out += " \x1b[38;2;" + std::to_string(n % 256) + ";100;200mtrue";
    out += (n % 5 == 0) ? " \x1b[1;4mbold\x1b[0m" : " \x1b[0mplain";
    out += (n % 3 == 0) ? "\r\n" : " ";
  }
  return out;
}

struct Fixture {
  desktop::testing::TempState state;
  std::filesystem::path file;
  std::string text;
  Fixture() : file(state.root() / "coloured.txt"), text(coloured_text(file_bytes())) {
    std::ofstream(file, std::ios::binary) << text;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void set_rate(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void bare_libvterm(benchmark::State& state) {
  const std::string& text = fixture().text;
  for (auto _ : state) {
    VTerm* vt = vterm_new(60, 200);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    for (std::size_t at = 0; at < text.size(); at += session::k_parse_budget)
      vterm_input_write(vt, text.data() + at, std::min(session::k_parse_budget, text.size() - at));
    vterm_free(vt);
  }
  set_rate(state, fixture().text.size());
}

void core_feed(benchmark::State& state) {
  const std::string& text = fixture().text;
  for (auto _ : state) {
    core::Term term(60, 200, core::EventSink{});
    for (std::size_t at = 0; at < text.size(); at += session::k_parse_budget) {
      term.lock().lock();
      term.feed(std::string_view(text).substr(at, session::k_parse_budget));
      term.lock().unlock();
    }
    benchmark::DoNotOptimize(term.scrollback_size());
  }
  set_rate(state, fixture().text.size());
}

void pty_floor(benchmark::State& state) {
  const std::string path = fixture().file.string();
  for (auto _ : state) {
    auto pair = pty::open(pty::WindowSize{60, 200, 1600, 1020});
    if (!pair) {
      state.SkipWithError(pair.error().message.c_str());
      return;
    }
    pty::Command command{"/bin/cat", {path}, {}, {}};
    auto pid = pty::start(command, pair->slave.get());
    pair->slave.reset();
    if (!pid) {
      state.SkipWithError(pid.error().message.c_str());
      return;
    }
    std::vector<char> buffer(session::k_parse_budget);
    for (;;) {
      ssize_t got = ::read(pair->master.get(), buffer.data(), buffer.size());
      if (got > 0)
        continue;
      if (got < 0 && errno == EAGAIN) {
        pollfd wait{pair->master.get(), POLLIN, 0};
        (void)::poll(&wait, 1, 1000);
        continue;
      }
      break;
    }
    int status = 0;
    (void)::waitpid(*pid, &status, 0);
  }
  set_rate(state, fixture().text.size());
}

void session_cat(benchmark::State& state) {
  const std::string path = fixture().file.string();
  for (auto _ : state) {
    auto spawned = session::Session::spawn_shell(session::Shell{"sh", "/bin/sh", {"-c", "cat '" + path + "'"}},
                                                 fixture().state.root(), session::Size{60, 200, 8, 17});
    if (!spawned) {
      state.SkipWithError(spawned.error().message.c_str());
      return;
    }
    auto& [terminal, events] = *spawned;
    bool ended = false;
    while (!ended) {
      std::optional<core::Event> event = events.recv_blocking();
      if (!event)
        break;
      if (std::holds_alternative<core::event::Wakeup>(*event))
        terminal.wakeup_pending().store(false);
      ended = std::holds_alternative<core::event::Exit>(*event);
    }
  }
  set_rate(state, fixture().text.size());
}

// Whether `name` is an executable file in a folder of PATH.
bool on_path(const char* name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0)
      return true;
  }
  return false;
}

void xterm_cat(benchmark::State& state) {
  if (!on_path("xterm")) {
    state.SkipWithError("xterm is not installed: skipped");
    return;
  }
  base::Result<fendrel::testing::XvfbServer> server = fendrel::testing::XvfbServer::start();
  if (!server) {
    state.SkipWithError(server.error().message.c_str());
    return;
  }
  const std::string path = fixture().file.string();
  const std::string display = server->display_name();
  for (auto _ : state) {
    std::vector<std::string> words = {"xterm", "-display", display, "-geometry", "200x60", "-e", "cat", path};
    std::vector<char*> argv;
    for (std::string& word : words)
      argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, "xterm", nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("xterm did not start");
      return;
    }
    int status = 0;
    (void)::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("xterm failed");
      return;
    }
  }
  set_rate(state, fixture().text.size());
}

void walk_screen(benchmark::State& state, bool coloured) {
  core::Term term(60, 200, core::EventSink{});
  std::string screen;
  for (int line = 0; line < 60; ++line) {
    for (int word = 0; word < 20; ++word) {
      if (coloured)
        screen += "\x1b[" + std::to_string(31 + (line + word) % 7) + ";4" + std::to_string(word % 8) + "m";
      screen += "word" + std::to_string(word % 10) + "_ab ";
    }
    if (line + 1 < 60)
      screen += "\r\n";
  }
  term.feed(screen);
  element::Colors colors;
  for (auto _ : state) {
    element::Walk walk = element::walk(term, colors, 60, 200, true, true);
    benchmark::DoNotOptimize(walk.segments.data());
  }
}

// The screen of `walk_screen` as its text lines, and as the bytes that
// colour every word.
std::string bench_screen_line(int line, bool coloured) {
  std::string text;
  for (int word = 0; word < 20; ++word) {
    if (coloured)
      text += "\x1b[" + std::to_string(31 + (line + word) % 7) + ";4" + std::to_string(word % 8) + "m";
    text += "word" + std::to_string(word % 10) + "_ab ";
  }
  return text;
}

// What a frame of `window` drew: its glyph sprites and quads, as counters.
void count_primitives(benchmark::State& state, fendrel::testing::TestAppContext& cx, fendrel::AnyWindowHandle window) {
  fendrel::testing::in_window(cx, window, [&](fendrel::Window& w, fendrel::App&) {
    const fendrel::Scene& scene = w.rendered_frame().scene;
    state.counters["glyphs"] = static_cast<double>(scene.monochrome_sprites().size());
    state.counters["quads"] = static_cast<double>(scene.quads().size());
  });
}

// The baseline: the screen's text as 60 plain lines of one run each, at the
// terminal's font size and line height and unwrapped, so that it draws the
// same glyphs (all of them inside the window).
struct PlainLines {
  std::vector<fendrel::SharedString> lines;
  fendrel::Div render(fendrel::Window&, fendrel::Context<PlainLines>&) {
    fendrel::Div column = fendrel::div();
    column.style().display = fendrel::Display::Flex;
    column.style().flex_direction = fendrel::FlexDirection::Column;
    column.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(13));
    column.style().text.line_height = fendrel::DefiniteLength(fendrel::px(17));
    column.style().text.white_space = fendrel::WhiteSpace::Nowrap;
    for (const fendrel::SharedString& line : lines)
      column.push_child(fendrel::into_any_element(fendrel::div().child(line)));
    return column;
  }
};

const fendrel::Size<fendrel::Pixels> k_paint_window{fendrel::px(1700), fendrel::px(1060)};
// The test fonts lay text out 10 px a glyph whatever its size, wider than the
// terminal's cells: the plain lines get a window wide enough that every one
// of their glyphs is drawn too.
const fendrel::Size<fendrel::Pixels> k_plain_window{fendrel::px(2100), fendrel::px(1060)};

void paint_terminal(benchmark::State& state) {
  fendrel::testing::TestAppContext cx;
  std::optional<fendrel::Entity<view::TerminalView>> terminal;
  const fendrel::AnyWindowHandle window = fendrel::testing::open_view<view::TerminalView>(
      cx,
      [&](fendrel::Context<view::TerminalView>& c) {
        terminal = c.entity();
        return view::TerminalView(1, "/", session::Session::unattached(session::Size{60, 200, 8, 17}), c);
      },
      k_paint_window);
  (void)fendrel::testing::draw_frame(cx, window, true);
  cx.update([&](fendrel::App& app) {
    terminal->update(app, [&](view::TerminalView& v, fendrel::Context<view::TerminalView>&) {
      core::Term& term = v.session().term();
      term.lock().lock();
      for (int line = 0; line < 60; ++line)
        term.feed("\x1b[" + std::to_string(line + 1) + ";1H" + bench_screen_line(line, true));
      term.lock().unlock();
    });
  });
  for (auto _ : state)
    benchmark::DoNotOptimize(fendrel::testing::draw_frame(cx, window, true));
  count_primitives(state, cx, window);
  cx.update([&](fendrel::App& app) {
    terminal->update(app, [&](view::TerminalView& v, fendrel::Context<view::TerminalView>&) {
      state.counters["columns"] = v.layout() ? v.layout()->columns : 0;
      state.counters["lines"] = v.layout() ? v.layout()->lines : 0;
    });
  });
  fendrel::testing::in_window(cx, window, [](fendrel::Window& w, fendrel::App&) { w.remove_window(); });
  cx.update([&](fendrel::App&) { terminal.reset(); });
  cx.run_until_parked();
}

void paint_plain_lines(benchmark::State& state) {
  fendrel::testing::TestAppContext cx;
  const fendrel::AnyWindowHandle window = fendrel::testing::open_view<PlainLines>(
      cx,
      [&](fendrel::Context<PlainLines>&) {
        PlainLines made;
        for (int line = 0; line < 60; ++line)
          made.lines.emplace_back(bench_screen_line(line, false));
        return made;
      },
      k_plain_window);
  for (auto _ : state)
    benchmark::DoNotOptimize(fendrel::testing::draw_frame(cx, window, true));
  count_primitives(state, cx, window);
  fendrel::testing::in_window(cx, window, [](fendrel::Window& w, fendrel::App&) { w.remove_window(); });
  cx.run_until_parked();
}

}  // namespace

BENCHMARK(bare_libvterm)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(core_feed)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(pty_floor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(session_cat)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(xterm_cat)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(walk_screen, plain, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(walk_screen, coloured, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(paint_plain_lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(paint_terminal)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
