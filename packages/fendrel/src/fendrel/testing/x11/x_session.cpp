/*
 * Builds a window test's environment step by step, handing each failure straight back. An early
 * return destroys the local server, whose destructor stops Xvfb.
 */
#include "fendrel/testing/x11/x_session.h"

#include <utility>

#include "fendrel/fonts/font_system.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/testing/test_fonts.h"

namespace fendrel::testing {

base::Result<XSession> XSession::start(const XvfbOptions& options) {
  use_test_fonts();
  XvfbServer server = TRY(XvfbServer::start(options));
  // Must precede the creation of the SDL platform: SDL picks its video driver and display from
  // these environment variables.
  TRY(server.make_default_display());
  XClient client = TRY(XClient::connect(server.display_name()));
  if (!client.has_xtest())
    return base::failure("the X server offers no XTest");
  sdl::SdlPlatformOptions platform_options;
  platform_options.text_system = std::make_shared<fonts::FontSystem>();
  std::shared_ptr<sdl::SdlPlatform> platform = TRY(sdl::SdlPlatform::create(std::move(platform_options)));
  return XSession{std::move(server), std::move(client), std::move(platform)};
}

}  // namespace fendrel::testing
