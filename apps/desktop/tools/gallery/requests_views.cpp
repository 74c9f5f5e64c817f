// The gallery views "requests", "run-states" and "work-steps": agent panels
// over the fake engine (or, for a live "requests", the real engine client)
// with their threads set up to show each card, mark and step.
#include "requests_views.h"

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/engine_link.h"
#include "desktop/ai/status.h"
#include "desktop/ai/work/work.h"
#include "desktop_testing/fake_engine.h"
#include "engine/client/client.h"
#include "fendrel/elements/div.h"
#include "panel_core.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::gallery {

using namespace fendrel;

namespace {

namespace protocol = engine::protocol;

// The folder the sample panels speak for; nothing is read from or written
// to it but its git branch.
constexpr const char* k_requests_project = "/home/ann/web";

tavrolith_ui::theme::Palette requests_palette(const App& app) {
  return app.has_global<tavrolith_ui::theme::Palette>()
             ? app.global<tavrolith_ui::theme::Palette>()
             : tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true);
}

// Fills its parent's width. The zero minimum sizes let the column shrink below the size of its
// content, which a flex item does not do by default.
Div requests_column(float gap) {
  Div column = div();
  StyleRefinement& s = column.style();
  s.display = Display::Flex;
  s.flex_direction = FlexDirection::Column;
  s.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(gap)), DefiniteLength(px(gap))};
  s.size.width = Length(relative(1));
  s.min_size.width = Length(px(0));
  s.min_size.height = Length(px(0));
  return column;
}

// Starts from the column, so it keeps the gap and the zero minimums. The full width has to be
// undone, or each row would stretch across its parent instead of fitting its cells.
Div requests_row(float gap) {
  Div row = requests_column(gap);
  row.style().flex_direction = FlexDirection::Row;
  row.style().align_items = AlignItems::Center;
  row.style().size.width = Length::automatic();
  return row;
}

// A cell of a fixed width that centres what it holds.
Div requests_cell(float width) {
  Div cell = div();
  StyleRefinement& s = cell.style();
  s.display = Display::Flex;
  s.align_items = AlignItems::Center;
  s.justify_content = AlignContent::Center;
  s.size.width = Length(px(width));
  // Keeps the given width even when the row is short of space, so that cells of the same width
  // line up from one row to the next.
  s.flex_shrink = 0.0f;
  return cell;
}

// One open request of the panel's selected thread, as `state` names.
protocol::UserRequest gallery_request(std::string_view state) {
  protocol::UserRequest request;
  request.id = "gallery";
  // Every state whose name starts with "question" gets questions, and the others get the shell
  // approval below. "question" alone makes one; a longer name such as "questions-step-2" makes
  // three, with ids q0 to q2.
  if (state.starts_with("question")) {
    request.title = "Choose how to continue";
    for (int i = 0; i < (state == "question" ? 1 : 3); ++i) {
      protocol::Question question;
      question.id = fmt::format("q{}", i);
      question.header = "Plan";
      question.text = i == 1 ? "Which files may I change?" : "Which approach should I take?";
      // Only the second question takes several answers; the state "questions-step-2" chooses two
      // of its options.
      question.multi_select = i == 1;
      question.options = {{"Small fix", "Touch only the failing function"},
                          {"Refactor", "Restructure the module first"},
                          {"Ask me later", ""}};
      request.questions.push_back(question);
    }
    return request;
  }
  request.title = "Run a shell command";
  request.summary = "ls -la src";
  request.detail = "Bash(ls -la src)\nin /home/user/project";
  request.session_approval = "ls in this project for the rest of the session";
  // "rule-review" opens the first of these rules, so the list must be there for that state too.
  if (state == "approval-rules" || state == "rule-review")
    request.rules = {{"ls in this folder", "Bash(ls:*)"}, {"every read-only command", "Bash(read-only)"}};
  return request;
}

// Starts a turn of the selected thread with `text`, as sending a message
// does, and records the message in its transcript.
void live_send(ai::Ai& panel, protocol::Provider provider, const std::string& text) {
  // The selected index must be valid. The thread is put into its running state before the command
  // goes out, so an answer from the engine finds the turn already started.
  ai::Thread& thread = panel.threads[panel.selected];
  thread.set_provider(provider);
  // Whole seconds since the epoch. One reading serves both the prompt and the turn's start, so the
  // two cannot differ.
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  ai::Message prompt;
  prompt.role = ai::Role::User;
  prompt.body = SharedString(text);
  prompt.time = now;
  thread.messages.mut().push_back(std::move(prompt));
  thread.busy = true;
  // Raised before the command is built, which carries this new number: a thread at turn 0 sends
  // turn 1.
  thread.turn += 1;
  thread.turn_started = now;
  thread.status = "Working";
  protocol::command::Send command;
  command.chat = protocol::ChatId{panel.page.id(), thread.id};
  command.turn = thread.turn;
  command.provider = provider;
  command.cwd = panel.project;
  command.text = text;
  // Read after set_provider, so the command takes the options as they stand for the chosen
  // provider.
  command.options = thread.options;
  // When the command cannot be sent no turn is running, so the thread stops being busy and shows
  // the reason. The prompt stays in the transcript.
  if (base::Result<void> sent = panel.page.send(std::move(command)); !sent) {
    thread.busy = false;
    thread.error = sent.error().message;
  }
}

// The panel below a line with the selected thread's run-state mark and
// words; a live panel also names the state in the window's title, so a
// watcher outside the program can follow the turn.
struct RequestsFrame {
  Entity<ai::Ai> panel;
  // A share in the link, so it lives at least as long as the frame whatever the panel keeps of it.
  std::shared_ptr<ai::EngineLink> engine;
  bool live = false;
  Subscription watch;
  // The state last written to the window's title; empty until the first live draw.
  std::optional<ai::RunState> titled;

  Div render(Window& window, Context<RequestsFrame>& cx) {
    App& app = cx.app();
    const tavrolith_ui::theme::Palette palette = requests_palette(app);
    const ai::Ai& shown = panel.read(app);
    // Worked out before the mark is drawn and kept by value. A selection outside the list counts
    // as idle.
    const ai::RunState state =
        shown.selected < shown.threads.size() ? ai::run_state(shown.threads[shown.selected]) : ai::RunState::Idle;
    // An empty optional differs from every state, so the first live draw always sets the title.
    // Later draws touch it only when the state has changed, however often the panel redraws. A
    // sample view leaves the title alone.
    if (live && titled != state) {
      window.set_window_title(fmt::format("Requests: {}", ai::label(state)));
      titled = state;
    }
    Div words = div();
    words.style().text.color = palette.muted;
    Div header = auto(requests_row(8))
                     .child(ai::mark(state, palette, window, app))
                     .child(std::move(words).child(SharedString(ai::label(state))));
    // The panel goes in as a view and draws itself, while the header above is built from its
    // state.
    return panel_frame(app).child(auto(requests_column(12)).child(std::move(header)).child(AnyView(panel)));
  }
};

AnyView requests_frame(Entity<ai::Ai> panel, std::shared_ptr<ai::EngineLink> engine, bool live, App& app) {
  return AnyView(app.new_entity<RequestsFrame>([&](Context<RequestsFrame>& cx) {
    RequestsFrame frame{panel, std::move(engine), live, {}, std::nullopt};
    // The header is computed from the panel's selected thread, so this frame has to redraw when
    // the panel changes, or the mark and the title would lag behind the turn.
    frame.watch = cx.observe(panel, [](RequestsFrame&, Entity<ai::Ai>, Context<RequestsFrame>& fcx) { fcx.notify(); });
    return frame;
  }));
}

// The run states, one thread each, for "run-states".
struct RunStateThread {
  const char* title;
  bool busy;
  bool stopping;
  bool pending;
  std::optional<protocol::TurnStatus> outcome;
};
// Waiting and stopping are both busy threads with one more flag set; the last three differ only in
// their outcome. make_run_states_view uses a row's index as its thread's id.
constexpr RunStateThread k_run_state_threads[] = {
    {"Idle thread", false, false, false, std::nullopt},
    {"Working thread", true, false, false, std::nullopt},
    {"Waiting thread", true, false, true, std::nullopt},
    {"Stopping thread", true, true, false, std::nullopt},
    {"Completed thread", false, false, false, protocol::TurnStatus::Completed},
    {"Failed thread", false, false, false, protocol::TurnStatus::Failed},
    {"Stopped thread", false, false, false, protocol::TurnStatus::Interrupted},
};

// Every state's mark, bar and tab mark in a row, and the project's work
// summary below.
struct RunStatesFrame {
  // Read only for the work summary. The table's rows come from the enum and not from these
  // threads.
  Entity<ai::Ai> panel;
  std::shared_ptr<ai::EngineLink> engine;

  Div render(Window& window, Context<RunStatesFrame>& cx) {
    App& app = cx.app();
    const tavrolith_ui::theme::Palette palette = requests_palette(app);
    Div table = requests_column(10);
    // Heading and rows use the same cell widths (140, then 56 three times) and no gap, which is
    // what lines the columns up. A width changed here has to change in the loop too.
    Div heading = requests_row(0);
    heading.style().text.color = palette.muted;
    heading.style().text.font_size = AbsoluteLength(px(11));
    heading = auto(std::move(heading))
                  .child(auto(requests_cell(140)).child("State"))
                  .child(auto(requests_cell(56)).child("Mark"))
                  .child(auto(requests_cell(56)).child("Bar"))
                  .child(auto(requests_cell(56)).child("Tab"));
    table = auto(std::move(table)).child(std::move(heading));
    // Walks the enum by number. This needs the states to be numbered without holes from 0 and
    // Stopped to be the last; a state added after Stopped would get no row.
    for (std::uint8_t code = 0; code <= static_cast<std::uint8_t>(ai::RunState::Stopped); ++code) {
      const auto state = static_cast<ai::RunState>(code);
      table = auto(std::move(table))
                  .child(auto(requests_row(0))
                             .child(auto(requests_cell(140)).child(SharedString(ai::label(state))))
                             .child(auto(requests_cell(56)).child(ai::mark(state, palette, window, app)))
                             .child(auto(requests_cell(56)).child(ai::bar(state, palette, window, app)))
                             .child(auto(requests_cell(56)).child(ai::tab_mark(state, palette, window, app))));
    }
    // Copied into a string of its own, so nothing refers into the panel once the elements are
    // built.
    const std::string summary = panel.read(app).work_summary().description();
    Div line = div();
    line.style().text.color = palette.muted;
    line.style().text.font_size = AbsoluteLength(px(12));
    return panel_frame(app).child(std::move(table).child(std::move(line).child(SharedString(summary))));
  }
};

// The sample turn of "work-steps": a finished reasoning block, one tool
// step of each kind and state, and the reasoning still going on.
void add_sample_turn(ai::Thread& thread) {
  // The times are plain seconds on a made-up scale. The turn starts at 1000 and the first
  // reasoning runs from 1001 to 1006, so it lasted 5 seconds.
  thread.busy = true;
  thread.turn = 1;
  thread.turn_started = 1'000;
  ai::Message prompt;
  prompt.role = ai::Role::User;
  prompt.body = SharedString("Fix the failing parser test");
  prompt.time = 1'000;
  ai::Message thought;
  thought.role = ai::Role::Reasoning;
  thought.body = SharedString("The test fails on empty input.\n## **Check** the `tokenizer` first");
  thought.time = 1'001;
  thought.ended = 1'006;
  ai::Message thinking;
  thinking.role = ai::Role::Reasoning;
  thinking.body = SharedString("Now run the whole suite\n- once more");
  // No end time is set, which leaves this block as the one still going on.
  thinking.time = 1'020;
  // The order matters: WorkStepsFrame refers to the two reasoning blocks by their places here, 1
  // and 2.
  thread.messages.mut() = {prompt, thought, thinking};
  struct Step {
    const char* id;
    protocol::ActivityKind kind;
    const char* title;
    protocol::ActivityState state;
    const char* input;
  };
  // Each step pairs another kind with another state. Only the file step has input, a small diff.
  // The last title holds terminal colour codes and a line break, to show how such a title is
  // drawn. WorkStepsFrame lists these ids again, so a step added here needs its id there.
  const Step steps[] = {
      {"c1", protocol::ActivityKind::Command, "npm run lint", protocol::ActivityState::Completed, ""},
      {"f1", protocol::ActivityKind::File, "Edit src/parser.ts", protocol::ActivityState::Running,
       "--- a/src/parser.ts\n+++ b/src/parser.ts\n-  return null;\n+  return [];"},
      {"t1", protocol::ActivityKind::Test, "npm test -- parser", protocol::ActivityState::Failed, ""},
      {"w1", protocol::ActivityKind::Tool, "Read package.json", protocol::ActivityState::Waiting, ""},
      {"s1", protocol::ActivityKind::Subagent, "Explore the tokenizer", protocol::ActivityState::Interrupted, ""},
      {"m1", protocol::ActivityKind::Mcp, "echo \x1b[31mred\x1b[0m\nsecond line", protocol::ActivityState::Unknown,
       ""},
  };
  std::vector<ai::ActivityEntry> entries;
  for (const Step& step : steps) {
    ai::ActivityEntry entry;
    // All the steps share one turn and one position, so their sequence is given by the table's
    // order alone.
    entry.turn = 1;
    entry.position = 2;
    entry.item.id = step.id;
    entry.item.kind = step.kind;
    entry.item.title = step.title;
    entry.item.state = step.state;
    entry.item.input = step.input;
    entries.push_back(std::move(entry));
  }
  thread.activities.mut() = std::move(entries);
}

// The work group of the sample turn: its summary and every step's row.
struct WorkStepsFrame {
  Entity<ai::Ai> panel;
  std::shared_ptr<ai::EngineLink> engine;

  Div render(Window&, Context<WorkStepsFrame>& cx) {
    App& app = cx.app();
    const tavrolith_ui::theme::Palette palette = requests_palette(app);
    Div group = requests_column(2);
    // Declared outside the update, which fills it together with `group`; both are placed in the
    // column afterwards, the summary on top.
    std::string summary;
    panel.update(app, [&](ai::Ai& ai, Context<ai::Ai>& acx) {
      const ai::Thread& thread = ai.threads[ai.selected];
      // The group is written out by hand to match add_sample_turn: the finished reasoning at
      // message 1, the run of steps by id, then the open reasoning at message 2.
      const std::vector<ai::work::Entry> entries{ai::work::MessageRef{1},
                                                 ai::work::ActivityRun{1, {"c1", "f1", "t1", "w1", "s1", "m1"}},
                                                 ai::work::MessageRef{2}};
      // Turns those references into the items to draw. The summary and the rows come from the same
      // list, so they agree with each other.
      const std::vector<ai::work::Item> items = ai::work::items(thread, entries);
      summary = ai::work::summary(items);
      for (std::size_t i = 0; i < items.size(); ++i)
        group = auto(std::move(group)).child(ai.work_step(thread, 1, 0, i, items[i], acx));
    });
    Div line = div();
    line.style().text.color = palette.text;
    line.style().text.font_size = AbsoluteLength(px(13));
    Div column = auto(requests_column(10)).child(std::move(line).child(SharedString(summary))).child(std::move(group));
    column.style().padding.left = DefiniteLength(px(6));
    return panel_frame(app).child(std::move(column));
  }
};

}  // namespace

// The link is made first because the panel is built on it. A live view starts the real client and
// sends its message at once; a sample view gives the first thread one pending request, shaped by
// the state's name.
AnyView make_requests_view(const RequestsChoice& choice, Window& window, App& app) {
  std::shared_ptr<ai::EngineLink> engine;
  if (choice.live)
    engine = ai::client_link(engine::client::Client::start());
  else
    engine = testing::FakeEngine::make();
  Entity<ai::Ai> panel = app.new_entity<ai::Ai>([&](Context<ai::Ai>& cx) {
    ai::Ai made = ai::Ai::make(choice.live ? choice.folder : std::filesystem::path(k_requests_project), engine,
                               std::nullopt, window, cx);
    // The read-out alone, its threads as plain rows.
    made.sidebar_visible = false;
    // Leaves before the sample set-up, so a live thread never gets a made-up request.
    if (choice.live) {
      live_send(made, choice.provider, choice.send);
      return made;
    }
    ai::Thread& thread = made.threads[0];
    thread.provider = protocol::Provider::Claude;
    // A request comes up during a turn, so the thread is busy in turn 1 while it waits.
    thread.busy = true;
    thread.turn = 1;
    ai::requests::PendingInput input =
        ai::requests::PendingInput::make(gallery_request(choice.state), thread.id, window, cx);
    if (choice.state == "questions-step-2") {
      // The first question answered; two of the second's options chosen.
      input.choices[0] = {0};
      input.choices[1] = {0, 2};
      input.step = 1;
    }
    if (choice.state == "rule-review")
      input.reviewing = 0;
    if (choice.state == "sending")
      input.sending = true;
    if (choice.state == "error")
      input.error = "The engine connection is closed.";
    // Moved in last, once the state's changes are made. States without a branch above show the
    // request as it was built.
    thread.pending.push_back(std::move(input));
    thread.status = "Waiting for you";
    return made;
  });
  return requests_frame(std::move(panel), std::move(engine), choice.live, app);
}

AnyView make_run_states_view(Window& window, App& app) {
  std::shared_ptr<testing::FakeEngine> engine = testing::FakeEngine::make();
  Entity<ai::Ai> panel = app.new_entity<ai::Ai>([&](Context<ai::Ai>& cx) {
    ai::Ai made = ai::Ai::make(k_requests_project, engine, std::nullopt, window, cx);
    made.sidebar_visible = false;
    // Drops what Ai::make set up, so that the summary counts the table's threads and no others.
    made.threads.clear();
    for (std::size_t i = 0; i < std::size(k_run_state_threads); ++i) {
      const RunStateThread& sample = k_run_state_threads[i];
      ai::Thread thread = ai::Ai::thread(i, SharedString(sample.title), {}, window, cx);
      thread.busy = sample.busy;
      thread.stopping = sample.stopping;
      thread.last_outcome = sample.outcome;
      // Only a thread whose turn has ended has a result that can still be unseen.
      thread.unseen = sample.outcome.has_value();
      // Turn 0 stands for no turn, as it does in script_turns of the "panel-core" view.
      thread.turn = sample.busy ? 1 : 0;
      if (sample.pending) {
        protocol::UserRequest request = gallery_request("approval");
        // The request is filed under the same id as its thread.
        thread.pending.push_back(ai::requests::PendingInput::make(std::move(request), i, window, cx));
      }
      made.threads.push_back(std::move(thread));
    }
    // The ids in use are 0 to 6, so the next free one is 7.
    made.next_id = std::size(k_run_state_threads);
    return made;
  });
  return AnyView(app.new_entity<RunStatesFrame>(
      [&](Context<RunStatesFrame>&) { return RunStatesFrame{std::move(panel), std::move(engine)}; }));
}

AnyView make_work_steps_view(Window& window, App& app) {
  std::shared_ptr<testing::FakeEngine> engine = testing::FakeEngine::make();
  Entity<ai::Ai> panel = app.new_entity<ai::Ai>([&](Context<ai::Ai>& cx) {
    ai::Ai made = ai::Ai::make(k_requests_project, engine, std::nullopt, window, cx);
    made.sidebar_visible = false;
    // The sample turn goes into the panel's first thread before the entity exists, so the first
    // draw already finds it.
    add_sample_turn(made.threads[0]);
    return made;
  });
  return AnyView(app.new_entity<WorkStepsFrame>(
      [&](Context<WorkStepsFrame>&) { return WorkStepsFrame{std::move(panel), std::move(engine)}; }));
}

}  // namespace desktop::gallery
