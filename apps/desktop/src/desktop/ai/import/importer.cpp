// The importer of a panel: the past-chats hint's finder and the queue of
// chosen sessions, opened one at a time on a page of the importer's own so
// that its answers never meet the sessions dialog's. A session is copied
// into a thread only when its answer is good: a failure leaves no thread.
#include <algorithm>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop/ai/import/import.h"
#include "desktop/ai/pump.h"
#include "engine/protocol/command.h"

namespace desktop::ai {

namespace protocol = engine::protocol;
namespace event = engine::protocol::event;

namespace {

// Drives the import of outside sessions from the first listing to finished threads. run_hints
// starts a finder, import_sessions queues the chosen sessions, and import_next opens one of them;
// the answers arrive through the page's task in apply_import_event, which calls import_next again.
// Listings and opens draw their numbers from the same `import.request`. Sends need `import.page`,
// which import_page creates on first use.
constexpr std::string_view k_imported_group = "Imported";

// A history start above zero means that the thread has earlier messages, even when none are
// loaded.
bool holds_messages(const Thread& thread) { return !thread.messages->empty() || thread.history_start > 0; }

}  // namespace

std::vector<std::string> Ai::known_sessions() const { return import::known_sessions(threads); }

// Returns the page already held, or subscribes a new one and starts the task that feeds its events
// to apply_import_event. Null means there is no engine link or no page could be had; callers pass
// that on, and the send then counts as failed.
EnginePage* Ai::import_page(fendrel::Window& window, Cx& cx) {
  if (import.page)
    return import.page.get();
  if (!engine_link)
    return nullptr;
  std::shared_ptr<EnginePage> made(engine_link->subscribe());
  if (!made)
    return nullptr;
  import.page = made;
  import.task.reset();
  import.task = cx.spawn_in(window, [made](fendrel::WeakEntity<Ai> weak, fendrel::AsyncWindowContext async) {
    // The inner lambda is a coroutine and captures nothing: its parameters live in the coroutine's
    // frame, whereas captures would go with the lambda object while the task is still suspended.
    return [](std::shared_ptr<EnginePage> page, fendrel::WeakEntity<Ai> panel,
              fendrel::AsyncWindowContext context) -> fendrel::Task<void> {
      static_cast<void>(co_await pump_events_with<Ai>(
          std::move(page), std::move(panel), std::move(context),
          [](Ai& ai, protocol::Envelope envelope, fendrel::Window& w, Cx& c) {
            ai.apply_import_event(std::move(envelope), w, c);
          }));
    }(made, std::move(weak), std::move(async));
  });
  return import.page.get();
}

void Ai::run_hints(fendrel::Window& window, Cx& cx) {
  if (!import.hints || busy())
    return;
  // Comes before the checks below, so the providers are looked up even when no past chats will be
  // listed.
  if (providers.empty())
    check_providers(cx);
  if (std::ranges::any_of(threads, holds_messages))
    return;
  // A finder that is done still counts here, so the listing is not repeated while it is held.
  if (import.finder || import.dismissed || import.importing || !import.queue.empty())
    return;
  import.finder = import::Finder::make(project, known_sessions(), ++import.request);
  import.finder->list(import_page(window, cx));
  cx.notify();
}

void Ai::import_sessions(std::vector<import::Listed> sessions, fendrel::Window& window, Cx& cx) {
  for (import::Listed& session : sessions) {
    // An id with a row is skipped whatever its state, so a double choice cannot queue a session
    // twice.
    if (import.rows.contains(session.second.id))
      continue;
    import.order.push_back(session.second.id);
    import.rows.emplace(session.second.id, ImportEntry{ImportRow::Queued, session, std::nullopt});
    import.queue.push_back(std::move(session));
  }
  (void)import_page(window, cx);
  // The page must be asked for first, because import_next uses the one held and does not create
  // it.
  import_next(cx);
  cx.notify();
}

void Ai::import_next(Cx& cx) {
  // Nothing is lost by returning: the end of the listing or of the open session calls this method
  // again.
  if ((import.finder && !import.finder->done()) || import.importing)
    return;
  // The queue is left untouched while the saved conversations load, and moves on at a later call.
  if (persistence && persistence->loading)
    return;
  const auto fail = [&](const std::string& id, std::string reason) {
    ImportEntry& entry = import.rows[id];
    entry.state = ImportRow::Failed;
    entry.error = std::move(reason);
  };
  if (persistence && persistence->failed) {
    // Every waiting session is failed with a reason, so no row stays queued for good.
    while (!import.queue.empty()) {
      fail(import.queue.front().second.id, "The saved conversations could not be read.");
      import.queue.pop_front();
    }
    cx.notify();
    return;
  }
  // Taken once, since the loop below adds no threads.
  const std::vector<std::string> known = known_sessions();
  while (!import.queue.empty()) {
    import::Listed next = std::move(import.queue.front());
    import.queue.pop_front();
    const std::string id = next.second.id;
    // A session that a thread already holds counts as imported, without a second copy or a
    // request.
    if (std::ranges::find(known, id) != known.end()) {
      import.rows[id].state = ImportRow::Imported;
      continue;
    }
    // apply_import_event compares the answer with the latest number, so the answer to an earlier
    // open is ignored.
    const std::uint64_t check = ++import.request;
    base::Result<void> sent =
        import.page ? import.page->send(protocol::command::OpenSession{import.page->id(), check, next.first, project, id})
                    : base::Result<void>(base::failure(std::string(import::k_closed)));
    if (sent) {
      import.rows[id].state = ImportRow::Opening;
      import.importing = std::move(next);
      // One open at a time: the rest of the queue waits for the answer. A failed send instead
      // marks its row and goes on to the next session.
      break;
    }
    fail(id, sent.error().message);
  }
  cx.notify();
}

void Ai::apply_import_event(protocol::Envelope envelope, fendrel::Window& window, Cx& cx) {
  if (auto* listed = std::get_if<event::SessionsListed>(&envelope.event)) {
    if (import.finder && import.page &&
        import.finder->listed(import.page.get(), listed->check, std::move(listed->sessions), std::move(listed->error))) {
      // This answer may have completed the listing, which is what held back sessions chosen
      // meanwhile.
      import_next(cx);
      cx.notify();
    }
    return;
  }
  if (auto* opened = std::get_if<event::SessionOpened>(&envelope.event)) {
    if (opened->check != import.request || !import.importing)
      return;
    import::Listed session = std::move(*import.importing);
    import.importing.reset();
    const std::string id = session.second.id;
    // A Codex answer must carry a session of its own, while for the other agent its absence is
    // accepted. Nothing is added while the saved conversations are loading or after they failed to
    // load.
    const bool good = !opened->error && (opened->session || session.first != protocol::Provider::Codex) &&
                      !(persistence && (persistence->loading || persistence->failed));
    if (good) {
      Thread made = copied_thread(session.first, session.second, std::move(opened->session), opened->messages, window, cx);
      made.group = fendrel::SharedString(std::string(k_imported_group));
      made.settled = true;
      // Both times come from the session's last update, not from the moment of import.
      made.created = session.second.updated;
      made.activity = session.second.updated;
      // `selected` is an index, so the selected thread is remembered by id and looked up again
      // once the new one is added.
      const std::uint64_t current = selected < threads.size() ? threads[selected].id : 0;
      threads.push_back(std::move(made));
      if (const std::optional<std::size_t> index = thread_index(current))
        selected = *index;
      save_now(cx);
      import.rows[id].state = ImportRow::Imported;
    } else {
      ImportEntry& entry = import.rows[id];
      entry.state = ImportRow::Failed;
      entry.error = opened->error ? *opened->error : std::string("Codex made no copy.");
    }
    // Runs after a failure too, so one bad session does not hold up the queue.
    import_next(cx);
    cx.notify();
    return;
  }
  if (auto* connection = std::get_if<event::Connection>(&envelope.event)) {
    if (connection->state != protocol::EngineState::Disconnected)
      return;
    const std::string reason = connection->error ? *connection->error : std::string(import::k_engine_stopped);
    if (import.finder)
      import.finder->stopped(reason);
    // The session being opened waits for an answer that cannot come: it
    // fails. The queue goes on as ever: one a thread already holds is
    // imported, and the next open starts a new engine (a send that fails
    // fails its session).
    if (import.importing) {
      // The row is found through `importing`, so it must be updated before that is reset.
      ImportEntry& entry = import.rows[import.importing->second.id];
      entry.state = ImportRow::Failed;
      entry.error = reason;
      import.importing.reset();
    }
    // The finder is now done and nothing is being opened, so neither of these holds the queue back
    // any more.
    import_next(cx);
    cx.notify();
  }
}

}  // namespace desktop::ai
