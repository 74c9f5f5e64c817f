// The window registry and the opening of a window.
#include "desktop/app_windows/app_windows.h"

#include <algorithm>

#include "desktop/shell/desktop.h"
#include "fendrel/window/window.h"
#include "fendrel_base/root/root.h"

namespace desktop::app_windows {

using namespace fendrel;

// Entries are compared by window id alone: a window's handle taken while its
// desktop is built does not know the root view's type yet.

engine::client::Client engine_client(App& app) {
  // The global is created empty on first use and filled once, so later calls hand out the same
  // connection. If the global is removed, the next call starts a new client.
  Engine& engine = app.default_global<Engine>();
  if (!engine.client)
    engine.client = engine::client::Client::start();
  return *engine.client;
}

std::optional<std::pair<AnyWindowHandle, Entity<shell::Desktop>>> open(Bounds<Pixels> bounds, Build build, App& app) {
  WindowOptions options;
  options.window_bounds = WindowBounds::windowed(bounds);
  options.titlebar = TitlebarOptions{std::nullopt, true, Point<Pixels>{Pixels(15), Pixels(15)}};
  options.window_min_size = k_min_size;
  options.app_id = std::string(k_app_id);
  std::optional<Entity<shell::Desktop>> desktop;
  // The callback writes `desktop` through a reference to this frame, and the result is read right
  // after the call, so the desktop has to be built before `open_window` returns.
  base::Result<AnyWindowHandle> opened = app.open_window(std::move(options), [&](Window& window, App& app) {
    window.set_window_title(k_title);
    Entity<shell::Desktop> made =
        app.new_entity<shell::Desktop>([&](Context<shell::Desktop>& cx) { return build(window, cx); });
    // Keeps a handle for the caller before `made` is moved into the view that the root wraps.
    desktop = made;
    AnyView view(std::move(made));
    return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
      return fendrel_base::root::Root(std::move(view), window, cx);
    }));
  });
  if (!opened || !desktop)
    return std::nullopt;
  return std::pair(*opened, std::move(*desktop));
}

void front(AnyWindowHandle window, WeakEntity<shell::Desktop> desktop, App& app) {
  auto& entries = app.default_global<Windows>().entries;
  // Erasing before inserting keeps one entry per window id, so a second call for a window replaces
  // its desktop and moves it to the front.
  std::erase_if(entries, [&](const auto& entry) { return entry.first.id == window.id; });
  entries.insert(entries.begin(), std::pair(window, std::move(desktop)));
}

void activated(AnyWindowHandle window, App& app) {
  auto& entries = app.default_global<Windows>().entries;
  auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first.id == window.id; });
  if (it == entries.end())
    return;
  // Only the found entry jumps ahead and the rest keep their order: with A, B, C and `it` at C the
  // list becomes C, A, B.
  std::rotate(entries.begin(), it, it + 1);
}

std::vector<std::pair<AnyWindowHandle, Entity<shell::Desktop>>> siblings(AnyWindowHandle window, App& app) {
  const std::vector<AnyWindowHandle> open_windows = app.windows();
  auto& entries = app.default_global<Windows>().entries;
  // The asking window's own entry survives even when `app.windows()` does not list it.
  std::erase_if(entries, [&](const auto& entry) {
    return !(entry.first.id == window.id) &&
           std::none_of(open_windows.begin(), open_windows.end(),
                        [&](const AnyWindowHandle& open) { return open.id == entry.first.id; });
  });
  std::vector<std::pair<AnyWindowHandle, Entity<shell::Desktop>>> out;
  if (std::none_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first.id == window.id; }))
    return out;
  for (const auto& [handle, weak] : entries) {
    if (handle.id == window.id)
      continue;
    // A desktop that is already gone is skipped here, but its entry stays until its window is no
    // longer open.
    if (std::optional<Entity<shell::Desktop>> desktop = weak.upgrade())
      out.emplace_back(handle, std::move(*desktop));
  }
  return out;
}

}  // namespace desktop::app_windows
