// Applying the engine's envelopes to the panel's threads: routing, the
// steps before each event, the event's own effect, and what follows it
// (queue, attention, saving, files, redraw).
#include <algorithm>
#include <chrono>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "desktop/ai/ai.h"
#include "desktop/ai/events.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop/ai/usage/limit.h"
#include "engine/protocol/merge.h"
#include "fendrel/util/log.h"
#include "fendrel/window/window.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
namespace event = engine::protocol::event;

constexpr std::string_view k_log = "desktop::ai";

// The usage handler recognises this status by its opening words, "Provider reported a usage
// limit". Change them here and there together, or the status stays up after the limit lifts.
constexpr std::string_view k_limit_status = "Provider reported a usage limit · see Usage or Stop";
constexpr std::string_view k_unconfirmed_error =
    "The connection ended before a native session ID was saved. Delivery is unconfirmed. Start a new thread to "
    "continue.";
// A request that arrives this soon after the user typed in the focused
// composer is held back, so that a keystroke does not land on it.
constexpr std::chrono::milliseconds k_typing_pause{1500};

// Joins lambdas into one visitor for `std::visit`. A listed type beats the generic catch-all only
// when its parameter matches at least as well. So handlers taking `const T&` need a `const auto&`
// catch-all, and handlers taking `T&` can have `auto&`; a `const T&` handler beside `auto&` would
// silently lose its events to the catch-all.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Turn 7 with id "a" gives "7:a". The turn in front keeps an id that comes again in a later turn
// apart, and lets the end of a turn recognise its own reply by prefix.
std::string assistant_key(std::uint64_t turn, std::string_view id) {
  return std::to_string(turn) + ":" + std::string(id);
}

// Turn 7 with id "a" gives "7:reasoning:a". This also starts with "7:", so code that looks for a
// reply by prefix has to check the role as well.
std::string reasoning_key(std::uint64_t turn, std::string_view id) {
  return std::to_string(turn) + ":reasoning:" + std::string(id);
}

// Status changes that a stopping thread, or one waiting for the user,
// does not take.
bool takes_status(const Thread& thread) { return !thread.stopping && thread.pending.empty(); }

// `following` is the value read before the event changed the thread, since added content can
// itself move the view off the bottom. A reader who had scrolled up is left in place.
void follow_end(Thread& thread, bool following) {
  if (following)
    thread.timeline.scroll_to_bottom();
}

// The position after the last message, counted over the whole thread. With 40 earlier messages not
// loaded and 12 loaded it is 52, so positions do not depend on how much history is in memory.
std::uint64_t position_now(const Thread& thread) { return thread.history_start + thread.messages->size(); }

// The turn's last reply ends with the turn.
void end_last_reply(Thread& thread) {
  const std::vector<Message>& loaded = *thread.messages;
  if (loaded.empty())
    return;
  const Message& last = loaded.back();
  // The colon belongs to the test: without it turn 1 would also match the key "12:a" of turn 12.
  const std::string prefix = std::to_string(thread.turn) + ":";
  if (last.role != Role::Assistant || last.ended != 0 || !last.provider_id || !last.provider_id->starts_with(prefix))
    return;
  Message& ended = thread.messages.mut().back();
  // If the clock went back since the message was made, the end is set to its start, so a reply
  // cannot end before it began.
  ended.ended = std::max(ended.time, thread_view::now());
}

// The reply the running turn ends on: the last message when the agent
// wrote it in this turn; none when the turn ends without a reply.
std::optional<std::uint64_t> settled_reply(const Thread& thread) {
  const std::vector<Message>& loaded = *thread.messages;
  if (loaded.empty())
    return std::nullopt;
  const Message& last = loaded.back();
  const std::string prefix = std::to_string(thread.turn) + ":";
  if (last.role != Role::Assistant || !last.provider_id || !last.provider_id->starts_with(prefix) ||
      last.body.view().empty())
    return std::nullopt;
  // The list is not empty here, so the subtraction cannot wrap; the result is the position of the
  // last message.
  return position_now(thread) - 1;
}

}  // namespace

// Runs in four steps: route, prepare, apply, follow up. The envelope is taken by value so that
// handlers can move its contents into the thread. Calls that get the whole panel may add, remove
// or reorder threads, so after the handlers the thread is looked up again by its id, and `index`
// is not used any more.
void Ai::apply_event(protocol::Envelope envelope, fendrel::Window& window, Cx& cx) {
  // 1. Routing.
  if (envelope.chat.page != page.id())
    return;
  // Comes before the thread lookup, so an event handled for the panel as a whole needs no matching
  // thread or turn.
  if (apply_panel_event(envelope, window, cx))
    return;
  const std::optional<std::size_t> found = thread_index(envelope.chat.thread);
  if (!found)
    return;
  const std::size_t index = *found;
  // Drops what still arrives from an earlier turn. The handlers below rely on this: they file
  // everything under `thread.turn`.
  if (envelope.turn != threads[index].turn)
    return;
  const bool is_done = std::holds_alternative<event::Done>(envelope.event);
  // A turn ends once: an end for a thread that runs nothing is a stray.
  if (is_done && !threads[index].busy)
    return;

  // 2. Before the event.
  const std::uint64_t thread_id = threads[index].id;
  // Taken before any change and compared at the very end, to decide whether the sidebar needs a
  // redraw.
  const SidebarRow before = sidebar_row(threads[index]);
  const bool following = threads[index].timeline.following();
  std::vector<std::filesystem::path> changed_paths;
  // The paths are copied now because the handler moves the report into the thread, while the files
  // page is only reloaded at the end.
  if (const auto* changes = std::get_if<event::Changes>(&envelope.event)) {
    changed_paths.reserve(changes->changes.files.size());
    for (const auto& file : changes->changes.files)
      changed_paths.push_back(file.path);
  }
  const bool branch_unknown = is_done && !project_branch && !threads[index].worktree;
  {
    Thread& thread = threads[index];
    // Text, a step, a request or the end of the turn closes open reasoning. A reasoning piece
    // passes its own key instead, so that its own block can be told from an earlier one. At the
    // end of a turn the last reply is closed too, while the thread still counts as busy.
    std::visit(Overloaded{
                   [&](const event::Text&) { end_reasoning(thread, std::nullopt); },
                   [&](const event::Activity&) { end_reasoning(thread, std::nullopt); },
                   [&](const event::Request&) { end_reasoning(thread, std::nullopt); },
                   [&](const event::Reasoning& piece) {
                     const std::string key = reasoning_key(thread.turn, piece.id);
                     end_reasoning(thread, std::string_view(key));
                   },
                   [&](const event::Done&) {
                     end_reasoning(thread, std::nullopt);
                     end_last_reply(thread);
                   },
                   [](const auto&) {},
               },
               envelope.event);
  }

  // 3. The event's own effect.
  bool attention = false;
  // The handlers only set these flags. The work behind them runs after the visit, because it can
  // move threads while a handler still holds a reference to one.
  bool held = false;
  bool save_at_once = false;
  bool drain = false;
  std::visit(
      Overloaded{
          [&](event::Usage& report) {
            Thread& thread = threads[index];
            engine::usage::UsageUpdate& update = report.update;
            const auto* limit = std::get_if<engine::usage::update::Limit>(&update);
            // A status such as "Waiting for you", or that of a stopping thread, must survive usage
            // reports, which can arrive at any moment of a turn.
            if (thread.busy && takes_status(thread)) {
              if (const auto* compaction = std::get_if<engine::usage::update::Compaction>(&update))
                thread.status = compaction->compaction.state == "Compacting" ? "Compacting context" : "Working";
              if (limit) {
                // Only a status that came from a limit goes back to "Working" when the provider
                // reports an "allowed" state; "Thinking" or "Responding" is left as it is.
                if (usage::limit_reached(limit->limit))
                  thread.status = k_limit_status;
                else if (thread.status.starts_with("Provider reported a usage limit") && limit->limit.status &&
                         limit->limit.status->starts_with("allowed"))
                  thread.status = "Working";
              }
            }
            // Totals of another scope are not booked to this turn, but they still reach
            // `usage.apply` below.
            if (const auto* totals = std::get_if<engine::usage::update::Totals>(&update);
                totals && thread.busy && totals->totals.scope.starts_with("Last turn"))
              thread.turn_tokens[thread.turn] = totals->totals;
            if (limit) {
              const protocol::Provider provider = thread.provider;
              std::optional<std::filesystem::path> account = thread.options.account;
              note_account_limit(provider, std::move(account), {limit->limit}, cx);
            }
            // Has to come last: `limit` and the other pointers above point into `update`, which is
            // moved away here.
            threads[index].usage.apply(std::move(update));
          },
          [&](event::Status& status) {
            Thread& thread = threads[index];
            if (takes_status(thread))
              thread.status = std::move(status.text);
          },
          [&](event::Woke&) {
            // Makes an idle thread busy again under the same turn number. Without this the coming
            // `Done` would be dropped as a stray. A thread that is already busy keeps its start
            // time, its stopping flag and its error.
            Thread& thread = threads[index];
            if (thread.busy)
              return;
            thread.busy = true;
            thread.announced_reply.reset();
            thread.stopping = false;
            thread.last_outcome.reset();
            thread.error.reset();
            thread.turn_started = thread_view::now();
            thread.activity = thread.turn_started;
          },
          [&](event::Session& session) {
            Thread& thread = threads[index];
            // The context figures were measured for the previous model. The comparison needs the
            // old `thread.model`, so it stands before the assignment below.
            if (!thread.model.empty() && thread.model != session.model) {
              thread.usage.context.reset();
              thread.usage.window.reset();
            }
            thread.session_id = std::move(session.id);
            thread.fork_at.reset();
            // From here on the session is known, so the end of the turn no longer replaces its
            // error with the unconfirmed delivery text.
            thread.unconfirmed = false;
            // Copies the name before the next statement moves it out of the event.
            if (!session.model.empty())
              thread.turn_models[thread.turn] = session.model;
            thread.model = std::move(session.model);
            save_at_once = true;
          },
          [&](event::Text& piece) {
            Thread& thread = threads[index];
            const std::optional<std::uint64_t> position = stream_message(
                thread, Role::Assistant, assistant_key(thread.turn, piece.id), std::move(piece.text), piece.append);
            if (position)
              feed_streaming_reply(thread, *position, cx);
            if (takes_status(thread))
              thread.status = "Responding";
            follow_end(thread, following);
          },
          [&](event::Reasoning& piece) {
            Thread& thread = threads[index];
            stream_message(thread, Role::Reasoning, reasoning_key(thread.turn, piece.id), std::move(piece.text),
                           piece.append);
            if (takes_status(thread))
              thread.status = "Thinking";
            follow_end(thread, following);
          },
          [&](event::Tasks& tasks) { threads[index].tasks = std::move(tasks.items); },
          [&](event::Activity& step) {
            Thread& thread = threads[index];
            thread.timeline.invalidate_activity(thread.turn, step.activity.id);
            // A known step is replaced in place and keeps its entry's turn and position, so it
            // does not jump down the conversation when its state changes.
            if (const std::optional<std::size_t> at = thread.find_activity(step.activity.id)) {
              protocol::Activity& kept = thread.activities.mut()[*at].item;
              // Output may have come in pieces through `ActivityOutput`. A later state without
              // output would wipe it, so the collected text is carried over.
              if (!step.activity.output)
                step.activity.output = std::move(kept.output);
              kept = std::move(step.activity);
            } else {
              // The id is copied first, because the step is moved into the entry and the index
              // still needs it as a key.
              std::string id = step.activity.id;
              ActivityEntry entry{thread.turn, position_now(thread), std::move(step.activity)};
              std::vector<ActivityEntry>& list = thread.activities.mut();
              // The position stored with the entry is the message count at this moment, which
              // places the step after the messages that were there when it began.
              list.push_back(std::move(entry));
              // The index was current for this turn before the step: keep it so.
              if (thread.activity_index.built && thread.activity_index.turn == thread.turn &&
                  thread.activity_index.size + 1 == list.size()) {
                // With 5 entries indexed and a sixth just added, the check reads 5 + 1 == 6; the
                // new step is filed at 5 and the size becomes 6. If the index was behind or built
                // for another turn, it is left untouched, since adding one entry would make it
                // look complete.
                thread.activity_index.newest[std::move(id)] = list.size() - 1;
                thread.activity_index.size = list.size();
              }
            }
            follow_end(thread, following);
          },
          [&](event::ActivityOutput& piece) {
            Thread& thread = threads[index];
            const std::optional<std::size_t> at = thread.find_activity(piece.id);
            // Output for a step the thread does not know is dropped; there is no entry to hold it.
            if (!at)
              return;
            std::optional<std::string>& output = thread.activities.mut()[*at].item.output;
            if (!output)
              output.emplace();
            protocol::append_activity_text(*output, piece.text);
            // The output can grow the step's work row as much as a new
            // state does, so the row is measured again the same way.
            thread.timeline.invalidate_activity(thread.turn, piece.id);
          },
          [&](event::Changes& report) {
            Thread& thread = threads[index];
            // The first report of a turn is kept and a repeated one is dropped. The files page is
            // still reloaded for the repeat, because its paths were collected earlier.
            const bool reported = std::any_of(thread.changes->begin(), thread.changes->end(),
                                              [&](const changes::ChangeEntry& entry) { return entry.turn == thread.turn; });
            if (reported)
              return;
            changes::ChangeEntry entry{thread.turn, position_now(thread), std::move(report.changes)};
            thread.changes.mut().push_back(std::move(entry));
            follow_end(thread, following);
          },
          [&](event::Request& asked) {
            Thread& thread = threads[index];
            if (!thread.busy || thread.stopping) {
              // Nobody will answer it: refuse it, so that the agent's turn
              // can go on or end.
              fendrel::log_info(k_log, "refused request {} of thread {}: its turn is not running", asked.request.id, thread.id);
              // The refusal carries the thread's turn, which routing has already matched to the
              // request's. If sending fails, that is only logged, and the request is not added to
              // the pending list either way.
              protocol::command::Respond refusal;
              refusal.chat = protocol::ChatId{page.id(), thread.id};
              refusal.turn = thread.turn;
              refusal.request_id = asked.request.id;
              refusal.allow = false;
              if (base::Result<void> sent = page.send(std::move(refusal)); !sent)
                fendrel::log_warn(k_log, "could not refuse request {}: {}", asked.request.id, sent.error().message);
              return;
            }
            // A request sent again keeps its existing entry, with whatever the user has already
            // filled in, and raises no second call for attention.
            const bool repeated =
                std::any_of(thread.pending.begin(), thread.pending.end(), [&](const requests::PendingInput& input) {
                  return input.request.id == asked.request.id;
                });
            if (repeated) {
              thread.status = "Waiting for you";
              return;
            }
            // Takes over the request, so `asked.request` must not be read after this. The thread
            // is then fetched afresh, as the call was given the window and the context.
            requests::PendingInput input =
                requests::PendingInput::make(std::move(asked.request), thread_id, window, cx);
            Thread& asking = threads[index];
            const fendrel::FocusHandle& focus = asking.composer.read(cx.app()).focus_handle();
            const fendrel::Instant now = cx.app().background_executor().now();
            // All of these must hold: the composer has the focus, it was edited, and less than
            // 1500 ms have passed. An edit 1200 ms ago hides the request; one exactly 1500 ms ago
            // does not. An edit stamped later than `now` does not count as typing.
            const bool typing = window.focused() == focus.id() && asking.edited_at && now >= *asking.edited_at &&
                                now - *asking.edited_at < k_typing_pause;
            input.hidden = typing;
            // Checked before the new request joins the list. Only the first hidden one asks for a
            // reveal; a second that arrives while the user types joins the wait already under way.
            const bool none_hidden = std::none_of(asking.pending.begin(), asking.pending.end(),
                                                  [](const requests::PendingInput& open) { return open.hidden; });
            held = typing && none_hidden;
            asking.pending.push_back(std::move(input));
            // A question brings the thread back from being settled or snoozed, as a failed turn
            // does below.
            asking.settled = false;
            asking.snoozed_until = 0;
            asking.composer_scroll.state()->scroll_to_item.reset();
            asking.composer_scroll.state()->scroll_to_bottom = false;
            asking.status = "Waiting for you";
            attention = true;
          },
          [&](event::RequestResolved& resolved) {
            Thread& thread = threads[index];
            std::erase_if(thread.pending,
                          [&](const requests::PendingInput& input) { return input.request.id == resolved.id; });
            // With two requests open, resolving one leaves "Waiting for you"; the status changes
            // only when the last is gone.
            if (thread.pending.empty() && thread.busy && !thread.stopping)
              thread.status = "Working";
          },
          [&](event::RequestFailed& failed) {
            Thread& thread = threads[index];
            auto input = std::find_if(thread.pending.begin(), thread.pending.end(),
                                      [&](const requests::PendingInput& open) { return open.request.id == failed.id; });
            // The request may have been resolved or cleared with its turn in the meantime; then
            // there is nothing to show the error on. Otherwise it stays in the list, no longer
            // marked as sending.
            if (input == thread.pending.end())
              return;
            input->sending = false;
            input->error = std::move(failed.error);
          },
          [&](event::SteerResult& result) {
            steering_result(index, result.request, std::move(result.error), cx);
            drain = true;
            save_at_once = true;
          },
          [&](event::TurnId& turn_id) { fork::name_prompt(threads[index], turn_id.id); },
          [&](event::Limited& limited) {
            // Stored with its turn, so that a stop can be matched to the turn it belongs to. A
            // later stop of the same thread overwrites it.
            accounts.stops[thread_id] = {threads[index].turn, accounts::Limited{limited.resets_at}};
          },
          [&](event::SignedOut&) { accounts.stops[thread_id] = {threads[index].turn, accounts::SignedOut{}}; },
          [&](event::Refused&) { accounts.stops[thread_id] = {threads[index].turn, accounts::Refused{}}; },
          [&](event::Done& done) {
            Thread& thread = threads[index];
            // No more reports are expected for this turn, so a compaction still shown as running
            // would stay that way.
            if (thread.usage.compaction && thread.usage.compaction->state == "Compacting")
              thread.usage.compaction->state = "Completion not reported";
            // A step still open when the turn completes has reported no end of its own, so its
            // result is given as unknown, not as success.
            const protocol::ActivityState ended = done.status == protocol::TurnStatus::Completed
                                                      ? protocol::ActivityState::Unknown
                                                      : protocol::ActivityState::Interrupted;
            const auto open = [&](const ActivityEntry& entry) {
              return entry.item.state == protocol::ActivityState::Running ||
                     entry.item.state == protocol::ActivityState::Waiting;
            };
            // The running turn's steps are the tail of the list (events of
            // other turns are dropped), so a long thread's earlier turns
            // are not walked at every turn's end.
            const std::vector<ActivityEntry>& steps = *thread.activities;
            // With steps of turns 3, 3, 4, 4 and turn 4 running, `first` goes from 4 down to 2. If
            // the turn had no steps it stays at the size and the range is empty.
            std::size_t first = steps.size();
            while (first > 0 && steps[first - 1].turn == thread.turn)
              --first;
            // Looks before it changes: `mut()` is called only when some step is really open.
            if (std::any_of(steps.begin() + static_cast<std::ptrdiff_t>(first), steps.end(), open)) {
              std::vector<ActivityEntry>& changing = thread.activities.mut();
              for (std::size_t i = first; i < changing.size(); ++i) {
                ActivityEntry& entry = changing[i];
                if (entry.turn != thread.turn || !open(entry))
                  continue;
                entry.item.state = ended;
                thread.timeline.invalidate_activity(entry.turn, entry.item.id);
              }
            }
            // Both flags are read before they are overwritten: the first decides about attention,
            // the second tells the account handling whether the queue was already paused before
            // this end.
            const bool was_stopping = thread.stopping;
            const bool queue_was_paused = thread.queue_paused;
            thread.busy = false;
            thread.announced_reply = settled_reply(thread);
            thread.stopping = false;
            thread.activity = thread_view::now();
            thread.last_outcome = done.status;
            if (done.status == protocol::TurnStatus::Failed) {
              thread.settled = false;
              thread.snoozed_until = 0;
            }
            thread.unseen = true;
            // When the next message was meant to go out at once, an interrupted turn is the
            // expected way there, so the queue is not paused and the drain below can send it. With
            // the engine disconnected nothing can go out, and the queue pauses like after any turn
            // that did not complete.
            const bool sent_at_once = thread.send_next_now && engine_state != protocol::EngineState::Disconnected;
            if (done.status != protocol::TurnStatus::Completed && !sent_at_once) {
              thread.queue_paused = true;
              // An open queue edit holds its own record of the pause, which has to agree with the
              // new state.
              if (thread.queue_edit)
                thread.queue_edit->was_paused = true;
            }
            thread.send_next_now = false;
            // Questions of a turn that has ended can no longer be answered.
            thread.pending.clear();
            thread.error = std::move(done.error);
            // Overrides the engine's own error: without a saved session the user has to know that
            // delivery is uncertain.
            if (thread.unconfirmed)
              thread.error = std::string(k_unconfirmed_error);
            switch (done.status) {
              case protocol::TurnStatus::Completed:
                thread.status.clear();
                break;
              case protocol::TurnStatus::Interrupted:
                thread.status = "Stopped";
                break;
              case protocol::TurnStatus::Failed:
                thread.status = "Failed";
                break;
            }
            // Copied before `account_turn_ended`, which gets the whole panel, so that the limits
            // are read for the account this turn ran on.
            const protocol::Provider provider = thread.provider;
            std::optional<std::filesystem::path> account = thread.options.account;
            account_turn_ended(index, done.status, queue_was_paused, cx);
            if (provider != protocol::Provider::Codex && provider != protocol::Provider::Claude)
              read_limits(provider, std::move(account), true, cx);
            // A turn that the user was stopping ends without a call for attention.
            attention = !was_stopping;
            drain = true;
            save_at_once = true;
          },
          // Answers the panel never asks for, and whatever else reaches here.
          [](auto&) {},
      },
      envelope.event);

  // 4. After the event. The operations above may have moved the thread.
  std::optional<std::size_t> at = thread_index(thread_id);
  if (!at)
    return;
  // Runs before the attention check and the save, so that both see whether a queued message has
  // already started the next turn.
  if (drain) {
    drain_queue(*at, window, cx);
    at = thread_index(thread_id);
    if (!at)
      return;
  }
  if (held)
    reveal_when_typing_pauses(thread_id, cx);
  if (attention) {
    const Thread& thread = threads[*at];
    // If the drain started the next turn, the thread is busy with nothing pending, and the
    // finished turn is not announced. An open request is announced although the thread is busy.
    if (!thread.busy || !thread.pending.empty())
      cx.emit(Attention{thread_id});
  }
  if (save_at_once)
    save_now(cx);
  if (branch_unknown)
    refresh_project_branch(project, cx);
  at = thread_index(thread_id);
  if (!at)
    return;
  if (!changed_paths.empty()) {
    const Thread& thread = threads[*at];
    // A thread with a worktree changes files there, so the page to reload is the one for that
    // folder, not the project's.
    const std::filesystem::path folder = thread.worktree ? thread.worktree->cwd : project;
    auto files_page = file_pages.find(folder);
    if (files_page != file_pages.end()) {
      // The map holds pages weakly: an entry may outlive its page, and then there is nothing to
      // reload.
      if (std::optional<fendrel::Entity<files::Files>> live = files_page->second.upgrade())
        live->update(cx.app(), [&](files::Files& files, fendrel::Context<files::Files>& fcx) {
          files.reload_changed(changed_paths, window, fcx);
        });
    }
  }
  // Text streaming into a thread in the background usually leaves its sidebar row the same, so it
  // only queues a save. A redraw follows when the thread is on screen or its row differs from the
  // one taken at the start.
  if (*at == selected || sidebar_row(threads[*at]) != before)
    cx.notify();
  else
    queue_save(cx);
}

}  // namespace desktop::ai
