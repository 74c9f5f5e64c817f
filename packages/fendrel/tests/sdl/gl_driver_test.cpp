// The GL driver's early load: the file the window's own load then finds
// open, and none started where the environment sends Mesa's loader away.
#include "fendrel/sdl/gl_driver.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "support/scoped_variable.h"

namespace fendrel::sdl {
namespace {

constexpr const char* k_driver = "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so";

using test::ScopedVariable;

bool is_open(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr)
    return false;
  dlclose(handle);
  return true;
}

TEST(SdlGlDriverLoad, OpensMesasDriverWithTheLoadersFlags) {
  // The set-up installs Mesa's driver: without it no window of ours draws.
  ASSERT_TRUE(std::filesystem::exists(k_driver)) << "Mesa's driver is not installed at " << k_driver;
  std::unique_ptr<GlDriverLoad> load = GlDriverLoad::start();
  ASSERT_NE(load, nullptr) << "Mesa is the only EGL vendor here, so its driver loads early";
  load->wait();
  EXPECT_TRUE(is_open(k_driver));
  // Opened into the global scope, as Mesa's loader opens it: the driver's
  // symbols are found without its handle.
  EXPECT_NE(dlsym(RTLD_DEFAULT, "__driDriverGetExtensions_swrast"), nullptr);
  load->wait();  // a second wait returns at once
}

TEST(SdlGlDriverLoad, NoneStartsWhereTheEnvironmentPicksOtherDrivers) {
  for (const char* name : {"LIBGL_DRIVERS_PATH", "__EGL_VENDOR_LIBRARY_FILENAMES", "__EGL_VENDOR_LIBRARY_DIRS"}) {
    ScopedVariable variable(name, "/nonexistent");
    EXPECT_EQ(GlDriverLoad::start(), nullptr) << name;
  }
}

}  // namespace
}  // namespace fendrel::sdl
