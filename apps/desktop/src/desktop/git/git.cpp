// The source-control page's operations as the window calls them: each
// records its call and keeps only the fields the window reads.
#include <string>
#include <utility>

#include "desktop/git/git.h"
#include "desktop/shell/view_parts.h"
#include "fendrel/window/window.h"

namespace desktop::git {

Git Git::make(std::filesystem::path folder, fendrel::Window&, fendrel::Context<Git>&) { return Git(std::move(folder)); }

void Git::set_dir(std::filesystem::path folder, fendrel::Window&, fendrel::Context<Git>& cx) {
  if (folder == m_folder)
    return;
  log.push_back("set_dir(" + folder.generic_string() + ")");
  m_folder = std::move(folder);
  cx.notify();
}

void Git::reload(fendrel::Context<Git>&) { log.push_back("reload()"); }

void Git::set_visible(bool shown, fendrel::Window&, fendrel::Context<Git>&) { visible = shown; }

void Git::watch_window(fendrel::Window&, fendrel::Context<Git>&) { log.push_back("watch_window()"); }

void Git::open_file(std::filesystem::path path, fendrel::Context<Git>& cx) {
  cx.emit(GitEvent{GitEvent::OpenFile{std::move(path)}});
}

void Git::files_changed(std::filesystem::path folder, std::optional<std::string> branch, fendrel::Context<Git>& cx) {
  cx.emit(GitEvent{GitEvent::Changed{std::move(folder), std::move(branch)}});
}

float Git::sidebar_width() const { return sidebar_shown ? shell::k_sidebar_width : 0.0f; }

fendrel::Div Git::render(fendrel::Window&, fendrel::Context<Git>& cx) {
  shell::EmptyCanvas canvas;
  canvas.mode = projects::Mode::Git;
  canvas.folder = m_folder;
  fendrel::Div out = fendrel::div();
  shell::view_style::row(out.style());
  shell::view_style::full(out.style());
  if (sidebar_shown)
    out = auto(std::move(out)).child(shell::placeholder_sidebar(projects::Mode::Git, m_folder, cx.app()));
  return std::move(out).child(shell::empty_canvas(std::move(canvas), cx.app()));
}

}  // namespace desktop::git
