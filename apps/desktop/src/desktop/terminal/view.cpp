/*
 * Links one terminal's emulator and shell to the app. A coroutine started by the constructor takes
 * emulator events off a channel and hands them in batches to `apply`, which asks for redraws,
 * sends replies to the shell or ends the session. Text for the shell goes through `input`, either
 * at once or after a wait for its first output. The emulator has its own lock, taken here around
 * each access and released before anything is written to the session. When the shell ends, the
 * status changes once and an event tells the owner.
 */
#include "desktop/terminal/view.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "desktop/terminal/element.h"
#include "fendrel/app/async_context.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::terminal::view {

namespace {

using namespace std::chrono_literals;

// Events come in batches: the first awaited, the rest already queued.
fendrel::Task<void> pump_events(fendrel::WeakEntity<TerminalView> weak, fendrel::AsyncApp async,
                                fendrel::Receiver<core::Event> receiver) {
  // Ends when the channel closes or the view is gone; the weak handle keeps the pump from holding
  // the view alive.
  for (;;) {
    std::optional<core::Event> first = co_await receiver.recv();
    if (!first)
      co_return;
    std::vector<core::Event> batch;
    batch.push_back(std::move(*first));
    // `try_recv` does not wait, so a batch is whatever has queued up: 600 waiting events become
    // updates of 256, 256 and 88.
    while (batch.size() < k_batch) {
      std::optional<core::Event> more = receiver.try_recv();
      if (!more)
        break;
      batch.push_back(std::move(*more));
    }
    auto applied = async.update_entity(
        weak, [&](TerminalView& view, fendrel::Context<TerminalView>& cx) { view.apply(batch, cx); });
    if (!applied)
      co_return;
  }
}

fendrel::Task<void> type_later(fendrel::WeakEntity<TerminalView> weak, fendrel::AsyncApp async, std::string bytes) {
  // 60 checks 50 ms apart make 3 s, and the settling time brings it to 3.15 s. A shell that stays
  // silent gets the bytes anyway.
  for (int check = 0; check < 60; ++check) {
    auto ready = async.update_entity(weak, [](TerminalView& view, fendrel::Context<TerminalView>&) { return view.ready(); });
    if (!ready || *ready)
      break;
    fendrel::Task<void> wait = async.background_executor().timer(50ms);
    co_await std::move(wait);
  }
  // A prompt that has just begun gets time to finish.
  fendrel::Task<void> settle = async.background_executor().timer(150ms);
  co_await std::move(settle);
  // If the view went away during the wait, the bytes are dropped, so the result needs no handling.
  auto typed = async.update_entity(
      weak, [&](TerminalView& view, fendrel::Context<TerminalView>& cx) { view.input(std::move(bytes), cx); });
  static_cast<void>(typed);
}

}  // namespace

// Hue is in turns and wraps, so 1.25 counts as 0.25. For hue 0.5, saturation 1 and lightness 0.5,
// chroma is 1, `t` 3 and `x` 1, which gives (0, 255, 255).
core::Rgb to_rgb(fendrel::Hsla color) {
  const float h = color.h - std::floor(color.h);
  const float s = std::clamp(color.s, 0.0f, 1.0f);
  const float l = std::clamp(color.l, 0.0f, 1.0f);
  const float chroma = (1 - std::fabs(2 * l - 1)) * s;
  const float t = h * 6;
  const float x = chroma * (1 - std::fabs(std::fmod(t, 2.0f) - 1));
  const float base = l - chroma / 2;
  float r = 0;
  float g = 0;
  float b = 0;
  switch (static_cast<int>(std::floor(t))) {
    case 0:
    // A tiny negative hue can round to exactly 1 after wrapping, making `t` 6, which is the same
    // red as 0.
    case 6:
      r = chroma, g = x;
      break;
    case 1:
      r = x, g = chroma;
      break;
    case 2:
      g = chroma, b = x;
      break;
    case 3:
      g = x, b = chroma;
      break;
    case 4:
      r = x, b = chroma;
      break;
    default:
      r = chroma, b = x;
      break;
  }
  auto channel = [&](float v) {
    const float scaled = std::round(std::clamp(v + base, 0.0f, 1.0f) * 255.0f);
    return static_cast<std::uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
  };
  return core::Rgb{channel(r), channel(g), channel(b)};
}

fendrel::Entity<TerminalView> TerminalView::create(fendrel::App& app, std::uint64_t id, std::filesystem::path cwd,
                                                   session::Spawned spawned) {
  return app.new_entity<TerminalView>([&](fendrel::Context<TerminalView>& cx) {
    return TerminalView(id, std::move(cwd), std::move(spawned), cx);
  });
}

TerminalView::TerminalView(std::uint64_t id, std::filesystem::path cwd, session::Spawned spawned,
                           fendrel::Context<TerminalView>& cx)
    : m_id(id),
      m_cwd(std::move(cwd)),
      m_session(std::move(spawned.first)),
      m_focus_handle(cx.app().focus_handles()) {
  // Kept in a member and not detached, which ties the pump to the view.
  m_pump = cx.spawn([receiver = std::move(spawned.second)](fendrel::WeakEntity<TerminalView> weak,
                                                            fendrel::AsyncApp& async) mutable {
    return pump_events(std::move(weak), async, std::move(receiver));
  });
}

core::Modes TerminalView::modes() const {
  core::Term& term = m_session.term();
  term.lock().lock();
  core::Modes modes = term.modes();
  term.lock().unlock();
  return modes;
}

void TerminalView::input(std::string bytes, fendrel::Context<TerminalView>& cx) {
  core::Term& term = m_session.term();
  // Released before `send`, so the write does not hold up others waiting for the emulator.
  term.lock().lock();
  term.scroll_to_bottom();
  term.clear_selection();
  term.lock().unlock();
  send(std::move(bytes));
  cx.notify();
}

void TerminalView::type_when_ready(std::string bytes, fendrel::Context<TerminalView>& cx) {
  if (m_ready) {
    input(std::move(bytes), cx);
    return;
  }
  cx.spawn([bytes = std::move(bytes)](fendrel::WeakEntity<TerminalView> weak, fendrel::AsyncApp& async) mutable {
      return type_later(std::move(weak), async, std::move(bytes));
    }).detach();
}

void TerminalView::answer_color(const core::event::ColorQuery& query, fendrel::App& app) {
  core::Term& term = m_session.term();
  term.lock().lock();
  std::optional<core::Rgb> rgb = term.color_override(query.index);
  term.lock().unlock();
  // A colour set in the emulator wins over the theme's.
  if (!rgb) {
    const auto palette = app.has_global<tavrolith_ui::theme::Palette>()
                             ? app.global<tavrolith_ui::theme::Palette>()
                             : tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true);
    rgb = to_rgb(element::Colors::from_palette(palette).indexed(query.index));
  }
  send(query.reply(*rgb));
}

void TerminalView::apply(std::vector<core::Event>& batch, fendrel::Context<TerminalView>& cx) {
  for (core::Event& event : batch) {
    if (std::holds_alternative<core::event::Wakeup>(event)) {
      m_ready = true;
      // Cleared before the redraw is requested, so a flag set again by later output is not wiped
      // here.
      m_session.wakeup_pending().store(false);
      cx.notify();
    } else if (auto* write = std::get_if<core::event::PtyWrite>(&event)) {
      send(std::move(write->text));
    } else if (auto* color = std::get_if<core::event::ColorQuery>(&event)) {
      answer_color(*color, cx.app());
    } else if (auto* size = std::get_if<core::event::SizeQuery>(&event)) {
      const session::Size& s = m_session.size();
      send(size->reply(s.lines, s.columns, s.cell_width, s.cell_height));
    } else if (auto* child = std::get_if<core::event::ChildExit>(&event)) {
      // Only records the code; the Exit event acts on it, so this report must come first. A shell
      // killed by a signal leaves no code.
      if (WIFEXITED(child->status))
        m_exit_code = WEXITSTATUS(child->status);
      else
        m_exit_code.reset();
    } else if (std::holds_alternative<core::event::Exit>(event)) {
      apply_exit(cx);
    }
  }
}

void TerminalView::apply_exit(fendrel::Context<TerminalView>& cx) {
  // A repeated Exit event stops here, so the owner is told once.
  if (!m_status.running)
    return;
  m_status = Status{false, m_exit_code};
  // A missing code does not equal 0, so only a reported 0 closes at once.
  if (m_exit_code == 0) {
    cx.emit(TerminalEvent::Close);
    return;
  }
  const std::string message =
      m_exit_code ? fmt::format("The shell exited with code {}.", *m_exit_code) : std::string("The shell exited.");
  // Fed to the emulator, not the shell. It starts a new line, clears leftover attributes, prints
  // faint text and resets.
  const std::string notice = "\r\n\x1b[0m\x1b[2m" + message + " Press any key to close.\x1b[0m";
  core::Term& term = m_session.term();
  term.lock().lock();
  term.feed_fresh(notice);
  term.lock().unlock();
  m_marked_text.reset();
  cx.emit(TerminalEvent::Exited);
  cx.notify();
}

void TerminalView::replace_text(std::string_view text, fendrel::Context<TerminalView>& cx) {
  // Committed text ends the composition, even when nothing is sent.
  m_marked_text.reset();
  if (text.empty() || !m_status.running) {
    cx.notify();
    return;
  }
  input(std::string(text), cx);
}

void TerminalView::replace_and_mark_text(std::string_view text, fendrel::Context<TerminalView>& cx) {
  // Text still being composed stays in the view and does not reach the shell.
  m_marked_text = text.empty() ? std::nullopt : std::optional<std::string>(text);
  cx.notify();
}

void TerminalView::unmark_text(fendrel::Context<TerminalView>& cx) {
  m_marked_text.reset();
  cx.notify();
}

std::optional<std::size_t> TerminalView::marked_length_utf16() const {
  if (!m_marked_text)
    return std::nullopt;
  std::size_t units = 0;
  // Skips continuation bytes and counts a four-byte character as a surrogate pair: "a", "é" and an
  // emoji make 1 + 1 + 2 = 4.
  for (unsigned char c : *m_marked_text) {
    if ((c & 0xC0) == 0x80)
      continue;
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace desktop::terminal::view
