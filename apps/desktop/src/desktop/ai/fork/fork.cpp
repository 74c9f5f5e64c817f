// Forking a thread at one of its prompts into a new thread under it. Codex
// forks its session in the engine at once; Claude Code, Pi and OpenCode fork
// when the new thread sends its first message, from the fork point it keeps.
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/fork/fork.h"
#include "desktop/ai/fork/plan.h"
#include "fendrel/window/window.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;

constexpr std::string_view k_fork_gone = "This turn can no longer be forked.";

// Narrower than `fork::running`, which also counts a running rewind: an engine answer in `forked`
// may only complete a fork.
bool fork_running(const std::optional<fork::PromptAction>& action) {
  return action == fork::PromptAction::ForkThrough || action == fork::PromptAction::ForkBefore;
}

// Waits for the older messages, if any are loading, then hands over to `send_fork`. The parameters
// are taken by value because the coroutine frame must own them across the wait. The panel is held
// weakly, so when it is gone by then the fork ends here without a trace.
fendrel::Task<void> fork_after_history(fendrel::WeakEntity<Ai> panel, fendrel::AsyncWindowContext async,
                                       std::optional<fendrel::Task<base::Result<void>>> loading, std::uint64_t id,
                                       fork::PromptAction kind, std::uint64_t turn) {
  base::Result<void> loaded;
  if (loading)
    loaded = co_await std::move(*loading);
  static_cast<void>(async.update([&](fendrel::AnyView&, fendrel::Window& window, fendrel::App& app) {
    if (std::optional<fendrel::Entity<Ai>> alive = panel.upgrade())
      app.update_entity(*alive,
                        [&](Ai& ai, Ai::Cx& cx) { ai.send_fork(id, kind, turn, std::move(loaded), window, cx); });
  }));
}

}  // namespace

// First half of a fork: it checks the thread, marks the prompt as pending and starts reading the
// history. `send_fork` does the rest once that read has ended.
void Ai::fork_from(std::uint64_t id, fork::PromptAction kind, std::uint64_t turn, fendrel::Window& window, Cx& cx) {
  if (kind != fork::PromptAction::ForkThrough && kind != fork::PromptAction::ForkBefore)
    return;
  const std::optional<std::size_t> index = thread_index(id);
  if (!index)
    return;
  Thread& thread = threads[*index];
  // A thread with neither a session nor a fork point of its own gives the provider nothing to fork
  // from.
  if (thread.busy || fork::running(thread.prompt_action) || !fork::forks(thread.provider) ||
      !(thread.session_id || thread.fork_at) || thread.archived || thread.unconfirmed)
    return;
  // The plan is only tried here and its result dropped; `send_fork` makes it again, since the
  // messages can change while the history loads.
  if (!thread.fork_plan(kind, turn))
    return;
  // A rewind confirmation may be open on another prompt. Its row is remeasured while `action_turn`
  // still names it, before the lines below overwrite that turn.
  if (thread.prompt_action == fork::PromptAction::ConfirmRewind)
    thread.remeasure_prompt(thread.action_turn);
  thread.prompt_action = kind;
  thread.action_turn = turn;
  thread.remeasure_prompt(turn);
  thread.error.reset();
  std::optional<fendrel::Task<base::Result<void>>> loading = read_history(id, true, cx);
  // The lambda is no coroutine itself: it moves its captures into the frame of
  // `fork_after_history`, so nothing depends on the lambda outliving the call. The task is
  // detached because dropping its handle would cancel it.
  cx.spawn_in(window, [loading = std::move(loading), id, kind, turn](fendrel::WeakEntity<Ai> weak,
                                                                      fendrel::AsyncWindowContext async) mutable {
      return fork_after_history(std::move(weak), std::move(async), std::move(loading), id, kind, turn);
    }).detach();
  cx.notify();
}

// Second half of a fork, run after the history read. Providers that fork at send, and forks that
// keep nothing, get their new thread at once; otherwise the engine is asked and `forked` opens the
// thread.
void Ai::send_fork(std::uint64_t id, fork::PromptAction kind, std::uint64_t turn, base::Result<void> loaded,
                   fendrel::Window& window, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(id);
  if (!index)
    return;
  Thread& thread = threads[*index];
  // Time has passed since `fork_from`. If the pending action is no longer this one on this turn,
  // the fork is dropped silently and the newer state stays untouched.
  if (thread.prompt_action != kind || thread.action_turn != turn)
    return;
  // Clears the pending mark, remeasures the prompt's row and shows the reason on the thread, so
  // that the user can try again.
  const auto fail = [&](std::string text) {
    thread.prompt_action.reset();
    thread.remeasure_prompt(turn);
    thread.error = std::move(text);
    cx.notify();
  };
  if (!loaded)
    return fail(fmt::format("The fork needs the earlier messages: {}", loaded.error().message));
  // Even a read without an error can leave older pages out. `open_fork` copies from the first
  // loaded message, so a fork made now would lack the start of the conversation.
  if (thread.history_start > 0)
    return fail(thread.history_error ? *thread.history_error
                                     : std::string("Earlier messages are still loading. Fork again once they show."));
  std::optional<fork::ForkPlan> plan = thread.fork_plan(kind, turn);
  if (!plan)
    return fail(std::string(k_fork_gone));

  const bool at_send = fork::forks_at_send(thread.provider);
  // The new thread gets no session, only the reference as its fork point. For Claude, forking
  // through turn 3 whose prompt has the id "3:prompt:abc" leaves `fork_at` as "abc".
  if (fork::Through* through = std::get_if<fork::Through>(&*plan); through && at_send)
    return open_fork(*index, through->turn, std::nullopt, std::move(through->reference), std::nullopt, window, cx);
  if (fork::Before* before = std::get_if<fork::Before>(&*plan)) {
    // Nothing of the session is kept, so no engine fork is needed for any provider, Codex
    // included: the new thread starts with neither session nor fork point, and the prompt becomes
    // its draft.
    if (std::holds_alternative<fork::FromStart>(before->keep))
      return open_fork(*index, std::nullopt, std::nullopt, std::nullopt, std::move(before->prompt), window, cx);
    if (at_send) {
      fork::Keep& keep = std::get<fork::Keep>(before->keep);
      return open_fork(*index, keep.turn, std::nullopt, std::move(keep.reference), std::move(before->prompt), window,
                       cx);
    }
  }
  // `fork_from` also accepts a thread that has only a fork point, but the command below needs a
  // real session.
  if (!thread.session_id)
    return fail(std::string(k_fork_gone));

  // The engine forks the session now and answers with `forked`; the action
  // stays set until then.
  protocol::command::Fork command;
  command.chat = protocol::ChatId{page.id(), thread.id};
  command.provider = thread.provider;
  command.cwd = thread.worktree ? thread.worktree->cwd : project;
  command.session = *thread.session_id;
  // `FromStart` has returned above, so a `Before` plan holds a `Keep` here and `std::get` cannot
  // throw.
  if (const fork::Through* through = std::get_if<fork::Through>(&*plan))
    command.through = through->reference;
  else
    command.through = std::get<fork::Keep>(std::get<fork::Before>(*plan).keep).reference;
  if (base::Result<void> sent = page.send(protocol::Command{std::move(command)}); !sent)
    return fail(sent.error().message);
  cx.notify();
}

// The answer names only the thread; which prompt was forked, and how, is read from the thread's
// pending action. An answer that finds no fork pending is ignored.
void Ai::forked(std::uint64_t id, protocol::event::Forked answer, fendrel::Window& window, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(id);
  if (!index)
    return;
  Thread& thread = threads[*index];
  if (!fork_running(thread.prompt_action))
    return;
  // Made before the reset below, because it reads the pending action.
  std::optional<fork::ForkPlan> plan = thread.fork_plan(*thread.prompt_action, thread.action_turn);
  thread.prompt_action.reset();
  thread.remeasure_prompt(thread.action_turn);
  if (!answer.session) {
    thread.error = answer.error ? std::move(*answer.error) : std::string("Codex made no fork.");
    cx.notify();
    return;
  }
  if (plan) {
    // The engine has already used the reference, so the new thread takes the session it made and
    // no fork point.
    if (fork::Through* through = std::get_if<fork::Through>(&*plan))
      return open_fork(*index, through->turn, std::move(answer.session), std::nullopt, std::nullopt, window, cx);
    fork::Before& before = std::get<fork::Before>(*plan);
    // A plan that now keeps nothing falls through to the error below: `send_fork` never asks the
    // engine for that case.
    if (fork::Keep* keep = std::get_if<fork::Keep>(&before.keep))
      return open_fork(*index, keep->turn, std::move(answer.session), std::nullopt, std::move(before.prompt), window,
                       cx);
  }
  thread.error = std::string(k_fork_gone);
  cx.notify();
}

// Adds the new thread, a copy of the parent up to and including `turn`, and selects it. Without
// `turn` it keeps only what precedes the parent's last handoff, or nothing if there was none.
// Callers set at most one of `session` and `fork_at`.
void Ai::open_fork(std::size_t index, std::optional<std::uint64_t> turn, std::optional<std::string> session,
                   std::optional<std::string> fork_at, std::optional<Message> prompt, fendrel::Window& window,
                   Cx& cx) {
  if (index >= threads.size())
    return;
  {
    Thread& parent = threads[index];
    if (parent.prompt_action)
      parent.remeasure_prompt(parent.action_turn);
    parent.prompt_action.reset();
  }
  const Thread& parent = threads[index];
  const std::uint64_t floor = parent.handoffs.empty() ? 0 : parent.handoffs.back().position;
  const std::uint64_t floor_turn = parent.handoffs.empty() ? 0 : parent.handoffs.back().turn;
  const std::vector<Message>& loaded = *parent.messages;
  std::size_t kept = 0;
  std::uint64_t kept_turn = 0;
  if (turn) {
    const std::optional<std::pair<std::uint64_t, std::string>> found = parent.turn_prompt(*turn);
    if (!found) {
      threads[index].error = std::string(k_fork_gone);
      cx.notify();
      return;
    }
    kept = loaded.size();
    // The copy ends before the first message of a later turn; messages without a turn number in
    // between stay. With messages of turns 1, 1, 2, 2, 3 and `turn` 2, the scan starts at index 3,
    // stops at index 4 and keeps four messages.
    for (std::size_t at = static_cast<std::size_t>(found->first - parent.history_start) + 1; at < loaded.size(); ++at)
      if (const std::optional<std::uint64_t> later = fork::message_turn(loaded[at]); later && *later > *turn) {
        kept = at;
        break;
      }
    kept_turn = *turn;
  } else {
    kept = static_cast<std::size_t>(std::min<std::uint64_t>(floor, loaded.size()));
    kept_turn = floor_turn;
  }

  std::vector<Message> copied(loaded.begin(), loaded.begin() + static_cast<std::ptrdiff_t>(kept));
  Thread made = thread(next_id, fendrel::SharedString(fmt::format("Fork of {}", parent.title.view())),
                       std::move(copied), window, cx);
  ++next_id;
  const Thread& source = threads[index];
  made.named = true;
  made.parent = source.id;
  made.provider = source.provider;
  made.options = source.options;
  // The other options carry over, but the permission the parent was given does not.
  made.options.permission = protocol::Permission::Standard;
  made.pinned = source.pinned;
  made.group = source.group;
  made.model = source.model;
  made.worktree = source.worktree;
  made.session_id = std::move(session);
  made.fork_at = std::move(fork_at);
  made.turn = kept_turn;
  for (const ActivityEntry& entry : *source.activities)
    if (entry.turn <= kept_turn)
      made.activities.mut().push_back(entry);
  for (const changes::ChangeEntry& entry : *source.changes)
    if (entry.turn <= kept_turn)
      made.changes.mut().push_back(entry);
  // `upper_bound` is the first key past `kept_turn`, so that turn's own entry is included: of keys
  // 1, 2, 3 with 2 kept, 1 and 2 are copied.
  made.turn_tokens.insert(source.turn_tokens.begin(), source.turn_tokens.upper_bound(kept_turn));
  made.turn_models.insert(source.turn_models.begin(), source.turn_models.upper_bound(kept_turn));
  // A handoff exactly at the cut is kept too. Without `turn` the cut lies on the last handoff,
  // whose record must go along.
  for (const handoff::Handoff& record : source.handoffs)
    if (record.position <= kept)
      made.handoffs.push_back(record);

  // This may reallocate `threads`, so `parent`, `source` and `loaded` must not be used from here
  // on; the new thread is reached by index.
  threads.push_back(std::move(made));
  const std::size_t child = threads.size() - 1;
  reveal_thread(child, cx);
  select_thread(child, window, cx);
  if (prompt)
    fork::append_draft(threads[child], prompt->body.view(), std::move(prompt->attachments), window, cx.app());
  save_now(cx);
  cx.notify();
}

}  // namespace desktop::ai
