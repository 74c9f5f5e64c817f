// One terminal in a window: owns its session, applies the emulator's
// events, writes input to the shell, tracks the shell's status and answers
// keys, the pointer, the wheel and the input method.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/terminal/core.h"
#include "desktop/terminal/session.h"
#include "fendrel/app/app.h"
#include "fendrel/color/hsla.h"
#include "fendrel/executor/task.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/platform/input_event.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/focus.h"

namespace desktop::terminal::view {

// What a view tells its owner.
enum class TerminalEvent : std::uint8_t { Exited, Close, Activate };

// `Running`, or exited with the code from the shell's child-exit report.
struct Status {
  bool running = true;
  std::optional<std::int32_t> exit_code;
  friend bool operator==(const Status&, const Status&) = default;
};

// The grid of the last frame, written by the grid element.
struct Layout {
  fendrel::Point<fendrel::Pixels> origin;
  float cell_width = 0;
  float line_height = 0;
  std::uint16_t columns = 0;
  std::uint16_t lines = 0;
};

// 8-bit RGB of an HSL colour, alpha dropped.
core::Rgb to_rgb(fendrel::Hsla color);

// Events applied per update of the view.
inline constexpr std::size_t k_batch = 256;

// Threading: main-thread-only (an entity).
class TerminalView {
 public:
  static fendrel::Entity<TerminalView> create(fendrel::App& app, std::uint64_t id, std::filesystem::path cwd,
                                              session::Spawned spawned);
  TerminalView(std::uint64_t id, std::filesystem::path cwd, session::Spawned spawned,
               fendrel::Context<TerminalView>& cx);

  std::uint64_t id() const { return m_id; }
  const std::filesystem::path& cwd() const { return m_cwd; }
  session::Session& session() { return m_session; }
  const session::Session& session() const { return m_session; }
  const fendrel::FocusHandle& focus_handle() const { return m_focus_handle; }
  const Status& status() const { return m_status; }
  bool ready() const { return m_ready; }
  const std::optional<std::string>& marked_text() const { return m_marked_text; }
  const std::optional<Layout>& layout() const { return m_layout; }
  void set_layout(Layout layout) { m_layout = layout; }
  const std::optional<fendrel::Bounds<fendrel::Pixels>>& cursor_bounds() const { return m_cursor_bounds; }
  void set_cursor_bounds(std::optional<fendrel::Bounds<fendrel::Pixels>> bounds) { m_cursor_bounds = bounds; }

  // Scrolls to the live screen, clears the selection, sends the bytes.
  void input(std::string bytes, fendrel::Context<TerminalView>& cx);
  // Sends the bytes once the shell has printed something (at the latest
  // about 3.15 s from now).
  void type_when_ready(std::string bytes, fendrel::Context<TerminalView>& cx);
  // Applies events of the emulator in order.
  void apply(std::vector<core::Event>& batch, fendrel::Context<TerminalView>& cx);

  // The root: "terminal-{id}" with the key context "TavrolithTerminal" and
  // the grid element as its only child.
  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::Context<TerminalView>& cx);

  // Keys (the root's key-down listener): true when the key stops here.
  bool key_down(const fendrel::KeyDownEvent& event, fendrel::Context<TerminalView>& cx);
  bool copy(fendrel::Context<TerminalView>& cx);
  void paste(fendrel::Context<TerminalView>& cx);

  // The pointer and the wheel, fed by the grid element's listeners.
  void mouse_down(const fendrel::MouseDownEvent& event, fendrel::Window* window, fendrel::Context<TerminalView>& cx);
  void mouse_move(const fendrel::MouseMoveEvent& event, bool hovered, fendrel::Context<TerminalView>& cx);
  void mouse_up(const fendrel::MouseUpEvent& event, fendrel::Context<TerminalView>& cx);
  void scroll(const fendrel::ScrollWheelEvent& event, fendrel::Context<TerminalView>& cx);

  // The input method's operations.
  void replace_text(std::string_view text, fendrel::Context<TerminalView>& cx);
  void replace_and_mark_text(std::string_view text, fendrel::Context<TerminalView>& cx);
  void unmark_text(fendrel::Context<TerminalView>& cx);
  std::optional<std::size_t> marked_length_utf16() const;

 private:
  struct Cell {
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    core::Side side = core::Side::Left;
  };
  std::optional<Cell> cell_at(fendrel::Point<fendrel::Pixels> position) const;
  void apply_exit(fendrel::Context<TerminalView>& cx);
  void answer_color(const core::event::ColorQuery& query, fendrel::App& app);
  core::Modes modes() const;
  void send(std::string bytes) const { (void)m_session.write(std::move(bytes)); }

  std::uint64_t m_id;
  std::filesystem::path m_cwd;
  session::Session m_session;
  fendrel::Task<void> m_pump;
  fendrel::FocusHandle m_focus_handle;
  Status m_status;
  std::optional<std::int32_t> m_exit_code;
  bool m_ready = false;
  // The shell has shown a reader something: the terminal has its node.
  bool m_shown_to_reader = false;
  std::optional<std::string> m_marked_text;
  std::optional<Layout> m_layout;
  std::optional<fendrel::Bounds<fendrel::Pixels>> m_cursor_bounds;
  bool m_reporting = false;
  std::uint8_t m_report_button = 0;
  std::pair<std::uint32_t, std::uint32_t> m_report_cell{0, 0};
  bool m_selecting = false;
  float m_scroll_remainder = 0;
};

}  // namespace desktop::terminal::view
