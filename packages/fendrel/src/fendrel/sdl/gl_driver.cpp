// Pinning Mesa's software driver in memory for leak checks.
#include "fendrel/sdl/gl_driver.h"

#include <initializer_list>

#include <dlfcn.h>

namespace fendrel::sdl {

void keep_gl_driver_mapped() {
  // llvmpipe, the only driver in CI, lives in the software rasteriser module.
  for (const char* path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"}) {
    if (dlopen(path, RTLD_NOW | RTLD_NODELETE) != nullptr)
      return;
  }
}

}  // namespace fendrel::sdl
