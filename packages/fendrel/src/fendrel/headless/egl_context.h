// An EGL display without a window system (Mesa's surfaceless platform) and
// GLES 3 contexts on it that draw into framebuffer objects only.
#pragma once

#include <memory>

#include "base/result.h"

namespace fendrel::headless {

// The process's surfaceless EGL display, initialised on first use. EGL hands
// every caller the same display, so it is shared rather than owned by one
// context, and it is never terminated (see the destructor).
//
// Threading: thread-safe (immutable once made).
class EglDisplay {
 public:
  // The shared display; fails when EGL has no surfaceless platform or it
  // does not initialise.
  static base::Result<std::shared_ptr<EglDisplay>> shared();

  EglDisplay(const EglDisplay&) = delete;
  EglDisplay& operator=(const EglDisplay&) = delete;
  ~EglDisplay();

  // The EGLDisplay, as an opaque handle.
  void* handle() const { return m_display; }

 private:
  explicit EglDisplay(void* display) : m_display(display) {}

  void* m_display;
};

// A GLES 3.0 context on the surfaceless display, with no surface: it draws
// into framebuffer objects. Move-only; destroying it releases the context
// (current or not) and its hold on the display.
//
// Threading: a context is current on one thread at a time; `make_current`
// binds it to the calling thread.
class EglContext {
 public:
  static base::Result<EglContext> create();

  EglContext(EglContext&& other) noexcept;
  EglContext& operator=(EglContext&& other) noexcept;
  EglContext(const EglContext&) = delete;
  EglContext& operator=(const EglContext&) = delete;
  ~EglContext();

  // Binds the context to the calling thread.
  base::Result<void> make_current() const;
  bool is_current() const;

  // The GL loader for the renderer: eglGetProcAddress.
  static void* get_proc_address(const char* name);

 private:
  EglContext(std::shared_ptr<EglDisplay> display, void* context) : m_display(std::move(display)), m_context(context) {}
  void reset();

  std::shared_ptr<EglDisplay> m_display;
  void* m_context = nullptr;
};

}  // namespace fendrel::headless
