// The window's operations that later parts fill in: the backgrounds and the
// first-run setup.
// Until then each records its call in `Desktop::stand_in_log`. The
// backgrounds' part of the settings page draws the Background block's text
// and note. The agent panel's operations that the window asks for and the
// panel does not answer yet are here as well.
#include <algorithm>
#include <string>
#include <utility>

#include "desktop/app_windows/app_windows.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/look.h"
#include "desktop/shell/panel_ops.h"
#include "desktop/shell/settings_page/rows.h"
#include "desktop/shell/view_parts.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel/window/window.h"

namespace desktop::shell {

using fendrel::Window;
namespace settings_kit = settings_page;

namespace {

// The log is bounded: calls made on every frame (the settings page, the
// setup screen) would otherwise grow it for as long as the window lives.
constexpr std::size_t k_shell_stand_in_log_limit = std::size_t{1} << 12;

void shell_record(std::string call) {
  std::vector<std::string>& log = Desktop::stand_in_log();
  if (log.size() >= k_shell_stand_in_log_limit)
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(k_shell_stand_in_log_limit / 2));
  log.push_back(std::move(call));
}

}  // namespace

std::vector<std::string>& Desktop::stand_in_log() {
  static std::vector<std::string> log;
  return log;
}

void Desktop::load_gallery(Window&, Cx&) { shell_record("load_gallery()"); }

void Desktop::reblur(Window&, Cx&) { shell_record("reblur()"); }

fendrel::AnyElement Desktop::background_setting(Window&, Cx& cx) {
  // Drawn on every frame of the page: kept out of the log. The main row's
  // text and note only; the picture, its buttons and the gallery come with
  // the backgrounds.
  using namespace fendrel;
  const App& app = cx.app();
  const tavrolith_ui::theme::Palette& p = settings_kit::palette(app);
  const bool glass = settings.theme == settings::ThemeChoice::TavrolithGlass;
  Div text = div();
  view_style::column(text.style());
  view_style::grow(text.style());
  text.style().min_size.width = Length(px(88));
  view_style::gap(text.style(), 2);
  Div name = settings_kit::text_line(SharedString::from_static("Image or video"), 13, p.text);
  if (glass) {
    text = auto(std::move(text))
               .child(std::move(name))
               .child(settings_kit::text_line(SharedString::from_static("Without one, the desktop shows through the window."),
                                               12, p.muted)
                          .id(settings_kit::element("theme-glass-note"))
                          .role(A11yRole::Paragraph)
                          .aria_label(SharedString::from_static("Without one, the desktop shows through the window.")));
  } else {
    text = auto(std::move(text))
               .child(std::move(name))
               .child(settings_kit::text_line(SharedString::from_static("Shown behind glass panels."), 12, p.muted)
                          .id(settings_kit::element("background-note"))
                          .role(A11yRole::Paragraph)
                          .aria_label(SharedString::from_static("Shown behind glass panels.")));
  }
  Div row = div();
  view_style::row(row.style());
  row.style().align_items = AlignItems::Center;
  row.style().min_size.height = Length(px(56));
  view_style::pad(row.style(), 8, 16, 8, 16);
  view_style::gap(row.style(), 14);
  std::vector<AnyElement> rows;
  rows.push_back(into_any_element(std::move(row).child(std::move(text))));
  return into_any_element(settings_kit::block()
                              .child(settings_kit::section_head(SharedString::from_static("Background"), app))
                              .child(settings_kit::group(rows, app)));
}

fendrel::AnyElement Desktop::setup_screen(Window&, Cx&) {
  shell_record("setup_screen()");
  return fendrel::into_any_element(fendrel::div());
}

// The agent panel's side.

namespace panel {

namespace {

void panel_record(std::string call) {
  std::vector<std::string>& log = ai::Ai::stand_in_log();
  if (log.size() >= k_shell_stand_in_log_limit)
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(k_shell_stand_in_log_limit / 2));
  log.push_back(std::move(call));
}

}  // namespace

std::filesystem::path working_directory(const ai::Ai& ai) {
  if (ai.selected < ai.threads.size()) {
    const ai::Thread& thread = ai.threads[ai.selected];
    if (thread.worktree)
      return thread.worktree->cwd.empty() ? thread.worktree->path : thread.worktree->cwd;
  }
  return ai.project;
}

bool busy(const ai::Ai&) { return false; }

void open_search(ai::Ai& ai, Window&, Cx& cx) {
  panel_record("open_search()");
  if (busy(ai))
    return;
  ai.search_open = true;
  cx.notify();
}

void close_search(ai::Ai& ai, Window&, Cx& cx) {
  panel_record("close_search()");
  ai.search_open = false;
  cx.notify();
}

void open_find(ai::Ai& ai, Window& window, Cx& cx) {
  panel_record("open_find()");
  ai.find.shown = true;
  ai.find_changed(window, cx);
  cx.notify();
}

void set_branch(ai::Ai&, const std::filesystem::path& folder, const std::string& branch, Window&, Cx&) {
  panel_record("set_branch(" + folder.generic_string() + ", " + branch + ")");
}

void attach_context(ai::Ai& ai, const files::AttachSelection& selection, Window& window, Cx& cx) {
  ai.attach_context(selection, window, cx);
}

bool running_in(const ai::Ai& ai, const std::filesystem::path& folder) {
  for (const ai::Thread& thread : ai.threads) {
    if (!thread.busy)
      continue;
    const std::filesystem::path where =
        thread.worktree ? (thread.worktree->cwd.empty() ? thread.worktree->path : thread.worktree->cwd) : ai.project;
    if (projects::same_folder(where, folder))
      return true;
  }
  return false;
}

// Asked on every frame of the source-control page: kept out of the log.
std::optional<git::Writer> writer(const ai::Ai&) { return std::nullopt; }

}  // namespace panel

}  // namespace desktop::shell
