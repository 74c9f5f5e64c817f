// The setup screen's state and its link to the engine: opening the screen,
// the page pump, the engine's answers, the agent check (one at a time, with
// a watch that gives up on a check no one answers) and the Antigravity
// actions.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "desktop/ai/pump.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/onboarding/kit.h"
#include "desktop/shell/onboarding/setup.h"
#include "fendrel/util/log.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/theme.h"
#include "tavrolith_components/typeface/typeface.h"

namespace desktop::shell {

namespace onboarding {

namespace protocol = engine::protocol;

// A missing page is reported as an ordinary send failure, so callers such as check_agents and
// setup_action show it like any other error and need no null test.
base::Result<void> SetupPage::send(protocol::Command command) const {
  if (!m_page)
    return base::failure("The agent engine stopped.");
  return m_page->send(std::move(command));
}

// Walks k_pick_rank rather than the statuses, so the picks come out in rank order however the
// engine listed the agents. The result is empty when none is usable.
std::vector<Provider> default_picks(const std::vector<protocol::ProviderStatus>& statuses) {
  std::vector<Provider> picks;
  for (const Provider provider : k_pick_rank)
    if (usable(agent_state(statuses, provider)))
      picks.push_back(provider);
  return picks;
}

// Only a passed login check counts. An agent without a status, or with an unknown one, is not
// signed in.
bool signed_in(const std::vector<protocol::ProviderStatus>& statuses, Provider provider) {
  // The first status of the agent speaks for it, as everywhere on the
  // setup screen; a later one does not overrule it.
  const protocol::ProviderStatus* status = status_of(statuses, provider);
  return status && status->login.state == protocol::CheckState::Passed;
}

// Collects the ids of the chats that count as recent at the given time. Being a set, it holds an
// id once even if the list repeats it.
std::set<std::string> recent_chats(const std::vector<ai::import::Listed>& chats, std::int64_t now) {
  std::set<std::string> ids;
  for (const ai::import::Listed& chat : ai::import::recent(chats, now))
    ids.insert(chat.second.id);
  return ids;
}

std::uint64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 gives a negative count, which would turn into a huge number as an
  // unsigned value. It is reported as 0 instead.
  return since.count() < 0 ? 0
                           : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

}  // namespace onboarding

using fendrel::App;
using fendrel::Window;
namespace protocol = engine::protocol;

namespace {

// The folder the agent check runs in: the user's home, else ".".
std::filesystem::path setup_check_folder() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::filesystem::path(home) : std::filesystem::path(".");
}

}  // namespace

// Chooses the engine link on first use and keeps it, so later calls share the same one. A link
// registered as a global wins, and only without one is a link made from this desktop's client.
std::shared_ptr<ai::EngineLink> Desktop::panel_engine(Cx& cx) {
  if (!engine_link) {
    if (cx.app().has_global<PanelEngine>() && cx.app().global<PanelEngine>().link)
      engine_link = cx.app().global<PanelEngine>().link;
    else
      engine_link = ai::client_link(client);
  }
  return engine_link;
}

// Gathers the parts of the new setup in locals and replaces the old one only near the end. The
// page is subscribed before the first check is sent, so the answer has somewhere to arrive.
// Without a page the screen still opens, and the check then reports that the engine stopped.
void Desktop::open_setup(settings::SetupStep step, bool rerun, Window& window, Cx& cx) {
  fendrel::log_info(k_log_target, "open_setup {}{}", settings::id(step), rerun ? " (rerun)" : "");
  App& app = cx.app();
  // 1. and 2. The page and the pump that applies its envelopes here.
  std::shared_ptr<ai::EnginePage> page(panel_engine(cx)->subscribe());
  std::optional<fendrel::Task<base::Result<void>>> pump;
  if (page)
    pump = cx.spawn_in(window, [page](fendrel::WeakEntity<Desktop> weak, fendrel::AsyncWindowContext async) {
      return ai::pump_events<Desktop>(page, std::move(weak), std::move(async));
    });
  // 3.
  std::optional<std::filesystem::path> video;
  // The video is looked for beside the projects path: for /home/me/projects it would be in
  // /home/me.
  if (projects_path && projects_path->has_parent_path())
    video = projects_path->parent_path() / onboarding::k_calm_video_name;
  // 4.
  fendrel::Subscription activation =
      cx.observe_window_activation(window, [](Desktop& d, Window& w, Cx& dcx) {
        // Returning to the window on the sign-in step usually means coming back from the browser,
        // so the agents are checked again. Losing the focus fires the observer too, hence the test
        // for an active window.
        if (d.setup && w.is_window_active() && d.setup->step == settings::SetupStep::Signin)
          d.check_agents(w, dcx);
      });
  // 5.
  close_palettes(window, cx);
  settings_open = false;
  menu_open = false;
  // 6. The horizon pictures, decoded off the interface thread.
  cx.spawn_in(window, [](fendrel::WeakEntity<Desktop> weak, fendrel::AsyncWindowContext async) -> fendrel::Task<void> {
      using Pair = std::pair<onboarding::Image, onboarding::Image>;
      fendrel::Task<Pair> work = async.app().background_executor().spawn([]() -> fendrel::Task<Pair> {
        co_return Pair{onboarding::decode_art(onboarding::horizon_picture(false)),
                       onboarding::decode_art(onboarding::horizon_picture(true))};
      });
      Pair art = co_await std::move(work);
      // The pictures are used as a pair, so if either fails to decode neither is shown.
      if (!art.first || !art.second)
        co_return;
      static_cast<void>(async.app().update_in(weak, [&](Desktop& d, Window&, Cx& dcx) {
        // Decoding takes time, and the setup may have closed or received its pictures meanwhile.
        if (!d.setup || d.setup->art)
          return;
        d.setup->art = std::move(art);
        dcx.notify();
      }));
    }).detach();
  // 7.
  load_gallery(window, cx);
  // 8. and 9.
  onboarding::Setup made{fendrel::FocusHandle(app.focus_handles())};
  // There is one focus handle per agent, in the order of k_agents, each reachable with Tab.
  for (std::size_t i = 0; i < onboarding::k_agents.size(); ++i)
    made.tile_focus.push_back(fendrel::FocusHandle(app.focus_handles()).tab_stop(true));
  if (std::optional<tavrolith_components::typeface::Families> families =
          tavrolith_components::typeface::families(tavrolith_components::typeface::Typeface::PlusJakartaSans, app))
    made.font = families->text;
  else
    made.font = fendrel_component::theme::Theme::global(app).font_family;
  // 10.
  made.step = step;
  made.rerun = rerun;
  made.page = onboarding::SetupPage(std::move(page));
  made.engine_task = std::move(pump);
  made.activation = std::move(activation);
  made.welcome_video = std::move(video);
  // The old setup goes here with its pump, activation observer and any open sign-in, before the
  // new one takes its place.
  setup.reset();
  setup.emplace(std::move(made));
  // 11.
  check_agents(window, cx);
  setup_go(step, window, cx);
}

void Desktop::apply_event(protocol::Envelope envelope, Window& window, Cx& cx) {
  setup_event(envelope.event, window, cx);
}

// Starts a check, or notes that one more is wanted if one is running. Three calls during a running
// check lead to a single further check, started by setup_event when the answer arrives. Each check
// gets a new serial, by which its answer is told from older ones.
void Desktop::check_agents(Window& window, Cx& cx) {
  // 1. and 2.
  if (!setup)
    return;
  onboarding::Setup& s = *setup;
  if (s.checking) {
    s.recheck = true;
    return;
  }
  // 3.
  ++s.check_serial;
  s.checking = true;
  s.check_error.reset();
  // 4. and 5.
  base::Result<void> sent = s.page.send(protocol::command::CheckProviders{s.page.id(), s.check_serial, setup_check_folder(), {}});
  if (!sent) {
    // Nothing was sent, so no answer will ever clear the flag. Left set, it would turn each later
    // call into a queued recheck.
    s.checking = false;
    s.check_error = sent.error().message;
    s.check_watch.reset();
  } else {
    // An engine that never answers would leave the step without a way on:
    // the watch ends this check after a while, and a late answer to it is
    // still taken.
    const std::uint64_t serial = s.check_serial;
    s.check_watch = cx.spawn_in(window, [serial](fendrel::WeakEntity<Desktop> weak,
                                                 fendrel::AsyncWindowContext async) -> fendrel::Task<void> {
      fendrel::Task<void> wait = async.app().background_executor().timer(
          std::chrono::duration_cast<fendrel::Duration>(onboarding::k_check_patience));
      co_await std::move(wait);
      static_cast<void>(async.app().update_in(weak, [&](Desktop& d, Window&, Cx& dcx) {
        // The watch may end only the check it was started for. If check 4 has been answered and
        // check 5 is running, the watch of 4 finds another serial and leaves it alone.
        if (!d.setup || !d.setup->checking || d.setup->check_serial != serial)
          return;
        d.setup->checking = false;
        // A queued recheck is dropped too, as it would go to the same silent engine.
        d.setup->recheck = false;
        d.setup->check_error = std::string(onboarding::k_check_slow);
        dcx.notify();
      }));
    });
  }
  // 6.
  cx.notify();
}

// Sends one action for Antigravity, the only agent handled this way. Calls made while an action is
// pending are ignored.
void Desktop::setup_action(protocol::ProviderAction action, Window&, Cx& cx) {
  // 1.
  if (!setup || setup->busy_action)
    return;
  onboarding::Setup& s = *setup;
  // 2.
  s.action_error.reset();
  // An address from an earlier attempt would make the panel say that it waits for the user before
  // the new page exists.
  s.sign_in_url.reset();
  // 3. and 4.
  base::Result<void> sent =
      s.page.send(protocol::command::ProviderAction{s.page.id(), protocol::Provider::Antigravity, action});
  // The action counts as pending only once it is sent, because it takes an answer or a disconnect
  // to clear it.
  if (sent)
    s.busy_action = action;
  else
    s.action_error = sent.error().message;
  // 5.
  cx.notify();
}

// Applies one engine event to the setup, and does nothing once the setup is closed. Branches that
// need another check only set a flag, and the check starts at the end, when the event's own
// changes are in place.
void Desktop::setup_event(const protocol::Event& event, Window& window, Cx& cx) {
  if (!setup)
    return;
  onboarding::Setup& s = *setup;
  bool check_again = false;
  if (const auto* connection = std::get_if<protocol::event::Connection>(&event)) {
    // A disconnected engine answers nothing more, so each wait is ended here: the check, the
    // action, the chat searches and the folder list. What was not being waited for gets no error.
    if (connection->state == protocol::EngineState::Disconnected) {
      const std::string message = connection->error.value_or(std::string(onboarding::k_engine_stopped));
      if (s.checking) {
        s.checking = false;
        s.recheck = false;
        s.check_error = message;
        s.check_watch.reset();
      }
      if (s.busy_action) {
        s.busy_action.reset();
        s.sign_in_url.reset();
        s.action_error = message;
      }
      for (auto& [folder, finder] : s.finders) {
        // Stage 2 and above means finished, so completed searches keep their results. An
        // unfinished one is closed, and an error it already has is kept over the general message.
        if (finder.stage >= 2)
          continue;
        finder.stage = 2;
        if (!finder.error)
          finder.error = message;
      }
      // An empty list ends the wait for the folders, where an absent one would still read as
      // pending.
      if (s.folders_check != 0 && !s.agent_folders)
        s.agent_folders.emplace();
    }
  } else if (const auto* checked = std::get_if<protocol::event::ProvidersChecked>(&event)) {
    // Only the newest check's answer counts. With serial 5 current, a late answer to check 4 is
    // dropped, so it cannot overwrite newer statuses.
    if (checked->check == s.check_serial) {
      s.checking = false;
      s.check_error.reset();
      s.check_watch.reset();
      // The picks follow the check until the user has changed them, and from then on they are left
      // alone.
      if (!s.picks_edited)
        s.picked = onboarding::default_picks(checked->providers);
      // Success closes the sign-in panel and its terminal. The test reads the new answer, because
      // s.statuses still holds the previous one at this point.
      if (s.signing && onboarding::signed_in(checked->providers, s.signing->provider))
        s.signing.reset();
      s.statuses = checked->providers;
      // Reads and clears the request in one step, so a queued recheck runs once and does not
      // repeat itself.
      check_again = std::exchange(s.recheck, false);
    }
  } else if (const auto* failed = std::get_if<protocol::event::ProviderCheckFailed>(&event)) {
    if (failed->check == s.check_serial) {
      s.checking = false;
      // The statuses of the last good check stay in place beside the error.
      s.check_error = failed->error;
      s.check_watch.reset();
      check_again = std::exchange(s.recheck, false);
    }
  } else if (const auto* done = std::get_if<protocol::event::ProviderActionDone>(&event)) {
    s.busy_action.reset();
    // A successful action has no error, so this also clears an old one. The check follows either
    // way, as only it tells whether the agent is signed in now.
    s.action_error = done->error;
    s.sign_in_url.reset();
    check_again = true;
  } else if (const auto* url = std::get_if<protocol::event::SignInUrl>(&event)) {
    s.sign_in_url = url->url;
  } else if (const auto* listed = std::get_if<protocol::event::FoldersListed>(&event)) {
    // Serial 0 means that no folder list was asked for, so an answer numbered 0 must not match.
    if (listed->check == s.folders_check && s.folders_check != 0)
      s.agent_folders = listed->folders;
  } else if (const auto* sessions = std::get_if<protocol::event::SessionsListed>(&event)) {
    // Only one search runs at a time: the answer is the first unfinished
    // one's, or a stale one's that it refuses.
    const auto running = std::find_if(s.finders.begin(), s.finders.end(),
                                      [](const auto& entry) { return !entry.second.done(); });
    if (running != s.finders.end() &&
        running->second.listed(s.page.get().get(), sessions->check, sessions->sessions, sessions->error)) {
      // Until the user touches the chat choice, it is rebuilt from the results of all searches so
      // far, so each finished folder adds its recent chats.
      if (!s.chats_touched) {
        const auto now = static_cast<std::int64_t>(onboarding::now_seconds());
        s.chosen_chats.clear();
        for (const auto& [folder, finder] : s.finders)
          s.chosen_chats.merge(onboarding::recent_chats(finder.results, now));
      }
      find_chats(cx);
    }
  }
  // By now the checking flag is cleared. Called any earlier, check_agents could find it still set
  // and merely queue the check again.
  if (check_again)
    check_agents(window, cx);
  cx.notify();
}

}  // namespace desktop::shell
