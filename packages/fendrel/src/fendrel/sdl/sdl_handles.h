// Owning handles of SDL's resources: windows, GL contexts and cursors, each
// released through SDL when dropped.
#pragma once

#include <memory>
#include <utility>

struct SDL_Window;
struct SDL_Cursor;

namespace fendrel::sdl {

struct SdlWindowDeleter {
  void operator()(SDL_Window* window) const;
};
struct SdlCursorDeleter {
  void operator()(SDL_Cursor* cursor) const;
};

// Move-only; destroys the window.
using SdlWindowHandle = std::unique_ptr<SDL_Window, SdlWindowDeleter>;
// Move-only; frees the cursor.
using SdlCursorHandle = std::unique_ptr<SDL_Cursor, SdlCursorDeleter>;

// A GL context made by SDL (SDL_GLContext is an opaque pointer). Move-only;
// deletes the context. Threading: thread-affine to the thread that made it.
class SdlGlContext {
 public:
  SdlGlContext() = default;
  explicit SdlGlContext(void* context) : m_context(context) {}
  SdlGlContext(SdlGlContext&& other) noexcept : m_context(std::exchange(other.m_context, nullptr)) {}
  SdlGlContext& operator=(SdlGlContext&& other) noexcept;
  SdlGlContext(const SdlGlContext&) = delete;
  SdlGlContext& operator=(const SdlGlContext&) = delete;
  ~SdlGlContext() { reset(); }

  void* get() const { return m_context; }
  explicit operator bool() const { return m_context != nullptr; }
  void reset();

 private:
  void* m_context = nullptr;
};

}  // namespace fendrel::sdl
