// The gallery view "panel-core": the agent panel over the fake engine.
#include "panel_core.h"

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "desktop/ai/ai.h"
#include "desktop/shell/look.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/elements/div.h"
#include "tavrolith_components/kit/kit.h"
#include "tavrolith_components/theme/theme.h"

namespace desktop::gallery {

using namespace fendrel;

namespace {

namespace protocol = engine::protocol;

// The folder the sample panel speaks for; nothing is read from or written
// to it but its git branch.
constexpr const char* k_sample_project = "/home/ann/web";

// The panel on the window's colours and type.
struct PanelFrame {
  AnyView panel;
  Div render(Window&, Context<PanelFrame>& cx) { return panel_frame(cx.app()).child(panel); }
};

// The first turn the script names for each thread, in thread order.
std::map<std::uint64_t, std::uint64_t> script_turns(const std::vector<protocol::Envelope>& script) {
  std::map<std::uint64_t, std::uint64_t> turns;
  for (const protocol::Envelope& envelope : script) {
    if (envelope.turn != 0)
      turns.try_emplace(envelope.chat.thread, envelope.turn);
  }
  return turns;
}

}  // namespace

namespace {

// The window's colour and the kit's text style over the whole window.
Div window_box(const App& app) {
  Div frame = div();
  if (app.has_global<tavrolith_components::theme::Active>()) {
    const std::shared_ptr<const tavrolith_components::theme::Kit> kit =
        app.global<tavrolith_components::theme::Active>().kit;
    frame = tavrolith_components::kit::text_style(auto(std::move(frame)), *kit,
                                                  tavrolith_components::kit::TextSpec{13, 400, 18});
  }
  frame.style().text.color = shell::text_colour(app);
  return std::move(frame)
      .size(Size<Length>{Length(relative(1)), Length(relative(1))})
      .display(Display::Flex)
      .background(Fill(shell::window_colour(app)));
}

}  // namespace

Div panel_frame(const App& app) {
  Div frame = window_box(app);
  frame.style().padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(16)));
  return frame;
}

Div view_column(const App& app) {
  Div column = window_box(app);
  column.style().flex_direction = FlexDirection::Column;
  return column;
}

base::Result<std::vector<protocol::Envelope>> read_envelope_script(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return base::failure(fmt::format("--envelopes cannot read {}", file.string()));
  std::vector<protocol::Envelope> script;
  std::string line;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos)
      continue;
    base::Result<protocol::Envelope> envelope = protocol::decode_envelope(line);
    if (!envelope)
      return base::failure(fmt::format("--envelopes {} line {}: {}", file.string(), number, envelope.error().message));
    script.push_back(std::move(*envelope));
  }
  return script;
}

AnyView make_panel_core(std::vector<protocol::Envelope> script, Window& window, App& app) {
  std::shared_ptr<testing::FakeEngine> engine = testing::FakeEngine::make();
  const std::map<std::uint64_t, std::uint64_t> turns = script_turns(script);
  Entity<ai::Ai> panel = app.new_entity<ai::Ai>([&](Context<ai::Ai>& cx) {
    ai::Ai made = ai::Ai::make(k_sample_project, engine, std::nullopt, window, cx);
    // The threads in the sidebar beside the current one's transcript.
    made.sidebar_visible = true;
    for (const auto& [id, turn] : turns) {
      std::optional<std::size_t> index = made.thread_index(id);
      if (!index) {
        made.threads.push_back(ai::Ai::thread(id, SharedString(fmt::format("Thread {}", id)), {}, window, cx));
        index = made.threads.size() - 1;
        made.next_id = std::max(made.next_id, id + 1);
      }
      ai::Thread& thread = made.threads[*index];
      thread.busy = true;
      thread.turn = turn;
    }
    return made;
  });
  // The page's number is the fake engine's, whatever the script recorded.
  const std::uint64_t page = panel.read(app).page.id();
  for (protocol::Envelope& envelope : script)
    engine->push(page, std::move(envelope));
  AnyView view(std::move(panel));
  return AnyView(app.new_entity<PanelFrame>([&](Context<PanelFrame>&) { return PanelFrame{std::move(view)}; }));
}

}  // namespace desktop::gallery
