// Smoke tests of the SDL shell in a private Xvfb: a real window draws a demo
// scene, redraws at a new size, takes XTest keys, clicks and typed text,
// shares the clipboard with another X client, follows the desktop's scale,
// shows its background where no frame covers it, and closing it ends the
// loop; it follows the desktop's title-bar button layout through a settings
// portal on a private session bus. The same under a Weston nested in the
// Xvfb (Wayland with a seat).
// Without a display, or with a compositor that offers no seat, the shell
// fails at once, naming why, or takes X11.
#include "fendrel/sdl/sdl_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_video.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/system.h"
#include "demo_scenes.h"
#include "fendrel/color/hsla.h"
#include "fendrel/dbus/value.h"
#include "fendrel/platform/button_layout.h"
#include "fendrel/scene/scene.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/sdl/x11_clipboard.h"
#include "fendrel/testing/dbus/fake_settings_portal.h"
#include "fendrel/testing/dbus_session.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/x11/nested_compositor.h"
#include "fendrel/testing/weston_server.h"
#include "fendrel/testing/xvfb_server.h"

namespace fendrel {

// Readable key events in failure messages.
void PrintTo(const Keystroke& keystroke, std::ostream* out) {
  *out << keystroke.unparse();
  if (keystroke.key_char)
    *out << "->" << *keystroke.key_char;
}
void PrintTo(const KeyDownEvent& event, std::ostream* out) {
  *out << (event.is_held ? "held " : "down ");
  PrintTo(event.keystroke, out);
}
void PrintTo(const KeyUpEvent& event, std::ostream* out) {
  *out << "up ";
  PrintTo(event.keystroke, out);
}

}  // namespace fendrel

namespace fendrel::sdl {
namespace {

using namespace std::chrono_literals;
using testing::ScreenColor;
using testing::XClient;
using testing::XvfbServer;

// What windows show where no frame covers them, in the cases that look.
constexpr Rgba k_background = {0.2f, 0.5f, 0.3f, 1};

SdlPlatformOptions options_with_background() {
  SdlPlatformOptions options;
  options.background = k_background;
  return options;
}

// The colours of the "quads" demo scene at three of its points.
constexpr Hsla k_backdrop = hsla(0.6f, 0.15f, 0.95f, 1);
constexpr Hsla k_red = hsla(0.0f, 0.75f, 0.55f, 1);
constexpr Hsla k_blue = hsla(0.6f, 0.7f, 0.5f, 1);
// What the redraw case paints over the scene.
constexpr Hsla k_mark = hsla(0.33f, 0.9f, 0.35f, 1);

Size<Pixels> size(float width, float height) { return {Pixels(width), Pixels(height)}; }

bool near(ScreenColor actual, Hsla expected) {
  Rgba rgba = rgba_from_hsla(expected);
  auto close = [](int value, float wanted) { return std::abs(value - static_cast<int>(std::lround(wanted * 255))) <= 8; };
  return close(actual.r, rgba.r) && close(actual.g, rgba.g) && close(actual.b, rgba.b);
}

bool near(ScreenColor actual, Rgba expected) {
  auto close = [](int value, float wanted) { return std::abs(value - static_cast<int>(std::lround(wanted * 255))) <= 8; };
  return close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b);
}

std::string text_of(ScreenColor color) { return fmt::format("({}, {}, {})", color.r, color.g, color.b); }

// Keeps every text the shell inserts or composes.
class RecordingInputHandler final : public PlatformInputHandler {
 public:
  explicit RecordingInputHandler(std::shared_ptr<std::vector<std::string>> texts) : m_texts(std::move(texts)) {}

  std::optional<UTF16Selection> selected_text_range(IgnoreDisabledInput) override { return std::nullopt; }
  std::optional<Utf16Range> marked_text_range() override { return m_marked; }
  void replace_text_in_range(std::optional<Utf16Range>, std::string_view text) override {
    m_texts->emplace_back(text);
    m_marked.reset();
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view text,
                                      std::optional<Utf16Range> selected) override {
    m_texts->push_back(fmt::format("marked:{} [{}, {})", text, selected ? selected->start : 99,
                                   selected ? selected->end : 99));
    m_marked = Utf16Range{0, text.size()};
  }
  void unmark_text() override {}
  std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range) override { return std::nullopt; }
  bool query_accepts_text_input() override { return true; }
  std::optional<Bounds<Pixels>> ime_candidate_bounds() override { return std::nullopt; }
  bool accepts_text_input(Window&, App&) override { return true; }
  TextInputConfiguration text_input_configuration(Window&, App&) override { return {}; }

 private:
  std::shared_ptr<std::vector<std::string>> m_texts;
  std::optional<Utf16Range> m_marked;
};

// Each case runs its own Xvfb, so cases may run side by side.
class SdlShellTest : public ::testing::Test {
 protected:
  using Step = std::function<bool()>;

  void SetUp() override {
    start_server();
    auto made_default = m_server->make_default_display();
    ASSERT_TRUE(made_default) << made_default.error().message;
    auto platform = SdlPlatform::create();
    ASSERT_TRUE(platform) << platform.error().message;
    m_platform = std::move(*platform);
  }

  void TearDown() override {
    m_beside.reset();
    m_reference.reset();
    m_window.reset();
    m_platform.reset();
    m_weston.reset();
    m_client.reset();
    m_server.reset();
  }

  // The X server and the test's XTest connection to it.
  void start_server() {
    auto server = XvfbServer::start();
    ASSERT_TRUE(server) << server.error().message;
    m_server = std::make_unique<XvfbServer>(std::move(*server));
    auto client = XClient::connect(m_server->display_name());
    ASSERT_TRUE(client) << client.error().message;
    m_client = std::make_unique<XClient>(std::move(*client));
    ASSERT_TRUE(m_client->has_xtest());
  }

  // Where the window's content is on the X screen, or none while it cannot
  // be found; windows open at the screen's origin here (no window manager).
  virtual std::optional<std::pair<int, int>> content_origin(Size<Pixels>) { return std::pair(0, 0); }

  // Starts the platform again, as a program would with these options; no
  // window may be open.
  void restart_platform(SdlPlatformOptions options) {
    ASSERT_EQ(m_window, nullptr);
    m_platform.reset();
    auto platform = SdlPlatform::create(std::move(options));
    ASSERT_TRUE(platform) << platform.error().message;
    m_platform = std::move(*platform);
  }

  // Opens the window of the "quads" demo scene at the screen's origin; it
  // records what it reports and asks for a frame after every frame, and
  // each frame takes the next step of the case.
  void open_window(Size<Pixels> content = size(240, 160),
                   WindowDecorations decorations = WindowDecorations::Server) {
    WindowParams params;
    params.bounds = {{}, content};
    params.decorations = decorations;
    params.titlebar = TitlebarOptions{};
    params.titlebar->title = SharedString("fendrel sdl test");
    auto opened = m_platform->open_window(WindowId{1, 1}, params);
    ASSERT_TRUE(opened) << opened.error().message;
    m_window.reset(static_cast<SdlWindow*>(opened->release()));
    m_window->on_request_frame([this](RequestFrameOptions) { draw_frame(); });
    m_window->on_resize([this](Size<Pixels> size, float scale) {
      m_resized = size;
      m_resized_scale = scale;
    });
    m_window->on_active_status_change([this](bool active) { m_active = active; });
    m_window->on_hover_status_change([this](bool hovered) { m_hovered = hovered; });
    m_window->on_close([this] {
      ++m_closes;
      // As the application does: the window goes, and with the last one the loop.
      m_window.reset();
      m_platform->quit();
    });
    m_window->on_input([this](PlatformInput input) {
      DispatchEventResult result;
      if (auto* down = input.get_if<KeyDownEvent>(); down != nullptr && down->keystroke.key == m_handled_key)
        result.propagate = false;
      m_inputs.push_back(std::move(input));
      return result;
    });
    m_window->on_hit_test_window_control([this]() -> std::optional<WindowControlArea> {
      ++m_hit_tests;
      return std::nullopt;
    });
    m_window->set_input_handler(std::make_unique<RecordingInputHandler>(m_texts));
  }

  // Paints the "quads" scene into `scene` for `window` at `content`, with
  // the mark over it (in `marked`) while one is set; none when painting
  // failed, which ends the case.
  const Scene* paint_quads(SdlWindow& window, Size<Pixels> content, Scene& scene, Scene& marked) {
    auto painted = demo::paint_demo_scene(*demo::find_demo_scene("quads"), scene, *window.sprite_atlas(),
                                          window.scale_factor(), content, demo::default_assets_folder());
    if (!painted) {
      ADD_FAILURE() << painted.error().message;
      m_platform->quit();
      return nullptr;
    }
    if (!m_mark)
      return &scene;
    // The scene with the mark painted over it.
    marked.clear();
    marked.replay(0, scene.paint_operations().size(), scene);
    Quad mark;
    mark.bounds = *m_mark;
    mark.content_mask = {{{}, {ScaledPixels(10000), ScaledPixels(10000)}}};
    mark.background = solid_background(k_mark);
    marked.insert_primitive(mark);
    marked.finish();
    return &marked;
  }

  void draw_frame() {
    auto content = m_window->content_size();
    const Scene* scene = paint_quads(*m_window, m_paint_size.value_or(content), m_scene, m_marked);
    if (scene == nullptr)
      return;
    m_window->draw(*scene);
    // The other windows show the same picture in the same frame.
    if (m_reference)
      draw_other(*m_reference);
    if (m_beside)
      draw_other(*m_beside);
    m_frame_size = content;
    ++m_frames;
    take_step();
    if (m_window)
      m_window->schedule_frame();
  }

  // A window besides the one under test: its own scene, painted alike at
  // its own size, and its own record of frames.
  struct OtherWindow {
    std::unique_ptr<SdlWindow> window;
    Scene scene;
    Scene marked;
    Size<Pixels> frame_size;
  };

  void draw_other(OtherWindow& other) {
    const Size<Pixels> content = other.window->content_size();
    if (const Scene* scene = paint_quads(*other.window, content, other.scene, other.marked)) {
      other.window->draw(*scene);
      other.frame_size = content;
    }
  }

  // Opens a window of the quads scene at `origin` on the screen that draws
  // whenever the window under test does, and whenever it asks itself (its
  // first frame, an exposure). `redraw` is how it draws (FENDREL_REDRAW);
  // none for the default.
  std::unique_ptr<OtherWindow> open_other_window(std::uint32_t id, std::pair<int, int> origin, Size<Pixels> content,
                                                 std::optional<std::string_view> redraw) {
    if (redraw)
      setenv("FENDREL_REDRAW", std::string(*redraw).c_str(), 1);
    WindowParams params;
    params.bounds = {{Pixels(static_cast<float>(origin.first)), Pixels(static_cast<float>(origin.second))}, content};
    params.titlebar = TitlebarOptions{};
    params.titlebar->title = SharedString("fendrel sdl test, another window");
    auto opened = m_platform->open_window(WindowId{id, 1}, params);
    unsetenv("FENDREL_REDRAW");
    EXPECT_TRUE(opened) << opened.error().message;
    if (!opened)
      return nullptr;
    auto other = std::make_unique<OtherWindow>();
    other->window.reset(static_cast<SdlWindow*>(opened->release()));
    OtherWindow* drawn = other.get();
    other->window->on_request_frame([this, drawn](RequestFrameOptions) { draw_other(*drawn); });
    return other;
  }

  // Where the reference window stands: right of every window under test.
  static constexpr std::pair<int, int> k_reference_origin{640, 0};

  // Opens the reference window: it draws and presents every frame whole,
  // and so shows what the window under test must show, pixel for pixel.
  void open_reference_window(Size<Pixels> content) {
    m_reference = open_other_window(2, k_reference_origin, content, "whole");
    ASSERT_TRUE(m_reference);
    ASSERT_EQ(m_reference->window->back_buffer_keeping(), BackBufferKeeping::None);
  }

  // A step that waits until the window with its content at `origin` shows,
  // at `content` size, the very pixels that the reference window shows.
  Step shows_like_reference(std::pair<int, int> origin, Size<Pixels> content,
                            std::function<Size<Pixels>()> drawn_size) {
    return [this, origin, content, drawn_size = std::move(drawn_size)] {
      if (drawn_size() != content || m_reference->frame_size != content)
        return false;
      const int width = static_cast<int>(content.width.value());
      const int height = static_cast<int>(content.height.value());
      auto shown = m_client->capture(origin.first, origin.second, width, height);
      auto reference = m_client->capture(k_reference_origin.first, k_reference_origin.second, width, height);
      if (!shown || !reference)
        return false;
      int differing = 0;
      std::optional<std::pair<int, int>> first;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const ScreenColor a = shown->at(x, y);
          const ScreenColor b = reference->at(x, y);
          if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) <= 6)
            continue;
          ++differing;
          if (!first)
            first = std::pair(x, y);
        }
      m_last_colors = first ? fmt::format("{} pixels differ from the reference window's, the first at ({}, {}): {} "
                                          "where the reference shows {}",
                                          differing, first->first, first->second,
                                          text_of(shown->at(first->first, first->second)),
                                          text_of(reference->at(first->first, first->second)))
                            : "the same pixels as the reference window";
      return differing == 0;
    };
  }
  Step shows_like_reference(Size<Pixels> content) {
    return shows_like_reference({0, 0}, content, [this] { return m_frame_size; });
  }

  // At most one step finishes per frame, so what one step sends has reached
  // the shell before the next acts.
  void take_step() {
    if (m_next_step < m_steps.size() && m_steps[m_next_step]())
      ++m_next_step;
    if (m_next_step == m_steps.size() && !m_steps.empty())
      m_platform->quit();
  }

  // Runs the platform's loop through `steps` (each tried at every frame until
  // it answers true; the loop ends after the last), failing after `limit`.
  void run(std::vector<Step> steps, std::chrono::seconds limit = 60s) {
    m_steps = std::move(steps);
    m_next_step = 0;
    std::optional<Task<void>> watchdog;
    m_platform->run([&] {
      auto foreground = m_platform->foreground_executor();
      watchdog = foreground.spawn([this, foreground, limit]() mutable -> Task<void> {
        co_await foreground.timer(limit);
        m_timed_out = true;
        m_platform->quit();
      });
    });
    watchdog.reset();
    EXPECT_FALSE(m_timed_out) << "the case did not finish; it stopped before step " << m_next_step + 1
                              << "; last screen colours: " << m_last_colors;
  }

  // A step that waits until the screen shows the scene at `content` size.
  Step shows_quads(Size<Pixels> content) {
    return [this, content] {
      if (m_frame_size != content)
        return false;
      int width = static_cast<int>(content.width.value());
      int height = static_cast<int>(content.height.value());
      auto origin = content_origin(content);
      if (!origin)
        return false;
      const int s = m_scale;
      auto image = m_client->capture(origin->first, origin->second, width * s, height * s);
      if (!image)
        return false;
      auto red = image->at(40 * s, 30 * s);
      auto blue = image->at(115 * s, 30 * s);
      auto corner = image->at(5 * s, 5 * s);
      auto far_corner = image->at((width - 5) * s, (height - 5) * s);
      m_last_colors = fmt::format("red {}, blue {}, corner {}, far corner {}", text_of(red), text_of(blue),
                                  text_of(corner), text_of(far_corner));
      return near(red, k_red) && near(blue, k_blue) && near(corner, k_backdrop) && near(far_corner, k_backdrop);
    };
  }

  // The step that gives the window the keyboard focus (there is no window
  // manager to do it) and waits until the window reports it.
  std::vector<Step> focused() {
    return {[this] {
      if (m_active)
        return true;
      m_client->move_pointer(100, 100);
      m_client->focus(testing::x_window_of(m_window->sdl_window()));
      return false;
    }};
  }

  struct Chord {
    std::string_view key;
    std::vector<std::string_view> modifiers;
  };

  // Steps that type the chords: each press in one frame, its release in the
  // next, since SDL drops the release of a text key that arrives in the same
  // millisecond as its press.
  std::vector<Step> typing(std::vector<Chord> chords) {
    std::vector<Step> steps;
    for (const auto& chord : chords) {
      steps.push_back([this, chord] {
        for (auto modifier : chord.modifiers)
          EXPECT_TRUE(m_client->key(modifier, true));
        EXPECT_TRUE(m_client->key(chord.key, true));
        return true;
      });
      steps.push_back([this, chord] {
        EXPECT_TRUE(m_client->key(chord.key, false));
        for (auto it = chord.modifiers.rbegin(); it != chord.modifiers.rend(); ++it)
          EXPECT_TRUE(m_client->key(*it, false));
        return true;
      });
    }
    return steps;
  }

  static std::vector<Step> then(std::vector<Step> first, std::vector<Step> next) {
    for (auto& step : next)
      first.push_back(std::move(step));
    return first;
  }

  template <class E>
  std::vector<E> inputs_of_kind() const {
    std::vector<E> found;
    for (const auto& input : m_inputs) {
      if (const auto* event = input.get_if<E>())
        found.push_back(*event);
    }
    return found;
  }

  std::unique_ptr<XvfbServer> m_server;
  std::unique_ptr<XClient> m_client;
  // The compositor of the Wayland cases, nested in the X server.
  std::unique_ptr<testing::WestonServer> m_weston;
  // The screen's pixels to one of the window's (the compositor's scale).
  int m_scale = 1;
  std::unique_ptr<SdlPlatform> m_platform;
  std::unique_ptr<SdlWindow> m_window;
  // The window that draws every frame whole, and one opened beside the
  // window under test, in the cases that have them.
  std::unique_ptr<OtherWindow> m_reference;
  std::unique_ptr<OtherWindow> m_beside;
  Scene m_scene;
  // A bar painted over the scene while set, in device pixels.
  std::optional<Bounds<ScaledPixels>> m_mark;
  Scene m_marked;

  std::vector<Step> m_steps;
  std::size_t m_next_step = 0;
  bool m_timed_out = false;
  std::string m_last_colors = "none read";
  int m_frames = 0;
  Size<Pixels> m_frame_size;
  std::optional<Size<Pixels>> m_resized;
  std::optional<float> m_resized_scale;
  // The size the scene is painted at; the window's content size when none.
  std::optional<Size<Pixels>> m_paint_size;
  bool m_active = false;
  bool m_hovered = false;
  int m_closes = 0;
  int m_hit_tests = 0;
  std::string m_handled_key;
  std::vector<PlatformInput> m_inputs;
  std::shared_ptr<std::vector<std::string>> m_texts = std::make_shared<std::vector<std::string>>();
};

TEST_F(SdlShellTest, DrawsADemoSceneAndRedrawsAtANewSize) {
  open_window(size(240, 160));
  EXPECT_EQ(m_window->content_size(), size(240, 160));
  EXPECT_EQ(m_window->scale_factor(), 1.0f);
  run({
      shows_quads(size(240, 160)),
      [this] {
        m_window->resize(size(320, 200));
        return true;
      },
      [this] { return m_resized == size(320, 200); },
      shows_quads(size(320, 200)),
  });
  EXPECT_EQ(m_window->content_size(), size(320, 200));
}

// The desktop's button layout comes from its settings portal: read when the
// platform starts, then followed; each new layout runs the window's
// callback once, while a value that is no layout and the same layout again
// change nothing.
TEST_F(SdlShellTest, TheDesktopsButtonLayoutIsReadFromItsSettingsPortalAndFollowed) {
  constexpr const char* k_ns = "org.gnome.desktop.wm.preferences";
  constexpr const char* k_key = "button-layout";
  base::Result<testing::DbusSession> session = testing::DbusSession::start();
  ASSERT_TRUE(session) << session.error().message;
  base::Result<testing::FakeSettingsPortal> portal = testing::FakeSettingsPortal::start(session->address());
  ASSERT_TRUE(portal) << portal.error().message;
  portal->set(k_ns, k_key, dbus::Value(std::string("close:minimize,maximize")));
  SdlPlatformOptions options;
  options.settings_bus = {session->address(), 5s};
  restart_platform(std::move(options));
  open_window();
  int reports = 0;
  std::optional<WindowButtonLayout> reported;
  m_window->on_button_layout_changed([&] {
    ++reports;
    reported = m_platform->button_layout();
  });
  const WindowButtonLayout first = *WindowButtonLayout::parse("close:minimize,maximize");
  const WindowButtonLayout second = *WindowButtonLayout::parse("appmenu:minimize,maximize,close");
  run({[&] { return reported == first; },
       [&] {
         EXPECT_EQ(reports, 1);
         EXPECT_TRUE(portal->emit_changed(k_ns, k_key, dbus::Value(std::uint32_t{7})));
         EXPECT_TRUE(portal->emit_changed(k_ns, k_key, dbus::Value(std::string("bogus,names"))));
         EXPECT_TRUE(portal->emit_changed(k_ns, k_key, dbus::Value(std::string("close : minimize, maximize"))));
         EXPECT_TRUE(portal->emit_changed(k_ns, k_key, dbus::Value(std::string("appmenu:minimize,maximize,close"))));
         return true;
       },
       [&] { return reported == second; }});
  EXPECT_EQ(reports, 2) << "neither a value that is no layout nor the same layout again is reported";
  EXPECT_EQ(m_platform->button_layout(), second);
  EXPECT_EQ(second.right[2], WindowButton::Close);
  // The window and the platform go before the bus and the counters.
  m_window.reset();
  m_platform.reset();
}

TEST_F(SdlShellTest, KeysArriveAsKeyDownAndKeyUpWithKeyNames) {
  open_window();
  run(then(focused(), then(typing({
                                {"a", {}},
                                {"Return", {}},
                                {"a", {"Shift_L"}},
                                {"F5", {}},
                                {"Prior", {}},
                                {"c", {"Control_L"}},
                                {"space", {}},
                                {"BackSpace", {}},
                            }),
                            {[this] { return inputs_of_kind<KeyUpEvent>().size() >= 8; }})));
  Modifiers none;
  Modifiers shift{.shift = true};
  Modifiers control{.control = true};
  std::vector<KeyDownEvent> expected_downs = {
      {Keystroke{none, "a", "a"}},      {Keystroke{none, "enter", {}}},
      {Keystroke{shift, "a", "A"}},     {Keystroke{none, "f5", {}}},
      {Keystroke{none, "pageup", {}}},  {Keystroke{control, "c", {}}},
      {Keystroke{none, "space", " "}},  {Keystroke{none, "backspace", {}}},
  };
  std::vector<KeyUpEvent> expected_ups;
  for (const auto& down : expected_downs)
    expected_ups.push_back({Keystroke{down.keystroke.modifiers, down.keystroke.key, std::nullopt}});
  EXPECT_EQ(inputs_of_kind<KeyDownEvent>(), expected_downs);
  EXPECT_EQ(inputs_of_kind<KeyUpEvent>(), expected_ups);
  // Shift and Control report themselves as modifier changes, each on and off.
  auto changes = inputs_of_kind<ModifiersChangedEvent>();
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[0].modifiers, shift);
  EXPECT_EQ(changes[1].modifiers, none);
  EXPECT_EQ(changes[2].modifiers, control);
  EXPECT_EQ(changes[3].modifiers, none);
}

TEST_F(SdlShellTest, TypedTextReachesTheInputHandler) {
  open_window();
  // The application handles "x" itself, so its text is not inserted.
  m_handled_key = "x";
  run(then(focused(),
           then(typing({{"h", {}}, {"i", {}}, {"1", {"Shift_L"}}, {"h", {"Control_L"}}, {"x", {}}, {"Return", {}}}),
                {[this] { return inputs_of_kind<KeyUpEvent>().size() >= 6; }})));
  EXPECT_EQ(*m_texts, (std::vector<std::string>{"h", "i", "!"}));
  auto downs = inputs_of_kind<KeyDownEvent>();
  ASSERT_EQ(downs.size(), 6u);
  EXPECT_EQ(downs[2].keystroke, (Keystroke{{.shift = true}, "1", "!"}));
  EXPECT_EQ(downs[4].keystroke, (Keystroke{{}, "x", "x"}));
}

// An input method's events, as SDL reports them: a composition in progress,
// its end, and the committed text.
TEST_F(SdlShellTest, CompositionsReachTheInputHandler) {
  open_window();
  auto push = [this](std::uint32_t type, std::string_view text, int start) {
    SDL_Event event{};
    event.type = type;
    if (type == SDL_TEXTEDITING) {
      event.edit.windowID = m_window->sdl_window_id();
      text.copy(event.edit.text, sizeof event.edit.text - 1);
      event.edit.start = start;
      event.edit.length = 0;
    } else {
      event.text.windowID = m_window->sdl_window_id();
      text.copy(event.text.text, sizeof event.text.text - 1);
    }
    EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  };
  run({
      [&] {
        push(SDL_TEXTEDITING, "n\xC3\xAD", 2);
        push(SDL_TEXTEDITING, "", 0);
        push(SDL_TEXTINPUT, "\xE4\xBD\xA0", 0);
        return true;
      },
      [this] { return m_texts->size() >= 3; },
  });
  EXPECT_EQ(*m_texts, (std::vector<std::string>{"marked:n\xC3\xAD [2, 2)", "", "\xE4\xBD\xA0"}));
}

TEST_F(SdlShellTest, ClicksArriveWhereThePointerIs) {
  open_window();
  run({
      shows_quads(size(240, 160)),
      [this] {
        m_client->move_pointer(50, 60);
        return true;
      },
      [this] { return m_hovered; },
      [this] {
        m_client->button(1, true);
        m_client->button(1, false);
        return true;
      },
      [this] { return !inputs_of_kind<MouseUpEvent>().empty(); },
  });
  Point<Pixels> at{Pixels(50), Pixels(60)};
  auto downs = inputs_of_kind<MouseDownEvent>();
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].position, at);
  EXPECT_EQ(downs[0].button, MouseButton::Left);
  EXPECT_EQ(downs[0].click_count, 1u);
  auto ups = inputs_of_kind<MouseUpEvent>();
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0].position, at);
  auto moves = inputs_of_kind<MouseMoveEvent>();
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().position, at);
}

// Without system decorations SDL asks the window what lies under a press;
// a press on the content (no window control) reaches the window as usual.
TEST_F(SdlShellTest, WindowsWithoutSystemDecorationsAnswerSdlsHitTest) {
  open_window(size(240, 160), WindowDecorations::Client);
  // On X11 the window hands its frame to the program: client-side, and
  // untiled while it is neither maximised nor full screen.
  EXPECT_EQ(m_window->window_decorations(), Decorations::client());
  run({
      shows_quads(size(240, 160)),
      [this] {
        m_client->move_pointer(120, 80);
        m_client->button(1, true);
        return true;
      },
      [this] {
        m_client->button(1, false);
        return true;
      },
      [this] { return !inputs_of_kind<MouseUpEvent>().empty(); },
  });
  EXPECT_GE(m_hit_tests, 1);
  auto downs = inputs_of_kind<MouseDownEvent>();
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].position, (Point<Pixels>{Pixels(120), Pixels(80)}));
}

// The clipboard goes to other programs through the X server; the primary
// selection is never taken, so a request for it finds no owner.
TEST_F(SdlShellTest, ClipboardTextRoundTripsAndThePrimarySelectionIsNeverTaken) {
  open_window();
  const std::string clipboard = "clipboard \xE2\x9C\x93 text";
  std::optional<std::string> seen_by_other_client;
  std::optional<std::string> primary_seen;
  run({
      [&] {
        m_platform->write_to_clipboard(ClipboardItem::new_string(clipboard));
        EXPECT_EQ(m_platform->read_from_clipboard(), ClipboardItem::new_string(clipboard));
        // Another program reads it through the X server; the shell answers
        // from its loop.
        m_client->request_selection("CLIPBOARD");
        return true;
      },
      [&] {
        seen_by_other_client = m_client->take_selection();
        return seen_by_other_client.has_value();
      },
      [&] {
        m_client->request_selection("PRIMARY");
        return true;
      },
      [&] {
        primary_seen = m_client->take_selection();
        return primary_seen.has_value();
      },
  });
  EXPECT_EQ(seen_by_other_client, clipboard);
  EXPECT_EQ(primary_seen, "") << "the window owns no primary selection";
}

// What a shell command printed.
std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
      out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// Puts `bytes` on the server's clipboard as `type` through xclip, which
// serves it from the background until the server ends, and waits until the
// server knows xclip owns it.
bool xclip_offers(const std::string& display, const std::string& type, const std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / fmt::format("fendrel-clipboard-{}", ::getpid());
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const int started = std::system(fmt::format("DISPLAY={} timeout 60 xclip -selection clipboard -t {} -i {} "
                                              ">/dev/null 2>&1",
                                              display, type, file.string())
                                      .c_str());
  std::filesystem::remove(file);
  if (started != 0)
    return false;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (command_output(fmt::format("DISPLAY={} timeout 5 xclip -o -selection clipboard -t TARGETS 2>/dev/null",
                                   display))
            .find(type) != std::string::npos)
      return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::vector<std::uint8_t> pattern_bytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  return bytes;
}

// SDL reads only text from the clipboard; the shell's own reader brings the
// picture another program copied, whole, both when it comes in one piece and
// when its size makes the owner hand it over in pieces.
TEST_F(SdlShellTest, ACopiedPictureIsReadWholeInOnePieceOrInPieces) {
  struct Case {
    std::string type;
    std::size_t size;
    ImageFormat format;
  };
  for (const Case& c : {Case{"image/png", 3000, ImageFormat::Png}, Case{"image/jpg", 3u << 20, ImageFormat::Jpeg}}) {
    SCOPED_TRACE(c.type + " of " + std::to_string(c.size) + " bytes");
    const std::vector<std::uint8_t> bytes = pattern_bytes(c.size);
    ASSERT_TRUE(xclip_offers(m_server->display_name(), c.type, bytes));
    std::optional<ClipboardItem> item = m_platform->read_from_clipboard();
    ASSERT_TRUE(item);
    ASSERT_EQ(item->entries.size(), 1u);
    const auto* image = std::get_if<Image>(&item->entries[0]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->format(), c.format);
    EXPECT_TRUE(image->bytes() == bytes);
  }
  // Another program's text is read as text alone.
  const std::string words = "copied words";
  ASSERT_TRUE(xclip_offers(m_server->display_name(), "UTF8_STRING", {words.begin(), words.end()}));
  EXPECT_EQ(m_platform->read_from_clipboard(), ClipboardItem::new_string(words));
  // Text this program copied afterwards is read as text alone: its own
  // window, which answers only from the loop, is never asked for a picture.
  m_platform->write_to_clipboard(ClipboardItem::new_string("words"));
  EXPECT_EQ(m_platform->read_from_clipboard(), ClipboardItem::new_string("words"));
}

// A large text copied in another program comes whole, also when its owner
// hands it over in pieces (SDL alone gives nothing then).
TEST_F(SdlShellTest, ACopiedTextIsReadWholeAtAnySize) {
  for (const std::size_t size : {std::size_t{1'024'000}, std::size_t{1u << 20}, std::size_t{3u << 20}}) {
    SCOPED_TRACE(size);
    std::string text(size, 'a');
    for (std::size_t i = 0; i < size; ++i)
      text[i] = static_cast<char>('a' + (i * 7) % 26);
    text.replace(0, 3, "\xE2\x9C\x93");
    ASSERT_TRUE(xclip_offers(m_server->display_name(), "UTF8_STRING", {text.begin(), text.end()}));
    const std::optional<ClipboardItem> item = m_platform->read_from_clipboard();
    ASSERT_TRUE(item);
    const std::optional<std::string> read = item->text();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), text.size());
    EXPECT_TRUE(*read == text);
  }
}

// An owner that never answers, and a picture over the size limit, give no
// picture; neither holds the caller past the time limit.
TEST_F(SdlShellTest, AHangingOwnerOrAnOversizedPictureGivesNoPicture) {
  X11Clipboard reader(m_server->display_name(), {.timeout = 300ms, .total = 10s, .max_bytes = 1u << 20});
  m_client->own_selection("CLIPBOARD");
  EXPECT_EQ(reader.read().image, std::nullopt);

  for (std::size_t size : {std::size_t(1u << 20) + 1, std::size_t(3u << 20)}) {
    SCOPED_TRACE(size);
    X11Clipboard limited(m_server->display_name(), {.timeout = 10s, .total = 60s, .max_bytes = 1u << 20});
    ASSERT_TRUE(xclip_offers(m_server->display_name(), "image/png", pattern_bytes(size)));
    EXPECT_EQ(limited.read().image, std::nullopt);
  }
  // A picture at the limit is read.
  X11Clipboard at_limit(m_server->display_name(), {.timeout = 10s, .total = 60s, .max_bytes = 1u << 20});
  ASSERT_TRUE(xclip_offers(m_server->display_name(), "image/png", pattern_bytes(1u << 20)));
  const std::optional<Image> image = at_limit.read().image;
  ASSERT_TRUE(image);
  EXPECT_EQ(image->bytes().size(), std::size_t(1u << 20));
}

TEST_F(SdlShellTest, ClosingTheWindowEndsRun) {
  open_window();
  auto x_window = testing::x_window_of(m_window->sdl_window());
  ASSERT_NE(x_window, 0u);
  run({
      shows_quads(size(240, 160)),
      [&] {
        m_client->request_close(x_window);
        return false;
      },
  });
  EXPECT_EQ(m_closes, 1);
  EXPECT_EQ(m_window, nullptr);
}

TEST_F(SdlShellTest, ARefusedCloseRequestKeepsTheWindowAndTheNextOneAsksAgain) {
  open_window();
  auto x_window = testing::x_window_of(m_window->sdl_window());
  ASSERT_NE(x_window, 0u);
  int asked = 0;
  m_window->on_should_close([&] { return ++asked > 1; });
  run({
      shows_quads(size(240, 160)),
      [&] {
        m_client->request_close(x_window);
        return true;
      },
      [&] { return asked == 1; },
      [&] {
        EXPECT_EQ(m_closes, 0) << "the refused request keeps the window";
        EXPECT_NE(m_window, nullptr);
        m_client->request_close(x_window);
        return false;
      },
  });
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(m_closes, 1);
  EXPECT_EQ(m_window, nullptr);
}

TEST_F(SdlShellTest, EveryCursorStyleCanBeShown) {
  open_window();
  run({
      [this] {
        for (std::size_t style = 0; style < k_cursor_style_count; ++style)
          m_platform->set_cursor_style(static_cast<CursorStyle>(style));
        m_platform->hide_cursor_until_mouse_moves();
        m_client->move_pointer(30, 30);
        return true;
      },
      [this] { return !inputs_of_kind<MouseMoveEvent>().empty(); },
  });
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE) << "moving the pointer shows it again";
}

TEST_F(SdlShellTest, WorkFromOtherThreadsWakesTheLoop) {
  int answer = 0;
  std::optional<Task<void>> task;
  m_platform->run([&] {
    auto background = m_platform->background_executor();
    task = m_platform->foreground_executor().spawn([&, background]() mutable -> Task<void> {
      answer = co_await background.spawn([]() -> Task<int> { co_return 42; });
      m_platform->quit();
    });
  });
  task.reset();
  EXPECT_EQ(answer, 42);
}

// SDL drops queued events at times (making a window flushes some): a wake
// lost that way must not stop later ones. Here every queued user event is
// dropped right after work was queued for the main thread; a worker's
// result must still wake the loop, with no other event to turn it.
TEST_F(SdlShellTest, ALostWakeDoesNotStopLaterWakes) {
  int answer = 0;
  std::optional<Task<void>> task;
  m_platform->run([&] {
    auto background = m_platform->background_executor();
    task = m_platform->foreground_executor().spawn([&, background]() mutable -> Task<void> {
      answer = co_await background.spawn([]() -> Task<int> {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        co_return 42;
      });
      m_platform->quit();
    });
    SDL_FlushEvents(SDL_USEREVENT, SDL_LASTEVENT);
  });
  task.reset();
  EXPECT_EQ(answer, 42);
}

// By default the window keeps the picture on screen (here, under a software
// rasteriser, in a framebuffer of its own): a frame that shows the same
// picture is neither drawn nor presented, a bar that comes and goes costs
// its own few cells, and the screen shows each frame whole all the same.
TEST_F(SdlShellTest, RedrawsOnlyWhatChangedAndSkipsFramesThatShowTheSamePicture) {
  open_window(size(240, 160));
  EXPECT_NE(m_window->back_buffer_keeping(), BackBufferKeeping::None);
  const Bounds<ScaledPixels> bar{{ScaledPixels(100), ScaledPixels(50)}, {ScaledPixels(3), ScaledPixels(20)}};
  std::optional<ScreenColor> under_bar;
  SdlWindow::DrawRecord at_rest;
  int frames_at_rest = 0;
  constexpr std::int64_t k_small = 240 * 160 / 8;
  auto pixel = [this](int x, int y) -> std::optional<ScreenColor> {
    auto image = m_client->capture(x, y, 1, 1);
    if (!image)
      return std::nullopt;
    return image->at(0, 0);
  };
  run({
      shows_quads(size(240, 160)),
      [&] {
        under_bar = pixel(101, 60);
        at_rest = m_window->draw_record();
        frames_at_rest = m_frames;
        return under_bar.has_value();
      },
      // Frames keep coming (each asks for the next), with the same picture.
      [&] { return m_frames >= frames_at_rest + 5; },
      [&] {
        const SdlWindow::DrawRecord& now = m_window->draw_record();
        EXPECT_EQ(now.presented, at_rest.presented);
        EXPECT_GE(now.unchanged, at_rest.unchanged + 5);
        m_mark = bar;
        return true;
      },
      [&] {
        std::optional<ScreenColor> shown = pixel(101, 60);
        if (!shown || !near(*shown, k_mark))
          return false;
        EXPECT_GT(m_window->draw_record().pixels_drawn, 0);
        EXPECT_LE(m_window->draw_record().pixels_drawn, k_small);
        m_mark.reset();
        return true;
      },
      [&] {
        std::optional<ScreenColor> shown = pixel(101, 60);
        if (!shown || shown->r != under_bar->r || shown->g != under_bar->g || shown->b != under_bar->b)
          return false;
        EXPECT_LE(m_window->draw_record().pixels_drawn, k_small);
        return true;
      },
      shows_quads(size(240, 160)),
  });
}

// What a window that draws only what changed shows is what the reference
// window beside it, drawing every frame whole, shows: after the X server
// resized it from outside (as a window manager does; the driver's buffer
// takes the new size only when it is told), with frames skipped and drawn
// in part between the resizes.
TEST_F(SdlShellTest, ShowsTheWholeFramesPictureAfterResizesFromOutside) {
  open_window(size(240, 160));
  open_reference_window(size(240, 160));
  auto resize_both = [this](int width, int height) {
    m_client->resize(testing::x_window_of(m_window->sdl_window()), width, height);
    m_client->resize(testing::x_window_of(m_reference->window->sdl_window()), width, height);
  };
  run({
      shows_quads(size(240, 160)),
      shows_like_reference(size(240, 160)),
      // Wider and lower: the rows of a frame drawn into a buffer of the old
      // height would stand lower on the window.
      [&] {
        resize_both(300, 120);
        return true;
      },
      shows_like_reference(size(300, 120)),
      [&] {
        m_mark = Bounds<ScaledPixels>{{ScaledPixels(250), ScaledPixels(90)}, {ScaledPixels(30), ScaledPixels(20)}};
        return true;
      },
      shows_like_reference(size(300, 120)),
      [&] {
        resize_both(200, 180);
        m_mark.reset();
        return true;
      },
      shows_like_reference(size(200, 180)),
  });
}

// The server loses a window's pixels (here its background is painted over
// them, and the window is told, as when a window that covered it goes
// away) while its frames are skipped for showing the same picture, and
// again after a frame drawn in part: the window shows its whole picture
// again.
TEST_F(SdlShellTest, DrawsItsWholePictureAgainWhenTheServerLostItsPixels) {
  restart_platform(options_with_background());
  open_window(size(240, 160));
  open_reference_window(size(240, 160));
  int frames_at_rest = 0;
  auto lose_pixels = [this] {
    m_client->clear(testing::x_window_of(m_window->sdl_window()));
    return true;
  };
  run({
      shows_like_reference(size(240, 160)),
      [&] {
        frames_at_rest = m_frames;
        return true;
      },
      [&] { return m_frames >= frames_at_rest + 5; },
      lose_pixels,
      shows_like_reference(size(240, 160)),
      [&] {
        m_mark = Bounds<ScaledPixels>{{ScaledPixels(100), ScaledPixels(50)}, {ScaledPixels(3), ScaledPixels(20)}};
        return true;
      },
      shows_like_reference(size(240, 160)),
      lose_pixels,
      shows_like_reference(size(240, 160)),
  });
}

// A window opened while another one is up and skipping its frames shows
// its whole picture from its first frames on, and then what changes in it.
TEST_F(SdlShellTest, AWindowOpenedBesideAnotherShowsItsWholePicture) {
  open_window(size(240, 160));
  open_reference_window(size(240, 160));
  constexpr std::pair<int, int> k_beside{0, 300};
  auto beside_size = [this] { return m_beside ? m_beside->frame_size : Size<Pixels>{}; };
  int frames_at_rest = 0;
  run({
      shows_like_reference(size(240, 160)),
      [&] {
        frames_at_rest = m_frames;
        return true;
      },
      [&] { return m_frames >= frames_at_rest + 5; },
      [&] {
        m_beside = open_other_window(3, k_beside, size(240, 160), std::nullopt);
        return m_beside != nullptr;
      },
      shows_like_reference(k_beside, size(240, 160), beside_size),
      [&] {
        m_mark = Bounds<ScaledPixels>{{ScaledPixels(100), ScaledPixels(50)}, {ScaledPixels(3), ScaledPixels(20)}};
        return true;
      },
      shows_like_reference(k_beside, size(240, 160), beside_size),
      shows_like_reference(size(240, 160)),
  });
}

// The window opens in the background colour and keeps it until a frame is
// presented, instead of the black of a window the server has nothing for.
TEST_F(SdlShellTest, ShowsTheBackgroundBeforeTheFirstFrame) {
  restart_platform(options_with_background());
  open_window();
  // No frame is ever drawn.
  m_window->on_request_frame([](RequestFrameOptions) {});
  std::optional<Task<void>> poll;
  bool shown = false;
  m_platform->run([&] {
    auto foreground = m_platform->foreground_executor();
    poll = foreground.spawn([&, foreground]() mutable -> Task<void> {
      for (int attempt = 0; attempt < 100 && !shown; ++attempt) {
        co_await foreground.timer(50ms);
        auto image = m_client->capture(0, 0, 240, 160);
        if (!image)
          continue;
        m_last_colors = fmt::format("corner {}, middle {}, far corner {}", text_of(image->at(2, 2)),
                                    text_of(image->at(120, 80)), text_of(image->at(237, 157)));
        shown = near(image->at(2, 2), k_background) && near(image->at(120, 80), k_background) &&
                near(image->at(237, 157), k_background);
      }
      m_platform->quit();
    });
  });
  poll.reset();
  EXPECT_TRUE(shown) << m_last_colors;
}

// A frame that covers less than the window (here one drawn for the size the
// window had before a resize) has the background around it, not black.
TEST_F(SdlShellTest, ClearsAroundAFrameSmallerThanTheWindowToTheBackground) {
  restart_platform(options_with_background());
  open_window(size(240, 160));
  m_paint_size = size(240, 160);
  run({
      shows_quads(size(240, 160)),
      [this] {
        m_window->resize(size(320, 200));
        return true;
      },
      [this] {
        if (m_frame_size != size(320, 200))
          return false;
        auto image = m_client->capture(0, 0, 320, 200);
        if (!image)
          return false;
        m_last_colors = fmt::format("right {}, below {}, inside {}", text_of(image->at(300, 80)),
                                    text_of(image->at(120, 190)), text_of(image->at(5, 5)));
        return near(image->at(300, 80), k_background) && near(image->at(120, 190), k_background) &&
               near(image->at(5, 5), k_backdrop);
      },
  });
}

// An application id given to an open window reaches its WM_CLASS at once,
// not only the windows opened after it.
TEST_F(SdlShellTest, GivesAnOpenWindowItsApplicationIdAsWmClass) {
  open_window();
  auto x_window = testing::x_window_of(m_window->sdl_window());
  ASSERT_NE(x_window, 0u);
  const std::pair<std::string, std::string> expected{"fendrel-class-test", "fendrel-class-test"};
  std::optional<std::pair<std::string, std::string>> seen;
  run({
      [this] {
        m_window->set_app_id("fendrel-class-test");
        return true;
      },
      [&] {
        seen = m_client->window_class(x_window);
        return seen == expected;
      },
  });
  EXPECT_EQ(seen, expected);
}

// The desktop's Xft.dpi changes while a window is open (as `xrdb -merge`
// does it): the window takes the new scale, keeps its size in the server's
// pixels, and reports both.
TEST_F(SdlShellTest, ReportsAChangeOfTheDesktopScaleThroughTheResizeCallback) {
  open_window(size(240, 160));
  EXPECT_EQ(m_window->scale_factor(), 1.0f);
  run({
      shows_quads(size(240, 160)),
      [this] {
        auto merged = testing::merge_x_resources(m_server->display_name(), "Xft.dpi: 192\n");
        EXPECT_TRUE(merged) << merged.error().message;
        return true;
      },
      [this] { return m_resized_scale == 2.0f && m_frame_size == size(120, 80); },
  });
  EXPECT_EQ(m_resized, size(120, 80));
  EXPECT_EQ(m_window->scale_factor(), 2.0f);
  EXPECT_EQ(m_window->content_size(), size(120, 80));
}

// Whether what this thread allocates from now on counts in the leak check.
void leak_checks(bool on) {
#if defined(__SANITIZE_ADDRESS__)
  if (on)
    __lsan_enable();
  else
    __lsan_disable();
#else
  (void)on;
#endif
}

// The shell on Wayland: each case runs its own Xvfb with a Weston nested in
// it, whose seat is the X server's keyboard and pointer; the program sees
// only the compositor (DISPLAY unset). What the window draws is read from
// Weston's X window, where the desktop shell puts the window anywhere.
class WaylandShellTest : public SdlShellTest {
 protected:
  static constexpr int k_output_width = 640;
  static constexpr int k_output_height = 480;

  void SetUp() override { start_wayland(1); }

  void TearDown() override {
    SdlShellTest::TearDown();
    leak_checks(true);
  }

  void start_wayland(int scale) {
    // SDL 2.26's Wayland driver loses some of its own memory with each start
    // (its displays, data offers and libdecor frames), which it cannot name
    // without symbols; the X11 cases check the same shell code for leaks.
    leak_checks(false);
    start_server();
    if (HasFatalFailure())
      return;
    testing::WestonOptions options;
    options.x_display = m_server->display_name();
    options.width = k_output_width;
    options.height = k_output_height;
    options.scale = scale;
    auto weston = testing::WestonServer::start(options);
    ASSERT_TRUE(weston) << weston.error().message;
    m_weston = std::make_unique<testing::WestonServer>(std::move(*weston));
    m_scale = scale;
    auto made_default = m_weston->make_default_display();
    ASSERT_TRUE(made_default) << made_default.error().message;
    // The server runs with XvfbServer's default screen.
    auto ready = testing::ready_nested_compositor(*m_client, testing::XvfbOptions{}, options);
    ASSERT_TRUE(ready) << ready.error().message;
    auto platform = SdlPlatform::create();
    ASSERT_TRUE(platform) << platform.error().message << "\n" << m_weston->log();
    m_platform = std::move(*platform);
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "wayland");
  }

  // The window's content is the rectangle of the scene's backdrop colour
  // (its corners show it): the rows and columns with more of it than the
  // pointer, which Weston draws, could hold. Weston's background is far
  // from it.
  std::optional<std::pair<int, int>> content_origin(Size<Pixels> content) override {
    auto image = m_client->capture(0, 0, k_output_width * m_scale, k_output_height * m_scale);
    if (!image)
      return std::nullopt;
    std::vector<int> in_column(static_cast<std::size_t>(image->width)), in_row(static_cast<std::size_t>(image->height));
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x)
        if (near(image->at(x, y), k_backdrop)) {
          ++in_column[static_cast<std::size_t>(x)];
          ++in_row[static_cast<std::size_t>(y)];
        }
    const int pointer_size = 32 * m_scale;
    const auto first = [&](const std::vector<int>& counts) {
      return static_cast<int>(std::ranges::find_if(counts, [&](int n) { return n > pointer_size; }) - counts.begin());
    };
    const auto last = [&](const std::vector<int>& counts) {
      return static_cast<int>(counts.rend() - std::ranges::find_if(counts.rbegin(), counts.rend(),
                                                                  [&](int n) { return n > pointer_size; })) -
             1;
    };
    const int left = first(in_column), right = last(in_column), top = first(in_row), bottom = last(in_row);
    m_last_colors = fmt::format("the backdrop spans ({}, {}) to ({}, {})", left, top, right, bottom);
    // libdecor's title bar, as wide as the content and as light, may show
    // above it; the content ends the rectangle.
    const int height = static_cast<int>(content.height.value()) * m_scale;
    if (right - left + 1 != static_cast<int>(content.width.value()) * m_scale || bottom - top + 1 < height)
      return std::nullopt;
    return std::pair(left, bottom + 1 - height);
  }

  // Steps that click at `at` in the content (of 240 x 160), as a user gives
  // a window the keyboard (and the serial of an input event, which a
  // selection is set with), and wait until the window has it. The press
  // waits until the pointer is over the content: until libdecor's frame has
  // its input region, the frame lies over the whole window and takes a press
  // there.
  std::vector<Step> clicked_into_content(std::pair<int, int> at = {20, 20}) {
    return {
        [this, at] {
          auto origin = content_origin(size(240, 160));
          if (!origin || m_frame_size != size(240, 160))
            return false;
          m_client->move_pointer(origin->first + at.first, origin->second + at.second);
          return true;
        },
        [this] { return m_hovered; },
        [this] {
          m_client->button(1, true);
          return true;
        },
        [this] {
          m_client->button(1, false);
          return true;
        },
        [this] { return !inputs_of_kind<MouseUpEvent>().empty() && m_active; },
    };
  }
};

TEST_F(WaylandShellTest, DrawsADemoSceneAndRedrawsAtANewSize) {
  open_window(size(240, 160));
  EXPECT_EQ(m_window->scale_factor(), 1.0f);
  run({
      shows_quads(size(240, 160)),
      [this] {
        m_window->resize(size(320, 200));
        return true;
      },
      [this] { return m_resized == size(320, 200); },
      shows_quads(size(320, 200)),
  });
  EXPECT_EQ(m_window->content_size(), size(320, 200));
}

// A click and typed text given to Weston's window reach the Wayland window
// at the point of its content under the pointer.
TEST_F(WaylandShellTest, AClickAndTypedTextArrive) {
  open_window();
  run(then(clicked_into_content({50, 60}),
           then(typing({{"h", {}}, {"i", {"Shift_L"}}}),
                {[this] { return inputs_of_kind<KeyUpEvent>().size() >= 2; }})));
  Point<Pixels> at{Pixels(50), Pixels(60)};
  auto downs = inputs_of_kind<MouseDownEvent>();
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].position, at);
  EXPECT_EQ(downs[0].button, MouseButton::Left);
  EXPECT_EQ(*m_texts, (std::vector<std::string>{"h", "I"}));
}

// Weston draws no decorations and offers no server-side ones (it has no
// xdg-decoration manager, and no option gives it one), so the window's
// title bar and controls are libdecor's, with the plugin the setup
// installs: a band as wide as the content right above it, of one dark
// colour with the title's and the buttons' light strokes in it. Its close
// button, pressed as a user would, asks the window to close, and the loop
// ends with it. Weston places a new window at random with its content
// within the output and libdecor's title bar above the content, so a
// window placed at the top has its title bar off the output; it is moved
// down first, with Weston's own Super and drag.
TEST_F(WaylandShellTest, WithoutServerSideDecorationsLibdecorsTitleBarShowsAndItsCloseButtonCloses) {
  open_window(size(240, 160));
  // libdecor's title bar is 24 px high, its close button the 32 px at its
  // right end.
  constexpr int k_bar = 24;
  constexpr int k_room = 60;
  std::pair<int, int> origin;
  std::string bar_seen = "not read";
  run(then({shows_quads(size(240, 160)),
            [&] {
              auto found = content_origin(size(240, 160));
              if (!found)
                return false;
              origin = *found;
              if (origin.second >= k_room)
                return true;
              EXPECT_TRUE(m_client->key("Super_L", true));
              m_client->move_pointer(origin.first + 100, origin.second + 80);
              m_client->button(1, true);
              return true;
            },
            [&] {
              if (origin.second < k_room)
                m_client->move_pointer(origin.first + 100, origin.second + 80 + k_room);
              return true;
            },
            [&] {
              if (origin.second < k_room) {
                m_client->button(1, false);
                EXPECT_TRUE(m_client->key("Super_L", false));
              }
              return true;
            },
            [&] {
              auto found = content_origin(size(240, 160));
              if (!found || found->second < k_bar)
                return false;
              origin = *found;
              auto bar = m_client->capture(origin.first, origin.second - k_bar, 240, k_bar);
              if (!bar)
                return false;
              // The bar's own colour is what most of a row near its top shows.
              std::map<std::tuple<int, int, int>, int> counts;
              for (int x = 0; x < bar->width; ++x) {
                const ScreenColor c = bar->at(x, 3);
                ++counts[{c.r, c.g, c.b}];
              }
              const auto most = std::ranges::max_element(counts, {}, [](const auto& e) { return e.second; });
              const auto [r, g, b] = most->first;
              const ScreenColor fill{r, g, b};
              int light = 0;
              for (int y = 0; y < bar->height; ++y)
                for (int x = 0; x < bar->width; ++x) {
                  const ScreenColor c = bar->at(x, y);
                  if (c.r + c.g + c.b > fill.r + fill.g + fill.b + 3 * 96)
                    ++light;
                }
              bar_seen = fmt::format("bar colour {} on {} of 240 columns, {} light pixels", text_of(fill),
                                     most->second, light);
              return most->second > 150 && !near(fill, k_backdrop) &&
                     !(std::abs(fill.r - 0x20) <= 8 && std::abs(fill.g - 0x40) <= 8 && std::abs(fill.b - 0x60) <= 8) &&
                     light > 40;
            },
            [&] {
              m_client->move_pointer(origin.first + 240 - 16, origin.second - k_bar / 2);
              return true;
            },
            [&] {
              m_client->button(1, true);
              return true;
            },
            [&] {
              m_client->button(1, false);
              return true;
            }},
           {[] { return false; }}));
  EXPECT_EQ(m_closes, 1) << bar_seen;
  EXPECT_EQ(m_window, nullptr);
}

// Weston's --scale 2 reaches the window as a scale of 2, its content drawn
// at twice the size in the compositor's pixels.
class ScaledWaylandShellTest : public WaylandShellTest {
 protected:
  void SetUp() override { start_wayland(2); }
};

TEST_F(ScaledWaylandShellTest, ReportsTheCompositorsScale) {
  open_window(size(240, 160));
  run({[this] { return m_window->scale_factor() == 2.0f; }, shows_quads(size(240, 160))});
  EXPECT_EQ(m_window->scale_factor(), 2.0f);
  EXPECT_EQ(m_window->content_size(), size(240, 160));
}

// Text the window copies is what wl-paste, another Wayland client, reads;
// text wl-copy puts on the clipboard is what the window reads. wl-paste runs
// beside the loop, which answers it.
TEST_F(WaylandShellTest, ClipboardTextRoundTripsWithWlPasteAndWlCopy) {
  open_window();
  const std::string copied = "copied \xE2\x9C\x93 text";
  const std::string given = "text from wl-copy";
  std::atomic<bool> pasted = false;
  std::string seen_by_wl_paste;
  std::thread wl_paste;
  std::optional<ClipboardItem> read;
  // The click gives the window the serial that the selection is set with,
  // as a user's copy chord would.
  run(then(clicked_into_content(), {
      [&] {
        m_platform->write_to_clipboard(ClipboardItem::new_string(copied));
        wl_paste = std::thread([&] {
          seen_by_wl_paste = command_output("timeout 60 wl-paste --no-newline 2>&1");
          pasted = true;
        });
        return true;
      },
      [&] { return pasted.load(); },
      [&] { return std::system(fmt::format("timeout 60 wl-copy -- '{}'", given).c_str()) == 0; },
      [&] {
        read = m_platform->read_from_clipboard();
        return read == ClipboardItem::new_string(given);
      },
  }));
  if (wl_paste.joinable())
    wl_paste.join();
  EXPECT_EQ(seen_by_wl_paste, copied);
  EXPECT_EQ(read, ClipboardItem::new_string(given));
}

// Whether the thread `tid` of this process is blocked in poll (where the
// loop waits for the compositor), read from what the kernel says it is in.
bool blocked_in_poll(pid_t tid) {
  std::ifstream file(fmt::format("/proc/self/task/{}/syscall", tid));
  long call = -1;
  file >> call;
#if defined(SYS_poll)
  if (call == SYS_poll)
    return true;
#endif
  return call == SYS_ppoll;
}

// What wakes the loop while it waits for the compositor with a window open
// (work that other threads finish, the pointer's motion) gets through, and
// none of it leaves an object of the connection behind once the connection
// ends: SDL's own wait, woken so, sends the compositor a sync and never
// frees its callback. The leak check at the program's end finds such
// objects; it counts the workers' allocations, and the main thread's while
// the loop waits here.
TEST_F(WaylandShellTest, WakesWhileTheLoopWaitsLeaveNoObjectOfTheConnectionBehind) {
  open_window(size(240, 160));
  std::pair<int, int> origin;
  run({shows_quads(size(240, 160)), [&] {
         auto found = content_origin(size(240, 160));
         if (found)
           origin = *found;
         return found.has_value();
       }});
  ASSERT_FALSE(m_timed_out);
  // From now on the window asks for no frame: the loop waits for events.
  m_window->on_request_frame([](RequestFrameOptions) {});
  // Cases run on the process's first thread, whose id is the process's.
  const pid_t loop_thread = ::getpid();
  ASSERT_TRUE(std::ifstream(fmt::format("/proc/self/task/{}/syscall", loop_thread)).good());
  constexpr int k_wakes = 20;
  int woken = 0;
  std::optional<Task<void>> wakes;
  std::optional<Task<void>> watchdog;
  m_platform->run([&] {
    auto foreground = m_platform->foreground_executor();
    auto background = m_platform->background_executor();
    wakes = foreground.spawn([&, background]() mutable -> Task<void> {
      // Off again when the task ends, also when the watchdog drops it.
      struct MainThreadCounted {
        MainThreadCounted() { leak_checks(true); }
        MainThreadCounted(const MainThreadCounted&) = delete;
        MainThreadCounted& operator=(const MainThreadCounted&) = delete;
        ~MainThreadCounted() { leak_checks(false); }
      } counted;
      for (int i = 0; i < k_wakes; ++i) {
        m_client->move_pointer(origin.first + 20 + 10 * (i % 2), origin.second + 20);
        // The job ends, and so wakes the loop, only once the loop waits.
        co_await background.spawn([loop_thread]() -> Task<void> {
          for (int tries = 0; tries < 10'000 && !blocked_in_poll(loop_thread); ++tries)
            std::this_thread::sleep_for(1ms);
          co_return;
        });
        ++woken;
      }
      m_platform->quit();
    });
    watchdog = foreground.spawn([this, foreground]() mutable -> Task<void> {
      co_await foreground.timer(60s);
      m_timed_out = true;
      m_platform->quit();
    });
  });
  wakes.reset();
  watchdog.reset();
  EXPECT_FALSE(m_timed_out) << "the loop slept through a wake";
  EXPECT_EQ(woken, k_wakes);
}

// A key held while the loop waits for the compositor, with no frame asked
// for, repeats: on Wayland the repeats are SDL's, made when it pumps, and
// the loop's wait lets it pump in time.
TEST_F(WaylandShellTest, AHeldKeyRepeatsWhileTheLoopWaits) {
  open_window();
  run(clicked_into_content());
  ASSERT_FALSE(m_timed_out);
  m_window->on_request_frame([](RequestFrameOptions) {});
  constexpr int k_repeats = 3;
  std::atomic<int> repeats = 0;
  m_window->on_input([&repeats](PlatformInput input) {
    if (auto* down = input.get_if<KeyDownEvent>(); down != nullptr && down->is_held)
      ++repeats;
    return DispatchEventResult{};
  });
  bool repeated_while_waiting = false;
  std::optional<Task<void>> held;
  m_platform->run([&] {
    auto background = m_platform->background_executor();
    held = m_platform->foreground_executor().spawn([&, background]() mutable -> Task<void> {
      EXPECT_TRUE(m_client->key("a", true));
      // Nothing else wakes the loop until the repeats are in, or the job
      // gives up (the wake then lets SDL make every repeat that is due).
      repeated_while_waiting = co_await background.spawn([&repeats]() -> Task<bool> {
        for (int tries = 0; tries < 10'000 && repeats < k_repeats; ++tries)
          std::this_thread::sleep_for(1ms);
        co_return repeats >= k_repeats;
      });
      EXPECT_TRUE(m_client->key("a", false));
      m_platform->quit();
    });
  });
  held.reset();
  EXPECT_TRUE(repeated_while_waiting) << "the key repeated " << repeats << " times, only once the loop woke";
}

// Puts DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER and XDG_RUNTIME_DIR back as they were when
// the case ends, so the cases after it in the process find them unchanged.
class DisplayVariables {
 public:
  DisplayVariables() {
    for (std::size_t i = 0; i < k_names.size(); ++i) {
      if (const char* value = std::getenv(k_names[i]))
        m_saved[i] = value;
    }
  }
  DisplayVariables(const DisplayVariables&) = delete;
  DisplayVariables& operator=(const DisplayVariables&) = delete;
  ~DisplayVariables() {
    for (std::size_t i = 0; i < k_names.size(); ++i) {
      if (m_saved[i])
        EXPECT_TRUE(base::system::setenv(k_names[i], *m_saved[i]));
      else
        EXPECT_TRUE(base::system::unsetenv(k_names[i]));
    }
  }

  static void set(const char* name, std::optional<std::string> value) {
    if (value)
      ASSERT_TRUE(base::system::setenv(name, *value));
    else
      ASSERT_TRUE(base::system::unsetenv(name));
  }

 private:
  static constexpr std::array<const char*, 4> k_names = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                                         "XDG_RUNTIME_DIR"};
  std::array<std::optional<std::string>, 4> m_saved;
};

// With no display to reach the shell fails at once, naming what DISPLAY and
// WAYLAND_DISPLAY hold, instead of running on SDL's offscreen driver forever.
TEST(SdlPlatformStart, FailsPromptlyNamingTheDisplayVariablesWhenNoDisplayAnswers) {
  struct Case {
    std::optional<std::string> display;
    std::optional<std::string> wayland_display;
    std::string message;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt,
       "no display to open windows on: DISPLAY is unset and WAYLAND_DISPLAY is unset"},
      {":65000", std::nullopt, "no display to open windows on: DISPLAY=:65000 does not answer and WAYLAND_DISPLAY is unset"},
      {"", "/nonexistent/wayland-65000",
       "no display to open windows on: DISPLAY is unset and WAYLAND_DISPLAY=/nonexistent/wayland-65000 does not answer"},
  };
  DisplayVariables restore;
  DisplayVariables::set("SDL_VIDEODRIVER", std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    DisplayVariables::set("DISPLAY", c.display);
    DisplayVariables::set("WAYLAND_DISPLAY", c.wayland_display);
    auto started_at = std::chrono::steady_clock::now();
    auto platform = SdlPlatform::create();
    auto took = std::chrono::steady_clock::now() - started_at;
    const char* driver = SDL_GetCurrentVideoDriver();
    ASSERT_FALSE(platform) << "the platform started on driver " << (driver != nullptr ? driver : "none");
    EXPECT_EQ(platform.error().message, c.message);
    EXPECT_LT(took, 2s) << "starting hangs instead of failing";
  }
}

// SDL's Wayland driver crashes on a compositor without a seat, so Wayland is
// taken only from one that offers a seat: a headless Weston (no keyboard, no
// pointer) gives way to X11, or to a failure naming why; a Weston with a
// seat is taken before X11.
TEST(SdlPlatformStart, TakesWaylandOnlyFromACompositorWithASeat) {
  auto server = XvfbServer::start();
  ASSERT_TRUE(server) << server.error().message;
  testing::WestonOptions options;
  options.backend = testing::WestonBackend::headless;
  auto headless = testing::WestonServer::start(options);
  ASSERT_TRUE(headless) << headless.error().message;
  options.backend = testing::WestonBackend::nested_x11;
  options.x_display = server->display_name();
  auto nested = testing::WestonServer::start(options);
  ASSERT_TRUE(nested) << nested.error().message;
  struct Case {
    const testing::WestonServer* compositor;
    std::optional<std::string> display;
    std::optional<std::string> driver_named;
    // The driver taken, or the failure when none.
    std::string outcome;
  };
  const std::string no_seat = "WAYLAND_DISPLAY=wayland-test offers no seat (no keyboard or pointer)";
  const Case cases[] = {
      {&*headless, std::nullopt, std::nullopt, "no display to open windows on: DISPLAY is unset and " + no_seat},
      {&*headless, server->display_name(), std::nullopt, "x11"},
      {&*headless, server->display_name(), "wayland",
       "cannot start SDL's video: SDL_VIDEODRIVER=wayland and " + no_seat},
      {&*nested, std::nullopt, std::nullopt, "wayland"},
      {&*nested, server->display_name(), std::nullopt, "wayland"},
  };
  DisplayVariables restore;
  // SDL's Wayland driver loses some of its own memory (see WaylandShellTest).
  leak_checks(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} Weston, DISPLAY {}, SDL_VIDEODRIVER {}",
                             c.compositor == &*headless ? "headless" : "nested", c.display.value_or("unset"),
                             c.driver_named.value_or("unset")));
    ASSERT_TRUE(c.compositor->make_default_display());
    DisplayVariables::set("DISPLAY", c.display);
    DisplayVariables::set("SDL_VIDEODRIVER", c.driver_named);
    auto platform = SdlPlatform::create();
    if (platform) {
      const char* driver = SDL_GetCurrentVideoDriver();
      EXPECT_EQ(driver != nullptr ? std::string(driver) : "none", c.outcome);
    } else {
      EXPECT_EQ(platform.error().message, c.outcome);
    }
  }
  leak_checks(true);
}

// A driver the user names is taken as it is; when it cannot start, SDL's
// reason comes back.
TEST(SdlPlatformStart, FailsWithSdlsReasonWhenTheNamedDriverCannotStart) {
  DisplayVariables restore;
  ASSERT_TRUE(base::system::setenv("DISPLAY", ":65000"));
  ASSERT_TRUE(base::system::unsetenv("WAYLAND_DISPLAY"));
  ASSERT_TRUE(base::system::setenv("SDL_VIDEODRIVER", "x11"));
  auto platform = SdlPlatform::create();
  ASSERT_FALSE(platform);
  EXPECT_TRUE(platform.error().message.starts_with("cannot start SDL's video: ")) << platform.error().message;
  EXPECT_GT(platform.error().message.size(), std::string_view("cannot start SDL's video: ").size());
}

}  // namespace
}  // namespace fendrel::sdl
