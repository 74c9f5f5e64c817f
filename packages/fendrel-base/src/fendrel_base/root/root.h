// The window root: every window's root view. It draws the window's content
// view and, above it, the views of the registered root plugins (the
// component library's per-window state is one), lets each plugin take part
// in every frame, gives the window the key context "Root", moves the focus
// with Tab and Shift-Tab while keeping it inside an open dialog or sheet,
// and copies the window's text selection with Ctrl-C.
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/action/action.h"
#include "fendrel/app/app.h"
#include "fendrel/app/context.h"
#include "fendrel/elements/div.h"
#include "fendrel/util/type_id.h"
#include "fendrel/view/any_view.h"
#include "fendrel/view/view.h"

namespace fendrel {
class ActionRegistry;
}

namespace fendrel_base::root {

class Tab final : public fendrel::UnitAction<Tab> {
 public:
  static constexpr std::string_view k_name = "root::Tab";
};

class TabPrev final : public fendrel::UnitAction<TabPrev> {
 public:
  static constexpr std::string_view k_name = "root::TabPrev";
};

// Adds "root::Tab" and "root::TabPrev" to `registry`; the library's start-up
// does it once per application.
void register_actions(fendrel::ActionRegistry& registry);

// Binds "tab", "shift-tab" and "ctrl-c" in the key context "Root", as one
// batch.
void init(fendrel::App& app);

class Root;

// A plugin type: a view with three hooks into every frame of its root.
template <class P>
concept RootPlugin = fendrel::Render<P> &&
    requires(P& plugin, fendrel::Window& window, fendrel::Context<P>& cx, fendrel::Stateful<fendrel::Div>& container,
             fendrel::AnyElement element, const Root& root) {
  // Once per frame, before the root builds anything.
  plugin.before_render(window, cx);
  // May refine the root container (its text style, colours, background).
  plugin.style(container, window, cx);
  // The element that stands in the window in place of `element`.
  { plugin.wrap_root(std::move(element), root, window, cx) } -> std::same_as<fendrel::AnyElement>;
};

// One registered plugin as instantiated for one window. Each callback holds
// a counted handle of the plugin's entity and calls the plugin's hook of the
// same name in an update of it. Plain value (its callbacks are shared).
struct Plugin {
  fendrel::AnyView view;
  std::shared_ptr<const std::function<void(fendrel::Window&, fendrel::App&)>> before_render;
  std::shared_ptr<const std::function<void(fendrel::Stateful<fendrel::Div>&, fendrel::Window&, fendrel::App&)>> style;
  std::shared_ptr<const std::function<fendrel::AnyElement(fendrel::AnyElement, const Root&, fendrel::Window&,
                                                          fendrel::App&)>>
      wrap_root;
};

using PluginFactory = std::shared_ptr<const std::function<Plugin(fendrel::Window&, fendrel::Context<Root>&)>>;

// The plugin types in the order they were first registered, one entry per
// type. Threading: main-thread-only, an application global.
struct PluginRegistry {
  std::vector<std::pair<fendrel::TypeId, PluginFactory>> factories;

  // Appends `type`, or replaces the factory of a type already there in its
  // place.
  void insert(fendrel::TypeId type, PluginFactory factory);
};

// Threading: main-thread-only; an entity, the window's root view.
class Root {
 public:
  // Instantiates every plugin registered by now, in registry order.
  Root(fendrel::AnyView view, fendrel::Window& window, fendrel::Context<Root>& cx);
  Root(Root&&) noexcept = default;
  Root& operator=(Root&&) noexcept = default;

  // Registers plugin type P (again: its new factory takes the old one's
  // place). Only windows opened afterwards have it.
  template <RootPlugin P>
  static void register_plugin(fendrel::App& app, P (*build)(fendrel::Window&, fendrel::Context<P>&));

  // This window's plugin of type P, if it has one.
  template <class P>
  std::optional<fendrel::Entity<P>> plugin() const;

  // Refined onto the root container after the plugins' style hooks, so what
  // is set here wins over them.
  fendrel::StyleRefinement& style() { return m_style; }
  const fendrel::AnyView& view() const { return m_view; }

  fendrel::AnyElement render(fendrel::Window& window, fendrel::Context<Root>& cx);

  // The root container's listeners. Tab and Shift-Tab move the focus once,
  // or, while the focus is inside a focus trap, on through the tab order
  // until it is inside the trap again (giving up after 101 moves). Copy
  // writes the trimmed text selection to the clipboard, or lets the action
  // go on when there is none.
  static void on_action_tab(fendrel::Window& window, fendrel::App& app);
  static void on_action_tab_prev(fendrel::Window& window, fendrel::App& app);
  static void on_action_copy(fendrel::Window& window, fendrel::App& app);

 private:
  template <RootPlugin P>
  static Plugin instantiate(P (*build)(fendrel::Window&, fendrel::Context<P>&), fendrel::Window& window,
                            fendrel::Context<Root>& cx);

  fendrel::StyleRefinement m_style;
  std::vector<Plugin> m_plugins;
  fendrel::AnyView m_view;
  // Held by the window while nothing else is focused, so that the root's
  // keys (Ctrl-C over the text selection, Tab) work in a window where
  // nothing has been focused yet: keys go along the focused element's path,
  // and without a focus that path would hold the outermost element only.
  // No press takes it and it is no tab stop.
  std::optional<fendrel::FocusHandle> m_focus;
};

template <RootPlugin P>
void Root::register_plugin(fendrel::App& app, P (*build)(fendrel::Window&, fendrel::Context<P>&)) {
  PluginFactory factory = std::make_shared<const std::function<Plugin(fendrel::Window&, fendrel::Context<Root>&)>>(
      [build](fendrel::Window& window, fendrel::Context<Root>& cx) { return instantiate<P>(build, window, cx); });
  app.default_global<PluginRegistry>().insert(fendrel::TypeId::of<P>(), std::move(factory));
}

template <RootPlugin P>
Plugin Root::instantiate(P (*build)(fendrel::Window&, fendrel::Context<P>&), fendrel::Window& window,
                         fendrel::Context<Root>& cx) {
  using fendrel::AnyElement;
  using fendrel::App;
  using fendrel::Context;
  using fendrel::Entity;
  using fendrel::Window;
  fendrel::App& app = cx.app();
  Entity<P> entity = app.new_entity<P>([&](Context<P>& plugin_cx) { return build(window, plugin_cx); });
  // Once the update that makes the root is over, the root draws again
  // whenever the plugin notifies, for as long as the plugin lives.
  app.defer([weak_plugin = entity.downgrade(), weak_root = cx.weak_entity()](App& app) {
    std::optional<Entity<P>> plugin = weak_plugin.upgrade();
    if (!plugin)
      return;
    app.observe(*plugin, [weak_root](Entity<P>, App& app) {
         if (std::optional<Entity<Root>> root = weak_root.upgrade())
           app.notify(root->entity_id());
       })
        .detach();
  });
  Plugin plugin{fendrel::AnyView(entity), nullptr, nullptr, nullptr};
  plugin.before_render = std::make_shared<const std::function<void(Window&, App&)>>([entity](Window& w, App& app) {
    app.update_entity(entity, [&](P& p, Context<P>& pcx) { p.before_render(w, pcx); });
  });
  plugin.style = std::make_shared<const std::function<void(fendrel::Stateful<fendrel::Div>&, Window&, App&)>>(
      [entity](fendrel::Stateful<fendrel::Div>& container, Window& w, App& app) {
        app.update_entity(entity, [&](P& p, Context<P>& pcx) { p.style(container, w, pcx); });
      });
  plugin.wrap_root = std::make_shared<const std::function<AnyElement(AnyElement, const Root&, Window&, App&)>>(
      [entity](AnyElement element, const Root& root, Window& w, App& app) {
        return app.update_entity(entity, [&](P& p, Context<P>& pcx) {
          return p.wrap_root(std::move(element), root, w, pcx);
        });
      });
  return plugin;
}

template <class P>
std::optional<fendrel::Entity<P>> Root::plugin() const {
  for (const Plugin& plugin : m_plugins) {
    if (std::optional<fendrel::Entity<P>> entity = plugin.view.entity().template downcast<P>())
      return entity;
  }
  return std::nullopt;
}

}  // namespace fendrel_base::root
