// The platform interface: what the UI framework asks of the window system, as
// abstract classes that each back end (SDL, headless, the test platform)
// implements. Operations that serve features a desktop may lack (window tabs,
// dock menus, soft keyboards, layer-shell surfaces, accessibility trees) have
// defaults here, so a back end implements only what its system has and may
// override any default. Declarations only; the defaults live in platform.cpp.
//
// Index:
//   PlatformKeyboardLayout
//   PlatformAtlas, HeadlessPlatformAtlas
//   PlatformDisplay
//   PlatformTextSystem
//   PlatformWindow  (queries, operations, callbacks, frames, text input,
//                    accessibility, native tabs, system extras)
//   Platform        (executors and text, run loop, displays and windows,
//                    system events, clipboard, system extras)
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "fendrel/color/hsla.h"
#include "fendrel/executor/channel.h"
#include "fendrel/executor/executor.h"
#include "fendrel/executor/task.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/geometry/size.h"
#include "fendrel/platform/activity_guard.h"
#include "fendrel/platform/button_layout.h"
#include "fendrel/platform/clipboard.h"
#include "fendrel/platform/cursor_style.h"
#include "fendrel/platform/font.h"
#include "fendrel/platform/input_event.h"
#include "fendrel/platform/keystroke.h"
#include "fendrel/platform/layer_shell.h"
#include "fendrel/platform/line_layout.h"
#include "fendrel/platform/file_manager.h"
#include "fendrel/platform/path_prompt.h"
#include "fendrel/platform/platform_dispatcher.h"
#include "fendrel/platform/app_menu.h"
#include "fendrel/platform/platform_input_handler.h"
#include "fendrel/platform/prompt.h"
#include "fendrel/platform/system_notification.h"
#include "fendrel/platform/window_id.h"
#include "fendrel/platform/window_params.h"
#include "fendrel/scene/atlas.h"
#include "fendrel/scene/render_glyph_params.h"

namespace fendrel {

class Scene;
// The accessibility values are the accessibility layer's; the platform only
// hands them on, so it holds them through shared pointers that need no
// complete type.
struct A11yTreeUpdate;
struct A11yActionRequest;
class ScreenCaptureSource;

// ---------------------------------------------------------------------------
// Keyboard layout

// The current keyboard layout, as the platform names it. Owned exclusively
// by whoever asked for it. Threading: main-thread-only.
class PlatformKeyboardLayout {
 public:
  virtual ~PlatformKeyboardLayout();

  // A stable identifier of the layout.
  virtual std::string id() const = 0;
  // The name shown to people.
  virtual std::string name() const = 0;
};

// ---------------------------------------------------------------------------
// Sprite atlas

// A window's sprite atlas: which tile of which texture holds the pixels of a
// glyph, SVG icon or image frame. A GPU back end implements it over an
// `AtlasState` (with its texture store as the `AtlasBackend`) behind one mutex
// held for each whole operation, build callback included, so a callback must
// not use the same atlas.
//
// Threading: thread-safe; shared by the window and its back end.
class PlatformAtlas {
 public:
  virtual ~PlatformAtlas();

  // The key's tile; `build` runs only when the key is absent, and returns the
  // raster size and bytes, nothing (no tile is stored), or an error.
  virtual AtlasTileResult get_or_insert_with(const AtlasKey& key, AtlasBuildCallback build) = 0;
  // Drops the key's tile.
  virtual void remove(const AtlasKey& key) = 0;
};

// The sprite atlas of a window without a GPU (headless and test windows): a
// `HeadlessAtlas`, which hands out tile identities without pixels.
//
// Threading: thread-safe, as `HeadlessAtlas`.
class HeadlessPlatformAtlas final : public PlatformAtlas {
 public:
  AtlasTileResult get_or_insert_with(const AtlasKey& key, AtlasBuildCallback build) override;
  void remove(const AtlasKey& key) override;

 private:
  HeadlessAtlas m_atlas;
};

// ---------------------------------------------------------------------------
// Display

// One display (monitor). Threading: thread-safe (immutable after creation;
// shared by reference count).
class PlatformDisplay {
 public:
  virtual ~PlatformDisplay();

  virtual DisplayId id() const = 0;
  // The display's bounds in logical pixels.
  virtual Bounds<Pixels> bounds() const = 0;
  // The part not covered by panels and docks. Default: `bounds()`.
  virtual Bounds<Pixels> visible_bounds() const;
  // Where a new window goes when nothing else says: centred on `bounds()`,
  // at most 1536 × 1095 logical pixels.
  virtual Bounds<Pixels> default_bounds() const;
};

// ---------------------------------------------------------------------------
// Text system

// The font back end behind the application's text system, in slot order.
// Threading: thread-safe; shared by reference count and called from any thread.
class PlatformTextSystem {
 public:
  virtual ~PlatformTextSystem();

  // Afterwards the families of the added files are found by `font_id` and
  // listed by `all_font_names`.
  virtual base::Result<void> add_fonts(std::vector<FontData> fonts) = 0;
  // Installs the receiver of reports of glyphs that no font could draw.
  virtual void set_missing_glyph_sink(std::shared_ptr<MissingGlyphSink> sink) = 0;
  // The family names known to the back end, in any order, possibly repeated.
  virtual std::vector<std::string> all_font_names() const = 0;
  // Equal fonts give the same id; ids stay valid for the back end's life.
  virtual base::Result<FontId> font_id(const Font& font) = 0;
  // Loads the faces of `fonts` ahead of their first use.
  virtual void prewarm_fonts(std::span<const Font> fonts) = 0;
  // In font units; cannot fail.
  virtual FontMetrics font_metrics(FontId font_id) const = 0;
  virtual base::Result<Bounds<float>> typographic_bounds(FontId font_id, GlyphId glyph_id) const = 0;
  // In font units.
  virtual base::Result<Size<float>> advance(FontId font_id, GlyphId glyph_id) const = 0;
  // None when the face has no glyph for the character.
  virtual std::optional<GlyphId> glyph_for_char(FontId font_id, char32_t character) const = 0;
  // The pixel bounds the rasterised glyph will occupy.
  virtual base::Result<Bounds<DevicePixels>> glyph_raster_bounds(const RenderGlyphParams& params) const = 0;
  // The raster's size and bytes, drawn into `raster_bounds`.
  virtual base::Result<std::pair<Size<DevicePixels>, std::vector<std::uint8_t>>> rasterize_glyph(
      const RenderGlyphParams& params, Bounds<DevicePixels> raster_bounds) const = 0;
  // `text` as one line; `runs` cover it in order. Cannot fail.
  virtual LineLayout layout_line(std::string_view text, Pixels font_size, std::span<const FontRun> runs) = 0;
  virtual TextRenderingMode recommended_rendering_mode(FontId font_id, Pixels font_size) const = 0;
  // How much to thicken glyphs drawn in `color`. Default: 0, whatever the colour.
  virtual std::uint8_t glyph_dilation_for_color(Hsla color) const;
};

// ---------------------------------------------------------------------------
// Window

// A callback that wakes a window's frame loop from any thread.
using FrameWaker = std::function<void()>;

// What the input callback answers: whether the event went on to further
// handlers, and whether a listener prevented its default. Plain value.
struct DispatchEventResult {
  bool propagate = true;
  bool default_prevented = false;

  friend constexpr bool operator==(DispatchEventResult, DispatchEventResult) = default;
};

// One native window. Callbacks are registered once each, while the window is
// built, and are owned by the platform window; they are called only from the
// top of the event loop, never from inside a platform call.
//
// Threading: main-thread-only (the accessibility callbacks excepted: a back
// end may call those from its bridge's thread).
class PlatformWindow {
 public:
  virtual ~PlatformWindow();

  // Queries --------------------------------------------------------------

  // Does the window show a native tab bar? Default: no.
  virtual bool tab_bar_visible() const;
  // The windows of this window's native tab group. Default: none.
  virtual std::optional<std::vector<WindowId>> tabbed_windows() const;
  virtual std::shared_ptr<PlatformDisplay> display() const = 0;
  virtual std::shared_ptr<PlatformAtlas> sprite_atlas() = 0;
  virtual Point<Pixels> mouse_position() const = 0;
  virtual Modifiers modifiers() const = 0;
  virtual Capslock capslock() const = 0;
  // The window's bounds, in logical pixels on the screen.
  virtual Bounds<Pixels> bounds() const = 0;
  // The size of the content area in logical pixels.
  virtual Size<Pixels> content_size() const = 0;
  virtual float scale_factor() const = 0;
  virtual WindowAppearance appearance() const = 0;
  virtual bool is_active() const = 0;
  virtual WindowVisibility visibility() const = 0;
  virtual bool is_hovered() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual WindowBounds window_bounds() const = 0;
  // Default: the windowed form carrying `bounds()`.
  virtual WindowBounds inner_window_bounds() const;
  // Default: the empty string.
  virtual std::string get_title() const;
  // Default: zero on all four edges.
  virtual WindowInsets insets() const;
  // Default: origin (0, 0) and `content_size()`.
  virtual Bounds<Pixels> visual_viewport_bounds() const;
  // Default: every control offered.
  virtual WindowControls window_controls() const;
  // Default: server-side decorations.
  virtual Decorations window_decorations() const;
  virtual WindowBackgroundAppearance background_appearance() const = 0;
  virtual bool is_subpixel_rendering_supported() const = 0;
  // Default: false.
  virtual bool is_simple_fullscreen() const;
  // A state that `restore_native_window_state` can bring back. Default: none.
  virtual std::optional<std::string> native_window_state() const;

  // Operations -----------------------------------------------------------

  virtual void request_decorations(WindowDecorations decorations);
  virtual void set_background_appearance(WindowBackgroundAppearance appearance) = 0;
  virtual void zoom() = 0;
  virtual void toggle_fullscreen() = 0;
  virtual void minimize() = 0;
  virtual void activate() = 0;
  virtual void resize(Size<Pixels> size) = 0;
  virtual void set_title(std::string_view title) = 0;
  virtual void set_app_id(std::string_view app_id);
  // Shows the window. Default: success.
  virtual base::Result<void> map_window();
  // A native dialog; the receiver gets the index of the chosen button. None
  // when the platform shows no native prompts (the window draws its own).
  virtual std::optional<OneshotReceiver<std::size_t>> prompt(PromptLevel level, std::string_view message,
                                                            std::optional<std::string_view> detail,
                                                            std::span<const PromptButton> answers) = 0;
  // Default: false (no drag was started).
  virtual bool can_start_external_drag() const;
  virtual bool start_external_drag(ExternalPaths paths);

  // Callbacks ------------------------------------------------------------

  virtual void on_close(std::move_only_function<void()> callback) = 0;
  // Asked when the user or the window system requests the window's close:
  // true lets it close (the close callback follows), false keeps it open,
  // and a later request asks again. Without a callback the window closes.
  virtual void on_should_close(std::move_only_function<bool()> callback) = 0;
  virtual void on_request_frame(std::move_only_function<void(RequestFrameOptions)> callback) = 0;
  virtual void on_visual_viewport_changed(std::move_only_function<void()> callback);
  virtual void on_insets_changed(std::move_only_function<void(WindowInsets)> callback);
  // Gets the new content size and scale factor.
  virtual void on_resize(std::move_only_function<void(Size<Pixels>, float)> callback) = 0;
  virtual void on_moved(std::move_only_function<void()> callback) = 0;
  virtual void on_appearance_changed(std::move_only_function<void()> callback) = 0;
  virtual void on_button_layout_changed(std::move_only_function<void()> callback);
  virtual void on_active_status_change(std::move_only_function<void(bool)> callback) = 0;
  virtual void on_visibility_change(std::move_only_function<void(WindowVisibility)> callback) = 0;
  virtual void on_hover_status_change(std::move_only_function<void(bool)> callback) = 0;
  virtual void on_input(std::move_only_function<DispatchEventResult(PlatformInput)> callback) = 0;
  // Asked for client-side decorations: the control area under the pointer.
  virtual void on_hit_test_window_control(
      std::move_only_function<std::optional<WindowControlArea>()> callback) = 0;
  // The system's back gesture or button.
  virtual void set_back_handler(std::move_only_function<bool()> callback);

  // Frames ---------------------------------------------------------------

  // True when the platform wants a full refresh. Default: false.
  virtual bool prepare_frame();
  // Asks for one `on_request_frame` soon. Default: nothing.
  virtual void schedule_frame();
  // Presents a finished scene.
  virtual void draw(const Scene& scene) = 0;
  // Default: none.
  virtual std::optional<FrameWaker> frame_waker();

  // Text input -----------------------------------------------------------

  // The platform window keeps one handler at a time; none while no text
  // input is focused.
  virtual void set_input_handler(std::unique_ptr<PlatformInputHandler> handler) = 0;
  virtual std::unique_ptr<PlatformInputHandler> take_input_handler() = 0;
  virtual void set_text_input_configuration(TextInputConfiguration configuration);
  virtual void text_input_state_changed(bool accepts_text_input);
  virtual void show_character_palette();
  virtual void show_soft_keyboard();
  virtual void hide_soft_keyboard();

  // Accessibility --------------------------------------------------------

  // Activation (answers the initial tree, or none), action requests and
  // deactivation; a back end may call them from any thread. Default: all
  // three dropped, so accessibility never activates.
  virtual void a11y_init(std::move_only_function<std::shared_ptr<const A11yTreeUpdate>()> activation,
                         std::move_only_function<void(std::shared_ptr<const A11yActionRequest>)> action,
                         std::move_only_function<void()> deactivation);
  // Default: the update is dropped.
  virtual void a11y_tree_update(std::shared_ptr<const A11yTreeUpdate> update);
  virtual void a11y_update_window_bounds();

  // Native tabs ----------------------------------------------------------

  virtual void on_move_tab_to_new_window(std::move_only_function<void()> callback);
  virtual void on_merge_all_windows(std::move_only_function<void()> callback);
  virtual void on_select_next_tab(std::move_only_function<void()> callback);
  virtual void on_select_previous_tab(std::move_only_function<void()> callback);
  virtual void on_toggle_tab_bar(std::move_only_function<void()> callback);
  virtual void merge_all_windows();
  virtual void move_tab_to_new_window();
  virtual void toggle_window_tab_overview();
  virtual void set_tabbing_identifier(std::optional<std::string> identifier);

  // System extras (defaults do nothing) ----------------------------------

  virtual void play_system_bell();
  virtual void request_attention();
  virtual void restore_native_window_state(std::string state);
  virtual void set_back_enabled(bool enabled);
  // The width of the shadow band a window drawing its own decorations keeps
  // around its content. Default: dropped; a shell that tells the system
  // keeps what it needs of it itself.
  virtual void set_client_inset(Pixels inset);
  virtual void set_document_path(std::filesystem::path path);
  virtual void set_edited(bool edited);
  virtual void set_exclusive_edge(Anchor edge);
  virtual void set_exclusive_zone(Pixels zone);
  virtual void set_input_region(std::optional<Bounds<Pixels>> region);
  virtual void show_window_menu(Point<Pixels> position);
  virtual void start_window_move();
  virtual void start_window_resize(ResizeEdge edge);
  virtual void titlebar_double_click();
  virtual void toggle_simple_fullscreen();
};

// ---------------------------------------------------------------------------
// Platform

// The platform's result of an asynchronous clipboard read.
using ClipboardReadResult = std::expected<std::optional<ClipboardItem>, ClipboardReadError>;
// The platform's list of screens and windows that can be captured.
using ScreenCaptureSources = base::Result<std::vector<std::shared_ptr<ScreenCaptureSource>>>;

// The application-level platform: executors, the event loop, displays and
// windows, the clipboard and system events. Callbacks are kept by the
// platform and called on the main thread, at the top of its loop.
//
// Threading: main-thread-only (the executors it hands out are thread-safe).
class Platform {
 public:
  virtual ~Platform();

  // Executors and text ---------------------------------------------------

  virtual BackgroundExecutor background_executor() const = 0;
  virtual ForegroundExecutor foreground_executor() const = 0;
  virtual std::shared_ptr<PlatformTextSystem> text_system() const = 0;
  virtual std::unique_ptr<PlatformKeyboardLayout> keyboard_layout() const = 0;
  virtual std::shared_ptr<PlatformKeyboardMapper> keyboard_mapper() const = 0;
  virtual void on_keyboard_layout_change(std::move_only_function<void()> callback) = 0;

  // Run loop -------------------------------------------------------------

  // Calls `on_finish_launching` once, runs the event loop until it ends, then
  // calls the quit callback once and returns.
  virtual void run(std::move_only_function<void()> on_finish_launching) = 0;
  // Asks the event loop to end.
  virtual void quit() = 0;
  virtual void on_quit(std::move_only_function<bool()> callback) = 0;

  // Displays and windows -------------------------------------------------

  virtual std::vector<std::shared_ptr<PlatformDisplay>> displays() const = 0;
  virtual std::shared_ptr<PlatformDisplay> primary_display() const = 0;
  virtual std::optional<WindowId> active_window() const = 0;
  virtual base::Result<std::unique_ptr<PlatformWindow>> open_window(WindowId handle, WindowParams params) = 0;
  virtual void set_cursor_style(CursorStyle style) = 0;
  virtual void hide_cursor_until_mouse_moves() = 0;
  // The desktop's title-bar button layout, when it says one.
  virtual std::optional<WindowButtonLayout> button_layout() const = 0;
  // Default: nothing.
  virtual void set_window_appearance(WindowAppearance appearance);

  // System events --------------------------------------------------------

  virtual ThermalState thermal_state() const = 0;
  // The Linux back ends drop the callback without calling it.
  virtual void on_thermal_state_change(std::move_only_function<void()> callback) = 0;
  virtual void on_system_sleep(std::move_only_function<void()> callback) = 0;
  virtual void on_system_wake(std::move_only_function<void()> callback) = 0;
  // Default: dropped.
  virtual void on_app_lifecycle(std::move_only_function<void()> callback);
  // Default: dropped.
  virtual void on_memory_warning(std::move_only_function<void()> callback);

  // Clipboard ------------------------------------------------------------

  virtual void write_to_clipboard(ClipboardItem item) = 0;
  virtual std::optional<ClipboardItem> read_from_clipboard() = 0;
  // Default: a task that is already complete with what `read_from_clipboard`
  // returns; never an error.
  virtual Task<ClipboardReadResult> read_from_clipboard_async();

  // System extras --------------------------------------------------------

  // Asks the desktop to open `url` with its default handler (a browser for a
  // web address). Nothing comes back, not even a failure: the desktop may
  // open it later or not at all. Default: nothing.
  virtual void open_url(std::string_view url);
  // Default: nothing.
  virtual void perform_dock_menu_action(std::size_t action);
  // Hands the desktop the program's jump list: the task items and the
  // recent documents, each group of paths one entry. The answer is the
  // groups the desktop reports back (the entries its user took off the
  // list). Linux desktops keep no jump list of a program's, so the
  // default, which the SDL and headless back ends keep, drops both lists
  // and answers none.
  virtual std::vector<std::vector<std::filesystem::path>> update_jump_list(
      std::vector<MenuItem> menu, std::vector<std::vector<std::filesystem::path>> entries);
  // Default: the receiver already holds the error "fendrel was compiled
  // without the screen-capture feature".
  virtual OneshotReceiver<ScreenCaptureSources> screen_capture_sources();
  // Whether scrollbars hide while they are not in use. Default, and the
  // answer of the SDL and headless back ends: false. X11 and Wayland give a
  // program no shell-wide setting for it, and hiding a control the user may
  // need is the riskier guess, so no desktop setting is read.
  virtual bool should_auto_hide_scrollbars() const;

  // Desktop notifications (system_notification.h) ------------------------

  // Brings the application to the front, before other applications when
  // `ignore_other_apps`. Default: nothing (a window is raised by
  // `PlatformWindow::activate`).
  virtual void activate(bool ignore_other_apps);
  // Hands the notification to the installed service. Default: without a
  // service, reported as undelivered from a task soon after.
  virtual void show_system_notification(SystemNotification notification);
  // Default: tells the installed service; nothing without one.
  virtual void dismiss_system_notification(SharedString id);
  // The callbacks replace earlier ones; they run on the main thread, from a
  // task, never inside a platform call.
  void on_system_notification_response(std::move_only_function<void(SystemNotificationResponse)> callback);
  void on_system_notification_undelivered(std::move_only_function<void(SystemNotification)> callback);
  // Installs (or, with null, removes) the service behind the two operations
  // above and connects it to this platform's callbacks.
  void set_system_notification_service(std::shared_ptr<SystemNotificationService> service);
  const std::shared_ptr<SystemNotificationService>& system_notification_service() const {
    return m_notification_service;
  }

  // The file chooser (path_prompt.h) ------------------------------------

  // Shows the system's chooser and returns at once; the answer comes later,
  // on the main thread. Default: handed to the installed service; without
  // one, the receiver already holds the error `k_no_path_prompt`.
  virtual OneshotReceiver<PathPromptAnswer> prompt_for_paths(PathPromptOptions options);
  // Installs (or, with null, removes) the service behind `prompt_for_paths`.
  void set_path_prompt_service(std::shared_ptr<PathPromptService> service) {
    m_path_prompt_service = std::move(service);
  }
  const std::shared_ptr<PathPromptService>& path_prompt_service() const { return m_path_prompt_service; }

  // The file manager (file_manager.h) -------------------------------------

  // Asks the desktop's file manager to show `path`, selected in its folder.
  // Nothing comes back, not even a failure. Default: handed to the installed
  // service; nothing without one.
  virtual void reveal_path(const std::filesystem::path& path);
  // Installs (or, with null, removes) the service behind `reveal_path`.
  void set_file_manager_service(std::shared_ptr<FileManagerService> service) {
    m_file_manager_service = std::move(service);
  }
  const std::shared_ptr<FileManagerService>& file_manager_service() const { return m_file_manager_service; }

  // Application menus (app_menu.h) ---------------------------------------

  // Default: the menus and the callbacks are dropped; `get_menus` has none.
  virtual void set_menus(std::vector<Menu> menus);
  virtual std::optional<std::vector<OwnedMenu>> get_menus() const;
  virtual void on_app_menu_action(std::move_only_function<void(const Action&)> callback);
  virtual void on_will_open_app_menu(std::move_only_function<void()> callback);
  virtual void on_validate_app_menu_command(std::move_only_function<bool(const Action&)> callback);

 protected:
  // The sink the service reports to; also how a platform reports by itself.
  const std::shared_ptr<SystemNotificationSink>& system_notification_sink();

 private:
  class NotificationSink;

  std::shared_ptr<SystemNotificationService> m_notification_service;
  std::shared_ptr<SystemNotificationSink> m_notification_sink;
  std::shared_ptr<PathPromptService> m_path_prompt_service;
  std::shared_ptr<FileManagerService> m_file_manager_service;
};

}  // namespace fendrel
