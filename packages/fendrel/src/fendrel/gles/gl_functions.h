// The GLES 3.0 entry points the renderer calls, loaded once through the
// loader that the back end hands over (eglGetProcAddress or SDL's), so this
// library includes no window-system header and links no GL library.
#pragma once

#include "base/result.h"

// Declares the GLES 3 types and function-pointer typedefs but no prototypes:
// every call goes through a loaded pointer.
#ifndef GL_GLES_PROTOTYPES
#define GL_GLES_PROTOTYPES 0
#endif
#include <GLES3/gl3.h>

namespace fendrel::gles {

// Answers the address of a GL entry point by name, or null when the driver
// lacks it. Called only during `load_gl_functions`.
using GlProcLoader = void* (*)(const char* name);

// The entry points, one member per function, named after the GL function
// without its "gl" prefix. Plain value; valid while the context that they
// were loaded for lives.
struct GlFunctions {
#define FENDREL_GL_FUNCTION(type, name) type name = nullptr;
#include "fendrel/gles/gl_function_list.def"
#undef FENDREL_GL_FUNCTION
};

// Loads every entry point; fails naming the first one the loader lacks.
base::Result<GlFunctions> load_gl_functions(GlProcLoader loader);

}  // namespace fendrel::gles
