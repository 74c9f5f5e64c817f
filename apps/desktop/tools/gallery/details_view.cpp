/*
 * Builds a gallery view of the AI panel's details column, filled with one made-up turn instead of
 * live work. make_details creates the panel on a fake engine, has sample_turn write messages,
 * steps and file changes straight into its first thread, then wraps it in a frame and a Root. The
 * frame draws the panel's details inside its own render, so it watches the panel and redraws when
 * the panel notifies. Filling comes before opening, because the view choices refer to the turn and
 * to file positions already stored.
 */
#include "details_view.h"

#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/changes/changes.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/elements/div.h"
#include "fendrel_base/root/root.h"
#include "panel_core.h"

namespace desktop::gallery {

using namespace fendrel;

namespace {

namespace protocol = engine::protocol;
using ai::Ai;
using engine::changes::ChangeKind;
using engine::changes::FileChange;

// Steps, the change entry and the open-state keys share this number, which ties them to one turn.
// The reasoning message spells it out in its literal "2:r1", so a new value has to be changed
// there too.
constexpr std::uint64_t k_turn = 2;

// The thread column's place beside the panel.
struct DetailsFrame {
  Entity<Ai> panel;
  // Stored as a member so that the observation has the frame's lifetime.
  Subscription watch;

  Div render(Window& window, Context<DetailsFrame>& cx) {
    App& app = cx.app();
    Div row = panel_frame(app);
    row.style().display = Display::Flex;
    row.style().flex_direction = FlexDirection::Row;
    Div column = div();
    // The empty column takes the spare width, which pushes the details to the row's far edge. With
    // no details to show, the row holds just this column.
    column.style().flex_grow = 1.0f;
    row = auto(std::move(row)).child(std::move(column));
    panel.update(app, [&](Ai& ai, Ai::Cx& pcx) {
      if (std::optional<AnyElement> details = ai.details_panel(window, pcx))
        row.push_child(std::move(*details));
    });
    return row;
  }
};

ai::ActivityEntry step(std::string id, protocol::ActivityKind kind, std::string title, std::string input,
                       std::optional<std::string> output, protocol::ActivityState state) {
  ai::ActivityEntry entry;
  entry.turn = k_turn;
  entry.position = 1;
  entry.item.id = std::move(id);
  entry.item.kind = kind;
  entry.item.title = std::move(title);
  entry.item.input = std::move(input);
  entry.item.output = std::move(output);
  entry.item.state = state;
  return entry;
}

FileChange changed(std::string path, ChangeKind kind, std::optional<std::string> before, std::string after) {
  FileChange file = FileChange::for_path(path, kind);
  file.before = std::move(before);
  file.after = std::move(after);
  // Tests file.before, since the parameter has already been moved from. An added file passes
  // nullopt and so gets no earlier mode; 0100644 is a regular file, owner-writable and readable by
  // all.
  file.before_mode = file.before ? std::optional<std::uint32_t>(0100644) : std::nullopt;
  file.after_mode = 0100644;
  // Runs once both texts and modes are set, as the diff is built from the file's own fields.
  file.build_diff();
  file.undoable = true;
  return file;
}

void sample_turn(Ai& ai, const DetailsChoice& choice, Window& window, Ai::Cx& cx) {
  // Needs a panel that already has at least one thread.
  ai::Thread& thread = ai.threads[0];
  thread.title = SharedString("Tidy the parser");
  ai::Message prompt;
  prompt.role = ai::Role::User;
  prompt.body = SharedString("Read the header once and keep the tests green");
  prompt.time = 1767000000;
  prompt.ended = 1767000000;
  thread.messages.mut().push_back(std::move(prompt));
  ai::Message thought;
  thought.role = ai::Role::Reasoning;
  thought.body = SharedString("The header is read **twice**: once to check it and once to parse it. One read is enough.");
  thought.provider_id = "2:r1";
  thought.time = 1767000001;
  thought.ended = 1767000007;
  thread.messages.mut().push_back(std::move(thought));
  // Position 1 is the reasoning message, after the prompt at 0, provided the thread started
  // without messages.
  thread.open_messages.insert(1);
  thread.turn = k_turn;
  std::vector<ai::ActivityEntry>& steps = thread.activities.mut();
  steps.push_back(step("c1", protocol::ActivityKind::Command, "cargo test -p parser", "cargo test -p parser",
                       "running 12 tests\ntest header::reads_once ... ok\ntest result: ok. 12 passed\x1b[0m", 
                       protocol::ActivityState::Completed));
  // back() means the step pushed last, so these results must be set before the next push.
  steps.back().item.exit_code = 0;
  steps.back().item.duration_ms = 2345;
  // This step has output that is present but empty, while the failed command below has none at
  // all.
  steps.push_back(step("f1", protocol::ActivityKind::File, "Edit src/parser.rs", "src/parser.rs", std::string(),
                       protocol::ActivityState::Completed));
  steps.push_back(step("c2", protocol::ActivityKind::Command, "cargo clippy", "cargo clippy", std::nullopt,
                       protocol::ActivityState::Failed));
  steps.back().item.exit_code = 1;
  // Keys join turn and step id, here "2:c1" and "2:f1"; the failed step c2 stays out of the set.
  thread.open_activities.insert(fmt::format("{}:c1", k_turn));
  thread.open_activities.insert(fmt::format("{}:f1", k_turn));

  ai::changes::ChangeEntry entry;
  entry.turn = k_turn;
  entry.position = 2;
  // Pushed first because the expanded, undo and note choices below all address file 0.
  entry.changes.files.push_back(changed("src/parser.rs", ChangeKind::Modified,
                                        "fn parse() {\n    let header = read();\n    let body = read();\n    header\n}\n",
                                        "fn parse() {\n    let header = read_once();\n    header\n}\n"));
  entry.changes.files.push_back(changed("src/header.rs", ChangeKind::Added, std::nullopt, "pub fn read_once() {}\n"));
  entry.changes.files.push_back(changed("docs/old.md", ChangeKind::Deleted, "Old notes\n", ""));
  thread.changes.mut().push_back(std::move(entry));
  // The timeline's work row of the turn, which the work view looks for.
  ai.sync_timeline(thread);

  // Any view value other than "work" ends up in the details branch.
  if (choice.view == "work")
    ai.show_work(thread.id, k_turn, 0, false, 0, cx);
  else
    ai.toggle_details(thread.id, k_turn, cx);
  // A note also needs the file expanded, but only the expanded choice adds the pending undo. Both
  // may be set together.
  if (choice.expanded || choice.note)
    thread.expanded_changes.insert({k_turn, 0});
  if (choice.expanded)
    ai.pending_undo = ai::changes::ChangeFileKey{thread.id, k_turn, 0};
  if (choice.note) {
    const std::string& patch = thread.changes->front().changes.files[0].patch;
    const auto lines = ai::changes::note_lines(patch);
    // Opens one note, on the first line from index 4 onward that can take a note and was not
    // removed. If no line qualifies, no note opens.
    for (std::size_t k = 0; k < lines.size(); ++k)
      if (lines[k] && !lines[k]->removed && k > 3) {
        ai.open_line_note({thread.id, k_turn, 0}, k, ai::changes::note_context("src/parser.rs", *lines[k]), window, cx);
        break;
      }
  }
}

}  // namespace

AnyView make_details(const DetailsChoice& choice, Window& window, App& app) {
  std::shared_ptr<desktop::testing::FakeEngine> engine = desktop::testing::FakeEngine::make();
  Entity<Ai> panel = app.new_entity<Ai>([&](Context<Ai>& cx) {
    Ai made = Ai::make("/home/ann/web", engine, std::nullopt, window, cx);
    made.sidebar_visible = false;
    return made;
  });
  panel.update(app, [&](Ai& ai, Ai::Cx& cx) { sample_turn(ai, choice, window, cx); });
  Entity<DetailsFrame> frame = app.new_entity<DetailsFrame>([&](Context<DetailsFrame>& cx) {
    DetailsFrame made{panel, {}};
    // The panel's changes reach the screen through this notify, which makes the frame render again
    // and ask for the details anew.
    made.watch = cx.observe(panel, [](DetailsFrame&, Entity<Ai>, Context<DetailsFrame>& cx) { cx.notify(); });
    return made;
  });
  AnyView view(std::move(frame));
  return AnyView(app.new_entity<fendrel_base::root::Root>(
      [&](Context<fendrel_base::root::Root>& cx) { return fendrel_base::root::Root(std::move(view), window, cx); }));
}

}  // namespace desktop::gallery
