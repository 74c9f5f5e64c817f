// Compiling and linking one GLSL program from the shared prelude and its two
// stage sources.
#pragma once

#include <initializer_list>
#include <string_view>

#include "base/result.h"
#include "fendrel/gles/gl_functions.h"
#include "fendrel/gles/gl_object.h"

namespace fendrel::gles {

// Compiles a vertex and a fragment stage, each from its sources joined in
// order, and links them. Fails with the driver's log and the program's `name`.
base::Result<GlProgram> link_program(const GlFunctions& gl, std::string_view name,
                                     std::initializer_list<const char*> vertex_sources,
                                     std::initializer_list<const char*> fragment_sources);

}  // namespace fendrel::gles
