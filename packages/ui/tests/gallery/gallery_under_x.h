// One application over a private X server with XTest, for the kit gallery's
// window tests: the server, a client that drives it and the SDL platform
// that the gallery's windows open on.
#pragma once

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

}  // namespace tavrolith_ui::gallery::testing
