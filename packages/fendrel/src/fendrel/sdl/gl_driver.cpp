// Mesa's GL driver: pinned in memory for leak checks, and loaded early.
#include "fendrel/sdl/gl_driver.h"

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

#include <dlfcn.h>

namespace fendrel::sdl {

namespace {

// llvmpipe, the only driver in CI, lives in the software rasteriser module.
constexpr std::initializer_list<const char*> k_driver_paths = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                                                                "/usr/lib/dri/swrast_dri.so"};

// glvnd picks the EGL vendor from the files in these folders.
constexpr std::initializer_list<const char*> k_vendor_folders = {"/etc/glvnd/egl_vendor.d",
                                                                  "/usr/share/glvnd/egl_vendor.d"};

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Whether the window's EGL is Mesa's and its driver comes from the system's
// driver folder.
bool mesa_drives_windows() {
  for (const char* name : {"__EGL_VENDOR_LIBRARY_FILENAMES", "__EGL_VENDOR_LIBRARY_DIRS", "LIBGL_DRIVERS_PATH"})
    if (is_set(name))
      return false;
  bool mesa = false;
  for (const char* folder : k_vendor_folders) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      const std::string name = entry.path().filename().string();
      if (!name.ends_with(".json"))
        continue;
      if (name.find("mesa") == std::string::npos)
        return false;
      mesa = true;
    }
  }
  return mesa;
}

}  // namespace

void keep_gl_driver_mapped() {
  for (const char* path : k_driver_paths) {
    if (dlopen(path, RTLD_NOW | RTLD_NODELETE) != nullptr)
      return;
  }
}

std::unique_ptr<GlDriverLoad> GlDriverLoad::start() {
  if (!mesa_drives_windows()) {
#if defined(__SANITIZE_ADDRESS__)
    keep_gl_driver_mapped();
#endif
    return nullptr;
  }
  std::unique_ptr<GlDriverLoad> load(new GlDriverLoad());
  // Mesa opens its driver with these flags; opened alike, the window's load
  // adds nothing to the process but a reference.
  auto open_driver = [handle = &load->m_handle] {
#if defined(__SANITIZE_ADDRESS__)
    // The leak check at exit reads the GL driver's memory as roots only
    // while the driver is still mapped.
    keep_gl_driver_mapped();
#endif
    for (const char* path : k_driver_paths) {
      if (void* opened = dlopen(path, RTLD_NOW | RTLD_GLOBAL)) {
        *handle = opened;
        return;
      }
    }
  };
  try {
    load->m_thread = std::thread(open_driver);
  } catch (const std::system_error&) {
    // No thread to spare: the driver is opened here, on the main thread,
    // as the window would open it.
    open_driver();
  }
  return load;
}

void GlDriverLoad::wait() {
  if (m_thread.joinable())
    m_thread.join();
}

GlDriverLoad::~GlDriverLoad() {
  wait();
  if (m_handle != nullptr)
    dlclose(m_handle);
}

}  // namespace fendrel::sdl
