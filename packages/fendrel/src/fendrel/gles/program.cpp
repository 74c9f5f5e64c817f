// Compiling and linking GLSL programs, with the driver's log on failure.
#include "fendrel/gles/program.h"

#include <string>

#include <fmt/format.h>

namespace fendrel::gles {

// The driver's log of a shader or program, read through the pair of entry
// points for that kind of object, without its trailing terminator and newlines.
static std::string info_log(GLuint object, PFNGLGETSHADERIVPROC get_parameter, PFNGLGETSHADERINFOLOGPROC get_log) {
  // Stays zero if the query writes nothing, which yields an empty log.
  GLint length = 0;
  get_parameter(object, GL_INFO_LOG_LENGTH, &length);
  // GL counts the terminator in the length: for the log "bad\n" it reports 5, and the loop below
  // strips the '\0' and then the newline, leaving "bad".
  std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    get_log(object, length, nullptr, log.data());
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n'))
    log.pop_back();
  return log;
}

static base::Result<GlShader> compile_shader(const GlFunctions& gl, std::string_view name, GLenum stage,
                                             std::initializer_list<const char*> sources) {
  // Owned from here on, so each failure return below also deletes the shader.
  GlShader shader(gl, gl.CreateShader(stage));
  if (!shader)
    return base::failure(fmt::format("the {} program: the driver made no shader", name));
  // Null lengths tell GL that every source is null-terminated.
  gl.ShaderSource(shader.name(), static_cast<GLsizei>(sources.size()), sources.begin(), nullptr);
  gl.CompileShader(shader.name());
  GLint compiled = GL_FALSE;
  gl.GetShaderiv(shader.name(), GL_COMPILE_STATUS, &compiled);
  if (compiled != GL_TRUE)
    return base::failure(fmt::format("the {} program's {} shader does not compile: {}", name,
                                     stage == GL_VERTEX_SHADER ? "vertex" : "fragment",
                                     info_log(shader.name(), gl.GetShaderiv, gl.GetShaderInfoLog)));
  return shader;
}

// The returned program keeps a pointer to `gl` for its own deletion, so `gl` must outlive it and
// stay at the same address.
base::Result<GlProgram> link_program(const GlFunctions& gl, std::string_view name,
                                     std::initializer_list<const char*> vertex_sources,
                                     std::initializer_list<const char*> fragment_sources) {
  GlShader vertex_shader = TRY(compile_shader(gl, name, GL_VERTEX_SHADER, vertex_sources));
  // If this stage fails, TRY returns early and the vertex shader's owner deletes it.
  GlShader fragment_shader = TRY(compile_shader(gl, name, GL_FRAGMENT_SHADER, fragment_sources));
  GlProgram program(gl, gl.CreateProgram());
  if (!program)
    return base::failure(fmt::format("the {} program: the driver made no program", name));
  gl.AttachShader(program.name(), vertex_shader.name());
  gl.AttachShader(program.name(), fragment_shader.name());
  gl.LinkProgram(program.name());
  // GL puts off deleting a shader while it is attached. Detaching, before the status check so that
  // it covers both outcomes, lets the two owners free their shaders on return; a linked program no
  // longer needs them.
  gl.DetachShader(program.name(), vertex_shader.name());
  gl.DetachShader(program.name(), fragment_shader.name());
  GLint linked = GL_FALSE;
  gl.GetProgramiv(program.name(), GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE)
    return base::failure(fmt::format("the {} program does not link: {}", name, info_log(program.name(), gl.GetProgramiv, gl.GetProgramInfoLog)));
  return program;
}

}  // namespace fendrel::gles
