// Building threads, the new-thread command, the composer's events and the
// short readings of a thread's state.
#include "desktop/ai/model.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop/ai/status.h"
#include "desktop/ai/thread_view/thread_view.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
using fendrel_base::input::InputEvent;

bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  });
}

std::string outcome_text(const std::optional<protocol::TurnStatus>& outcome) {
  if (!outcome)
    return "Ready";
  switch (*outcome) {
    case protocol::TurnStatus::Completed:
      return "Completed";
    case protocol::TurnStatus::Interrupted:
      return "Stopped";
    case protocol::TurnStatus::Failed:
      return "Failed";
  }
  return "Ready";
}

// "now" under a minute, else a span; the running form writes seconds.
std::string age_text(std::int64_t seconds, bool running) {
  if (seconds < 60)
    return running ? std::to_string(seconds) + "s" : std::string("now");
  return status::span(seconds);
}

fendrel::Entity<Composer> new_composer(fendrel::Window& window, fendrel::App& app) {
  return app.new_entity<Composer>([&](fendrel::Context<Composer>& icx) {
    Composer made = Composer::make(window, icx).placeholder(fendrel::SharedString("Do anything…"));
    made.set_layout_mode(fendrel_base::input::AutoGrowLayout::make(1, k_composer_rows));
    // Enter is the send key: the input reports it and breaks no line.
    made.set_enter_submits(true);
    return made;
  });
}

}  // namespace

void Thread::dequeue(std::uint64_t id) {
  queue::remove_queued(queue, id);
  if (queued_refusal && queued_refusal->first == id) {
    if (error == queued_refusal->second)
      error.reset();
    queued_refusal.reset();
  }
}

bool Thread::has_draft(const fendrel::App& app) const {
  if (!attachments.empty())
    return true;
  return !is_blank(composer.read(app).text().to_string());
}

std::string Thread::live_activity() const {
  if (busy) {
    for (auto entry = activities->rbegin(); entry != activities->rend(); ++entry) {
      if (entry->turn != turn)
        continue;
      const protocol::ActivityState state = entry->item.state;
      if (state == protocol::ActivityState::Running || state == protocol::ActivityState::Waiting)
        return status::excerpt(entry->item.title);
    }
    if (!status.empty())
      return status::excerpt(status);
    return "Working";
  }
  if (last_outcome == protocol::TurnStatus::Failed && error)
    return status::excerpt(*error);
  return outcome_text(last_outcome);
}

std::string Thread::status_caption() const {
  std::string caption;
  if (busy)
    caption = stopping ? "Stopping" : !pending.empty() ? "Waiting for you" : "Running";
  else
    caption = outcome_text(last_outcome);
  if (unseen)
    caption += " · New";
  if (pinned)
    caption += " · Pinned";
  return caption;
}

std::string Thread::row_age(std::int64_t now) const {
  if (busy && turn_started > 0) {
    // Saturating: a clock that went back reads 0, never a wrapped count.
    const std::int64_t elapsed = now > turn_started ? now - turn_started : 0;
    return age_text(elapsed, true);
  }
  const std::int64_t last = std::max(created, activity);
  if (last <= 0)
    return "";
  const std::int64_t age = now > last ? now - last : 0;
  return age_text(age, false);
}

Thread Ai::thread(std::uint64_t id, fendrel::SharedString title, std::vector<Message> messages, fendrel::Window& window,
                  Cx& cx) {
  fendrel::Entity<Composer> composer = new_composer(window, cx.app());
  fendrel::Subscription events = cx.subscribe_in<InputEvent>(
      composer, window, [](Ai& ai, auto& emitter, const InputEvent& event, fendrel::Window& window, Cx& cx) {
        ai.composer_event(emitter, event, window, cx);
      });
  Thread made(std::move(composer), timeline::Timeline::make());
  made.title = std::move(title);
  made.messages = storage::Tracked<std::vector<Message>, storage::SavedMessage>(std::move(messages));
  made.composer_events = std::move(events);
  made.id = id;
  made.created = thread_view::now();
  return made;
}

void Ai::add_thread(fendrel::SharedString title, fendrel::Window& window, Cx& cx) {
  Thread made = thread(next_id, std::move(title), {}, window, cx);
  const Thread& current = threads[selected];
  made.provider = current.provider;
  made.options = current.options;
  made.options.permission = protocol::Permission::Standard;
  if (std::optional<protocol::Provider> choice = chosen(cx.app()))
    made.start_as_chosen(*choice, cx.app());
  ++next_id;
  threads.insert(threads.begin(), std::move(made));
  ++selected;
  reveal_thread(0, cx);
  select_thread(0, window, cx);
}

void Ai::new_thread(fendrel::Window& window, Cx& cx) {
  for (std::size_t index = 0; index < threads.size(); ++index) {
    Thread& candidate = threads[index];
    const bool empty = !candidate.archived && !candidate.parent && !candidate.named && !candidate.pinned &&
                       candidate.messages->empty() && candidate.history_start == 0 && !candidate.has_draft(cx.app());
    if (!empty)
      continue;
    if (std::optional<protocol::Provider> choice = chosen(cx.app()); choice && !candidate.busy)
      candidate.start_as_chosen(*choice, cx.app());
    reveal_thread(index, cx);
    select_thread(index, window, cx);
    return;
  }
  add_thread(fendrel::SharedString("New thread"), window, cx);
}

void Ai::composer_event(const fendrel::Entity<Composer>& composer, const InputEvent& event, fendrel::Window& window,
                        Cx& cx) {
  const bool selected_composer = selected < threads.size() && threads[selected].composer == composer;
  switch (event.kind) {
    case InputEvent::Kind::Changed:
      if (selected_composer) {
        threads[selected].edited_at = cx.app().background_executor().now();
        update_mentions(window, cx);
        update_slash(window, cx);
      }
      cx.notify();
      return;
    case InputEvent::Kind::EnterPressed: {
      if (event.shift || !selected_composer)
        return;
      const fendrel::FocusHandle& focus = composer.read(cx.app()).focus_handle();
      if (window.focused() != focus.id())
        return;
      send(window, cx);
      return;
    }
    case InputEvent::Kind::Focused:
    case InputEvent::Kind::Blurred:
      return;
  }
}

std::optional<std::size_t> Ai::thread_index(std::uint64_t id) const {
  for (std::size_t index = 0; index < threads.size(); ++index)
    if (threads[index].id == id)
      return index;
  return std::nullopt;
}

}  // namespace desktop::ai
