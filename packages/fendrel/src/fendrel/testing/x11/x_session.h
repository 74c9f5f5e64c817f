// What a window test under a private X server starts with: the server as the
// program's display, the test's own XTest connection to it, and the SDL
// platform with the fontconfig text system over the test fonts.
#pragma once

#include <memory>

#include "base/result.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/xvfb_server.h"

namespace fendrel::sdl {
class SdlPlatform;
}  // namespace fendrel::sdl

namespace fendrel::testing {

// Members go in reverse order: the platform closes its windows while the
// server still runs. Move-only. Threading: build it on the test's main thread
// (the server's parent-death signal is tied to it).
struct XSession {
  XvfbServer server;
  XClient client;
  std::shared_ptr<sdl::SdlPlatform> platform;

  // Uses the test fonts, starts the server, makes it the default display
  // and connects. Fails with
  // the reason when any step does, or when the server offers no XTest.
  static base::Result<XSession> start(const XvfbOptions& options = {});
};

}  // namespace fendrel::testing
