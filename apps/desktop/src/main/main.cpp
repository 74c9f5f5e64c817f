// tavrolith: the desktop program. The platform back ends are chosen here, so
// that the desktop library itself stays free of them.
#include <memory>

#include "desktop/main/main.h"
#include "fendrel/fonts/font_system.h"
#include "fendrel/headless/headless_platform.h"
#include "fendrel/sdl/sdl_platform.h"

namespace {

base::Result<std::shared_ptr<fendrel::Platform>> make_platform(bool headless) {
  auto fonts = std::make_shared<fendrel::fonts::FontSystem>();
  if (headless) {
    fendrel::headless::HeadlessPlatformOptions options;
    options.rendering = fendrel::headless::Rendering::Gpu;
    options.text_system = std::move(fonts);
    return std::shared_ptr<fendrel::Platform>(std::make_shared<fendrel::headless::HeadlessPlatform>(options));
  }
  fendrel::sdl::SdlPlatformOptions options;
  options.text_system = std::move(fonts);
  return std::shared_ptr<fendrel::Platform>(TRY(fendrel::sdl::SdlPlatform::create(std::move(options))));
}

}  // namespace

int main(int argc, char** argv) {
  return desktop::main::run(argc, argv, &make_platform);
}
