// The surfaceless EGL display and its GLES 3 contexts.
#include "fendrel/headless/egl_context.h"

#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <fmt/format.h>

namespace fendrel::headless {

// Opens the process's surfaceless display and makes OpenGL ES contexts on it, turning EGL failures
// into error results with a readable text. `EglDisplay::shared` finds or initialises the display
// under a registry lock, and `EglContext::create` builds on it after checking the extensions it
// needs. Each live context holds a reference to the display, so the handle stays reachable until
// `reset` has destroyed the context.
static std::string egl_error_text() {
  return fmt::format("EGL error 0x{:04x}", static_cast<unsigned>(eglGetError()));
}

static bool has_extension(const char* extensions, std::string_view name) {
  if (extensions == nullptr)
    return false;
  std::string_view all(extensions);
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find(' ', start);
    if (end == std::string_view::npos)
      end = all.size();
    // Whole names are compared, since a plain substring search would also accept a longer
    // extension name that merely contains this one.
    if (all.substr(start, end - start) == name)
      return true;
    start = end + 1;
  }
  return false;
}

// EGL returns one display per platform for the whole process, so the process
// keeps one holder of it, alive while anyone uses it.
struct DisplayRegistry {
  std::mutex mutex;
  // Weak, so the registry itself does not keep the display object alive; once the last user lets
  // go, the next `shared` call makes a new object.
  std::weak_ptr<EglDisplay> current;
};

static DisplayRegistry& display_registry() {
  static DisplayRegistry registry;
  return registry;
}

base::Result<std::shared_ptr<EglDisplay>> EglDisplay::shared() {
  DisplayRegistry& registry = display_registry();
  std::lock_guard lock(registry.mutex);
  if (std::shared_ptr<EglDisplay> display = registry.current.lock())
    return display;

  const char* client_extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  // Without client extension support the query returns null, which `has_extension` treats as an
  // empty list, so that case fails here too.
  if (!has_extension(client_extensions, "EGL_MESA_platform_surfaceless"))
    return base::failure("EGL offers no surfaceless platform (EGL_MESA_platform_surfaceless is missing)");
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (get_platform_display == nullptr)
    return base::failure("EGL lacks eglGetPlatformDisplayEXT");
  EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY)
    return base::failure(fmt::format("EGL has no surfaceless display: {}", egl_error_text()));
  EGLint major = 0;
  EGLint minor = 0;
  if (eglInitialize(display, &major, &minor) != EGL_TRUE)
    return base::failure(fmt::format("the surfaceless EGL display does not initialise: {}", egl_error_text()));
  // The constructor is private, so `std::make_shared` could not call it.
  std::shared_ptr<EglDisplay> shared(new EglDisplay(display));
  registry.current = shared;
  return shared;
}

EglDisplay::~EglDisplay() {
  // The display stays initialised: EGL hands the same one to every later
  // caller, and terminating it makes Mesa unload its driver with a few of the
  // driver's allocations still held, which leak checkers then report against
  // an unknown module that no suppression can name. Only this thread's EGL
  // state is released.
  eglReleaseThread();
}

base::Result<EglContext> EglContext::create() {
  std::shared_ptr<EglDisplay> display = TRY(EglDisplay::shared());
  auto egl_display = static_cast<EGLDisplay>(display->handle());
  const char* extensions = eglQueryString(egl_display, EGL_EXTENSIONS);
  if (!has_extension(extensions, "EGL_KHR_surfaceless_context"))
    return base::failure("the EGL display cannot make a context current without a surface");
  if (!has_extension(extensions, "EGL_KHR_no_config_context"))
    return base::failure("the EGL display cannot make a context without a config");
  // The bound API is per-thread state that decides which kind of context `eglCreateContext` makes,
  // so this must come first.
  if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE)
    return base::failure(fmt::format("EGL does not offer OpenGL ES: {}", egl_error_text()));
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  EGLContext context = eglCreateContext(egl_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT)
    return base::failure(fmt::format("EGL makes no OpenGL ES 3.0 context: {}", egl_error_text()));
  return EglContext(std::move(display), context);
}

// The source is left with a null context, which makes its own `reset` return early instead of
// destroying the context a second time.
EglContext::EglContext(EglContext&& other) noexcept
    : m_display(std::move(other.m_display)), m_context(std::exchange(other.m_context, nullptr)) {}

EglContext& EglContext::operator=(EglContext&& other) noexcept {
  if (this != &other) {
    // The context held so far must be destroyed while `m_display` still refers to its display;
    // overwriting the members first would leak it.
    reset();
    m_display = std::move(other.m_display);
    m_context = std::exchange(other.m_context, nullptr);
  }
  return *this;
}

EglContext::~EglContext() { reset(); }

void EglContext::reset() {
  if (m_context == nullptr)
    return;
  auto display = static_cast<EGLDisplay>(m_display->handle());
  // EGL only marks a context for deletion while it is current, so it is unbound first to let the
  // destroy call take effect. The check sees the calling thread's binding only.
  if (eglGetCurrentContext() == static_cast<EGLContext>(m_context))
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display, static_cast<EGLContext>(m_context));
  m_context = nullptr;
  // Dropped last, because the calls above need the display's handle.
  m_display.reset();
}

base::Result<void> EglContext::make_current() const {
  if (m_context == nullptr)
    return base::failure("the EGL context is gone");
  // Rebinding is skipped when nothing would change, so callers can ask for the context before each
  // piece of GL work.
  if (eglGetCurrentContext() == static_cast<EGLContext>(m_context))
    return {};
  if (eglMakeCurrent(static_cast<EGLDisplay>(m_display->handle()), EGL_NO_SURFACE, EGL_NO_SURFACE,
                     static_cast<EGLContext>(m_context)) != EGL_TRUE)
    return base::failure(fmt::format("the EGL context cannot be made current: {}", egl_error_text()));
  return {};
}

bool EglContext::is_current() const {
  // The null test matters: with no context bound, `eglGetCurrentContext` returns a null handle,
  // which would match an emptied object.
  return m_context != nullptr && eglGetCurrentContext() == static_cast<EGLContext>(m_context);
}

void* EglContext::get_proc_address(const char* name) {
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

}  // namespace fendrel::headless
