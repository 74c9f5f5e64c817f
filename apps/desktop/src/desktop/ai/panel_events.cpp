// The engine events of the whole panel: connection, checks, commands, forks
// and rewinds, outside sessions, sign-ins, accounts and plan limits. Each
// answer to a numbered check is taken only while it is the latest, so a slow
// answer never overwrites a newer one.
#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <variant>

#include "desktop/ai/ai.h"
#include "desktop/ai/preferences.h"
#include "desktop/ai/setup/setup.h"
#include "desktop/ai/limits/live_limits.h"
#include "fendrel/window/window.h"
#include "fendrel_component/notification/notification.h"
#include "fendrel_component/root/window_state.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
namespace event = engine::protocol::event;

// Applies the engine events that concern the panel as a whole to its state. apply_panel_event
// visits the event in the envelope and returns true when it is dealt with, or false when the
// thread's own handling is to go on with it. A lost connection is the widest case: it ends what
// was waiting for an answer, since none will come. Opened sessions go on to apply_session_opened,
// which either completes an imported thread or puts a new one at the front of the list. Handlers
// move data out of the envelope, so its event must not be read again after true is returned.
constexpr std::string_view k_no_copy = "Codex made no copy.";

// Joins several lambdas into one visitor. The using line brings their call operators into a single
// overload set; without it the call would be ambiguous between the bases.
template <class... F>
struct PanelCases : F... {
  using F::operator()...;
};

// Whether a running thread that lost the connection before its agent's
// session was known must report its delivery as unconfirmed: always without
// hand-overs; after one, only when the agent wrote something since it.
bool delivery_unconfirmed(const Thread& thread) {
  if (thread.handoffs.empty())
    return true;
  const handoff::Handoff& last = thread.handoffs.back();
  const std::vector<Message>& loaded = *thread.messages;
  // The hand-over's position counts from the start of the thread, while the vector holds the
  // messages from history_start on. Position 10 with history_start 4 gives index 6; position 3
  // gives 0, since that place lies before the loaded part.
  const std::uint64_t first =
      last.position > thread.history_start ? last.position - thread.history_start : std::uint64_t{0};
  for (std::uint64_t i = first; i < loaded.size(); ++i) {
    if (loaded[i].role != Role::User)
      return true;
  }
  // Work without any written message counts as well. An activity of the hand-over's own turn does
  // not, because it must be of a later one.
  return std::any_of(thread.activities->begin(), thread.activities->end(),
                     [&](const ActivityEntry& entry) { return entry.turn > last.turn; });
}

// Error notifications go to windows that carry the component layer's
// state; a bare window (a test's, or one closing) gets none.
void notify_error(std::string text, fendrel::Window& window, fendrel::App& app) {
  if (!fendrel_component::root::WindowState::entity(window, app))
    return;
  fendrel_component::root::WindowExt::push_notification(
      window, app, fendrel_component::notification::Notification::error(fendrel::SharedString(std::move(text))));
}

void close_dialog(fendrel::Window& window, fendrel::App& app) {
  // A window without the component layer's state has no dialog to close, so the call is skipped
  // there.
  if (fendrel_component::root::WindowState::entity(window, app))
    fendrel_component::root::WindowExt::close_dialog(window, app);
}

// The imported thread's loaded messages are the first of the opened
// session's, side by side and text by text, and nothing was done with the
// thread since it was imported.
bool untouched_import(const Thread& thread, const std::vector<protocol::PastMessage>& past) {
  const std::vector<Message>& loaded = *thread.messages;
  // The session may have grown since the import, so more messages on its side are fine; fewer mean
  // that the thread is not a beginning of it.
  if (loaded.size() > past.size())
    return false;
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    if ((loaded[i].role == Role::User) != past[i].user || loaded[i].body.view() != past[i].text)
      return false;
  }
  // The texts alone are not enough: history_start must be 0 for index 0 to be the first message on
  // both sides, and the rest repeats what name_imported required, as the thread may have changed
  // while the answer was on its way.
  return thread.history_start == 0 && !thread.busy && thread.provider == protocol::Provider::Claude &&
         thread.turn == 0 && !thread.session_id && thread.imported && thread.fork_at &&
         *thread.imported == *thread.fork_at;
}

}  // namespace

// A stale answer also returns true: it is dealt with by being dropped, and must not reach the
// thread's handling.
bool Ai::apply_panel_event(protocol::Envelope& envelope, fendrel::Window& window, Cx& cx) {
  const std::uint64_t addressed = envelope.chat.thread;
  return std::visit(
      PanelCases{
          [&](event::Connection& connection) {
            engine_state = connection.state;
            // A new engine that another command started says nothing of the
            // turn the old one took with it: its notice and error stay.
            if (connection.state == protocol::EngineState::Connected && !engine_lost_turn)
              engine_error.reset();
            if (connection.state == protocol::EngineState::Disconnected) {
              // Replaces the earlier error even when this event carries none, so an old reason
              // does not stay beside a new loss.
              engine_error = connection.error;
              // Asked before the threads are changed below. The flag keeps the error through the
              // next Connected event, as the lost turn is not brought back by a new engine.
              if (std::any_of(threads.begin(), threads.end(), [](const Thread& thread) { return thread.busy; }))
                engine_lost_turn = true;
              for (Thread& thread : threads) {
                // A thread with a session id or a fork point has a known place to go on from, so
                // its delivery is not put in doubt.
                if (thread.busy && !thread.session_id && !thread.fork_at && delivery_unconfirmed(thread))
                  thread.unconfirmed = true;
                // A steer the engine will never answer must not hold the
                // thread: the message stays queued behind a paused queue.
                if (thread.steering) {
                  thread.steering.reset();
                  thread.queue_paused = true;
                  thread.error = connection.error ? *connection.error
                                                  : std::string("The local engine connection is closed.");
                }
              }
              abandon_engine_actions(connection.error);
              outside_stopped(connection.error, cx);
              // These waits belong to the engine that is gone. Without the resets the panel would
              // show a check or a sign-in as running with nothing left to finish it.
              providers_checking = false;
              pending_action.reset();
              sign_in_url.reset();
              account_sign_in_lost(cx);
            }
            cx.notify();
            return true;
          },
          [&](event::CapabilitiesChecked& checked) {
            // A newer check is under way, so its checking flag must stay set; this answer changes
            // nothing.
            if (checked.check != capabilities.check)
              return true;
            capabilities.checking = false;
            capabilities.catalog = std::move(checked.catalog);
            cx.notify();
            return true;
          },
          [&](event::ProvidersChecked& checked) {
            if (checked.check != provider_checks)
              return true;
            // Names are added or replaced here but not removed, so a model that a later check no
            // longer lists keeps its label. Account catalogs come second and win for the same id.
            for (const protocol::ProviderStatus& status : checked.providers) {
              for (const protocol::ModelOption& model : status.models)
                model_names.insert_or_assign(model.id, model.label);
              for (const protocol::AccountCatalog& account : status.accounts) {
                for (const protocol::ModelOption& model : account.models)
                  model_names.insert_or_assign(model.id, model.label);
              }
            }
            // Moved only after the loop above has read the statuses, and before adopt_default,
            // which is given the new list.
            providers = std::move(checked.providers);
            // Codex, every new thread's default, is missing here: untouched
            // threads go to an agent that is installed, and it is remembered,
            // so a newcomer's first message never goes to the missing one.
            if (provider_problem(protocol::Provider::Codex)) {
              if (const std::optional<protocol::Provider> preferred =
                      preferences::adopt_default(providers, {}, cx.app());
                  preferred && !provider_problem(*preferred)) {
                for (Thread& thread : threads) {
                  // An empty message list is not enough, because older messages may exist that are
                  // not loaded; history_start must be 0 as well.
                  const bool untouched = thread.messages->empty() && thread.history_start == 0 && !thread.busy;
                  if (untouched && thread.provider != *preferred && provider_problem(thread.provider))
                    thread.start_as_chosen(*preferred, cx.app());
                }
              }
            }
            reset_model_cursor(cx);
            providers_checking = false;
            check_error.reset();
            cx.notify();
            return true;
          },
          [&](event::ProviderCheckFailed& failed) {
            if (failed.check != provider_checks)
              return true;
            // The provider list from the last successful check stays as it is; the error stands
            // beside it.
            providers_checking = false;
            check_error = std::move(failed.error);
            cx.notify();
            return true;
          },
          [&](event::Commands& listed) {
            const std::optional<std::size_t> index = thread_index(addressed);
            if (!index)
              return true;
            // Commands are stored by agent and directory, so threads that share both share one
            // list.
            CommandKey key{threads[*index].provider, thread_directory(threads[*index])};
            std::vector<protocol::Capability> entries = std::move(listed.entries);
            // A new entry without a description takes over the one known under the same name. If
            // "review" was described before and now comes with an empty text, the old text stays;
            // a text that is not empty wins, and names missing from the new list are dropped.
            if (auto old = commands.find(key); old != commands.end()) {
              for (protocol::Capability& entry : entries) {
                if (!entry.description.empty())
                  continue;
                auto same = std::find_if(old->second.begin(), old->second.end(),
                                         [&](const protocol::Capability& was) { return was.name == entry.name; });
                if (same != old->second.end())
                  entry.description = same->description;
              }
            }
            commands.insert_or_assign(std::move(key), std::move(entries));
            cx.notify();
            return true;
          },
          [&](event::TurnId& turn_id) {
            // Runs over all threads, not just the addressed one, since the forks that wait for
            // this id may be other threads.
            fork::pin_forks(threads, turn_id.id);
            // The thread's own handling goes on with the id.
            return false;
          },
          [&](event::Forked& answer) {
            forked(addressed, std::move(answer), window, cx);
            return true;
          },
          [&](event::Rewound& answer) {
            rewound(addressed, std::move(answer), window, cx);
            return true;
          },
          [&](event::SessionsListed& listed) {
            if (listed.check != outside.check)
              return true;
            outside.sessions.clear();
            outside.sessions.reserve(listed.sessions.size());
            // The latest number belongs to the latest listing here, so outside.listing is the
            // agent these sessions come from.
            for (protocol::SavedSession& session : listed.sessions)
              outside.sessions.emplace_back(outside.listing, std::move(session));
            outside.error = std::move(listed.error);
            outside.waiting = false;
            window.refresh();
            cx.notify();
            return true;
          },
          [&](event::SessionOpened& opened) {
            apply_session_opened(opened, window, cx);
            return true;
          },
          [&](event::SignInUrl& url) {
            // Just the first address of a pending action is taken, so a repeated event does not
            // open the browser twice.
            if (!pending_action || sign_in_url)
              return true;
            // Only a web address goes to the browser; another is shown.
            if (setup::web_address(url.url))
              cx.app().open_url(url.url);
            // Stored last because it moves the text that the browser call above still needs.
            sign_in_url = std::move(url.url);
            cx.notify();
            return true;
          },
          [&](event::ProviderActionDone& done) {
            // The answer must be for the action now pending; one for an earlier, different action
            // would otherwise end the wrong wait.
            if (!pending_action || pending_action->action != done.action)
              return true;
            pending_action.reset();
            sign_in_url.reset();
            action_error = std::move(done.error);
            // The action may have changed the agents' state, so a new check is started; the flag
            // of a running one is cleared first.
            providers_checking = false;
            check_providers(cx);
            cx.notify();
            return true;
          },
          [&](event::AccountSignIn& step) {
            account_sign_in_step(std::move(step.dir), std::move(step.step), cx);
            return true;
          },
          [&](event::AccountChecked& checked) {
            const accounts::Account* known =
                accounts::registry(cx.app()).find(checked.provider, checked.dir);
            const bool same = known && known->identity == checked.identity;
            // Without limits the event matters only if a known account now has another identity.
            // With limits it is passed on in each case, even for an account the registry does not
            // hold.
            if (checked.limits.empty() && (same || !known))
              return true;
            change_account(checked.provider, std::move(checked.dir), std::move(checked.identity),
                           std::move(checked.limits), cx);
            return true;
          },
          [&](event::LimitsRead& read) {
            const fendrel::Instant now = cx.app().background_executor().now();
            // The store is a global of the app that is created on first use. A failed read is
            // stored too, with its error and retry time.
            cx.app().template default_global<LiveLimits>().store(LimitsKey{read.provider, std::move(read.dir)},
                                                                 std::move(read.limits), std::move(read.error),
                                                                 read.retry_after, now);
            return true;
          },
          [](auto&) { return false; },
      },
      envelope.event);
}

// Tells the two kinds of opened session apart by number: a refresh is matched against its own
// stored number, a new thread against the latest one. A refresh can therefore still be applied
// after a newer listing was sent.
void Ai::apply_session_opened(protocol::event::SessionOpened& opened, fendrel::Window& window, Cx& cx) {
  // An imported thread refreshed from its outside session.
  if (outside.refreshing && outside.refreshing->first == opened.check) {
    const std::uint64_t id = outside.refreshing->second;
    outside.refreshing.reset();
    // Marked as done whether or not the texts match. Otherwise the name_imported call below would
    // request the same session again and again.
    outside.refreshed.insert(id);
    if (const std::optional<std::size_t> index = thread_index(id);
        index && untouched_import(threads[*index], opened.messages)) {
      Thread& thread = threads[*index];
      const std::size_t count = thread.messages->size();
      // Takes just as many messages as the thread holds, which untouched_import has shown to be no
      // more than the session has. With 4 loaded and 6 in the session, the first 4 are converted,
      // so the turns count only prompts the thread really contains.
      std::vector<protocol::PastMessage> first(opened.messages.begin(),
                                               opened.messages.begin() + static_cast<std::ptrdiff_t>(count));
      auto [converted, turns] = outside::past_messages(first, thread.activity);
      // With no numbered prompt there is nothing to fill in, and the thread is neither changed nor
      // saved.
      if (turns >= 1) {
        std::vector<Message>& loaded = thread.messages.mut();
        for (std::size_t i = 0; i < loaded.size() && i < converted.size(); ++i) {
          // Only the id and the end time are taken over. Role and text are already equal, and the
          // loaded message keeps its other fields.
          loaded[i].provider_id = std::move(converted[i].provider_id);
          loaded[i].ended = converted[i].ended;
        }
        thread.turn = turns;
        ++thread.records_revision;
        save_now(cx);
        cx.notify();
      }
    }
    // The selected thread may be another import whose request was held back while this one was
    // under way, so it gets its turn now.
    if (selected < threads.size())
      name_imported(threads[selected].id, cx);
    return;
  }

  // An outside session opened into a new thread.
  if (opened.check != outside.check || !outside.opening)
    return;
  // The pair is moved into locals before the reset, so the agent and the session survive it.
  auto [provider, session] = std::move(*outside.opening);
  outside.opening.reset();
  window.refresh();
  std::optional<std::string> error = std::move(opened.error);
  if (!error) {
    // Codex has to return the id of its copy, without which the thread would have no session to
    // continue. Claude needs none, as copied_thread sets a fork point instead.
    if (provider != protocol::Provider::Codex || opened.session) {
      Thread made = copied_thread(provider, session, std::move(opened.session), opened.messages, window, cx);
      if (outside.dialog_open) {
        close_dialog(window, cx.app());
        outside.dialog_open = false;
      }
      threads.insert(threads.begin(), std::move(made));
      // The insertion at the front moves each thread one place on, so the index is raised to stay
      // on the same thread until select_thread switches to the new one.
      ++selected;
      reveal_thread(0, cx);
      select_thread(0, window, cx);
      save_now(cx);
      cx.notify();
      return;
    }
    error = std::string(k_no_copy);
  }
  // An open dialog shows outside.error itself; with the dialog closed, the user learns of the
  // failure through a notification. It comes before the text is moved into the state.
  if (!outside.dialog_open)
    notify_error(*error, window, cx.app());
  outside.error = std::move(error);
  cx.notify();
}

}  // namespace desktop::ai
