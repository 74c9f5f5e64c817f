// Loading the GLES entry points through the back end's loader.
#include "fendrel/gles/gl_functions.h"

#include <fmt/format.h>

namespace fendrel::gles {

base::Result<GlFunctions> load_gl_functions(GlProcLoader loader) {
  if (loader == nullptr)
    return base::failure("no GL loader was given");
  GlFunctions functions;
// Each entry of the included list expands to one load and one null check, so GenBuffers asks the
// loader for "glGenBuffers". The same list declares the members of GlFunctions, so a new entry is
// both declared and loaded.
#define FENDREL_GL_FUNCTION(type, name)                                               \
  functions.name = reinterpret_cast<type>(loader("gl" #name));                        \
  if (functions.name == nullptr)                                                      \
    return base::failure(fmt::format("the GL driver lacks the entry point gl{}", #name));
#include "fendrel/gles/gl_function_list.def"
#undef FENDREL_GL_FUNCTION
  return functions;
}

}  // namespace fendrel::gles
