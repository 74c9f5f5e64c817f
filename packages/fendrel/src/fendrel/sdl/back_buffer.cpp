// Asking EGL how the back buffer is kept, and the areas a frame must draw.
#include "fendrel/sdl/back_buffer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

namespace fendrel::sdl {

namespace {

using GetCurrentDisplay = EGLDisplay (*)();
using GetCurrentSurface = EGLSurface (*)(EGLint);
using GetCurrentContext = EGLContext (*)();
using QueryString = const char* (*)(EGLDisplay, EGLint);
using QuerySurface = EGLBoolean (*)(EGLDisplay, EGLSurface, EGLint, EGLint*);
using QueryContext = EGLBoolean (*)(EGLDisplay, EGLContext, EGLint, EGLint*);
using GetConfigs = EGLBoolean (*)(EGLDisplay, EGLConfig*, EGLint, EGLint*);
using ChooseConfig = EGLBoolean (*)(EGLDisplay, const EGLint*, EGLConfig*, EGLint, EGLint*);
using GetConfigAttrib = EGLBoolean (*)(EGLDisplay, EGLConfig, EGLint, EGLint*);
using SurfaceAttrib = EGLBoolean (*)(EGLDisplay, EGLSurface, EGLint, EGLint);

// Matches whole names in a space-separated list. A plain substring search would also accept a
// longer name that merely contains this one, so both neighbours of a hit must be a space or an end
// of the list.
bool has_extension(const char* extensions, const char* name) {
  if (extensions == nullptr)
    return false;
  const std::size_t length = std::strlen(name);
  for (const char* at = extensions; (at = std::strstr(at, name)) != nullptr; at += length)
    if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
      return true;
  return false;
}

template <class F>
F entry(void* (*proc)(const char*), const char* name) {
  return reinterpret_cast<F>(proc(name));
}

}  // namespace

// Tries the cheapest answer first: a reported age, then a surface that already preserves its
// buffer, then asking for that. Each failed step returns with the keeping still `None`, which is
// correct everywhere but draws every frame whole.
BackBuffer BackBuffer::probe(void* (*proc)(const char*)) {
  BackBuffer buffer;
  auto current_display = entry<GetCurrentDisplay>(proc, "eglGetCurrentDisplay");
  auto current_surface = entry<GetCurrentSurface>(proc, "eglGetCurrentSurface");
  auto current_context = entry<GetCurrentContext>(proc, "eglGetCurrentContext");
  auto query_string = entry<QueryString>(proc, "eglQueryString");
  auto query_surface = entry<QuerySurface>(proc, "eglQuerySurface");
  auto query_context = entry<QueryContext>(proc, "eglQueryContext");
  auto choose_config = entry<ChooseConfig>(proc, "eglChooseConfig");
  auto config_attrib = entry<GetConfigAttrib>(proc, "eglGetConfigAttrib");
  auto surface_attrib = entry<SurfaceAttrib>(proc, "eglSurfaceAttrib");
  // All entry points are required up front, so nothing below needs a null check. The buffer
  // returned here still has its default reason.
  if (current_display == nullptr || current_surface == nullptr || current_context == nullptr ||
      query_string == nullptr || query_surface == nullptr || query_context == nullptr || choose_config == nullptr ||
      config_attrib == nullptr || surface_attrib == nullptr)
    return buffer;
  EGLDisplay display = current_display();
  EGLSurface surface = current_surface(EGL_DRAW);
  if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE)
    return buffer;
  // Stored before the keeping is decided, because query_age needs all three for an `Aged` buffer.
  buffer.m_display = display;
  buffer.m_surface = surface;
  buffer.m_query_surface = reinterpret_cast<void*>(query_surface);

  // A driver that flips says how old each buffer is.
  if (has_extension(query_string(display, EGL_EXTENSIONS), "EGL_EXT_buffer_age")) {
    buffer.m_keeping = BackBufferKeeping::Aged;
    buffer.m_reason = "the driver reports the back buffer's age";
    return buffer;
  }
  EGLint behaviour = 0;
  if (query_surface(display, surface, EGL_SWAP_BEHAVIOR, &behaviour) == EGL_TRUE &&
      behaviour == EGL_BUFFER_PRESERVED) {
    buffer.m_keeping = BackBufferKeeping::Preserved;
    buffer.m_reason = "the surface keeps its back buffer";
    return buffer;
  }
  // Without the age, a buffer can be asked to be kept where its config
  // allows. A driver that copies at a present keeps it anyway; one that
  // flips would copy to keep it, which costs a whole frame's copy, so it
  // is asked only where the age is unknown and the alternative, drawing
  // every frame whole, costs more.
  EGLint config_id = 0;
  // The surface's swap behaviour depends on its config, which is found here through the current
  // context's config id.
  if (query_context(display, current_context(), EGL_CONFIG_ID, &config_id) != EGL_TRUE) {
    buffer.m_reason = "the context's config is unknown";
    return buffer;
  }
  const EGLint wanted[] = {EGL_CONFIG_ID, config_id, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint found = 0;
  EGLint surface_type = 0;
  // A config id names a single config, so anything but one match counts as failure. The preserved
  // bit must be there before the surface is asked.
  if (choose_config(display, wanted, &config, 1, &found) != EGL_TRUE || found != 1 ||
      config_attrib(display, config, EGL_SURFACE_TYPE, &surface_type) != EGL_TRUE ||
      (surface_type & EGL_SWAP_BEHAVIOR_PRESERVED_BIT) == 0) {
    buffer.m_reason = "the surface's config cannot keep the back buffer";
    return buffer;
  }
  // The behaviour is read back after being set, so `Preserved` rests on what the surface reports
  // and not just on the call succeeding.
  if (surface_attrib(display, surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED) != EGL_TRUE ||
      query_surface(display, surface, EGL_SWAP_BEHAVIOR, &behaviour) != EGL_TRUE ||
      behaviour != EGL_BUFFER_PRESERVED) {
    buffer.m_reason = "the surface refused to keep the back buffer";
    return buffer;
  }
  buffer.m_keeping = BackBufferKeeping::Preserved;
  buffer.m_reason = "the surface was asked to keep its back buffer";
  return buffer;
}

// Gives 0 for a failed query as well as for the other keepings, and areas_to_draw answers an age
// of 0 on an `Aged` buffer with the whole target.
std::int32_t BackBuffer::query_age() const {
  if (m_keeping != BackBufferKeeping::Aged || m_query_surface == nullptr)
    return 0;
  EGLint age = 0;
  auto query_surface = reinterpret_cast<QuerySurface>(m_query_surface);
  if (query_surface(m_display, m_surface, EGL_BUFFER_AGE_EXT, &age) != EGL_TRUE)
    return 0;
  return age;
}

std::span<const Bounds<DevicePixels>> BackBuffer::areas_to_draw(std::span<const Bounds<DevicePixels>> changed,
                                                                bool whole, Size<DevicePixels> size,
                                                                std::int32_t age) {
  // Recorded before any early return, because presented must file this frame's changes even when
  // the frame itself is drawn whole. Call this once for each frame, ahead of presented.
  m_pending.assign(changed.begin(), changed.end());
  m_pending_whole = whole;
  m_areas.clear();
  if (whole || m_keeping == BackBufferKeeping::None)
    return m_areas;
  if (m_keeping == BackBufferKeeping::Preserved)
    age = 1;
  // An age of N needs N - 1 remembered frames: age 3 needs two, and with only one remembered the
  // missing changes are unknown, so the whole target is drawn.
  if (age < 1 || static_cast<std::size_t>(age - 1) > m_history.size())
    return m_areas;
  m_areas.assign(changed.begin(), changed.end());
  // The history is newest first, so age 3 adds entries 0 and 1 to this frame's own changes, and
  // age 1 adds none.
  for (std::size_t back = 0; back + 1 < static_cast<std::size_t>(age); ++back) {
    // A whole frame among those the buffer missed.
    if (m_history[back].empty()) {
      m_areas.clear();
      return m_areas;
    }
    m_areas.insert(m_areas.end(), m_history[back].begin(), m_history[back].end());
  }
  // Nearly the whole target costs as much drawn in pieces as drawn whole.
  std::int64_t covered = 0;
  // Overlapping areas are counted twice, which can only bring on the whole draw sooner.
  for (const Bounds<DevicePixels>& area : m_areas)
    covered += static_cast<std::int64_t>(area.size.width.value()) * area.size.height.value();
  // The limit is nine tenths, kept in 64-bit integers: on a 100 by 100 target, 9000 covered pixels
  // give 90000 on both sides and the list is dropped.
  if (covered * 10 >= static_cast<std::int64_t>(size.width.value()) * size.height.value() * 9)
    m_areas.clear();
  return m_areas;
}

void BackBuffer::presented() {
  if (m_pending_whole)
    m_pending.clear();
  // A whole frame goes in as an empty list, the mark areas_to_draw looks for.
  m_history.push_front(std::move(m_pending));
  // Puts the moved-from vector back into a known empty state.
  m_pending = {};
  // Drops the oldest entries. With three frames kept, the greatest age that can still be drawn in
  // part is 4.
  while (m_history.size() > k_history)
    m_history.pop_back();
}

void BackBuffer::forget() {
  m_history.clear();
  m_pending.clear();
  m_pending_whole = true;
}

}  // namespace fendrel::sdl
