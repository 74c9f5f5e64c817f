// The window root: plugins, the root container's layers and listeners, the
// trapped Tab loop and copying the text selection.
#include "fendrel_base/root/root.h"

#include <string>

#include "base/text.h"
#include "fendrel/action/action_registry.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/geometry/length.h"
#include "fendrel/keymap/binding.h"
#include "fendrel/platform/clipboard.h"
#include "fendrel/window/window.h"
#include "fendrel_base/focus_trap/focus_trap.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/text_selection/layer.h"

namespace fendrel_base::root {

using namespace fendrel;

void register_actions(ActionRegistry& registry) {
  registry.add<Tab>();
  registry.add<TabPrev>();
}

void init(App& app) {
  app.bind_keys({
      KeyBinding("tab", Tab(), "Root"),
      KeyBinding("shift-tab", TabPrev(), "Root"),
      KeyBinding("ctrl-c", input::Copy(), "Root"),
  });
}

void PluginRegistry::insert(TypeId type, PluginFactory factory) {
  for (auto& [known, existing] : factories) {
    if (known == type) {
      existing = std::move(factory);
      return;
    }
  }
  factories.emplace_back(type, std::move(factory));
}

Root::Root(AnyView view, Window& window, Context<Root>& cx)
    : m_view(std::move(view)), m_focus(FocusHandle(cx.app().focus_handles())) {
  App& app = cx.app();
  if (!app.has_global<PluginRegistry>())
    return;
  // A copy: a factory may register further plugin types, which only later
  // windows get.
  const std::vector<std::pair<TypeId, PluginFactory>> factories = app.global<PluginRegistry>().factories;
  m_plugins.reserve(factories.size());
  for (const auto& [type, factory] : factories)
    m_plugins.push_back((*factory)(window, cx));
}

AnyElement Root::render(Window& window, Context<Root>& cx) {
  App& app = cx.app();
  for (const Plugin& plugin : m_plugins)
    (*plugin.before_render)(window, app);

  // Each listener does nothing once the root is gone.
  const WeakEntity<Root> weak = cx.weak_entity();
  auto alive = [weak] { return weak.upgrade().has_value(); };

  // The root's own focus target lies inside the root container, so its
  // path carries the root's key context and listeners.
  if (!window.focused())
    window.focus(*m_focus);
  auto focus_target = canvas(
      [focus = m_focus->id()](Bounds<Pixels>, Window& w, App&) { w.next_dispatch_tree().set_focus_id(focus); },
      [](Bounds<Pixels>, NoState&, Window&, App&) {});
  Div overlay = div().position(Position::Absolute).inset(Length(px(0)));
  for (const Plugin& plugin : m_plugins)
    overlay = auto(std::move(overlay)).child(plugin.view);

  Stateful<Div> container =
      div()
          .key_context(KeyContext::parse("Root"))
          .on_action<Tab>([alive](const Tab&, Window& w, App& app) {
            if (alive())
              on_action_tab(w, app);
          })
          .on_action<TabPrev>([alive](const TabPrev&, Window& w, App& app) {
            if (alive())
              on_action_tab_prev(w, app);
          })
          .on_action<input::Copy>([alive](const input::Copy&, Window& w, App& app) {
            if (alive())
              on_action_copy(w, app);
          })
          .position(Position::Relative)
          .size(Size<Length>{Length(relative(1)), Length(relative(1))})
          .child(text_selection::TextSelectionLayer{})
          .child(std::move(focus_target))
          .child(m_view)
          .child(std::move(overlay))
          .id("root");

  for (const Plugin& plugin : m_plugins)
    (*plugin.style)(container, window, app);
  container.style().refine(m_style);

  AnyElement element = into_any_element(std::move(container));
  for (const Plugin& plugin : m_plugins)
    element = (*plugin.wrap_root)(std::move(element), *this, window, app);
  return element;
}

// One press: a single move, or, inside a trap, moves until the focus is in
// the trap again, back where it started, or 101 moves were made.
static void move_focus_within_trap(Window& window, App& app, void (Window::*move)()) {
  const std::optional<FocusHandle> trap = focus_trap::active_focus_trap(window, app);
  if (!trap) {
    (window.*move)();
    return;
  }
  const std::optional<FocusId> remembered = window.focused();
  (window.*move)();
  for (int further = 0; !window.contains_focused(trap->id(), app); ++further) {
    if (further == 100)
      return;
    (window.*move)();
    const std::optional<FocusId> now = window.focused();
    if (now == remembered)
      return;
  }
}

void Root::on_action_tab(Window& window, App& app) { move_focus_within_trap(window, app, &Window::focus_next); }

void Root::on_action_tab_prev(Window& window, App& app) { move_focus_within_trap(window, app, &Window::focus_prev); }

void Root::on_action_copy(Window& window, App& app) {
  const std::string selected = text_selection::TextSelection::selected_text(window, app);
  const std::string_view trimmed = base::unicode::trim(selected);
  if (trimmed.empty()) {
    // A global listener of the action may still want it.
    app.set_propagate_event(true);
    return;
  }
  app.platform()->write_to_clipboard(ClipboardItem::new_string(std::string(trimmed)));
}

}  // namespace fendrel_base::root
