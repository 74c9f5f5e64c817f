// The application object's construction and release, and its small members.
#include "fendrel/app/app.h"

#include <utility>

#include "fendrel/app/drag.h"
#include "fendrel/asset_cache/asset_cache.h"
#include "fendrel/platform/mail_link.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel/window/window.h"

namespace fendrel {

namespace {

// Drops a field's value now, leaving the field empty for its own destructor.
template <class T>
void release(T& field) {
  // The local takes the value and dies at the closing brace, so code run by the value's destructor
  // already finds the field empty. For a shared pointer this gives up one reference only.
  T dropped(std::move(field));
}

}  // namespace

// Members initialise in declaration order, not in the order written here. The text system
// therefore reads m_platform, since parts.platform is already moved from, and m_svg_renderer needs
// m_asset_source declared before it. Without a platform or its font back end the text system stays
// null.
App::App(Parts parts)
    : m_platform(std::move(parts.platform)),
      m_text_system(m_platform && m_platform->text_system() ? TextSystem::create(m_platform->text_system())
                                                             : nullptr),
      m_background_executor(std::move(parts.background_executor)),
      m_foreground_executor(std::move(parts.foreground_executor)),
      m_focus_handles(std::make_shared<FocusMap>()),
      m_keyboard_layout(std::move(parts.keyboard_layout)),
      m_keyboard_mapper(std::move(parts.keyboard_mapper)),
      m_element_arena(std::make_shared<ElementArenaCell>(std::in_place, k_element_arena_chunk_size)),
      m_event_arena(std::in_place, k_element_arena_chunk_size),
      m_asset_loads(std::make_unique<AssetLoads>()),
      m_asset_source(std::move(parts.asset_source)),
      m_svg_renderer(m_asset_source),
      m_http_client(std::move(parts.http_client)),
      m_text_rendering_mode(std::make_shared<std::uint8_t>(0)),
      m_created_at(parts.created_at) {}

App::~App() {
  // In the order of the application's record; the drag's preview view goes
  // before the entities it names.
  release(m_weak_self);
  release(m_platform);
  release(m_text_system);
  release(m_action_registry);
  release(m_active_drag);
  // A moved-from optional still counts as holding a value, so the optionals are cleared with
  // reset() instead of release().
  m_platform_drag.reset();
  release(m_background_executor);
  release(m_foreground_executor);
  release(m_entities);
  release(m_new_entity_observers);
  release(m_windows);
  release(m_window_handles);
  release(m_focus_handles);
  release(m_keymap);
  release(m_keyboard_layout);
  release(m_keyboard_mapper);
  release(m_global_action_listeners);
  release(m_pending_effects);
  release(m_observers);
  release(m_event_listeners);
  release(m_keystroke_observers);
  release(m_keystroke_interceptors);
  release(m_keyboard_layout_observers);
  release(m_thermal_state_observers);
  release(m_system_sleep_observers);
  release(m_system_wake_observers);
  release(m_release_listeners);
  release(m_global_observers);
  release(m_quit_observers);
  release(m_window_closed_observers);
  release(m_element_arena);
  m_event_arena.reset();
  release(m_globals);
  release(m_asset_loads);
  release(m_asset_source);
  // Assignment replaces the renderer built over the asset source with one that has no source.
  m_svg_renderer = SvgRenderer(nullptr);
  release(m_http_client);
  release(m_pending_notifications);
  release(m_pending_global_notifications);
  m_prompt_builder.reset();
  release(m_window_invalidators_by_entity);
  release(m_tracked_entities);
  release(m_entity_windows);
  release(m_text_rendering_mode);
  release(m_window_update_stack);
}

// Defined here because app.h only forward-declares Window, whose members need the full type.
WindowId App::window_id_of(const Window& window) { return window.window_id(); }
AnyWindowHandle App::window_handle_of(const Window& window) { return window.handle(); }

void App::set_asset_source(std::shared_ptr<AssetSource> source) {
  m_asset_source = std::move(source);
  // Reads the field, because the parameter was emptied by the move above.
  m_svg_renderer = SvgRenderer(m_asset_source);
}

void App::set_active_drag(AnyDrag drag) { m_active_drag = std::make_unique<AnyDrag>(std::move(drag)); }

// The move leaves the field null, so has_active_drag() is false until a drag is restored or set.
std::unique_ptr<AnyDrag> App::take_active_drag() { return std::move(m_active_drag); }

// If another drag has started, the one passed in is destroyed with the parameter.
void App::restore_active_drag(std::unique_ptr<AnyDrag> drag) {
  if (!m_active_drag)
    m_active_drag = std::move(drag);
}

// Example for window 3: handing over leaves no active drag and the record {3, drag}; coming back
// makes the drag active and leaves {3, null}; leaving again refills the record. With no active
// drag, an earlier record stays untouched.
bool App::hand_active_drag_to_platform(WindowId id) {
  if (!m_active_drag)
    return false;
  m_platform_drag.reset();
  m_platform_drag.emplace(PlatformDrag{id, std::move(m_active_drag)});
  return true;
}

bool App::restore_platform_drag(WindowId id) {
  if (!m_platform_drag || m_platform_drag->window != id || !m_platform_drag->drag)
    return false;
  // Only the drag moves out. The record keeps its window id, by which the later calls recognise
  // this window, and its null drag makes a second restore return false.
  m_active_drag = std::move(m_platform_drag->drag);
  return true;
}

bool App::hand_restored_drag_to_platform(WindowId id) {
  // Here the record's drag must be null, meaning it is lent back, the reverse of the test in
  // restore_platform_drag.
  if (!m_platform_drag || m_platform_drag->window != id || m_platform_drag->drag || !m_active_drag)
    return false;
  m_platform_drag->drag = std::move(m_active_drag);
  return true;
}

bool App::end_platform_drag(WindowId id) {
  if (!m_platform_drag || m_platform_drag->window != id)
    return false;
  // The drag may sit in the record or be lent back as the active one, so both places are cleared.
  // A call for another window changes neither.
  m_platform_drag.reset();
  m_active_drag.reset();
  return true;
}

void App::set_reduced_motion(bool reduced) {
  // Setting the same value again queues no redraw.
  if (m_reduced_motion == reduced)
    return;
  m_reduced_motion = reduced;
  push_effect(RefreshWindowsEffect{});
}

void App::open_url(std::string_view url) {
  if (m_platform)
    m_platform->open_url(mail_link_for_opener(url));
}

// Needs a platform, unlike open_url, which does nothing without one. The result is null when no
// display has the id.
std::shared_ptr<PlatformDisplay> App::find_display(DisplayId id) const {
  for (std::shared_ptr<PlatformDisplay>& display : m_platform->displays()) {
    if (display->id() == id)
      return std::move(display);
  }
  return nullptr;
}

}  // namespace fendrel
