// The gallery view "transcript": the message list as the thread area
// places it, over a sample thread.
#include "transcript_view.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "desktop/ai/ai.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/elements/div.h"
#include "fendrel_base/root/root.h"
#include "panel_core.h"

namespace desktop::gallery {

using namespace fendrel;

namespace {

namespace protocol = engine::protocol;
using ai::Ai;

struct TranscriptFrame {
  Entity<Ai> panel;
  // Set by transcript_root after the frame is made; it notifies the frame when the panel changes,
  // so work the panel does later still reaches the picture.
  Subscription watch;
  // The thread list beside the transcript, as the panel places it.
  bool sidebar = false;

  // Has two layouts. Without the sidebar the message list goes straight into the column. With it,
  // a row holds the sidebar first and then a growing column with the list.
  Div render(Window& window, Context<TranscriptFrame>& cx) {
    App& app = cx.app();
    Div column = view_column(app);
    if (!sidebar) {
      panel.update(app, [&](Ai& ai, Ai::Cx& pcx) { column.push_child(ai.message_list(window, pcx)); });
      return column;
    }
    const float viewport = window.viewport_size().height.value();
    Div row = view_column(app);
    row.style().flex_direction = FlexDirection::Row;
    // Both parts are built in one update of the panel, so they show the same state of it.
    panel.update(app, [&](Ai& ai, Ai::Cx& pcx) {
      row.push_child(fendrel::into_any_element(ai.thread_sidebar(viewport, window, pcx)));
      Div main = div();
      main.style().flex_grow = 1.0f;
      main.style().display = Display::Flex;
      main.style().flex_direction = FlexDirection::Column;
      main.push_child(ai.message_list(window, pcx));
      row.push_child(fendrel::into_any_element(std::move(main)));
    });
    return row;
  }
};

// A fixed base for message times. The samples add seconds to it, so the gaps between messages are
// the same in every run.
constexpr std::int64_t k_sample_time = 1767000000;

// An `ended` of 0 stands for no end time: prompts have none, nor does a reply still being written.
// In the samples the key starts with the number of the message's turn, as in "2:a" for the reply
// of turn 2.
ai::Message sample(ai::Role role, std::string text, std::string key, std::int64_t time, std::int64_t ended) {
  ai::Message message;
  message.role = role;
  message.body = SharedString(std::move(text));
  message.provider_id = std::move(key);
  message.time = time;
  message.ended = ended;
  return message;
}

// Holds a link, a fenced code block and a table, so one reply exercises each of these. The
// streaming state cuts it by byte count, which cannot split a character as long as the text stays
// plain ASCII.
const char* const k_reply =
    "The parser now reads the header once. See [the docs](https://example.com/docs) for the format.\n\n"
    "```bash\ncargo test -p parser\n```\n\n"
    "| Case | Before | After |\n|---|---|---|\n| small | 12 ms | 4 ms |\n| large | 310 ms | 96 ms |\n";

// `position` places the step among the messages: it is the number of messages that come before it.
// In the finished turn below, t1 and t2 have 1, after the prompt, and t3 has 2, after the first
// reply.
ai::ActivityEntry activity(std::uint64_t turn, std::uint64_t position, std::string id, protocol::ActivityKind kind,
                           std::string title, protocol::ActivityState state) {
  ai::ActivityEntry entry;
  entry.turn = turn;
  entry.position = position;
  entry.item.id = std::move(id);
  entry.item.kind = kind;
  entry.item.title = std::move(title);
  entry.item.state = state;
  return entry;
}

// A parent of two turns with a fork through its first turn listed under it
// and selected.
void forked_state(Ai& ai, Window& window, Ai::Cx& cx) {
  // Refers into the panel's thread list, which the fork adds to, so it must not be used after
  // fork_from.
  ai::Thread& parent = ai.threads[0];
  parent.title = SharedString("Speed up the parser");
  parent.named = true;
  // Made now, as the fork is: both rows read "now" whenever the picture is
  // drawn.
  parent.created = parent.activity = ai::thread_view::now();
  // Agrees with the messages below, which hold two turns.
  parent.turn = 2;
  parent.messages.mut() = {
      sample(ai::Role::User, "Make the parser faster and show me the numbers.", "1:prompt:msg-1", k_sample_time, 0),
      sample(ai::Role::Assistant, "It reads the header once now: 3× faster.", "1:a", k_sample_time + 5,
             k_sample_time + 40),
      sample(ai::Role::User, "Now do the same for the lexer.", "2:prompt:msg-2", k_sample_time + 200, 0),
      sample(ai::Role::Assistant, "Done: the lexer is 2× faster.", "2:a", k_sample_time + 205, k_sample_time + 230)};
  // Comes last because the fork is made from the parent's messages. The 1 is the turn it goes
  // through, so the lexer exchange of turn 2 stays with the parent alone.
  ai.fork_from(parent.id, ai::fork::PromptAction::ForkThrough, 1, window, cx);
}

// Fills the panel's first thread, which Ai::make has to have provided. The states that need
// something else return early; the rest share one finished turn, to which "work-groups" and
// "rewind-confirm" add their part at the end. A name that matches nothing gets the finished turn
// as it is.
void transcript_state(Ai& ai, std::string_view state, Window& window, Ai::Cx& cx) {
  ai::Thread& thread = ai.threads[0];
  thread.provider = protocol::Provider::Claude;
  thread.session_id = "sample-session";
  thread.model = "claude-sonnet";
  std::vector<ai::Message>& messages = thread.messages.mut();
  if (state == "empty")
    return;
  if (state == "forked")
    return forked_state(ai, window, cx);
  // No messages are added: the history is marked as starting at 40 and still loading, and that is
  // what the list has to show.
  if (state == "skeleton") {
    thread.history_start = 40;
    thread.loading_history = true;
    return;
  }
  if (state == "long") {
    messages.reserve(10000);
    // Each pass adds a prompt and a reply, so an empty list reaches 10000 messages after 5000
    // turns, the size reserved above. Turns start 60 seconds apart and a reply ends 9 seconds in,
    // so times only go up. Every third turn has the long reply, which mixes tall rows with
    // one-line ones.
    for (std::uint64_t turn = 1; messages.size() < 10000; ++turn) {
      const std::int64_t at = k_sample_time + static_cast<std::int64_t>(turn) * 60;
      messages.push_back(sample(ai::Role::User, "Question " + std::to_string(turn), std::to_string(turn) + ":prompt:msg-" + std::to_string(turn),
                                at, 0));
      messages.push_back(sample(ai::Role::Assistant, turn % 3 == 0 ? std::string(k_reply) : "Answer " + std::to_string(turn),
                                std::to_string(turn) + ":a", at + 5, at + 9));
    }
    // Opens the list at its newest message, with the rest of the rows above it.
    thread.timeline.scroll_to_bottom();
    return;
  }
  // From here on each state has this prompt as its first message.
  messages.push_back(sample(ai::Role::User, "Make the parser faster and show me the numbers.", "1:prompt:msg-1", k_sample_time, 0));
  std::vector<ai::ActivityEntry>& steps = thread.activities.mut();
  if (state == "streaming") {
    thread.busy = true;
    thread.turn = 1;
    thread.status = "Responding";
    // No start time: the elapsed-time part reads the clock, and a picture
    // must not change with it.
    thread.turn_started = 0;
    steps.push_back(activity(1, 1, "t1", protocol::ActivityKind::Command, "cargo bench", protocol::ActivityState::Completed));
    // The first 150 bytes end inside the table's header row, at "| Case | Before | Af", so the
    // list has to draw a table that has only begun to arrive. The end time of 0 keeps the reply
    // open, in line with `busy`.
    messages.push_back(sample(ai::Role::Assistant, std::string(k_reply).substr(0, 150), "1:a", k_sample_time + 4, 0));
    return;
  }
  steps.push_back(activity(1, 1, "t1", protocol::ActivityKind::Command, "cargo bench", protocol::ActivityState::Completed));
  steps.push_back(activity(1, 1, "t2", protocol::ActivityKind::File, "src/parser.rs", protocol::ActivityState::Completed));
  messages.push_back(sample(ai::Role::Assistant, "Benchmarks first.", "1:a1", k_sample_time + 3, 0));
  // Position 2 puts this step between the two replies, so the turn's work falls into two groups.
  // Only the step failed: the turn itself is marked completed below.
  steps.push_back(activity(1, 2, "t3", protocol::ActivityKind::Test, "cargo test", protocol::ActivityState::Failed));
  messages.push_back(sample(ai::Role::Assistant, k_reply, "1:a2", k_sample_time + 20, k_sample_time + 95));
  thread.last_outcome = protocol::TurnStatus::Completed;
  // Opens turn 1, the turn the steps above belong to; in the other states it is left as the list
  // shows it by default.
  if (state == "work-groups")
    thread.open_turns.insert(1);
  // Adds a second turn for the confirmation to act on: `action_turn` names turn 2, the one just
  // added.
  if (state == "rewind-confirm") {
    messages.push_back(sample(ai::Role::User, "Now do the same for the lexer.", "2:prompt:msg-2", k_sample_time + 200, 0));
    messages.push_back(sample(ai::Role::Assistant, "Done: the lexer is 2× faster.", "2:a", k_sample_time + 205,
                              k_sample_time + 230));
    thread.prompt_action = ai::fork::PromptAction::ConfirmRewind;
    thread.action_turn = 2;
  }
}

// Shared by the three functions below. The panel is observed before the frame is wrapped in the
// Root, so a change made once the root exists is not missed.
AnyView transcript_root(Entity<Ai> panel, bool sidebar, Window& window, App& app) {
  Entity<TranscriptFrame> frame = app.new_entity<TranscriptFrame>([&](Context<TranscriptFrame>& cx) {
    TranscriptFrame made{panel, {}, sidebar};
    made.watch = cx.observe(panel, [](TranscriptFrame&, Entity<Ai>, Context<TranscriptFrame>& cx) { cx.notify(); });
    return made;
  });
  AnyView view(std::move(frame));
  return AnyView(app.new_entity<fendrel_base::root::Root>(
      [&](Context<fendrel_base::root::Root>& cx) { return fendrel_base::root::Root(std::move(view), window, cx); }));
}

}  // namespace

AnyView make_transcript(std::string_view state, Window& window, App& app) {
  std::shared_ptr<desktop::testing::FakeEngine> engine = desktop::testing::FakeEngine::make();
  // Used twice: the panel's own sidebar flag and the frame's layout have to agree, and only the
  // forked state has a second thread to list.
  const bool sidebar = state == "forked";
  Entity<Ai> panel = app.new_entity<Ai>([&](Context<Ai>& cx) {
    Ai made = Ai::make("/home/ann/web", engine, std::nullopt, window, cx);
    made.sidebar_visible = sidebar;
    return made;
  });
  // Done once the entity exists, because forking needs the panel's own context.
  panel.update(app, [&](Ai& ai, Ai::Cx& cx) { transcript_state(ai, state, window, cx); });
  return transcript_root(std::move(panel), sidebar, window, app);
}

// For a panel the caller has filled. The thread list is left out whatever the panel's own sidebar
// flag says.
AnyView message_list_view(Entity<Ai> panel, Window& window, App& app) {
  return transcript_root(std::move(panel), false, window, app);
}

// The thread is on Codex with a session and one finished turn, and the question is about handing
// it to Claude. It is asked in a deferred call, which runs after transcript_root below has built
// the root and finds the thread at index 0.
AnyView make_handoff_dialog(Window& window, App& app) {
  std::shared_ptr<desktop::testing::FakeEngine> engine = desktop::testing::FakeEngine::make();
  Entity<Ai> panel = app.new_entity<Ai>([&](Context<Ai>& cx) {
    Ai made = Ai::make("/home/ann/web", engine, std::nullopt, window, cx);
    made.sidebar_visible = false;
    ai::Thread& thread = made.threads[0];
    thread.provider = protocol::Provider::Codex;
    thread.session_id = "sample-session";
    thread.turn = 1;
    // Prompt, one step and a finished reply, all in turn 1, so the thread has a conversation to
    // hand over.
    thread.messages.mut() = {
        sample(ai::Role::User, "Make the parser faster and show me the numbers.", "1:prompt:msg-1", k_sample_time, 0),
        sample(ai::Role::Assistant, k_reply, "1:a", k_sample_time + 5, k_sample_time + 40)};
    thread.activities.mut() = {activity(1, 1, "t1", protocol::ActivityKind::Command, "cargo bench",
                                        protocol::ActivityState::Completed)};
    // The dialog layer exists once the root does.
    cx.defer_in(window, [](Ai& ai, Window& w, Ai::Cx& pcx) { ai.ask_handoff(0, protocol::Provider::Claude, std::nullopt, w, pcx); });
    return made;
  });
  return transcript_root(std::move(panel), false, window, app);
}

}  // namespace desktop::gallery
