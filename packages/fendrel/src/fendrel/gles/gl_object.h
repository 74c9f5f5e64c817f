// Move-only owners of GL objects (buffers, textures, programs, framebuffers…):
// each deletes its object when it goes, through the loaded entry points.
#pragma once

#include <utility>

#include "fendrel/gles/gl_functions.h"

namespace fendrel::gles {

// How each kind of object is deleted.
enum class GlObjectKind { Buffer, Texture, VertexArray, Framebuffer, Renderbuffer, Program, Shader };

// Owns one GL object name of `Kind`; zero means none. Must be destroyed while
// the context that made it is current (the renderer and the back ends order
// their members so). Threading: confined to the thread of its context.
template <GlObjectKind Kind>
class GlObject {
 public:
  GlObject() = default;
  GlObject(const GlFunctions& gl, GLuint name) : m_gl(&gl), m_name(name) {}
  GlObject(GlObject&& other) noexcept
      : m_gl(std::exchange(other.m_gl, nullptr)), m_name(std::exchange(other.m_name, 0)) {}
  GlObject& operator=(GlObject&& other) noexcept {
    if (this != &other) {
      reset();
      m_gl = std::exchange(other.m_gl, nullptr);
      m_name = std::exchange(other.m_name, 0);
    }
    return *this;
  }
  GlObject(const GlObject&) = delete;
  GlObject& operator=(const GlObject&) = delete;
  ~GlObject() { reset(); }

  GLuint name() const { return m_name; }
  explicit operator bool() const { return m_name != 0; }

  void reset() {
    if (m_name == 0 || m_gl == nullptr)
      return;
    switch (Kind) {
      case GlObjectKind::Buffer: m_gl->DeleteBuffers(1, &m_name); break;
      case GlObjectKind::Texture: m_gl->DeleteTextures(1, &m_name); break;
      case GlObjectKind::VertexArray: m_gl->DeleteVertexArrays(1, &m_name); break;
      case GlObjectKind::Framebuffer: m_gl->DeleteFramebuffers(1, &m_name); break;
      case GlObjectKind::Renderbuffer: m_gl->DeleteRenderbuffers(1, &m_name); break;
      case GlObjectKind::Program: m_gl->DeleteProgram(m_name); break;
      case GlObjectKind::Shader: m_gl->DeleteShader(m_name); break;
    }
    m_name = 0;
  }

 private:
  const GlFunctions* m_gl = nullptr;
  GLuint m_name = 0;
};

using GlBuffer = GlObject<GlObjectKind::Buffer>;
using GlTexture = GlObject<GlObjectKind::Texture>;
using GlVertexArray = GlObject<GlObjectKind::VertexArray>;
using GlFramebuffer = GlObject<GlObjectKind::Framebuffer>;
using GlRenderbuffer = GlObject<GlObjectKind::Renderbuffer>;
using GlProgram = GlObject<GlObjectKind::Program>;
using GlShader = GlObject<GlObjectKind::Shader>;

// Fresh objects of each kind.
inline GlBuffer make_buffer(const GlFunctions& gl) {
  GLuint name = 0;
  gl.GenBuffers(1, &name);
  return {gl, name};
}
inline GlTexture make_texture(const GlFunctions& gl) {
  GLuint name = 0;
  gl.GenTextures(1, &name);
  return {gl, name};
}
inline GlVertexArray make_vertex_array(const GlFunctions& gl) {
  GLuint name = 0;
  gl.GenVertexArrays(1, &name);
  return {gl, name};
}
inline GlFramebuffer make_framebuffer(const GlFunctions& gl) {
  GLuint name = 0;
  gl.GenFramebuffers(1, &name);
  return {gl, name};
}
inline GlRenderbuffer make_renderbuffer(const GlFunctions& gl) {
  GLuint name = 0;
  gl.GenRenderbuffers(1, &name);
  return {gl, name};
}

}  // namespace fendrel::gles
