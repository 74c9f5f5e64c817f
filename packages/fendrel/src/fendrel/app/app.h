// The application object: the one record on the main thread that owns every
// entity, window and callback set, with the effect queue through which every
// update's consequences are applied in order once the outermost update ends.
//
// Index:
//   App: construction and release; updates and the effect queue; entities;
//        observers and subscriptions; globals; windows and render tracking;
//        assets; tasks, quitting and shutdown.
// The template members are defined in fendrel/app/context.h and
// fendrel/app/async_context.h, which this header includes at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "fendrel/app/asset_source.h"
#include "fendrel/app/effect.h"
#include "fendrel/app/http_client.h"
#include "fendrel/app/keystroke_event.h"
#include "fendrel/app/prompt_builder.h"
#include "fendrel/entity/entity.h"
#include "fendrel/entity/entity_id_set.h"
#include "fendrel/entity/entity_map.h"
#include "fendrel/entity/subscriber_set.h"
#include "fendrel/executor/executor.h"
#include "fendrel/executor/instant.h"
#include "fendrel/key_dispatch/dispatch_tree.h"
#include "fendrel/keymap/keymap.h"
#include "fendrel/platform/platform.h"
#include "fendrel/svg_renderer/svg_renderer.h"
#include "fendrel/util/checked_cell.h"
#include "fendrel/util/function_ref.h"
#include "fendrel/util/main_thread_checker.h"
#include "fendrel/util/move_only.h"
#include "fendrel/util/ring_buffer.h"
#include "fendrel/util/slot_map.h"
#include "fendrel/util/type_id.h"
#include "fendrel/window/any_window_handle.h"
#include "fendrel/window/arena.h"
#include "fendrel/window/focus.h"
#include "fendrel/window/window_invalidator.h"
#include "fendrel/window/window_options.h"

namespace fendrel {

class AppCell;
class AnyView;
class AssetLoads;
class RenderImage;
template <class A>
class CachedLoad;
class AsyncApp;
class Window;
struct AnyDrag;
class TextSystem;
struct KeystrokeEvent;
class ActionRegistry;
template <class T>
class Context;

// Threading: main-thread-only. Reached only inside an exclusive borrow of its
// `AppCell` (the start callback, platform hooks, asynchronous contexts) and
// through the references that updates lend. Never keep a `T&`, `Context<T>&`
// or `Window&` beyond the call that lent it.
class App {
 public:
  // Callback shapes of the sets.
  using Observer = MoveOnlyFunction<bool(App&)>;
  // Gets the event's type, which the subscriber checks, and the event.
  using EventCallback = MoveOnlyFunction<bool(TypeId event_type, const void* event, App&)>;
  struct EventSubscriber {
    TypeId event_type;
    EventCallback callback;
  };
  using ReleaseListener = MoveOnlyFunction<void(AnyBox& state, App&)>;
  using NewEntityObserver = MoveOnlyFunction<void(const AnyEntity&, Window*, App&)>;
  using KeystrokeObserver = MoveOnlyFunction<bool(const KeystrokeEvent&, Window&, App&)>;
  using QuitObserver = MoveOnlyFunction<Task<void>(App&)>;
  using WindowClosedObserver = MoveOnlyFunction<void(App&, WindowId)>;
  // What a window update's callable receives: the root view, the window and
  // the application, or nulls when there is no window to lend.
  using WindowUpdate = FunctionRef<void(AnyView*, Window*, App&)>;

  // What `Application::with_platform` gathers before the cell is made.
  struct Parts {
    std::shared_ptr<Platform> platform;
    BackgroundExecutor background_executor;
    ForegroundExecutor foreground_executor;
    Instant created_at;
    std::unique_ptr<PlatformKeyboardLayout> keyboard_layout;
    std::shared_ptr<PlatformKeyboardMapper> keyboard_mapper;
    std::shared_ptr<AssetSource> asset_source;
    std::shared_ptr<HttpClient> http_client;
  };
  explicit App(Parts parts);
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  // Releases the fields in declaration order (C++ alone would go backwards).
  ~App();

  // ---------------------------------------------------------------------
  // Updates and the effect queue

  // Runs `f(App&)` in an update scope; the outermost scope's end flushes.
  template <class F>
  decltype(auto) update(F&& f);
  // Queues an effect; a notification of an entity or a global already
  // notified since the last flush is dropped.
  void push_effect(Effect effect);
  // Closes one update scope, flushing when it was the outermost.
  void finish_update();
  // Runs `f(state, App&)` on the entity's state, leased out of the map for
  // the call, in an update scope. Fatal "cannot update <type> while it is
  // already being updated" when the state is out already.
  void update_entity_erased(const AnyEntity& entity, std::string_view type_name, FunctionRef<void(AnyBox&, App&)> f);
  // Queues `callback` to run once after the current effects.
  void defer(MoveOnlyFunction<void(App&)> callback);
  // Installs on the platform the handler of the user's answers to desktop
  // notifications, replacing an earlier one. It runs on the main thread in
  // an update of the application; an answer that comes after the
  // application is gone is dropped.
  void on_system_notification_response(MoveOnlyFunction<void(SystemNotificationResponse, App&)> handler);
  // As above, for notifications the desktop did not take.
  void on_system_notification_undelivered(MoveOnlyFunction<void(SystemNotification, App&)> handler);
  // Queues a redraw of every window.
  void refresh_windows() { push_effect(RefreshWindowsEffect{}); }

  std::size_t pending_updates() const { return m_pending_updates; }
  bool flushing_effects() const { return m_flushing_effects; }
  std::size_t pending_effect_count() const { return m_pending_effects.size(); }

  // ---------------------------------------------------------------------
  // Entities

  // A new entity whose state `build(Context<T>&)` returns.
  template <class T, class F>
  Entity<T> new_entity(F&& build);
  // Runs `f(T&, Context<T>&)` in an update of the entity; returns its result.
  template <class T, class F>
  decltype(auto) update_entity(const Entity<T>& entity, F&& f);
  // Fatal "cannot read <type> while it is already being updated" while the
  // state is leased out.
  template <class T>
  const T& read_entity(const Entity<T>& entity) const {
    return m_entities.read(entity);
  }

  EntityMap& entities() { return m_entities; }
  const EntityMap& entities() const { return m_entities; }

  // Marks the windows whose last render read `entity` dirty; when none did,
  // queues the entity's notification directly. `where` and `entity_type`
  // name the request in the frame trace (util/frame_trace.h).
  void notify(EntityId entity, std::source_location where = std::source_location::current(),
              std::string_view entity_type = {});

  // ---------------------------------------------------------------------
  // Observers and subscriptions. Both activate one effect later: they hear
  // only of what is queued after their registration.

  Subscription new_observer(EntityId entity, Observer observer);
  Subscription new_subscription(EntityId emitter, EventSubscriber subscriber);
  // `f(Entity<T>, App&)` on each notification of `entity` while it lives;
  // the `_internal` forms return whether to stay.
  template <class T, class F>
  Subscription observe_internal(const Entity<T>& entity, F&& f);
  template <class T, class F>
  Subscription observe(const Entity<T>& entity, F&& f);
  // `f(Entity<T>, const E&, App&)` on each event of type E that `entity`
  // emits while it lives.
  template <class E, class T, class F>
  Subscription subscribe_internal(const Entity<T>& entity, F&& f);
  template <class E, class T, class F>
  Subscription subscribe(const Entity<T>& entity, F&& f);
  // `f(App&)` after each change of the global G; returns whether to stay.
  template <class G, class F>
  Subscription observe_global(F&& f);
  // Active at once: `f(App&, WindowId)` after each window closed.
  Subscription on_window_closed(WindowClosedObserver observer);
  // Active at once: `f(App&)` after each keyboard layout change, with the
  // new layout and mapper in place; returns whether to stay.
  Subscription on_keyboard_layout_change(Observer observer);

  // ---------------------------------------------------------------------
  // Globals: one value per type. Every change queues the global's
  // notification first, even when the operation then fails.

  template <class G>
  void set_global(G value);
  // Fatal "no state of type <G> exists" when absent.
  template <class G>
  const G& global() const;
  template <class G>
  G& global_mut();
  // Inserts G's default value when absent.
  template <class G>
  G& default_global();
  // Fatal "no global added for <G>" when absent.
  template <class G>
  G remove_global();
  template <class G>
  bool has_global() const {
    return m_globals.contains(TypeId::of<G>());
  }

  // ---------------------------------------------------------------------
  // Windows and render tracking

  // Opens a window over a new platform window and puts it, with the root
  // view that `build_root(Window&, App&)` makes, into the table. The only
  // error is the platform's.
  base::Result<AnyWindowHandle> open_window(WindowOptions options, MoveOnlyFunction<AnyView(Window&, App&)> build_root);
  // Lends the window out for `f`, in an update scope (see WindowUpdate); a
  // window marked removed during `f` is closed when it returns.
  void update_window_erased(WindowId id, WindowUpdate f);
  // `f(AnyView, Window&, App&)`; the error "window not found" when the
  // window is closed, stale or already lent out.
  template <class F>
  auto update_window_id(WindowId id, F&& f) -> base::Result<std::invoke_result_t<F&, AnyView&, Window&, App&>>;
  template <class F>
  auto update_window(AnyWindowHandle handle, F&& f) {
    return update_window_id(handle.id, std::forward<F>(f));
  }
  // `f(Window&, App&)`'s result, or nothing (unreported) when the window
  // cannot be lent; for a callback without result, whether it ran.
  template <class F>
  auto with_window(WindowId id, F&& f);
  // The handles of the open windows, in table order.
  std::vector<AnyWindowHandle> windows() const;
  // Whether the window is open and not lent out to an update.
  bool has_window(WindowId id) const;
  std::optional<WindowId> current_window() const {
    return m_window_update_stack.empty() ? std::nullopt : std::optional(m_window_update_stack.back());
  }

  // After a window's render: `accessed` becomes what the window depends on.
  void record_entities_accessed(AnyWindowHandle window, WindowInvalidator invalidator,
                                const EntityMap::IdSet& accessed);
  // Records the entity's window unless it has one (the first wins).
  void ensure_window(EntityId entity, WindowId window);
  // Records the entity as belonging to `window` from now on, replacing an
  // earlier record: an entity handed to another window redraws that one.
  void assign_window(EntityId entity, WindowId window);
  // The entity's window while it is open.
  std::optional<AnyWindowHandle> entity_window(EntityId entity) const;
  // The platform display with that id.
  std::shared_ptr<PlatformDisplay> find_display(DisplayId id) const;
  // Asks the desktop, through the platform, to open `url` with its default
  // handler; nothing comes back, not even a failure. A mailto link goes
  // without the fields that could name a file (`mail_link_for_opener`).
  void open_url(std::string_view url);

  // ---------------------------------------------------------------------
  // Assets (fendrel/asset_cache/asset_cache.h defines the template)

  // The cache entry of asset type A for `source`; the first ask starts the
  // load. Fatal "asset cache entries are keyed by their asset type" when the
  // key holds an entry of another type.
  template <class A>
  CachedLoad<A>& asset_entry(const typename A::Source& source);
  AssetLoads& asset_loads() { return *m_asset_loads; }
  // Evicts the image's tiles from the sprite atlas of every window, the
  // window the caller holds out for an update included.
  void drop_image(std::shared_ptr<const RenderImage> image, Window* current_window = nullptr);
  const SvgRenderer& svg_renderer() const { return m_svg_renderer; }

  // ---------------------------------------------------------------------
  // Tasks, quitting and shutdown

  // A weak handle to the application for asynchronous work.
  AsyncApp to_async() const;
  // The same, logging "Can't spawn on main thread after on_app_quit" when
  // called while shutdown waits for the quit observers.
  AsyncApp prepare_spawn(std::source_location location = std::source_location::current()) const;
  // Runs `f(AsyncApp&)`'s task on the main thread; dropping the returned
  // handle cancels it.
  template <class F>
  auto spawn(F&& f, std::source_location location = std::source_location::current());
  // `f(App&)` runs once when the application quits, and the task it returns
  // gets at most 200 ms (with the others) before it is dropped. Active at
  // once. State that must survive quitting is saved before that wait, in the
  // callback itself, not by the task: the task may be cancelled half-way.
  Subscription on_app_quit(QuitObserver observer);
  // Called by the quit hook after the platform's loop ended: runs the quit
  // observers, closes every window, flushes, then waits for the observers'
  // tasks for at most 200 ms.
  void shutdown();
  bool quitting() const { return m_quitting; }

  // ---------------------------------------------------------------------
  // Key bindings, actions and keystrokes (app_input.cpp)

  // `f(const Action&, DispatchPhase, App&)`: an application-wide listener.
  using GlobalActionListener = std::shared_ptr<std::function<void(const Action&, DispatchPhase, App&)>>;

  // The keymap every window matches keystrokes against, in a shared cell.
  const std::shared_ptr<CheckedCell<Keymap>>& keymap() const { return m_keymap; }
  const ActionRegistry& action_registry() const { return *m_action_registry; }
  // Adds another library's action kinds to the registry that keymaps are
  // read against, as `register_fendrel_actions` adds the framework's. A name
  // that is already registered stays fatal.
  void register_actions(void (*register_kinds)(ActionRegistry&));
  // Adds the bindings in order and redraws every window at the next flush.
  // Fatal while the keymap is borrowed.
  void bind_keys(std::vector<KeyBinding> bindings);
  // Drops every binding and redraws every window at the next flush.
  void clear_key_bindings();
  // `f(const A&, App&)` for every action of kind A that reaches the
  // application: in the bubble phase, after the windows' listeners.
  template <class A, class F>
  void on_action(F&& f) {
    add_global_action_listener(TypeId::of<A>(), std::make_shared<std::function<void(const Action&, DispatchPhase, App&)>>(
                                                    [f = std::forward<F>(f)](const Action& action, DispatchPhase phase,
                                                                             App& app) mutable {
                                                      if (phase == DispatchPhase::Bubble)
                                                        f(static_cast<const A&>(action), app);
                                                    }));
  }
  void add_global_action_listener(TypeId action_type, GlobalActionListener listener);
  // How the bubble phase of the application-wide listeners stops. A window's
  // dispatch stops the action before each listener, so that it travels on
  // only when a listener asks; the menus' dispatch without an active window
  // goes on through every listener until one stops it.
  enum class BubbleStop { BeforeEachListener, WhenAListenerStopsIt };

  // Calls the application-wide listeners of the action's kind in one phase:
  // capture first to last, bubble last to first. Listeners added meanwhile
  // wait for the next dispatch.
  void dispatch_global_action_listeners(const Action& action, DispatchPhase phase,
                                        BubbleStop bubble = BubbleStop::BeforeEachListener);
  // To the active window's focused element (at the next flush), or to the
  // application-wide listeners when no window is active. A window that
  // cannot be reached is logged at the caller's location.
  void dispatch_action(const Action& action, std::source_location where = std::source_location::current());
  // Whether the active window's focused path or an application-wide
  // listener handles the action.
  bool is_action_available(const Action& action);
  // Drops the unfinished multi-keystroke input of every window.
  void clear_pending_keystrokes();
  // `f(const KeystrokeEvent&, Window&, App&)` after each handled keystroke,
  // or (interceptors) before each keystroke is matched; returns whether to
  // stay. Active at once.
  Subscription observe_keystrokes(KeystrokeObserver observer);
  Subscription intercept_keystrokes(KeystrokeObserver observer);
  // Runs the observers (or interceptors) with one keystroke.
  void dispatch_keystroke_observers(const KeystrokeEvent& event, Window& window, bool interceptors);

  // ---------------------------------------------------------------------
  // Fields offered to the rest of the framework

  const std::shared_ptr<Platform>& platform() const { return m_platform; }
  BackgroundExecutor background_executor() const { return m_background_executor; }
  ForegroundExecutor foreground_executor() const { return m_foreground_executor; }
  const std::shared_ptr<FocusMap>& focus_handles() const { return m_focus_handles; }
  PlatformKeyboardLayout& keyboard_layout() const { return *m_keyboard_layout; }
  const std::shared_ptr<PlatformKeyboardMapper>& keyboard_mapper() const { return m_keyboard_mapper; }
  const std::shared_ptr<ElementArenaCell>& element_arena() const { return m_element_arena; }
  Arena& event_arena() { return *m_event_arena; }
  const std::shared_ptr<AssetSource>& asset_source() const { return m_asset_source; }
  // Also rebuilds the SVG renderer over the new source.
  void set_asset_source(std::shared_ptr<AssetSource> source);
  const std::shared_ptr<HttpClient>& http_client() const { return m_http_client; }
  // The text-rendering mode that every window shares: 0 the platform's
  // default, 1 subpixel, any other value grayscale.
  const std::shared_ptr<std::uint8_t>& text_rendering_mode() const { return m_text_rendering_mode; }
  // The text system over the platform's font back end, shared with every
  // window; null when the platform has none.
  const std::shared_ptr<TextSystem>& text_system() const { return m_text_system; }
  bool a11y_disabled() const { return m_a11y_disabled; }
  void set_a11y_disabled(bool disabled) { m_a11y_disabled = disabled; }
  // Prompts: the builder of in-window prompts, absent while a prompt is
  // being built. Installing one replaces the default (or earlier) builder.
  std::optional<PromptBuilder> take_prompt_builder() { return std::exchange(m_prompt_builder, std::nullopt); }
  // Puts a builder taken out back; one installed meanwhile is dropped.
  void restore_prompt_builder(PromptBuilder builder) { m_prompt_builder = std::move(builder); }
  void set_prompt_builder(PromptBuilder builder) { m_prompt_builder = std::move(builder); }
  Instant created_at() const { return m_created_at; }
  bool propagate_event() const { return m_propagate_event; }
  void set_propagate_event(bool propagate) { m_propagate_event = propagate; }
  bool reduced_motion() const { return m_reduced_motion; }
  // Queues a redraw of every window when the flag changes.
  void set_reduced_motion(bool reduced);
  std::uint8_t cursor_hide_mode() const { return m_cursor_hide_mode; }
  std::uint8_t quit_mode() const { return m_quit_mode; }
  void set_quit_mode(std::uint8_t mode) { m_quit_mode = mode; }
  const std::weak_ptr<AppCell>& weak_self() const { return m_weak_self; }
  // A window's id, for code that knows the window only by its declaration.
  static WindowId window_id_of(const Window& window);
  static AnyWindowHandle window_handle_of(const Window& window);

  // ---------------------------------------------------------------------
  // Drags (fendrel/app/drag.h): the drag in progress, from its start until
  // the pointer lets go, the drop takes it or it leaves for another program.

  bool has_active_drag() const { return m_active_drag != nullptr; }
  AnyDrag* active_drag() { return m_active_drag.get(); }
  // Replaces (and drops) any drag in progress.
  void set_active_drag(AnyDrag drag);
  std::unique_ptr<AnyDrag> take_active_drag();
  // Puts a taken drag back (unless another has started meanwhile).
  void restore_active_drag(std::unique_ptr<AnyDrag> drag);

  // The hand-over of a drag between the application and the platform, for
  // the window `id` it left or entered. Each answers whether it moved or
  // ended a drag.
  //
  // The active drag left for another program: it is kept, as the platform
  // drag of `id`, until it comes back or the platform ends it. A drag handed
  // over earlier, by any window, is dropped.
  bool hand_active_drag_to_platform(WindowId id);
  // The handed-over drag came back into `id`: it is the active drag again
  // (while the platform still holds it).
  bool restore_platform_drag(WindowId id);
  // The drag that came back left `id` again.
  bool hand_restored_drag_to_platform(WindowId id);
  // The platform finished the drag `id` handed over: both the handed-over
  // drag and the active one are dropped.
  bool end_platform_drag(WindowId id);
  // The window whose drag the platform holds, if any.
  std::optional<WindowId> platform_drag_window() const {
    return m_platform_drag ? std::optional(m_platform_drag->window) : std::nullopt;
  }

 private:
  friend class Application;
  friend class AppCell;
  template <class T>
  friend class Context;

  using WindowSlots = SlotMap<WindowId, std::optional<std::unique_ptr<Window>>>;
  // Walks under the unit key.
  using Unit = std::monostate;

  void flush_effects();
  void release_dropped_entities();
  void release_dropped_focus_handles();
  void apply(Effect& effect);
  void apply_entity_created(EntityCreatedEffect& effect);
  void close_window(WindowId id, std::unique_ptr<Window> window);
  void on_keyboard_layout_changed();
  void walk_unit_observers(SubscriberSet<Unit, Observer>& set);
  Subscription register_deferred(SubscriberSet<EntityId, Observer>& set, EntityId key, Observer observer);
  // Queues the global's notification and returns its box, or null.
  AnyBox* global_box(TypeId type);
  [[noreturn]] static void missing_global(std::string message);

  [[no_unique_address]] MainThreadChecker m_thread_checker;

  // The fields that own something. The destructor releases them in the
  // order of the application's record, which places the action registry
  // and the two drags before the executors (the drags' preview views name
  // entities), the keymap and the action listeners among the keyboard
  // fields, and the prompt builder before the invalidator maps. The plain
  // fields at the end own nothing.
  std::weak_ptr<AppCell> m_weak_self;
  std::shared_ptr<Platform> m_platform;
  std::shared_ptr<TextSystem> m_text_system;
  BackgroundExecutor m_background_executor;
  ForegroundExecutor m_foreground_executor;
  EntityMap m_entities;
  SubscriberSet<TypeId, NewEntityObserver> m_new_entity_observers;
  WindowSlots m_windows;
  std::unordered_map<WindowId, AnyWindowHandle> m_window_handles;
  std::shared_ptr<FocusMap> m_focus_handles;
  std::unique_ptr<PlatformKeyboardLayout> m_keyboard_layout;
  std::shared_ptr<PlatformKeyboardMapper> m_keyboard_mapper;
  RingBuffer<Effect> m_pending_effects;
  SubscriberSet<EntityId, Observer> m_observers;
  SubscriberSet<EntityId, EventSubscriber> m_event_listeners;
  SubscriberSet<Unit, KeystrokeObserver> m_keystroke_observers;
  SubscriberSet<Unit, KeystrokeObserver> m_keystroke_interceptors;
  SubscriberSet<Unit, Observer> m_keyboard_layout_observers;
  SubscriberSet<Unit, Observer> m_thermal_state_observers;
  SubscriberSet<Unit, Observer> m_system_sleep_observers;
  SubscriberSet<Unit, Observer> m_system_wake_observers;
  SubscriberSet<EntityId, ReleaseListener> m_release_listeners;
  SubscriberSet<TypeId, Observer> m_global_observers;
  SubscriberSet<Unit, QuitObserver> m_quit_observers;
  SubscriberSet<Unit, WindowClosedObserver> m_window_closed_observers;
  std::shared_ptr<ElementArenaCell> m_element_arena;
  std::optional<Arena> m_event_arena;
  std::unordered_map<TypeId, std::unique_ptr<AnyBox>> m_globals;
  std::unique_ptr<AssetLoads> m_asset_loads;
  std::shared_ptr<AssetSource> m_asset_source;
  SvgRenderer m_svg_renderer;
  std::shared_ptr<HttpClient> m_http_client;
  EntityIdSet m_pending_notifications;
  std::unordered_set<TypeId> m_pending_global_notifications;
  std::unordered_map<EntityId, std::unordered_map<WindowId, WindowInvalidator>> m_window_invalidators_by_entity;
  std::unordered_map<WindowId, EntityIdSet> m_tracked_entities;
  std::unordered_map<EntityId, WindowId> m_entity_windows;
  std::shared_ptr<std::uint8_t> m_text_rendering_mode;
  std::vector<WindowId> m_window_update_stack;
  // The drag in progress (drags).
  std::unique_ptr<AnyDrag> m_active_drag;
  // A drag that a window handed to the platform; its drag is absent while it
  // is lent back as the active drag.
  struct PlatformDrag {
    WindowId window;
    std::unique_ptr<AnyDrag> drag;
  };
  std::optional<PlatformDrag> m_platform_drag;
  // Key bindings, actions and keystrokes.
  std::shared_ptr<CheckedCell<Keymap>> m_keymap = std::make_shared<CheckedCell<Keymap>>();
  std::shared_ptr<ActionRegistry> m_action_registry = make_action_registry();
  std::unordered_map<TypeId, std::vector<GlobalActionListener>> m_global_action_listeners;
  static std::shared_ptr<ActionRegistry> make_action_registry();
  // Prompts.
  std::optional<PromptBuilder> m_prompt_builder{std::in_place};

  // Plain fields that own nothing.
  Instant m_created_at;
  std::size_t m_pending_updates = 0;
  bool m_propagate_event = true;
  bool m_reduced_motion = false;
  bool m_a11y_disabled = false;
  bool m_flushing_effects = false;
  bool m_quitting = false;
  std::uint8_t m_cursor_hide_mode = 2;
  std::uint8_t m_quit_mode = 0;
};

// The exclusive borrow of the application that every entry from outside the
// framework holds for its whole call; released on every path.
using AppBorrow = CheckedCell<App>::RefMut;

// The shared cell that owns the one `App`: the borrow flag and the record.
// A second borrow while one is out is fatal ("already borrowed");
// asynchronous contexts ask with `try_borrow_mut` and report the conflict
// instead. Platform hooks, tasks and windows hold it weakly.
//
// Threading: main-thread-only.
class AppCell {
 public:
  explicit AppCell(App::Parts parts) : m_app(std::in_place, std::move(parts)) {}

  [[nodiscard]] AppBorrow borrow_mut(std::source_location location = std::source_location::current()) {
    return m_app.borrow_mut(location);
  }
  [[nodiscard]] base::Result<AppBorrow> try_borrow_mut() { return m_app.try_borrow_mut(); }
  bool is_borrowed() const { return m_app.is_borrowed(); }

  // Whether shutdown waits for the quit observers, readable while shutdown
  // holds the borrow.
  bool quitting() const { return m_quitting; }

 private:
  friend class App;
  CheckedCell<App> m_app;
  bool m_quitting = false;
};

}  // namespace fendrel

// The template members, with `Context` and the asynchronous contexts. Each of
// those headers includes this one first, so any of them may come first.
#include "fendrel/app/context.h"
