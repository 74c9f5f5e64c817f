// The terminal's pointer and wheel: local selection and scrolling, or
// reports to the program that asked for the mouse.
#include <algorithm>
#include <cmath>

#include "desktop/terminal/input.h"
#include "desktop/terminal/view.h"
#include "fendrel/window/window.h"

namespace desktop::terminal::view {

namespace {

std::optional<std::uint8_t> button_code(fendrel::MouseButton button) {
  switch (button) {
    case fendrel::MouseButton::Left:
      return 0;
    case fendrel::MouseButton::Middle:
      return 1;
    case fendrel::MouseButton::Right:
      return 2;
    default:
      return std::nullopt;
  }
}

}  // namespace

// Maps a position to the nearest cell, so a point outside the grid gives an edge cell and a drag
// can go on there. With cells 8 wide and the origin at 0, x = 21 gives 2.625: column 2, right
// half.
std::optional<TerminalView::Cell> TerminalView::cell_at(fendrel::Point<fendrel::Pixels> position) const {
  // Rules out division by zero, and a limit of -1 below, which could not be converted to an
  // unsigned index.
  if (!m_layout || m_layout->cell_width <= 0 || m_layout->line_height <= 0 || m_layout->columns == 0 ||
      m_layout->lines == 0)
    return std::nullopt;
  const float fx = std::max(0.0f, (position.x.value() - m_layout->origin.x.value()) / m_layout->cell_width);
  const float fy = std::max(0.0f, (position.y.value() - m_layout->origin.y.value()) / m_layout->line_height);
  if (!std::isfinite(fx) || !std::isfinite(fy))
    return std::nullopt;
  Cell cell;
  cell.column = static_cast<std::uint32_t>(std::min<float>(std::floor(fx), m_layout->columns - 1.0f));
  cell.row = static_cast<std::uint32_t>(std::min<float>(std::floor(fy), m_layout->lines - 1.0f));
  cell.side = fx - std::floor(fx) >= 0.5f ? core::Side::Right : core::Side::Left;
  return cell;
}

void TerminalView::mouse_down(const fendrel::MouseDownEvent& event, fendrel::Window* window,
                              fendrel::Context<TerminalView>& cx) {
  if (window != nullptr)
    window->focus(m_focus_handle);
  cx.emit(TerminalEvent::Activate);
  std::optional<Cell> cell = cell_at(event.position);
  if (!cell)
    return;
  const core::Modes current = modes();
  // Shift keeps the pointer local even when the program has asked for the mouse.
  if (!current.any_mouse() || event.modifiers.shift) {
    if (event.button == fendrel::MouseButton::Left) {
      core::Term& term = m_session.term();
      term.lock().lock();
      // Anchors use terminal lines, not rows of the view: with the view scrolled back 5 lines, row
      // 2 is line -3. Both values are made signed before subtracting, and the offset is read under
      // the lock.
      const core::Anchor anchor{
          core::Point{static_cast<std::int32_t>(cell->row) - static_cast<std::int32_t>(term.display_offset()),
                      cell->column},
          cell->side};
      // Shift extends an existing selection. Otherwise the click count picks the kind, and the new
      // selection starts with both ends on the same anchor.
      if (event.modifiers.shift && term.selection()) {
        term.extend_selection(anchor);
      } else {
        const core::SelectionKind kind = event.click_count >= 3   ? core::SelectionKind::Lines
                                         : event.click_count == 2 ? core::SelectionKind::Semantic
                                                                  : core::SelectionKind::Simple;
        term.set_selection(core::Selection{kind, anchor, anchor});
      }
      term.lock().unlock();
      m_selecting = true;
      cx.notify();
    } else if (event.button == fendrel::MouseButton::Right) {
      // A right click copies the selection if it has text and pastes if it does not.
      if (!copy(cx))
        paste(cx);
    }
    return;
  }
  std::optional<std::uint8_t> code = button_code(event.button);
  if (!code)
    return;
  // The button and cell are kept for the moves and the release that follow: moves need the
  // button's code, and the release falls back on the cell.
  m_reporting = true;
  m_report_button = *code;
  m_report_cell = {cell->column, cell->row};
  if (auto bytes = input::mouse_report(*code, true, cell->column, cell->row, event.modifiers, current))
    send(std::move(*bytes));
}

void TerminalView::mouse_move(const fendrel::MouseMoveEvent& event, bool hovered,
                              fendrel::Context<TerminalView>& cx) {
  if (m_selecting) {
    // The button is no longer held, so the release happened without reaching mouse_up; the drag
    // ends here.
    if (event.pressed_button != fendrel::MouseButton::Left) {
      m_selecting = false;
      return;
    }
    std::optional<Cell> cell = cell_at(event.position);
    if (!cell)
      return;
    core::Term& term = m_session.term();
    term.lock().lock();
    // Above or below the grid, each move event scrolls by one line. This comes before the anchor
    // is computed, so that the anchor uses the new display offset. The layout is present, as
    // cell_at has just returned a cell.
    const float top = m_layout->origin.y.value();
    if (event.position.y.value() < top)
      term.scroll_display(1);
    else if (event.position.y.value() > top + m_layout->lines * m_layout->line_height)
      term.scroll_display(-1);
    if (term.selection()) {
      term.extend_selection(core::Anchor{
          core::Point{static_cast<std::int32_t>(cell->row) - static_cast<std::int32_t>(term.display_offset()),
                      cell->column},
          cell->side});
    }
    term.lock().unlock();
    cx.notify();
    return;
  }
  if (!m_reporting && !hovered)
    return;
  const core::Modes current = modes();
  std::uint8_t code = 0;
  if (m_reporting) {
    // With a button held, either drag or motion mode is enough; without one, motion mode is
    // required.
    if (!current.mouse_drag && !current.mouse_motion)
      return;
    // Adding 32 marks motion, so a drag with the left button is 32 and one with the right is 34.
    // The 35 below is motion with no button, 32 + 3.
    code = static_cast<std::uint8_t>(m_report_button + 32);
  } else {
    if (!current.mouse_motion)
      return;
    code = 35;
  }
  std::optional<Cell> cell = cell_at(event.position);
  if (!cell)
    return;
  const std::pair<std::uint32_t, std::uint32_t> at{cell->column, cell->row};
  // Moves within one cell are not repeated, so the program gets a report per cell entered, not per
  // pixel.
  if (at == m_report_cell)
    return;
  m_report_cell = at;
  if (auto bytes = input::mouse_report(code, true, cell->column, cell->row, event.modifiers, current))
    send(std::move(*bytes));
}

void TerminalView::mouse_up(const fendrel::MouseUpEvent& event, fendrel::Context<TerminalView>&) {
  m_selecting = false;
  if (!m_reporting)
    return;
  m_reporting = false;
  // If the position has no cell, the last reported one stands in, so the program can still be told
  // of the release.
  std::pair<std::uint32_t, std::uint32_t> at = m_report_cell;
  if (std::optional<Cell> cell = cell_at(event.position))
    at = {cell->column, cell->row};
  if (auto bytes = input::mouse_report(m_report_button, false, at.first, at.second, event.modifiers, modes()))
    send(std::move(*bytes));
}

void TerminalView::scroll(const fendrel::ScrollWheelEvent& event, fendrel::Context<TerminalView>& cx) {
  if (!m_layout)
    return;
  float lines = event.delta.is_pixels() ? event.delta.pixel_delta().y.value() / m_layout->line_height
                                        : event.delta.line_delta().y;
  // Catches a division by a zero line height before the value can spoil the kept remainder.
  if (!std::isfinite(lines))
    return;
  // Fractions add up across events: three of 0.4 give 0.4, 0.8, then 1.2, which scrolls one line
  // and keeps 0.2. Truncation goes toward zero, so both directions behave alike.
  lines += m_scroll_remainder;
  const float whole = std::trunc(lines);
  if (whole == 0) {
    m_scroll_remainder = lines;
    return;
  }
  m_scroll_remainder = lines - whole;
  // A wheel turn never asks for more lines than the scrollback holds.
  const auto n = static_cast<std::int64_t>(std::clamp(whole, -20000.0f, 20000.0f));
  const core::Modes current = modes();
  const bool shift = event.modifiers.shift;
  if (current.any_mouse() && !shift) {
    std::optional<Cell> cell = cell_at(event.position);
    if (!cell)
      return;
    const auto code = static_cast<std::uint8_t>(n > 0 ? 64 : 65);
    // One report goes out per line, limited to four screens: at 24 lines, at most 96. The same
    // limit holds for the arrow keys below.
    for (std::int64_t i = 0; i < std::min<std::int64_t>(std::abs(n), m_layout->lines * 4); ++i) {
      if (auto bytes = input::mouse_report(code, true, cell->column, cell->row, event.modifiers, modes()))
        send(std::move(*bytes));
    }
    return;
  }
  // The wheel becomes arrow keys here, in the form the cursor-key mode calls for, as letter_key
  // does for real ones.
  if (!shift && current.alt_screen && current.alternate_scroll) {
    const char* arrow = n > 0 ? (current.app_cursor ? "\x1bOA" : "\x1b[A") : (current.app_cursor ? "\x1bOB" : "\x1b[B");
    std::string bytes;
    for (std::int64_t i = 0; i < std::min<std::int64_t>(std::abs(n), m_layout->lines * 4); ++i)
      bytes += arrow;
    send(std::move(bytes));
    return;
  }
  // What is left, including any turn with Shift held, moves the local view; a positive count goes
  // the same way as Page Up.
  core::Term& term = m_session.term();
  term.lock().lock();
  term.scroll_display(n);
  term.lock().unlock();
  cx.notify();
}

}  // namespace desktop::terminal::view
