// The draw of one frame, and the platform's frame requests that decide
// between drawing, presenting the last frame and waiting.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/stream_trace.h"
#include "fendrel/app/app.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/util/frame_trace.h"
#include "fendrel/util/log.h"
#include "fendrel/view/view.h"
#include "fendrel/window/text_record_file.h"
#include "fendrel/window/window.h"
#include "fendrel/window/window_log.h"

namespace fendrel {

namespace {

// Draws deferred from within deferred draws may nest this deep.
constexpr std::size_t k_max_deferred_depth = 10;

// The spacing of forced frames of an active or busy window while the
// machine runs hot (thermal level 2 or 3): 60 frames a second at most.
constexpr Duration k_hot_frame_interval = std::chrono::nanoseconds(16'667'000);

// Logs a failed window update as an error at the place in the frame
// request that asked for the update.
void log_update_failure(std::string_view message, const std::source_location& where) {
  log_at(LogLevel::Error, k_window_target, message, where);
}

// Runs `step` in one update of the window; failures are logged with the
// caller's location.
template <class F>
bool with_window_update(const std::shared_ptr<FrameRequestState>& state, F&& step,
                        std::source_location where = std::source_location::current()) {
  // The return value tells whether `step` ran. The borrow lasts until this function returns, so a
  // step must not lead to a second call of it: the inner borrow would fail and be logged.
  std::shared_ptr<AppCell> cell = state->app.lock();
  if (!cell) {
    log_update_failure("app was released", where);
    return false;
  }
  base::Result<AppBorrow> borrow = cell->try_borrow_mut();
  if (!borrow) {
    log_update_failure(borrow.error().message, where);
    return false;
  }
  if (cell->quitting() || (*borrow)->quitting()) {
    log_update_failure("app is quitting", where);
    return false;
  }
  bool ran = false;
  (*borrow)->update_window_erased(state->window, [&](AnyView*, Window* window, App& app) {
    if (window == nullptr || ran)
      return;
    ran = true;
    step(*window, app);
  });
  if (!ran)
    log_update_failure("window not found", where);
  return ran;
}

// The platform's thermal level, read with the same checks as a window
// update (the failures are logged) but without opening one: an update's
// flush would ask for a frame for the dirty window this very request is
// about to draw, and the window would draw once more for nothing.
std::optional<ThermalState> thermal_state_of(const std::shared_ptr<FrameRequestState>& state,
                                             std::source_location where = std::source_location::current()) {
  std::shared_ptr<AppCell> cell = state->app.lock();
  if (!cell) {
    log_update_failure("app was released", where);
    return std::nullopt;
  }
  base::Result<AppBorrow> borrow = cell->try_borrow_mut();
  if (!borrow) {
    log_update_failure(borrow.error().message, where);
    return std::nullopt;
  }
  if (cell->quitting() || (*borrow)->quitting()) {
    log_update_failure("app is quitting", where);
    return std::nullopt;
  }
  if (!(*borrow)->has_window(state->window)) {
    log_update_failure("window not found", where);
    return std::nullopt;
  }
  return (*borrow)->platform()->thermal_state();
}

// Prefers the foreground executor's clock, the one the input rate tracker was started with, so
// that the two can be compared. If the application is gone or already borrowed, the steady clock
// answers, and nothing is logged.
Instant now_of(const std::shared_ptr<FrameRequestState>& state) {
  if (std::shared_ptr<AppCell> cell = state->app.lock()) {
    if (base::Result<AppBorrow> borrow = cell->try_borrow_mut())
      return (*borrow)->foreground_executor().now();
  }
  return std::chrono::steady_clock::now();
}

// One line of the frame trace per frame presented: the window, the count
// of frames it drew, who asked, and whether the window then rests (nothing
// dirty, no callback waiting) or has the next frame asked for already.
std::string frame_line(WindowId window, std::uint64_t frames_drawn, std::string_view what,
                       const std::vector<std::string>& requests) {
  return fmt::format("window {} frame {} {}; asked by: {}", window.as_u64(), frames_drawn, what,
                     requests.empty() ? std::string("nothing noted") : fmt::format("{}", fmt::join(requests, "; ")));
}

}  // namespace

// Decides what one platform request leads to: put off, draw a new frame, present the last scene
// again, or nothing. It works on the shared state and opens a short update for each step that
// needs the window, so the application is not borrowed in between and the steps see what the
// earlier ones changed.
void Window::handle_frame_request(const std::shared_ptr<FrameRequestState>& state, RequestFrameOptions options) {
  // 1. A request that arrives while any window of the thread draws waits.
  if (element_arena_scope_active()) {
    log_debug(k_window_target, "deferring re-entrant window draw request");
    // A render that the platform insists on is remembered here and taken up by the next request
    // that gets through.
    state->pending_render = state->pending_render || options.must_render;
    return;
  }
  // 2.
  const bool render = state->pending_render || options.must_render;
  // The pending render is taken over into `render`. The interval check below puts it back if this
  // request is put off too.
  state->pending_render = false;
  const Instant now = now_of(state);
  // 3. (The Linux shells always answer level 0.)
  const std::optional<ThermalState> thermal = thermal_state_of(state);
  // If the thermal level could not be read, the machine counts as not hot.
  const bool hot = thermal && static_cast<std::uint8_t>(*thermal) >= 2;
  // 4.
  const bool has_callbacks = !state->next_frame_callbacks->borrow()->empty();
  // Only requests that force a render or have callbacks waiting are spaced out; one that must
  // present goes straight through, and so does one for a window that is merely dirty.
  if (!options.must_present && (options.must_render || has_callbacks)) {
    // An active window, or one with fast input, runs without a limit unless the machine is hot.
    // Any other window keeps to the minimum interval given when it was opened, if there was one.
    const bool busy = *state->active || state->input_rate_tracker->borrow()->is_high_rate(now);
    std::optional<Duration> interval;
    if (busy)
      interval = hot ? std::optional<Duration>(k_hot_frame_interval) : std::nullopt;
    else
      interval = state->min_frame_interval;
    if (interval && state->last_frame_time) {
      // A `now` before the last frame counts as no time passed. This can happen because `now_of`
      // may switch between two clocks.
      const Duration since = now > *state->last_frame_time ? now - *state->last_frame_time : Duration(0);
      // With the hot interval of 16.667 ms and a last frame 10 ms ago, this request is put off and
      // another frame is asked for. The callbacks have not been taken yet, so they stay queued,
      // and `last_frame_time` stays as it was, so repeated requests cannot push the frame back for
      // ever.
      if (since < *interval) {
        state->pending_render = state->pending_render || render;
        with_window_update(state, [](Window& window, App&) { window.platform_window().schedule_frame(); });
        state->invalidator.wake_platform();
        return;
      }
    }
  }
  // 5.
  state->last_frame_time = now;
  // 6.
  std::vector<NextFrameCallback> callbacks = std::move(*state->next_frame_callbacks->borrow_mut());
  // The callbacks were moved out of the shared list first, so one that registers another, as an
  // animation does, adds it for the next frame and does not disturb this loop. They run before the
  // dirty check below, so what they change is drawn in this very frame.
  if (!callbacks.empty()) {
    with_window_update(state, [&](Window& window, App& app) {
      for (NextFrameCallback& callback : callbacks)
        callback(window, app);
    });
    callbacks.clear();
  }
  // 7.
  const bool present =
      options.must_present || *state->needs_present || state->input_rate_tracker->borrow()->is_high_rate(now);
  // 8–9.
  std::optional<std::string> traced;
  // Holds a copy of what the text record needs, because the file is written after the window
  // update has ended and the next frame may already be asked for.
  struct PendingTextRecord {
    TextRecord record;
    std::uint64_t frame = 0;
    float scale = 1.0f;
  };
  std::optional<PendingTextRecord> record;
  // The dirty flag is read only now, after the callbacks have run. `render` forces a draw even of
  // a window in which nothing changed.
  if (state->invalidator.is_dirty() || render) {
    const auto started = std::chrono::steady_clock::now();
    with_window_update(state, [&](Window& window, App& app) {
      if (render)
        window.refresh();
      // The requests noted from here on ask for the next frame.
      std::vector<std::string> requests;
      if (frame_trace_enabled()) {
        requests = state->invalidator.take_requests();
        if (options.must_render)
          requests.insert(requests.begin(), "the platform (a render it must have)");
      }
      base::stream_trace("frame-start");
      // `draw` does not clear the element arena itself but returns the duty to do so. It is
      // carried out as the last step of this update, after the scene has gone to the platform.
      ArenaClearNeeded clear = window.draw(app);
      base::stream_trace("frame-built");
      // `draw` has swapped the frames, so `m_rendered_frame` is already the new one.
      window.platform_window().draw(window.m_rendered_frame.scene);
      base::stream_trace("frame-presented");
      // Written once it is known whether another frame follows, so that a
      // reader can tell a frame at rest from one caught while something
      // moves.
      if (text_record_folder() && window.m_records_text)
        record = PendingTextRecord{window.m_rendered_frame.text_record, window.frames_drawn(), window.scale_factor()};
      *window.m_needs_present = false;
      if (frame_trace_enabled())
        traced = frame_line(state->window, window.frames_drawn(), "drawn", requests);
      std::move(clear).clear(app);
    });
    if (frame_measurements_enabled()) {
      // The time covers the whole update: building the frame, handing it to the platform, clearing
      // the arena and whatever the update does as it ends.
      const Duration elapsed = std::chrono::steady_clock::now() - started;
      std::fprintf(stderr, "frame duration: %s\n", debug_duration(elapsed).c_str());
    }
  } else if (present) {
    // Nothing is dirty here, so the last scene is handed over again without layout or paint, and
    // the count of drawn frames does not change.
    with_window_update(state, [&](Window& window, App&) {
      window.platform_window().draw(window.m_rendered_frame.scene);
      // A frame drawn while an event was dispatched (a key's, which draws
      // a dirty window first) is presented here: it is recorded here too.
      if (text_record_folder() && window.m_records_text)
        record = PendingTextRecord{window.m_rendered_frame.text_record, window.frames_drawn(), window.scale_factor()};
      *window.m_needs_present = false;
      if (frame_trace_enabled()) {
        std::vector<std::string> requests = state->invalidator.take_requests();
        requests.insert(requests.begin(), options.must_present ? "the platform (a present it must have)"
                                                                : "a frame drawn but not yet presented, or fast input");
        traced = frame_line(state->window, window.frames_drawn(), "presented again", requests);
      }
    });
  }
  // 10–11.
  const bool more = state->invalidator.is_dirty() || !state->next_frame_callbacks->borrow()->empty();
  // `more` is known only here; its opposite is written with the record as the sign of a frame at
  // rest. Reading the folder is valid because `record` is set only when there is one.
  if (record) {
    const base::Result<void> written =
        write_text_record(*text_record_folder(), state->window.as_u64(), record->record, record->frame, record->scale,
                          !more);
    if (!written)
      log_error(k_window_target, "cannot write the text record: {}", written.error().message);
  }
  if (traced) {
    log_debug(k_frame_trace_target, "{}; then {}", *traced, more ? "the next frame is asked for" : "at rest");
    base::stream_trace("frame-asked-by", *traced);
  }
  if (more) {
    // Two ways of asking are used together because a platform may have no waker: `schedule_frame`
    // goes to the platform window, `wake_platform` through the invalidator.
    with_window_update(state, [](Window& window, App&) { window.platform_window().schedule_frame(); });
    state->invalidator.wake_platform();
  }
}

// Asks for the current view to be notified at the next frame. It may be called only while a view
// renders; otherwise `expect_current_view` is fatal. An animation goes on by calling this again in
// each render.
void Window::request_animation_frame(std::source_location where) {
  const EntityId view = expect_current_view();
  // One callback per view is enough: several animated elements in the same view share the
  // notification.
  if (std::find(m_animation_frame_views.begin(), m_animation_frame_views.end(), view) != m_animation_frame_views.end())
    return;
  m_animation_frame_views.push_back(view);
  if (frame_trace_enabled())
    m_invalidator.note_request(fmt::format("animation frame for view {} at {}", debug_string(view),
                                           frame_request_site(where)));
  // The notify names the animation's caller, so that the trace of the frame
  // it draws names it too.
  m_next_frame_callbacks->borrow_mut()->push_back([view, where](Window& window, App& app) {
    // The view leaves the list before it is notified, so that its next render can ask for another
    // frame.
    std::erase(window.m_animation_frame_views, view);
    app.notify(view, where, "(animation frame)");
  });
  m_platform_window->schedule_frame();
  m_invalidator.wake_platform();
}

// Unlike animation frames, these callbacks are not merged: registering twice runs twice. Each one
// runs once, in the order of registration.
void Window::on_next_frame(NextFrameCallback callback, std::source_location where) {
  note_frame_request("next-frame callback", where);
  m_next_frame_callbacks->borrow_mut()->push_back(std::move(callback));
  m_platform_window->schedule_frame();
  m_invalidator.wake_platform();
}

void Window::note_frame_request(std::string_view request, const std::source_location& where) const {
  // The text is built only while tracing is on, so ordinary frames do not pay for the formatting.
  if (frame_trace_enabled())
    m_invalidator.note_request(fmt::format("{} at {}", request, frame_request_site(where)));
}

EntityId Window::expect_current_view() const {
  if (m_rendered_entity_stack.empty())
    fatal("no view is being rendered");
  return m_rendered_entity_stack.back();
}

// Turns the views reported as changed into the set that has to be rendered again: each of them and
// all views above it in the last frame's tree. A view that was not in that tree has no node and
// adds nothing.
void Window::mark_dirty_views() {
  const DispatchTree& rendered = m_rendered_frame.dispatch_tree;
  for (EntityId view : m_invalidator.take_dirty_views()) {
    std::optional<DispatchNodeId> node = rendered.node_for_view(view);
    while (node) {
      const DispatchNode& current = rendered.node(*node);
      // A view that is already in the set had its ancestors added by an earlier walk, so this one
      // can stop. With C and D both inside B inside A, C adds C, B and A; D then adds only itself
      // and stops at B. Nodes without a view are passed over.
      if (current.view_id && !m_dirty_views.insert(*current.view_id).second)
        break;
      node = current.parent;
    }
  }
}

// An id that is pushed and not popped would become part of the path of every element after it, so
// the draw stops here instead of going on with wrong ids.
void Window::expect_empty_element_id_stack() const {
  if (!m_element_id_stack.empty())
    fatal(
        fmt::format("assertion `left == right` failed: the element id stack "
                    "holds {} ids after the root (0 expected)",
                    m_element_id_stack.size()));
}

// Works in passes, because a deferred draw may defer others while it prepaints. Each pass covers
// the draws added during the one before: if three draws add a fourth, the first pass handles 0 to
// 2 and the second handles 3 alone. Priorities therefore order the draws within a pass, not across
// passes.
void Window::prepaint_deferred_draws(App& app) {
  std::size_t start = 0;
  std::size_t passes = 0;
  std::vector<std::size_t> order;
  for (;;) {
    const std::size_t end = m_next_frame.deferred_draws.size();
    order.resize(end - start);
    std::iota(order.begin(), order.end(), start);
    // Lower priorities go first and so end up beneath later ones. The sort is stable, so equal
    // priorities keep the order in which they were deferred.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return m_next_frame.deferred_draws[a].priority < m_next_frame.deferred_draws[b].priority;
    });
    for (std::size_t index : order) {
      // The list may grow while a draw prepaints, so the draw is reached
      // by index each time, never held by reference across the prepaint.
      if (index >= m_next_frame.deferred_draws.size())
        fatal(fmt::format("deferred draw {} is beyond the {} draws", index, m_next_frame.deferred_draws.size()));
      DeferredDraw& draw = m_next_frame.deferred_draws[index];
      // The draw runs away from its place in the element tree, so the ids, text styles and parent
      // node saved when it was deferred are put back first.
      set_element_id_stack(draw.element_id_stack);
      m_text_style_stack = draw.text_style_stack;
      m_next_frame.dispatch_tree.set_active_node(draw.parent_node);
      const PrepaintIndex prepaint_start = prepaint_index();
      if (std::optional<AnyElement> element = std::move(draw.element)) {
        // A moved-from optional still counts as filled, so it is emptied explicitly. The values
        // below are copied for the sake of the prepaint, which may grow the list and leave `draw`
        // dangling.
        draw.element.reset();
        const EntityId view = draw.current_view;
        const Pixels rem_size = draw.rem_size;
        const Point<Pixels> offset = draw.absolute_offset;
        push_rendered_view(view);
        with_rem_size(rem_size, [&] { with_absolute_element_offset(offset, [&] { element->prepaint(*this, app); }); });
        pop_rendered_view();
        // The element goes back to its slot, reached by index again, because
        // `paint_deferred_draws` still has to paint it.
        m_next_frame.deferred_draws[index].element = std::move(element);
      } else {
        // A draw carried over from a reused view replays its last output.
        const IndexRange<PrepaintIndex> previous = draw.prepaint_range;
        reuse_prepaint(previous);
      }
      // The range marks what this draw added to the frame, so that a later frame can replay it if
      // the view is reused.
      m_next_frame.deferred_draws[index].prepaint_range = {prepaint_start, prepaint_index()};
    }
    set_element_id_stack({});
    m_text_style_stack.clear();
    if (m_next_frame.deferred_draws.size() == end)
      break;
    // Nine passes may each add further draws; if the tenth still does, the nesting is taken as
    // endless and the program stops.
    if (++passes >= k_max_deferred_depth)
      fatal("Exceeded maximum (10) deferred depth");
    start = end;
  }
}

void Window::paint_deferred_draws(App& app) {
  // The list is moved out for the loop, so references into it stay valid whatever painting does to
  // the frame. All draws are sorted together here, whichever prepaint pass they came from.
  std::vector<DeferredDraw> draws = std::move(m_next_frame.deferred_draws);
  m_next_frame.deferred_draws.clear();
  std::vector<std::size_t> order(draws.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return draws[a].priority < draws[b].priority; });
  for (std::size_t index : order) {
    DeferredDraw& draw = draws[index];
    set_element_id_stack(draw.element_id_stack);
    m_next_frame.dispatch_tree.set_active_node(draw.parent_node);
    const PaintIndex paint_start = paint_index();
    if (draw.element) {
      push_rendered_view(draw.current_view);
      // The clip saved with the draw is applied again; the clip of the place where the loop runs
      // would be the wrong one.
      with_content_mask(draw.content_mask,
                        [&] { with_rem_size(draw.rem_size, [&] { draw.element->paint(*this, app); }); });
      pop_rendered_view();
    } else {
      // A draw without an element comes from a reused view and repeats its earlier output. The old
      // range is read here before the line below replaces it.
      reuse_paint(draw.paint_range);
    }
    draw.paint_range = {paint_start, paint_index()};
  }
  // The draws return to the frame with their new ranges, which the next frame needs to replay
  // them.
  m_next_frame.deferred_draws = std::move(draws);
  set_element_id_stack({});
}

// Gives the platform the text input handler registered last in this frame. It is moved out and its
// slot is left empty; the next `draw` takes the handler back and fills that gap.
void Window::hand_over_input_handler(App& app) {
  bool accepts = false;
  for (auto handler = m_next_frame.input_handlers.rbegin(); handler != m_next_frame.input_handlers.rend(); ++handler) {
    if (*handler) {
      accepts = (*handler)->accepts_text_input(*this, app);
      m_platform_window->set_input_handler(std::move(*handler));
      handler->reset();
      break;
    }
  }
  TextInputConfiguration configuration;
  // The handler has to be taken back for a moment to be asked for its configuration. If this frame
  // registered none, there is nothing to take, since `draw` had already removed the earlier one,
  // and the default configuration applies.
  if (std::unique_ptr<PlatformInputHandler> handler = m_platform_window->take_input_handler()) {
    configuration = handler->text_input_configuration(*this, app);
    m_platform_window->set_input_handler(std::move(handler));
  }
  // The platform is told only of changes. Before the first frame no configuration is stored, so
  // that frame always sends one.
  if (!m_text_input_configuration || *m_text_input_configuration != configuration) {
    m_platform_window->set_text_input_configuration(configuration);
    m_text_input_configuration = configuration;
  }
  if (accepts != m_last_text_input_state) {
    m_last_text_input_state = accepts;
    m_platform_window->text_input_state_changed(!accepts);
  }
}

// Builds the next frame from the root view in two phases, prepaint and then paint, swaps it with
// the rendered one and reports focus changes. It does not present: it leaves `m_needs_present`
// set, and the frame request hands the scene to the platform. The dirty flag is cleared near the
// start.
ArenaClearNeeded Window::draw(App& app) {
  // 1.
  ElementArenaScope scope(app.element_arena());
  m_frame_glyphs.clear();
  // 2.
  if (m_platform_window->prepare_frame())
    refresh();
  // 3.
  mark_dirty_views();
  // 4.
  app.entities().reset_accessed_ids();
  // 5. A request made between frames names bounds of the last frame: it
  // asks nothing of this one.
  m_invalidator.set_dirty(false);
  m_requested_autoscroll.reset();
  // 6.
  if (std::unique_ptr<PlatformInputHandler> handler = m_platform_window->take_input_handler()) {
    // Looks from the end for the slot that `hand_over_input_handler` emptied in the last frame and
    // puts the handler back there, so that the last frame's list is complete while the new one is
    // built.
    auto empty = std::find_if(m_rendered_frame.input_handlers.rbegin(), m_rendered_frame.input_handlers.rend(),
                              [](const auto& slot) { return !slot; });
    if (empty != m_rendered_frame.input_handlers.rend())
      *empty = std::move(handler);
    else
      m_rendered_frame.input_handlers.push_back(std::move(handler));
  }
  // 7.
  m_invalidator.set_phase(FramePhase::Prepaint);
  m_tooltip_bounds.reset();
  // 8.
  m_a11y.start_frame();
  // 9.
  if (!m_root)
    fatal("a window is drawn without a root view");
  if (!m_root->render_fn())
    fatal("the root view " + m_root->entity().debug_string() + " does not render");
  AnyElement root = into_any_element(AnyView(*m_root));
  const LayoutId root_layout = root.request_layout(*this, app);
  // A root without a size of its own is made to fill the viewport. This has to be set before the
  // prepaint below, which lays the tree out in that space.
  m_layout_engine->stretch_auto_size_to_fill(root_layout, m_viewport_size, m_scale_factor);
  root.prepaint_as_root(
      {}, {AvailableSpace::definite(m_viewport_size.width), AvailableSpace::definite(m_viewport_size.height)}, *this,
      app);
  // 10.
  expect_empty_element_id_stack();
  // 11.
  prepaint_deferred_draws(app);
  // 12. A prompt is the only overlay while it shows.
  if (!prepaint_prompt(app))
    prepaint_overlay(app);
  // A control Tab focused shows from the next frame on.
  const bool revealed = m_focus_reveal.apply();
  // 13.
  m_mouse_hit_test = m_next_frame.hit_test(m_mouse_position);
  // 14.
  m_invalidator.set_phase(FramePhase::Paint);
  root.paint(*this, app);
  // 15.
  expect_empty_element_id_stack();
  // 16.
  paint_deferred_draws(app);
  // 17.
  paint_overlay(app);
  // 18.
  send_a11y_update();
  // 19.
  m_dirty_views.clear();
  // The state is stored with the frame, so that after the swap the next draw can tell whether the
  // window was active in the frame before.
  m_next_frame.window_active = *m_active;
  // 20–22.
  hand_over_input_handler(app);
  // 23.
  m_layout_engine->clear();
  m_global_ids.end_frame();
  if (m_text_system)
    m_text_system->line_layout_cache().finish_frame();
  // 24.
  m_next_frame.focus = m_focus;
  m_next_frame.finish(m_rendered_frame);
  // 25.
  m_invalidator.set_phase(FramePhase::Focus);
  // The path must be taken before the swap: it is read from the old frame's dispatch tree, which
  // is cleared right after.
  const std::vector<FocusId> previous_focus_path =
      m_rendered_frame.focus ? m_rendered_frame.dispatch_tree.focus_path(*m_rendered_frame.focus)
                             : std::vector<FocusId>{};
  // 26.
  std::swap(m_rendered_frame, m_next_frame);
  m_next_frame.clear();
  // 27–28.
  const bool previous_active = m_next_frame.window_active;
  // Remembers the focus before the listeners run, so that a change they make can be noticed at the
  // end of the draw.
  std::optional<FocusId> focus_at_swap = m_focus;
  dispatch_focus_change(previous_focus_path, previous_active, focus_at_swap, app);
  // 29.
  app.record_entities_accessed(m_handle, m_invalidator, app.entities().accessed_ids());
  // 30.
  if (*m_hovered)
    app.platform()->set_cursor_style(m_rendered_frame.cursor_style(m_mouse_hit_test, m_captured_hitbox).value_or(CursorStyle::Arrow));
  // 31.
  m_refreshing = false;
  // The phase has to end before the refresh below, because `refresh` does nothing while the window
  // draws. That refresh asks for one more frame when a focus listener moved the focus or a control
  // was revealed, neither of which this frame shows yet.
  m_invalidator.set_phase(FramePhase::None);
  // 32.
  if (m_focus != focus_at_swap || revealed)
    refresh();
  // 33.
  *m_needs_present = true;
  ++m_frames_drawn;
  // 34.
  return scope.exit(app.element_arena());
}

}  // namespace fendrel
