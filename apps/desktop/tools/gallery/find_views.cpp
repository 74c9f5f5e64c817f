// The find, diagram and link-chip views: each is the message list of a
// sample thread, as the thread area places it.
#include "find_views.h"

#include <memory>
#include <utility>
#include <vector>

#include "desktop/ai/ai.h"
#include "desktop/ai/mermaid/diagrams.h"
#include "desktop/ai/mermaid/helper.h"
#include "desktop_testing/fake_engine.h"
#include "transcript_view.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::gallery {

using namespace fendrel;

namespace {

using ai::Ai;

// All message times derive from this constant rather than from the clock, so the pictures do not
// change with the day.
constexpr std::int64_t k_time = 1767000000;

// Builds one message of the sample thread. `key` becomes its provider id, and the views give each
// message in a thread a different one. `ended` is an absolute time on the scale of `k_time`, as in
// k_time + 30; the user's messages pass 0.
ai::Message said(ai::Role role, std::string text, std::string key, std::int64_t ended) {
  ai::Message message;
  message.role = role;
  message.body = SharedString(std::move(text));
  message.provider_id = std::move(key);
  message.time = k_time;
  message.ended = ended;
  return message;
}

// Shared base of the three views: makes a panel over the fake engine, lets `fill` write the first
// thread, and only then builds the list. `fill` runs before this returns, so it may capture the
// caller's locals by reference.
template <class F>
AnyView list_view(F&& fill, Window& window, App& app) {
  std::shared_ptr<desktop::testing::FakeEngine> engine = desktop::testing::FakeEngine::make();
  Entity<Ai> panel = app.new_entity<Ai>([&](Context<Ai>& cx) {
    Ai made = Ai::make("/home/ann/web", engine, std::nullopt, window, cx);
    made.sidebar_visible = false;
    return made;
  });
  panel.update(app, [&](Ai& ai, Ai::Cx& cx) {
    // Relies on a newly made panel already having a thread.
    ai::Thread& thread = ai.threads[0];
    thread.provider = engine::protocol::Provider::Claude;
    thread.session_id = "sample-session";
    thread.model = "claude-sonnet";
    fill(ai, thread, window, cx);
  });
  return message_list_view(panel, window, app);
}

// Used when no source is given. It brings a decision, labelled edges and a subgraph into one
// picture.
constexpr std::string_view k_flowchart =
    "graph TD\n  A[Read the header] --> B{Cached?}\n  B -->|yes| C[Use the cache]\n  B -->|no| D[Parse it]\n"
    "  subgraph Store\n  D --> E[Keep it]\n  end";

}  // namespace

AnyView make_find_view(std::string query, Window& window, App& app) {
  return list_view(
      [&](Ai& ai, ai::Thread& thread, Window& w, Ai::Cx& cx) {
        // With the query "parser" the thread holds six matches: one in the first question, three
        // in the first reply, of which one is in bold, and one in each of the last two messages.
        std::vector<ai::Message>& messages = thread.messages.mut();
        messages.push_back(said(ai::Role::User, "Why is the parser slow on large files?", "1:p", 0));
        messages.push_back(said(ai::Role::Assistant,
                                "The parser reads the header twice. Each parser pass allocates a new buffer, so the "
                                "**parser** spends most of its time copying.",
                                "1:a", k_time + 30));
        messages.push_back(said(ai::Role::User, "Fix the parser then.", "2:p", 0));
        messages.push_back(said(ai::Role::Assistant,
                                "Done: the parser keeps one buffer now, and the header is read once.", "2:a", k_time + 90));
        thread.timeline.scroll_to_bottom();
        // The input gets its text before the bar opens, so that open_find finds the query in
        // place.
        ai.find_input.update(cx.app(), [&](Ai::TextInput& input, Context<Ai::TextInput>& icx) {
          input.set_value(query, w, icx);
        });
        ai.open_find(w, cx);
      },
      window, app);
}

AnyView make_diagram_view(std::optional<std::string> source, Window& window, App& app) {
  // Trailing line ends are cut because the message below adds its own before the closing fence,
  // and because the text is also the key of the cache entry: "graph TD\n\n" is stored and quoted
  // as "graph TD".
  std::string code = source.value_or(std::string(k_flowchart));
  while (!code.empty() && (code.back() == '\n' || code.back() == '\r'))
    code.pop_back();
  // Drawn here, before the first frame, so the picture never depends on
  // how long the helper takes.
  const tavrolith_ui::theme::Palette& palette = app.global<tavrolith_ui::theme::Palette>();
  const ai::mermaid::Colors colors = ai::mermaid::colors_of(palette, palette.card);
  ai::mermaid::Diagrams cache;
  cache.helper = std::make_shared<ai::mermaid::Helper>(ai::mermaid::Helper::installed());
  cache.colors = colors;
  // Drawn with the same colours the cache records, and stored under exactly the text that the
  // message quotes. The helper is used here, before the cache is moved away.
  cache.entries.emplace(code, ai::mermaid::Entry{ai::mermaid::draw(code, colors, *cache.helper, app.svg_renderer()), 0});
  // Has to be set before list_view builds the message list, so that the drawing is there when the
  // block is first shown.
  app.set_global(std::move(cache));
  return list_view(
      [&](Ai&, ai::Thread& thread, Window&, Ai::Cx&) {
        std::vector<ai::Message>& messages = thread.messages.mut();
        messages.push_back(said(ai::Role::User, "Draw how the header is read.", "1:p", 0));
        messages.push_back(said(ai::Role::Assistant, "Like this:\n\n```mermaid\n" + code + "\n```\n", "1:a", k_time + 30));
      },
      window, app);
}

AnyView make_link_chips_view(Window& window, App& app) {
  return list_view(
      [&](Ai&, ai::Thread& thread, Window&, Ai::Cx&) {
        std::vector<ai::Message>& messages = thread.messages.mut();
        messages.push_back(said(ai::Role::User, "Where do I start?", "1:p", 0));
        // One reply with different link forms: project files with and without a line number, a
        // bare and a labelled web address, mail, another scheme, and a label too long for its
        // chip.
        messages.push_back(said(ai::Role::Assistant,
                                "Start at the [entry point](src/main.rs) and the [parser](src/parser.rs:12), then read "
                                "<https://www.example.com/docs/> and [the format notes](https://example.com/format). "
                                "Questions go to <ann@example.com>; [this one](ftp://example.com/old) stays a link, and "
                                "[a label far too long to fit inside one chip of at most three hundred and twenty "
                                "pixels](https://example.com/long) is cut.",
                                "1:a", k_time + 30));
      },
      window, app);
}

}  // namespace desktop::gallery
