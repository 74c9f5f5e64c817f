// What the galleries' window tests share: a view opened in a real SDL
// window of a fresh Xvfb and driven through XTest step by step, and a key
// tapped on two turns. Each gallery says how its application starts and
// how its window's root is made.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/application.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/sdl/sdl_window.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/x11/x_session.h"
#include "fendrel/window/window.h"
#include "fendrel/window/window_options.h"
#include "gallery_shell.h"

namespace fendrel_base::gallery::window_test {

// One step: what the X client does, then a condition polled until it holds
// (none: the step only waits a turn). `in_window`, when given, runs with the
// window once the client has acted, for what the application itself asks
// of its window (a new size) or of its settings (a theme).
template <class Seen>
struct Step {
  std::string name;
  std::function<void(fendrel::testing::XClient&, const Seen&)> act;
  std::function<bool(const Seen&)> holds;
  std::function<void(fendrel::Window&, fendrel::App&)> in_window = nullptr;
};

// How a run starts its application, opens its view and what it reads of
// it.
template <class Seen>
struct ShellWindowRun {
  // What the application does before its window opens (the gallery's
  // start-up).
  std::function<void(fendrel::App&)> start;
  // The window's root over `view`; `made` receives the view itself, which
  // `made` and `read` below are given.
  std::function<fendrel::AnyView(const GalleryView& view, fendrel::Window&, fendrel::App&,
                                 std::optional<fendrel::AnyView>& made)>
      make_root;
  // The options of the window that shows `view`.
  std::function<fendrel::WindowOptions(const GalleryView& view)> options;
  // Called once with the view's root as soon as it is made, for what the
  // test keeps of it (a model) before the first turn.
  std::function<void(fendrel::App&, const fendrel::AnyView&)> made = nullptr;
  // Reads the view into `seen` on every look, after the window's own state.
  std::function<void(fendrel::Window&, fendrel::App&, const fendrel::AnyView&, Seen&)> read = nullptr;
  // What must hold besides the window being active before the first step.
  std::function<bool(const Seen&)> ready = nullptr;
};

// Opens `view` in a window of a fresh Xvfb, waits until it is drawn, has the
// keyboard focus and `run.ready` holds, then runs `steps`, each until it
// holds (for at most 200 turns of 25 ms). Returns the step that did not hold
// (or why the run could not start; "" when every step held) and what was
// seen last. `Seen` has the window's `x_window`, `active` and `client`, which
// the run fills in before `run.read`.
template <class Seen>
std::pair<std::string, Seen> run_shell_window_steps(const GalleryView& view, std::vector<Step<Seen>> steps,
                                                    ShellWindowRun<Seen> run) {
  using namespace std::chrono_literals;
  using namespace fendrel;
  namespace ft = fendrel::testing;

  auto session = ft::XSession::start();
  if (!session)
    return {session.error().message, {}};
  ft::XClient* client = &session->client;

  steps.insert(steps.begin(), Step<Seen>{"the window is drawn and active",
                                         [](ft::XClient& c, const Seen& seen) {
                                           if (seen.x_window && !seen.active)
                                             c.focus(*seen.x_window);
                                         },
                                         [&run](const Seen& seen) {
                                           return seen.active && (!run.ready || run.ready(seen));
                                         }});
  std::string failure;
  Seen seen;
  std::optional<AnyView> root;
  std::optional<Task<void>> script;
  Application::with_platform(session->platform).run([&](App& app) {
    run.start(app);
    base::Result<AnyWindowHandle> opened =
        app.open_window(run.options(view), [&](Window& window, App& app) {
          AnyView window_root = run.make_root(view, window, app, root);
          if (root && run.made)
            run.made(app, *root);
          return window_root;
        });
    if (!opened || !root) {
      failure = opened ? "the view was not made" : opened.error().message;
      app.platform()->quit();
      return;
    }
    const AnyWindowHandle handle = *opened;
    script = app.spawn([&, handle](AsyncApp& async) -> Task<void> {
      auto look = [&] {
        return async.update([&](App& app) {
          static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
            seen.active = window.is_window_active();
            if (auto* sdl = dynamic_cast<sdl::SdlWindow*>(&window.platform_window()))
              seen.x_window = ft::x_window_of(sdl->sdl_window());
            seen.client = client;
            if (run.read)
              run.read(window, app, *root, seen);
          }));
        });
      };
      for (const Step<Seen>& step : steps) {
        bool held = false;
        for (int attempt = 0; attempt < 200 && !held; ++attempt) {
          if (!look())
            break;
          if (attempt == 0 || !step.holds) {
            step.act(*client, seen);
            if (step.in_window) {
              static_cast<void>(async.update([&](App& app) {
                static_cast<void>(app.update_window(
                    handle, [&](AnyView&, Window& window, App& app) { step.in_window(window, app); }));
              }));
            }
          }
          co_await async.background_executor().timer(25ms);
          if (!look())
            break;
          held = !step.holds || step.holds(seen);
        }
        if (!held) {
          failure = step.name;
          break;
        }
      }
      static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
    });
  });
  script.reset();
  return {failure, seen};
}

// A key pressed and released on two turns, so that SDL sees both.
template <class Seen>
std::vector<Step<Seen>> tap_key(const std::string& keysym) {
  using fendrel::testing::XClient;
  return {
      {keysym + " down", [keysym](XClient& c, const Seen&) { ASSERT_TRUE(c.key(keysym, true)); }, nullptr},
      {keysym + " up", [keysym](XClient& c, const Seen&) { ASSERT_TRUE(c.key(keysym, false)); }, nullptr},
  };
}

}  // namespace fendrel_base::gallery::window_test
