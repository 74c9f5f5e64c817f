// One application over a private X server with XTest, for the kit gallery's
// window tests: the server, a client that drives it and the SDL platform
// that the gallery's windows open on.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "fendrel/app/application.h"
#include "fendrel/fonts/font_system.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/xvfb_server.h"
#include "fendrel/window/window.h"

namespace tavrolith_ui::gallery::testing {

struct GalleryUnderX {
  std::optional<fendrel::testing::XvfbServer> server;
  std::optional<fendrel::testing::XClient> client;
  std::shared_ptr<fendrel::sdl::SdlPlatform> platform;
  std::string failure;

  // False, with `failure` saying why where it can, when there is no server,
  // no client or no XTest.
  bool start() {
    fendrel::testing::use_test_fonts();
    auto started = fendrel::testing::XvfbServer::start();
    if (!started) {
      failure = started.error().message;
      return false;
    }
    server.emplace(std::move(*started));
    if (!server->make_default_display())
      return false;
    auto connected = fendrel::testing::XClient::connect(server->display_name());
    if (!connected) {
      failure = connected.error().message;
      return false;
    }
    client.emplace(std::move(*connected));
    fendrel::sdl::SdlPlatformOptions options;
    options.text_system = std::make_shared<fendrel::fonts::FontSystem>();
    auto made = fendrel::sdl::SdlPlatform::create(std::move(options));
    if (!made) {
      failure = made.error().message;
      return false;
    }
    platform = std::move(*made);
    return client->has_xtest();
  }
};

// A pause on the application's background timer, so the window keeps
// drawing meanwhile.
inline fendrel::Task<void> x_wait(fendrel::AsyncApp& async, fendrel::Duration d) {
  fendrel::Task<void> wait = async.background_executor().timer(d);
  co_await std::move(wait);
}

// Whether `holds(window)` came true for the window of `handle`, read every
// 10 ms (the window drawing meanwhile) for up to 30 s.
inline fendrel::Task<bool> x_until(fendrel::AsyncApp& async, fendrel::AnyWindowHandle handle,
                                   std::function<bool(fendrel::Window&)> holds) {
  for (int turn = 0; turn < 3000; ++turn) {
    bool held = false;
    static_cast<void>(async.update([&](fendrel::App& app) {
      static_cast<void>(app.update_window(
          handle, [&](fendrel::AnyView&, fendrel::Window& window, fendrel::App&) { held = holds(window); }));
    }));
    if (held)
      co_return true;
    co_await async.background_executor().timer(std::chrono::milliseconds(10));
  }
  co_return false;
}

// Whether the window came to rest: nothing dirty, its last frame presented
// and no callback waiting for the next one.
inline fendrel::Task<bool> x_rests(fendrel::AsyncApp& async, fendrel::AnyWindowHandle handle) {
  return x_until(async, handle, [](fendrel::Window& window) { return !window.needs_frame(); });
}

// Whether the window has seen the pointer at (x, y) of its own and come to
// rest since, with all the pointer's hover drawn.
inline fendrel::Task<bool> x_pointer_rests(fendrel::AsyncApp& async, fendrel::AnyWindowHandle handle, int x, int y) {
  return x_until(async, handle, [x, y](fendrel::Window& window) {
    const fendrel::Point<fendrel::Pixels> at = window.mouse_position();
    return static_cast<int>(at.x.value()) == x && static_cast<int>(at.y.value()) == y && !window.needs_frame();
  });
}

}  // namespace tavrolith_ui::gallery::testing
