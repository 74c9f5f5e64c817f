// Closing a window and quitting: the close request with its waits, its
// refusal and its prompt; the quit guard that saves every agent panel and
// waits for the state files being written.
#include "desktop/shell/multi_window/close.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "desktop/shell/desktop.h"
#include "engine/logs.h"
#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/util/log.h"
#include "fendrel/window/prompt.h"
#include "fendrel/window/window.h"

namespace desktop::shell {

namespace {

using namespace fendrel;

constexpr std::array<std::string_view, 2> k_window_close_answers = {"Keep editing", "Discard changes"};
constexpr std::size_t k_window_discard_answer = 1;

constexpr std::string_view k_chat_message = "Tavrolith has unsaved chat changes";
constexpr std::string_view k_chat_detail =
    "Chat changes could not be saved. Keep editing to copy your text or retry saving. Discard changes closes this "
    "window and also discards any unsaved file edits.";
constexpr std::string_view k_files_message = "Tavrolith has unsaved files";
constexpr std::string_view k_files_detail = "Keep editing to save your changes, or discard them and close the window.";

// Application global: the writes in flight and whether the quit waits for
// them yet.
struct PendingWriteSet {
  std::vector<std::shared_ptr<pending_writes::Write>> writes;
  bool guarded = false;
};

void close_answered(Desktop& desktop, bool chat, std::optional<std::size_t> chosen, Window& window,
                    Context<Desktop>& cx) {
  desktop.confirming = false;
  // A prompt closed without an answer keeps the window, as "Keep editing".
  if (chosen != std::optional<std::size_t>(k_window_discard_answer)) {
    desktop.close_confirmed = false;
    return;
  }
  desktop.close_confirmed = true;
  if (chat) {
    // Nothing more is asked: unsaved file edits go with the chat changes.
    desktop.leave(window, cx);
    window.remove_window();
    return;
  }
  if (desktop.request_window_close(window, cx))
    window.remove_window();
}

}  // namespace

namespace pending_writes {

void guard(App& app) {
  PendingWriteSet& set = app.default_global<PendingWriteSet>();
  if (set.guarded)
    return;
  set.guarded = true;
  app.on_app_quit([](App& app) -> Task<void> {
       static_cast<void>(wait(k_quit_wait, app));
       return Task<void>::ready();
     })
      .detach();
}

std::shared_ptr<Write> begin(std::string what, App& app) {
  guard(app);
  PendingWriteSet& set = app.default_global<PendingWriteSet>();
  std::erase_if(set.writes, [](const std::shared_ptr<Write>& write) { return write->done.load(std::memory_order_acquire); });
  auto write = std::make_shared<Write>();
  write->what = std::move(what);
  set.writes.push_back(write);
  return write;
}

void run(std::string what, std::function<void()> job, App& app) {
  std::shared_ptr<Write> write = begin(std::move(what), app);
  app.background_executor()
      .spawn([job = std::move(job), write]() -> Task<void> {
        job();
        write->finish();
        co_return;
      })
      .detach();
}

std::vector<std::string> running(App& app) {
  std::vector<std::string> names;
  if (!app.has_global<PendingWriteSet>())
    return names;
  for (const std::shared_ptr<Write>& write : app.global<PendingWriteSet>().writes) {
    if (!write->done.load(std::memory_order_acquire) &&
        std::find(names.begin(), names.end(), write->what) == names.end())
      names.push_back(write->what);
  }
  return names;
}

std::vector<std::string> wait(std::chrono::nanoseconds limit, App& app) {
  if (!app.has_global<PendingWriteSet>())
    return {};
  std::vector<std::shared_ptr<Write>> writes = app.global<PendingWriteSet>().writes;
  const auto all_done = [writes] {
    return std::all_of(writes.begin(), writes.end(),
                       [](const std::shared_ptr<Write>& write) { return write->done.load(std::memory_order_acquire); });
  };
  if (!all_done()) {
    // The framework gives quit tasks a fraction of a second; the writes get
    // their own, longer wait here, before that one starts.
    BackgroundExecutor background = app.background_executor();
    Task<void> waiting = [](auto done, BackgroundExecutor background) -> Task<void> {
      while (!done()) {
        Task<void> pause = background.timer(std::chrono::milliseconds(10));
        co_await std::move(pause);
      }
    }(all_done, background);
    static_cast<void>(app.foreground_executor().block_with_timeout(limit, std::move(waiting)));
  }
  std::vector<std::string> unfinished = running(app);
  if (!unfinished.empty()) {
    std::string names;
    for (const std::string& name : unfinished)
      names += (names.empty() ? "" : ", ") + name;
    if (base::Result<engine::logs::File> log = engine::logs::open("app"))
      static_cast<void>(log->write(fmt::format("{} quit before these were written: {}\n", engine::logs::stamp(), names)));
  }
  return unfinished;
}

}  // namespace pending_writes

bool Desktop::request_window_close(Window& window, Context<Desktop>& cx) {
  App& app = cx.app();
  // 1. The save's completion asks again.
  if (saving) {
    closing = true;
    return false;
  }
  // 2. A files page writing a document or undoing an agent's changes must
  // finish first; the user asks again.
  for (const auto& [folder, page] : files) {
    if (page.read(app).busy())
      return false;
  }
  // 3. Every panel is asked, also after one has answered: each may start
  // its last save now.
  bool wait = false;
  bool unsaved = false;
  for (auto& [folder, panel] : ais) {
    const ai::storage::CloseState state =
        panel.update(app, [](ai::Ai& a, Context<ai::Ai>& acx) { return a.prepare_close(acx); });
    wait = wait || state == ai::storage::CloseState::Wait;
    unsaved = unsaved || state == ai::storage::CloseState::Unsaved;
  }
  if (wait) {
    // The panel observer asks again once a panel has changed.
    close_wait = true;
    return false;
  }
  close_wait = false;
  if (unsaved) {
    close_prompt(true, window, cx);
    return false;
  }
  // 4.
  if (!close_confirmed) {
    for (const auto& [folder, page] : files) {
      if (page.read(app).has_unsaved_buffers(app)) {
        close_prompt(false, window, cx);
        return false;
      }
    }
  }
  // 5.
  leave(window, cx);
  return true;
}

void Desktop::close_prompt(bool chat, Window& window, Context<Desktop>& cx) {
  if (confirming)
    return;
  confirming = true;
  OneshotReceiver<std::size_t> answer =
      window.prompt(PromptLevel::Warning, chat ? k_chat_message : k_files_message,
                    chat ? k_chat_detail : k_files_detail, k_window_close_answers, cx.app());
  cx.spawn_in(window, [answer = std::move(answer), chat](WeakEntity<Desktop> weak,
                                                         AsyncWindowContext async) mutable -> Task<void> {
      const std::optional<std::size_t> chosen = co_await answer;
      // A window or desktop gone meanwhile takes the answer with it.
      static_cast<void>(async.update([&](AnyView&, Window& window, App& app) {
        std::optional<Entity<Desktop>> self = weak.upgrade();
        if (!self)
          return;
        app.update_entity(*self, [&](Desktop& desktop, Context<Desktop>& dcx) {
          close_answered(desktop, chat, chosen, window, dcx);
        });
      }));
    }).detach();
}

std::optional<std::string> Desktop::quit_reason(const App& app) const {
  for (const auto& [folder, page] : files) {
    const files::Files& f = page.read(app);
    if (f.busy() || f.has_unsaved_buffers(app))
      return std::string("You have unsaved files.");
  }
  for (const auto& [folder, panel] : ais) {
    const ai::Ai& a = panel.read(app);
    if (std::any_of(a.threads.begin(), a.threads.end(), [](const ai::Thread& thread) { return thread.busy; }))
      return std::string("An agent is still working.");
  }
  return std::nullopt;
}

void Desktop::guard_quit(Window& window, Context<Desktop>& cx) {
  // 1. Kept for the application's life; for a window gone by then it finds
  // no record and does nothing.
  cx.on_app_quit([](Desktop& desktop, Context<Desktop>& dcx) -> Task<void> {
      for (auto& [folder, panel] : desktop.ais)
        panel.update(dcx.app(), [](ai::Ai& a, Context<ai::Ai>& acx) { a.save_before_quit(acx); });
      // Everything is written before the quit wait starts.
      return Task<void>::ready();
    }).detach();
  // The state files' writes get their wait too.
  pending_writes::guard(cx.app());

  // 2. The quit-block reason, handed to the window whenever it changes;
  // this platform's windows do nothing with it.
  quit_reason_task = cx.spawn_in(window, [](WeakEntity<Desktop> weak, AsyncWindowContext async) -> Task<void> {
      for (;;) {
        bool gone = true;
        std::optional<std::string> changed;
        bool differs = false;
        static_cast<void>(async.update([&](AnyView&, Window&, App& app) {
          std::optional<Entity<Desktop>> self = weak.upgrade();
          if (!self)
            return;
          gone = false;
          const Desktop& desktop = self->read(app);
          changed = desktop.quit_reason(app);
          differs = changed != desktop.quit_block;
        }));
        if (gone)
          co_return;
        if (differs) {
          const bool handed = async.update([&](AnyView&, Window&, App& app) {
                                     if (std::optional<Entity<Desktop>> self = weak.upgrade())
                                       app.update_entity(*self, [&](Desktop& d, Context<Desktop>&) { d.quit_block = changed; });
                                   }).has_value();
          if (!handed)
            co_return;
        }
        Task<void> pause = async.app().background_executor().timer(std::chrono::seconds(1));
        co_await std::move(pause);
      }
    });
}

}  // namespace desktop::shell
