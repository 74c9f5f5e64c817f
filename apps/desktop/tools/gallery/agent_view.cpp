// The gallery view "agent": the agent panel filling the window over the
// sidebar's six sample threads, each state set up as the panel would reach
// it.
#include "agent_view.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "desktop/ai/ai.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel_base/root/root.h"
#include "sidebar_view.h"

namespace desktop::gallery {

using namespace fendrel;

// `ago` counts back from the sidebar's sample time, so ages stay the same from run to run. An
// assistant message ends 5 after it starts, while other roles get 0; an empty id leaves
// provider_id unset.
ai::Message agent_message(ai::Role role, const char* text, std::string id, std::int64_t ago) {
  ai::Message m;
  m.role = role;
  m.body = SharedString(text);
  if (!id.empty())
    m.provider_id = std::move(id);
  m.time = k_sidebar_sample_now - ago;
  m.ended = role == ai::Role::Assistant ? m.time + 5 : 0;
  return m;
}

namespace {

namespace protocol = engine::protocol;

constexpr const char* k_agent_project = "/home/ann/web";

// Returns the same moment that agent_message counts back from, so the ages shown agree with the
// samples.
std::int64_t agent_clock() { return k_sidebar_sample_now; }

// The viewer's sample picture: a 64 × 40 band of four colours, written as a
// PNG into the gallery's folder.
void agent_picture(const std::filesystem::path& path) {
  fendrel::headless::Pixmap picture;
  picture.size = {fendrel::DevicePixels(64), fendrel::DevicePixels(40)};
  static constexpr std::uint8_t k_bands[4][3] = {{0xe0, 0x6c, 0x4f}, {0xf2, 0xc1, 0x4e}, {0x5b, 0xa8, 0x6f},
                                                 {0x3d, 0x7c, 0xc9}};
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) {
      // 64 / 4 = 16 pixels for each colour: x from 0 to 15 takes the first and 48 to 63 the last,
      // which makes upright stripes.
      const std::uint8_t* band = k_bands[x / 16];
      // Pixels are added row by row with full opacity, 64 * 40 * 4 = 10'240 bytes in the end,
      // which has to match the size set above.
      picture.rgba.insert(picture.rgba.end(), {band[0], band[1], band[2], 0xff});
    }
  static_cast<void>(fendrel::headless::write_png(picture, path));
}


// Adds `turns` pairs of prompt and reply behind any messages the thread already holds. The four
// texts repeat, so eight turns go through them twice.
void agent_conversation(ai::Thread& thread, int turns) {
  static const char* const k_prompts[] = {"Why does the watcher test fail on CI?", "Make it poll with a deadline.",
                                          "Run the whole suite once more.", "Write the release note."};
  static const char* const k_replies[] = {"It waits on a fixed sleep; on a loaded machine the event comes later.",
                                          "Done: it polls every 10 ms for up to 5 s.",
                                          "All 412 tests pass.", "Added under Fixes."};
  std::vector<ai::Message>& messages = thread.messages.mut();
  for (int i = 0; i < turns; ++i) {
    // The first prompt lies 3600 back and the next 3000; each reply follows its prompt by 20.
    const std::int64_t ago = 3600 - i * 600;
    messages.push_back(agent_message(ai::Role::User, k_prompts[i % 4], "", ago));
    // Ids count turns from 1 and messages from 0: "1:m0", then "2:m1". The last turn number equals
    // the thread.turn set below.
    messages.push_back(agent_message(ai::Role::Assistant, k_replies[i % 4],
                                     std::to_string(i + 1) + ":m" + std::to_string(i), ago - 20));
  }
  thread.turn = static_cast<std::uint64_t>(turns);
}

// Fills the panel with the sidebar's threads, then changes the selected one to suit the state. A
// state that no branch names shows the plain two-turn conversation.
ai::Ai agent_panel(std::string_view state, const std::filesystem::path& scratch, std::shared_ptr<ai::EngineLink> link,
                   Window& window, Context<ai::Ai>& cx) {
  ai::Ai made = ai::Ai::make(k_agent_project, std::move(link), std::nullopt, window, cx);
  SidebarSample threads;
  threads.project = k_agent_project;
  fill_sidebar_sample(made, threads, window, cx);
  // Refers into made.threads, so it is taken after the sample is filled in, and no thread may be
  // added or removed while it is in use.
  ai::Thread& current = made.threads[made.selected];
  // Clears what the sample may have set, so a state starts from an idle thread; "archived" sets
  // its flag again below.
  current.busy = false;
  current.archived = false;
  // Returns early, because the conversation added below would fill the thread that this state
  // needs empty.
  if (state == "past-chats") {
    current.messages.mut().clear();
    current.history_start = 0;
    ai::import::Finder finder = ai::import::Finder::make(made.project, {}, 1);
    finder.stage = 2;
    for (int i = 0; i < 3; ++i) {
      protocol::SavedSession session;
      session.id = "s" + std::to_string(i);
      session.title = "Past chat";
      // One, two and three times 3600 before the sample time, so the results run from newest to
      // oldest.
      session.updated = k_sidebar_sample_now - 3600 * (i + 1);
      finder.results.emplace_back(protocol::Provider::Claude, session);
    }
    made.import.finder = std::move(finder);
    return made;
  }
  agent_conversation(current, state == "outline" ? 8 : 2);
  if (state == "archived")
    current.archived = true;
  if (state == "worktree-card")
    made.worktree_prompt = current.id;
  if (state == "sign-in") {
    current.provider = protocol::Provider::Claude;
    protocol::ProviderStatus status;
    status.provider = protocol::Provider::Claude;
    status.path = "/usr/local/bin/claude";
    status.installation.state = protocol::CheckState::Passed;
    status.login.state = protocol::CheckState::Failed;
    made.providers = {status};
  }
  if (state == "engine-lost") {
    made.engine_state = protocol::EngineState::Disconnected;
    made.engine_error = "The local engine connection is closed.";
  }
  if (state == "image-viewer") {
    // The picture is written before its path is given to the panel.
    const std::filesystem::path picture = scratch / "agent-sample.png";
    agent_picture(picture);
    made.image_view = picture.string();
  }
  if (state == "outline")
    made.outline_open = true;
  if (state == "settings") {
    // A provider section beside the rows, the chosen one joined to the page.
    protocol::ProviderStatus ready;
    ready.provider = protocol::Provider::Codex;
    ready.path = "/usr/local/bin/codex";
    // Goes through pointers to the status's own fields; a list of the results themselves would
    // hold copies and leave `ready` unchanged.
    for (protocol::CheckResult* check : {&ready.installation, &ready.login, &ready.compatibility, &ready.connection})
      check->state = protocol::CheckState::Passed;
    protocol::ProviderStatus missing;
    missing.provider = protocol::Provider::Claude;
    missing.installation.state = protocol::CheckState::Failed;
    made.providers = {ready, missing};
    made.settings_section = ai::settings_page::ProviderSection{protocol::Provider::Codex};
    made.settings_open = true;
  }
  return made;
}

}  // namespace

AnyView make_agent_view(std::string_view state, const std::filesystem::path& scratch, Window& window, App& app) {
  // Set before the panel is built, so no drawing sees the real time.
  ai::thread_view::set_clock(&agent_clock);
  // The lost connection has no engine to report it connected again.
  std::shared_ptr<ai::EngineLink> link;
  if (state != "engine-lost")
    link = testing::FakeEngine::make();
  // The link is moved out inside the builder, so the builder can run only once and `link` is not
  // used afterwards.
  Entity<ai::Ai> panel = app.new_entity<ai::Ai>(
      [&](Context<ai::Ai>& cx) { return agent_panel(state, scratch, std::move(link), window, cx); });
  AnyView view(std::move(panel));
  return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
    return fendrel_base::root::Root(std::move(view), window, cx);
  }));
}

}  // namespace desktop::gallery
