// The contexts of asynchronous tasks: weak ways back to the application (and
// to one window) whose every step borrows the application afresh and can
// fail with a fixed message. Also the bodies of the spawn operations.
#pragma once

#include "fendrel/app/app.h"

#include <memory>
#include <optional>
#include <source_location>
#include <type_traits>
#include <utility>

#include "base/result.h"
#include "fendrel/executor/executor.h"
#include "fendrel/window/any_window_handle.h"

namespace fendrel {

// Holds the application weakly and the executors by value; never keeps the
// application, an entity or a window alive.
//
// Threading: main-thread-only (used by foreground tasks).
class AsyncApp {
 public:
  AsyncApp(std::weak_ptr<AppCell> app, BackgroundExecutor background, ForegroundExecutor foreground)
      : m_app(std::move(app)), m_background(std::move(background)), m_foreground(std::move(foreground)) {}

  // The application's cell; fatal "app was released before async operation
  // completed" once it is gone.
  std::shared_ptr<AppCell> app() const;

  // Runs `f(App&)` in an update. Errors: "app was released", the borrow
  // conflict's text while an update is in progress, "app is quitting".
  template <class F>
  auto update(F&& f) const -> base::Result<std::invoke_result_t<F&, App&>> {
    using R = std::invoke_result_t<F&, App&>;
    auto entered = enter();
    if (!entered)
      return std::unexpected(std::move(entered).error());
    App& app = *entered->second;
    if constexpr (std::is_void_v<R>) {
      app.update(std::forward<F>(f));
      return {};
    } else {
      return app.update(std::forward<F>(f));
    }
  }

  // Runs `f(T&, Context<T>&)` in an update of the entity. The error "entity
  // released" once the entity is gone, "app is quitting" while shutdown
  // waits; fatal when the application is gone or borrowed otherwise.
  template <class T, class F>
  auto update_entity(const WeakEntity<T>& entity, F&& f) const
      -> base::Result<std::invoke_result_t<F&, T&, Context<T>&>> {
    using R = std::invoke_result_t<F&, T&, Context<T>&>;
    std::optional<Entity<T>> strong = entity.upgrade();
    if (!strong)
      return base::failure("entity released");
    std::shared_ptr<AppCell> cell = app();
    // While shutdown waits for the quit observers it holds the borrow; a
    // task polled meanwhile is told so instead of stopping the program.
    if (cell->quitting())
      return base::failure("app is quitting");
    AppBorrow app = cell->borrow_mut();
    if constexpr (std::is_void_v<R>) {
      app->update_entity(*strong, std::forward<F>(f));
      return {};
    } else {
      return app->update_entity(*strong, std::forward<F>(f));
    }
  }

  // Runs `f(AnyView&, Window&, App&)` on the window. Errors as `update`, and
  // "window not found" when the window is gone or already lent out.
  template <class F>
  auto update_window(AnyWindowHandle window, F&& f) const
      -> base::Result<std::invoke_result_t<F&, AnyView&, Window&, App&>> {
    auto entered = enter();
    if (!entered)
      return std::unexpected(std::move(entered).error());
    return entered->second->update_window_id(window.id, std::forward<F>(f));
  }

  // Runs `f(T&, Window&, Context<T>&)` in the entity's window. "entity
  // released" once the entity is gone; "entity has no current window" for
  // every other failure.
  template <class T, class F>
  auto update_in(const WeakEntity<T>& entity, F&& f) const
      -> base::Result<std::invoke_result_t<F&, T&, Window&, Context<T>&>> {
    using R = std::invoke_result_t<F&, T&, Window&, Context<T>&>;
    std::optional<Entity<T>> strong = entity.upgrade();
    if (!strong)
      return base::failure("entity released");
    auto entered = enter();
    if (!entered)
      return base::failure("entity has no current window");
    App& app = *entered->second;
    std::optional<AnyWindowHandle> window = app.entity_window(strong->entity_id());
    if (!window)
      return base::failure("entity has no current window");
    auto result = app.update_window_id(window->id, [&](AnyView&, Window& window, App& app) -> R {
      return app.update_entity(*strong, [&](T& state, Context<T>& cx) -> R { return f(state, window, cx); });
    });
    if (!result)
      return base::failure("entity has no current window");
    return result;
  }

  // Spawns `f(AsyncApp&)`'s task on the main thread.
  template <class F>
  auto spawn(F&& f, std::source_location location = std::source_location::current()) const {
    ForegroundExecutor foreground = m_foreground;
    return foreground.spawn([f = std::forward<F>(f), async = *this]() mutable { return f(async); }, location);
  }

  BackgroundExecutor background_executor() const { return m_background; }
  ForegroundExecutor foreground_executor() const { return m_foreground; }

 private:
  // The application borrowed for one step, or the step's error. The borrow
  // is released before the strong handle.
  base::Result<std::pair<std::shared_ptr<AppCell>, AppBorrow>> enter() const;

  std::weak_ptr<AppCell> m_app;
  BackgroundExecutor m_background;
  ForegroundExecutor m_foreground;
};

// An `AsyncApp` tied to one window. Threading: main-thread-only.
class AsyncWindowContext {
 public:
  AsyncWindowContext(AsyncApp app, AnyWindowHandle window) : m_app(std::move(app)), m_window(window) {}

  // Runs `f(AnyView&, Window&, App&)` on the context's window; errors as
  // `AsyncApp::update_window`.
  template <class F>
  auto update(F&& f) const {
    return m_app.update_window(m_window, std::forward<F>(f));
  }
  // Runs `f(T&, Window&, Context<T>&)` on an entity in its window; every
  // failure is "entity has no current window".
  template <class T, class F>
  auto update_window_entity(const Entity<T>& entity, F&& f) const {
    auto result = m_app.update_in(entity.downgrade(), std::forward<F>(f));
    if (!result)
      result = base::failure("entity has no current window");
    return result;
  }

  const AsyncApp& app() const { return m_app; }
  AnyWindowHandle window_handle() const { return m_window; }

 private:
  AsyncApp m_app;
  AnyWindowHandle m_window;
};

// ---------------------------------------------------------------------------
// Spawning

template <class F>
auto App::spawn(F&& f, std::source_location location) {
  AsyncApp async = prepare_spawn(location);
  return m_foreground_executor.spawn([f = std::forward<F>(f), async = std::move(async)]() mutable { return f(async); },
                                     location);
}

template <class T>
template <class F>
auto Context<T>::spawn(F&& f, std::source_location location) const {
  AsyncApp async = m_app.prepare_spawn(location);
  return m_app.m_foreground_executor.spawn(
      [f = std::forward<F>(f), weak = m_entity, async = std::move(async)]() mutable { return f(weak, async); },
      location);
}

template <class T>
template <class F>
auto Context<T>::spawn_in(const Window& window, F&& f, std::source_location location) const {
  AsyncWindowContext async(m_app.prepare_spawn(location), App::window_handle_of(window));
  return m_app.m_foreground_executor.spawn(
      [f = std::forward<F>(f), weak = m_entity, async = std::move(async)]() mutable { return f(weak, async); },
      location);
}

}  // namespace fendrel
