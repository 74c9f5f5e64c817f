// The GL driver's early load: the file the window's own load then finds
// open, and none started where the environment sends Mesa's loader away.
#include "fendrel/sdl/gl_driver.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace fendrel::sdl {
namespace {

constexpr const char* k_driver = "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so";

// Sets a variable for one scope and puts back what it held.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name))
      m_old = old;
    ::setenv(name, value, 1);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() {
    if (m_old)
      ::setenv(m_name, m_old->c_str(), 1);
    else
      ::unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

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
