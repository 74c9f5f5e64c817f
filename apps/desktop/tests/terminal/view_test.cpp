// The terminal view over real shells on the test platform: exit notices and
// events, colour replies, type_when_ready on the virtual clock, and the key,
// pointer and wheel tables on a fixed screen.
#include "desktop/terminal/view.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/terminal/element.h"
#include "desktop/terminal/standalone.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/test_shell.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/platform/clipboard.h"
#include "fendrel/testing/test_app_context.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::terminal::view {
namespace {

using namespace std::chrono_literals;
using fendrel::Context;
using fendrel::Entity;

// A view over a shell script, with the events it emitted.
struct ViewRig {
  testing::TempState state;
  fendrel::testing::TestAppContext cx;
  std::optional<Entity<TerminalView>> view;
  std::vector<TerminalEvent> events;
  std::optional<fendrel::Subscription> subscription;

  // A shell that writes everything it gets, untouched, to "typed" in its
  // folder.
  static constexpr const char* k_recorder = "stty raw -echo; exec cat > typed";

  explicit ViewRig(const std::string& script) {
    auto spawned = session::Session::spawn_shell(session::Shell{"sh", "/bin/sh", {"-c", script}}, state.root(),
                                                 session::Size{8, 40, 8, 17});
    EXPECT_TRUE(spawned) << (spawned ? "" : spawned.error().message);
    if (!spawned)
      return;
    const bool recording = script == k_recorder;
    cx.update([&](fendrel::App& app) {
      view = TerminalView::create(app, 7, state.root(), std::move(*spawned));
      subscription = app.subscribe<TerminalEvent>(
          *view, [this](Entity<TerminalView>, const TerminalEvent& event, fendrel::App&) { events.push_back(event); });
    });
    // The terminal is raw once the recorder's file exists: a control
    // character typed before would signal the shell instead.
    if (recording) {
      EXPECT_TRUE(testing::wait_for([&] { return std::filesystem::exists(state.root() / "typed"); }, 20s, 5ms));
    }
  }
  ~ViewRig() {
    cx.update([&](fendrel::App&) {
      subscription.reset();
      view.reset();
    });
    cx.run_until_parked();
  }


  std::string typed() {
    std::ifstream file(state.root() / "typed", std::ios::binary);
    std::ostringstream out;
    out << file.rdbuf();
    return out.str();
  }
  bool wait_typed(const std::string& want) {
    return testing::wait_for([&] { return typed().find(want) != std::string::npos; }, 20s, 5ms);
  }

  template <class F>
  bool pump_until(F&& done) {
    return testing::wait_for(
        [&] {
          cx.run_until_parked();
          return done();
        },
        20s, 5ms);
  }
  template <class F>
  decltype(auto) with_view(F&& f) {
    return cx.update([&](fendrel::App& app) {
      return view->update(app, [&](TerminalView& v, Context<TerminalView>& c) { return f(v, c); });
    });
  }
  std::string screen() {
    return with_view([](TerminalView& v, Context<TerminalView>&) { return testing::screen_text(v.session().term()); });
  }
  void feed(std::string_view bytes) {
    with_view([&](TerminalView& v, Context<TerminalView>&) {
      core::Term& term = v.session().term();
      term.lock().lock();
      term.feed(bytes);
      term.lock().unlock();
    });
  }
  bool running() {
    return with_view([](TerminalView& v, Context<TerminalView>&) { return v.status().running; });
  }
};

fendrel::KeyDownEvent key(const char* chord) {
  fendrel::KeyDownEvent event;
  event.keystroke = fendrel::Keystroke::parse(chord).value_or(fendrel::Keystroke{});
  return event;
}

TEST(TerminalViewExit, ANonZeroCodeShowsTheNoticeAndAKeyCloses) {
  ViewRig rig("printf 'working'; exit 2");
  ASSERT_TRUE(rig.pump_until([&] { return !rig.running(); }));
  EXPECT_EQ(rig.events, std::vector<TerminalEvent>{TerminalEvent::Exited});
  // The notice starts a line of its own and wraps at the 40 columns (the
  // space after "any" in the last one).
  const std::string screen = rig.screen();
  EXPECT_EQ(screen.substr(0, 8), "working\n");
  EXPECT_EQ(screen.substr(8, 54), "The shell exited with code 2. Press any key to close.\n") << screen;
  rig.with_view([](TerminalView& v, Context<TerminalView>&) {
    core::Term& term = v.session().term();
    term.lock().lock();
    EXPECT_EQ(term.line_text(1), "The shell exited with code 2. Press any");
    EXPECT_EQ(term.line_text(2), "key to close.");
    EXPECT_TRUE(term.cell(1, 0).flags & core::flags::dim);
    term.lock().unlock();
    EXPECT_EQ(v.status().exit_code, 2);
  });
  // Typed text after the exit goes nowhere; any key closes.
  rig.with_view([](TerminalView& v, Context<TerminalView>& c) { v.replace_text("ignored", c); });
  EXPECT_TRUE(rig.with_view([](TerminalView& v, Context<TerminalView>& c) { return v.key_down(key("x"), c); }));
  rig.cx.run_until_parked();
  EXPECT_EQ(rig.events, (std::vector<TerminalEvent>{TerminalEvent::Exited, TerminalEvent::Close}));
}

TEST(TerminalViewExit, CodeZeroClosesAndASignalSaysSo) {
  {
    ViewRig rig("exit 0");
    ASSERT_TRUE(rig.pump_until([&] { return !rig.running(); }));
    rig.cx.run_until_parked();
    EXPECT_EQ(rig.events, std::vector<TerminalEvent>{TerminalEvent::Close});
    EXPECT_EQ(rig.screen().find("exited"), std::string::npos);
  }
  {
    ViewRig rig("kill -KILL $$");
    ASSERT_TRUE(rig.pump_until([&] { return !rig.running(); }));
    EXPECT_EQ(rig.screen().substr(0, 43), "\nThe shell exited. Press any key to close.\n") << rig.screen();
    rig.with_view([](TerminalView& v, Context<TerminalView>&) {
      core::Term& term = v.session().term();
      term.lock().lock();
      EXPECT_EQ(term.line_text(1), "The shell exited. Press any key to close");
      EXPECT_EQ(term.line_text(2), ".");
      term.lock().unlock();
    });
    rig.cx.run_until_parked();
    EXPECT_EQ(rig.events, std::vector<TerminalEvent>{TerminalEvent::Exited});
  }
}

TEST(TerminalViewReplies, ColourQueriesAnswerThePaletteOrTheOverride) {
  ViewRig rig(ViewRig::k_recorder);
  rig.feed("\x1b]4;1;?\x07");
  ASSERT_TRUE(rig.pump_until([&] { return !rig.typed().empty(); }));
  const auto palette = tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true);
  const core::Rgb red = to_rgb(element::Colors::from_palette(palette).indexed(1));
  ASSERT_TRUE(rig.wait_typed(fmt::format("\x1b]4;1;rgb:{:02x}{:02x}/{:02x}{:02x}/{:02x}{:02x}\x1b\\", red.red, red.red,
                                         red.green, red.green, red.blue, red.blue)))
      << rig.typed();
  rig.feed("\x1b]4;1;#102030\x07\x1b]4;1;?\x07\x1b[18t");
  EXPECT_TRUE(rig.pump_until([&] { return rig.typed().find("rgb:1010/2020/3030") != std::string::npos; }));
  EXPECT_TRUE(rig.pump_until([&] { return rig.typed().find("\x1b[8;8;40t") != std::string::npos; }));
  // The default foreground and background answer the theme's text and
  // background colours, so programs can pick a light or a dark scheme.
  const element::Colors colors = element::Colors::from_palette(palette);
  const auto spelled = [](core::Rgb rgb) {
    return fmt::format("rgb:{:02x}{:02x}/{:02x}{:02x}/{:02x}{:02x}", rgb.red, rgb.red, rgb.green, rgb.green, rgb.blue,
                       rgb.blue);
  };
  const core::Rgb foreground = to_rgb(colors.indexed(256));
  const core::Rgb background = to_rgb(colors.indexed(257));
  EXPECT_NE(spelled(foreground), spelled(background));
  rig.feed("\x1b]10;?\x07\x1b]11;?\x07");
  const std::string answers =
      "\x1b]10;" + spelled(foreground) + "\x1b\\\x1b]11;" + spelled(background) + "\x1b\\";
  EXPECT_TRUE(rig.pump_until([&] { return rig.typed().find(answers) != std::string::npos; })) << rig.typed();
}

// A program's requests printed through the pseudo-terminal and answered to
// it, as xterm answers them: the state of insert and newline mode (no answer
// at all before, so a program waiting for one waited), and the cursor after
// lines were inserted or deleted, at the left margin inside the scrolling
// region (it stayed in its column) and where it was outside the region.
TEST(TerminalViewReplies, ModeRequestsAndLineEditsAnswerAsXterm) {
  struct ReplyCase {
    const char* printed;  // printf's format: octal escapes
    const char* answer;
  };
  const ReplyCase cases[] = {
      {"\\033[4$p", "\x1b[4;2$y"},
      {"\\033[4h\\033[4$p", "\x1b[4;1$y"},
      {"\\033[20$p", "\x1b[20;2$y"},
      {"\\033[20h\\033[20$p\\033[20l\\033[20$p", "\x1b[20;1$y\x1b[20;2$y"},
      {"\\033[4;20h\\033[20$p\\033[4$p", "\x1b[20;1$y\x1b[4;1$y"},
      {"\\033[2$p", "\x1b[2;0$y"},
      {"\\033[5;10H\\033[L\\033[6n", "\x1b[5;1R"},
      {"\\033[5;10H\\033[3M\\033[6n", "\x1b[5;1R"},
      {"\\033[2;6r\\033[7;10H\\033[L\\033[6n", "\x1b[7;10R"},
      {"\\033[?69h\\033[4;30s\\033[5;10H\\033[M\\033[6n", "\x1b[5;4R"},
      {"\\033[?69h\\033[12;30s\\033[5;10H\\033[M\\033[6n", "\x1b[5;10R"},
      {"\\033[3;7r\\033[?6h\\033[2;10H\\033[L\\033[6n", "\x1b[2;1R"},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.printed);
    ViewRig rig(std::string("stty raw -echo; printf '") + c.printed + "'; exec cat > typed");
    EXPECT_TRUE(rig.pump_until([&] { return rig.typed() == c.answer; })) << ::testing::PrintToString(rig.typed());
  }
}

TEST(TerminalViewColors, HslToRgbFollowsTheSectors) {
  struct RgbCase {
    fendrel::Hsla hsla;
    core::Rgb rgb;
  };
  const RgbCase cases[] = {
      {{0, 1, 0.5f, 1}, {255, 0, 0}},          {{1.0f / 3, 1, 0.5f, 1}, {0, 255, 0}},
      {{2.0f / 3, 1, 0.5f, 1}, {0, 0, 255}},   {{1.0f / 6, 1, 0.5f, 1}, {255, 255, 0}},
      {{0.5f, 1, 0.5f, 1}, {0, 255, 255}},     {{5.0f / 6, 1, 0.5f, 1}, {255, 0, 255}},
      {{0, 0, 1, 0.2f}, {255, 255, 255}},      {{0, 0, 0, 1}, {0, 0, 0}},
      {{0.25f, 0.5f, 0.25f, 1}, {64, 96, 32}}, {{1.0f, 1, 0.5f, 1}, {255, 0, 0}},
  };
  for (const RgbCase& c : cases)
    EXPECT_EQ(to_rgb(c.hsla), c.rgb) << c.hsla.h << " " << c.hsla.s << " " << c.hsla.l;
  // Every cube colour comes back as it went in.
  const element::Colors colors;
  for (std::size_t index = 16; index < 256; ++index) {
    const core::Rgb rgb = to_rgb(colors.indexed(index));
    EXPECT_EQ(element::from_rgb(rgb).l, colors.indexed(index).l) << index;
  }
}

TEST(TerminalViewTyping, TypeWhenReadyWaitsForOutputOrAbout3Seconds) {
  // A shell that prints nothing: the bytes come after about 3.15 s.
  {
    ViewRig rig(ViewRig::k_recorder);
    rig.with_view([](TerminalView& v, Context<TerminalView>& c) { v.type_when_ready("late", c); });
    for (int step = 0; step < 60; ++step) {
      rig.cx.run_until_parked();
      rig.cx.advance_clock(50ms);
    }
    rig.cx.run_until_parked();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rig.typed(), "");
    rig.cx.advance_clock(160ms);
    rig.cx.run_until_parked();
    EXPECT_TRUE(rig.wait_typed("late"));
  }
  // Output at 100 ms: typed 150 ms after the check that sees it.
  {
    ViewRig rig(ViewRig::k_recorder);
    rig.with_view([](TerminalView& v, Context<TerminalView>& c) { v.type_when_ready("soon", c); });
    rig.cx.run_until_parked();
    rig.cx.advance_clock(100ms);
    rig.cx.run_until_parked();
    rig.with_view([](TerminalView& v, Context<TerminalView>& c) {
      std::vector<core::Event> batch{core::event::Wakeup{}};
      v.apply(batch, c);
    });
    rig.cx.advance_clock(100ms);
    rig.cx.run_until_parked();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rig.typed(), "");
    rig.cx.advance_clock(150ms);
    rig.cx.run_until_parked();
    EXPECT_TRUE(rig.wait_typed("soon"));
    // Ready: typed at once, exactly as given.
    rig.with_view([](TerminalView& v, Context<TerminalView>& c) { v.type_when_ready("now", c); });
    EXPECT_TRUE(rig.wait_typed("soonnow"));
  }
}

// A recorder shell with a fixed screen and a drawn layout: 8 × 40 cells of
// 10 × 20 pixels from (0, 0).
struct ScreenRig : ViewRig {
  ScreenRig() : ViewRig(k_recorder) {
    with_view([](TerminalView& v, Context<TerminalView>&) {
      v.set_layout(Layout{{fendrel::px(0), fendrel::px(0)}, 10, 20, 40, 8});
    });
    feed("\x1b[H\x1b[2Jhello world\r\nsecond line");
  }
  static fendrel::Point<fendrel::Pixels> at(float column, float row) {
    return {fendrel::px(column * 10 + 2), fendrel::px(row * 20 + 5)};
  }
  void press(float column, float row, std::size_t clicks = 1, bool shift = false,
             fendrel::MouseButton button = fendrel::MouseButton::Left) {
    fendrel::MouseDownEvent event;
    event.position = at(column, row);
    event.button = button;
    event.click_count = clicks;
    event.modifiers.shift = shift;
    with_view([&](TerminalView& v, Context<TerminalView>& c) { v.mouse_down(event, nullptr, c); });
  }
  void release(float column, float row) {
    fendrel::MouseUpEvent event;
    event.position = at(column, row);
    with_view([&](TerminalView& v, Context<TerminalView>& c) { v.mouse_up(event, c); });
  }
  void move(fendrel::Point<fendrel::Pixels> position, std::optional<fendrel::MouseButton> button, bool hovered = true) {
    fendrel::MouseMoveEvent event;
    event.position = position;
    event.pressed_button = button;
    with_view([&](TerminalView& v, Context<TerminalView>& c) { v.mouse_move(event, hovered, c); });
  }
  void wheel(float lines, bool shift = false) {
    fendrel::ScrollWheelEvent event;
    event.position = at(3, 1);
    event.delta = fendrel::ScrollDelta::lines({0, lines});
    event.modifiers.shift = shift;
    with_view([&](TerminalView& v, Context<TerminalView>& c) { v.scroll(event, c); });
  }
  bool keydown(const char* chord) {
    return with_view([&](TerminalView& v, Context<TerminalView>& c) { return v.key_down(key(chord), c); });
  }
  std::optional<std::string> selected() {
    return with_view([](TerminalView& v, Context<TerminalView>&) {
      core::Term& term = v.session().term();
      term.lock().lock();
      auto text = term.selection_text();
      term.lock().unlock();
      return text;
    });
  }
  std::optional<std::string> clipboard() {
    auto item = cx.platform()->read_from_clipboard();
    return item ? item->text() : std::nullopt;
  }
  std::size_t offset() {
    return with_view([](TerminalView& v, Context<TerminalView>&) {
      core::Term& term = v.session().term();
      term.lock().lock();
      std::size_t out = term.display_offset();
      term.lock().unlock();
      return out;
    });
  }
  std::string typed() {
    std::ifstream file(state.root() / "typed", std::ios::binary);
    std::ostringstream out;
    out << file.rdbuf();
    return out.str();
  }
  bool wait_typed(const std::string& want) {
    return testing::wait_for([&] { return typed().find(want) != std::string::npos; }, 20s, 5ms);
  }
};

TEST(TerminalViewKeys, CopyPasteAndInterrupt) {
  ScreenRig rig;
  // ctrl-shift-c with nothing selected: stops, copies nothing, sends nothing.
  EXPECT_TRUE(rig.keydown("ctrl-shift-c"));
  EXPECT_EQ(rig.clipboard(), std::nullopt);
  // A double click selects a word; ctrl-c copies it and clears the selection.
  rig.press(7, 0, 2);
  EXPECT_EQ(rig.selected(), "world");
  EXPECT_TRUE(rig.keydown("ctrl-c"));
  EXPECT_EQ(rig.clipboard(), "world");
  EXPECT_EQ(rig.selected(), std::nullopt);
  // Without a selection ctrl-c is the interrupt character.
  EXPECT_TRUE(rig.keydown("ctrl-c"));
  ASSERT_TRUE(rig.wait_typed("\x03"));
  // A triple click selects the line; a right click copies it.
  rig.press(2, 1, 3);
  rig.press(2, 1, 1, false, fendrel::MouseButton::Right);
  EXPECT_EQ(rig.clipboard(), "second line");
  // Without a selection a right click pastes.
  rig.press(2, 1, 1, false, fendrel::MouseButton::Right);
  EXPECT_TRUE(rig.wait_typed("\x03second line"));
  // ctrl-shift-v pastes, bracketed once the program asks for it.
  rig.feed("\x1b[?2004h");
  EXPECT_TRUE(rig.keydown("ctrl-shift-v"));
  EXPECT_TRUE(rig.wait_typed("\x1b[200~second line\x1b[201~"));
  // Keys without an encoding go on; encoded keys go to the program.
  EXPECT_FALSE(rig.keydown("a"));
  EXPECT_TRUE(rig.keydown("up"));
  EXPECT_TRUE(rig.wait_typed("\x1b[201~\x1b[A"));
}

TEST(TerminalViewPointer, ClicksDragsAndShift) {
  ScreenRig rig;
  // A click and a shift click extend the selection.
  rig.press(0, 0);
  rig.press(4, 0, 1, true);
  EXPECT_EQ(rig.selected(), "hell");
  rig.press(4.6f, 0, 1, true);  // the right half of the cell
  EXPECT_EQ(rig.selected(), "hello");
  rig.release(4, 0);
  // Scrollback to drag into.
  std::string lines;
  for (int i = 0; i < 20; ++i)
    lines += "\r\nfill " + std::to_string(i);
  rig.feed(lines);
  rig.press(0, 3);
  rig.move({fendrel::px(5), fendrel::px(-10)}, fendrel::MouseButton::Left);
  rig.move({fendrel::px(5), fendrel::px(-10)}, fendrel::MouseButton::Left);
  EXPECT_EQ(rig.offset(), 2u);
  // A move without the button ends the drag.
  rig.move({fendrel::px(5), fendrel::px(-10)}, std::nullopt);
  rig.move({fendrel::px(5), fendrel::px(-10)}, fendrel::MouseButton::Left);
  EXPECT_EQ(rig.offset(), 2u);
}

TEST(TerminalViewPointer, ReportsMotionOncePerCellAndWheelModes) {
  ScreenRig rig;
  rig.feed("\x1b[?1003h\x1b[?1006h");
  rig.press(1, 1);
  rig.move(ScreenRig::at(1, 1), fendrel::MouseButton::Left);  // the same cell: nothing
  rig.move(ScreenRig::at(2, 1), fendrel::MouseButton::Left);
  rig.release(2, 1);
  rig.move(ScreenRig::at(3, 2), std::nullopt);
  rig.move(ScreenRig::at(3.3f, 2), std::nullopt);
  rig.move(ScreenRig::at(4, 2), std::nullopt, false);  // not over the element
  ASSERT_TRUE(rig.wait_typed("\x1b[<0;2;2M\x1b[<32;3;2M\x1b[<0;3;2m\x1b[<35;4;3M"));
  // Shift selects locally while the program tracks the mouse.
  rig.press(0, 0, 1, true);
  EXPECT_TRUE(rig.selected() == std::nullopt || rig.selected() == "");
  // The wheel reports; shift scrolls the scrollback.
  rig.wheel(0.5f);
  rig.wheel(0.5f);
  ASSERT_TRUE(rig.wait_typed("\x1b[<35;4;3M\x1b[<64;4;2M"));
  rig.feed("\x1b[?1003l\x1b[?1006l\x1b[?1049h");
  rig.wheel(-2);
  ASSERT_TRUE(rig.wait_typed("\x1b[<64;4;2M\x1b[B\x1b[B"));
  rig.feed("\x1b[?1h");
  rig.wheel(1);
  ASSERT_TRUE(rig.wait_typed("\x1b[B\x1b[B\x1bOA"));
  // shift-pageup on the alternate screen goes to the program.
  EXPECT_TRUE(rig.keydown("shift-pageup"));
  ASSERT_TRUE(rig.wait_typed("\x1bOA\x1b[5;2~"));
  rig.feed("\x1b[?1l\x1b[?1049l");
  std::string lines;
  for (int i = 0; i < 30; ++i)
    lines += "\r\nmore " + std::to_string(i);
  rig.feed(lines);
  rig.wheel(3);
  EXPECT_EQ(rig.offset(), 3u);
  EXPECT_TRUE(rig.keydown("shift-pageup"));
  EXPECT_EQ(rig.offset(), 11u);
  EXPECT_TRUE(rig.keydown("shift-pagedown"));
  EXPECT_EQ(rig.offset(), 3u);
  // Typing goes back to the live screen.
  rig.with_view([](TerminalView& v, Context<TerminalView>& c) { v.replace_text("z", c); });
  EXPECT_EQ(rig.offset(), 0u);
}

TEST(TerminalViewPointer, ShiftWheelScrollsTheDisplayWhateverTheProgramAsked) {
  ScreenRig rig;
  std::string lines;
  for (int i = 0; i < 30; ++i)
    lines += "\r\nolder " + std::to_string(i);
  rig.feed(lines);
  // Mouse reporting: the shifted wheel scrolls, the plain one reports.
  rig.feed("\x1b[?1000h\x1b[?1006h");
  rig.wheel(2, true);
  EXPECT_EQ(rig.offset(), 2u);
  rig.wheel(-1, true);
  EXPECT_EQ(rig.offset(), 1u);
  rig.wheel(1);
  ASSERT_TRUE(rig.wait_typed("\x1b[<64;4;2M"));
  EXPECT_EQ(rig.offset(), 1u);
  // The alternate screen with alternate scroll: shift still scrolls and
  // sends no arrows.
  rig.feed("\x1b[?1000l\x1b[?1006l\x1b[?1049h\x1b[?1007h");
  rig.wheel(-1, true);
  rig.wheel(-5, true);
  EXPECT_EQ(rig.offset(), 0u);
  rig.wheel(-1);
  ASSERT_TRUE(rig.wait_typed("\x1b[<64;4;2M\x1b[B"));
  EXPECT_EQ(rig.typed(), "\x1b[<64;4;2M\x1b[B") << "the shifted wheel sent bytes";
}

TEST(TerminalViewInputMethod, ComposesThenCommits) {
  ScreenRig rig;
  rig.with_view([](TerminalView& v, Context<TerminalView>& c) {
    v.replace_and_mark_text("\xe3\x81\x8b", c);
    EXPECT_EQ(v.marked_text(), "\xe3\x81\x8b");
    EXPECT_EQ(v.marked_length_utf16(), 1u);
    v.replace_text("", c);
    EXPECT_EQ(v.marked_text(), std::nullopt);
    v.replace_and_mark_text("k", c);
    v.replace_text("\xe3\x81\x8b", c);
    EXPECT_EQ(v.marked_text(), std::nullopt);
  });
  EXPECT_TRUE(rig.wait_typed("\xe3\x81\x8b"));
  EXPECT_EQ(rig.typed(), "\xe3\x81\x8b");
}

TEST(TerminalStandalone, TypesItsCommandUnchangedOnceReady) {
  testing::TempState state;
  fendrel::testing::TestAppContext cx;
  std::optional<Entity<TerminalView>> view;
  cx.update([&](fendrel::App& app) {
    auto made = standalone(state.root(), "echo MARK$((40+2))", app);
    ASSERT_TRUE(made) << made.error();
    view = *made;
  });
  ASSERT_TRUE(view);
  auto screen = [&] {
    return cx.update([&](fendrel::App& app) {
      return view->update(app, [](TerminalView& v, Context<TerminalView>&) {
        EXPECT_EQ(v.id(), 0u);
        EXPECT_EQ(v.session().size(), (session::Size{8, 80, 8, 17}));
        return testing::screen_text(v.session().term());
      });
    });
  };
  EXPECT_TRUE(testing::wait_for(
      [&] {
        cx.run_until_parked();
        cx.advance_clock(50ms);
        return screen().find("echo MARK$((40+2))") != std::string::npos;
      },
      20s, 5ms))
      << screen();
  // No carriage return: the command waits on the prompt.
  std::this_thread::sleep_for(200ms);
  cx.run_until_parked();
  EXPECT_EQ(screen().find("MARK42"), std::string::npos) << screen();
  cx.update([&](fendrel::App&) { view.reset(); });
  cx.run_until_parked();
}

TEST(TerminalStandalone, AMissingFolderStillStarts) {
  // A working folder that cannot be entered is not a failure: the shell
  // starts in ours.
  testing::TempState state;
  fendrel::testing::TestAppContext cx;
  cx.update([&](fendrel::App& app) {
    auto made = standalone(state.root() / "missing", "", app);
    EXPECT_TRUE(made);
  });
  // The typing task outlives the dropped view and then drops its bytes.
  for (int step = 0; step < 70; ++step) {
    cx.run_until_parked();
    cx.advance_clock(50ms);
  }
  cx.run_until_parked();
}

// The shell is read once per process, so a shell that cannot start is tried
// in a process of its own (the test program run again for this test).
void standalone_with_missing_shell() {
  ::setenv("SHELL", "/nonexistent/tavrolith-shell", 1);
  fendrel::testing::TestAppContext cx;
  std::string message = "started";
  cx.update([&](fendrel::App& app) {
    auto made = standalone(std::filesystem::current_path(), "true", app);
    if (!made)
      message = made.error();
  });
  std::fprintf(stderr, "[%s]\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(0);
}

TEST(TerminalStandalone, AShellThatCannotStartGivesTheStartFailureMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(standalone_with_missing_shell(), ::testing::ExitedWithCode(0),
              "\\[Could not start tavrolith-shell: [^]]+\\]");
}

}  // namespace
}  // namespace desktop::terminal::view
