// The accessibility builder on its own: nesting, refused duplicates, the
// end-of-frame repairs with their log texts, the focus and active-descendant
// rules, the connected/disconnected frames and the debug capture.
#include "fendrel/a11y/a11y.h"

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/test_app_context.h"

namespace fendrel {
namespace {

using testing::CapturedLogs;

// Records every log line for the builder's own target.
class A11yLogs {
 public:
  // m_logs has to stay declared before m_previous: members are initialised in declaration order,
  // and set_log_sink must receive a sink that already exists. Its return value is the sink that
  // was active before.
  A11yLogs() : m_logs(std::make_shared<CapturedLogs>()), m_previous(set_log_sink(m_logs)) {}
  // Puts the earlier sink back, so nested instances have to go in reverse order of construction.
  // Scoping one to a loop body restores the sink after each iteration.
  ~A11yLogs() { set_log_sink(m_previous); }
  // Filters by the builder's log target as well as by level, so lines logged elsewhere cannot
  // disturb the exact list comparisons in the tests.
  std::vector<std::string> at(LogLevel level) const { return m_logs->messages(level, k_a11y_log_target); }

 private:
  std::shared_ptr<CapturedLogs> m_logs;
  std::shared_ptr<LogSink> m_previous;
};

A11yNode a11y_button() { return A11yNode(A11yRole::Button); }

// Keeps the order of the update, because the tests check the order in which nodes are emitted and
// not just which ones are there.
std::vector<A11yNodeId> ids_of(const A11yTreeUpdate& update) {
  std::vector<A11yNodeId> ids;
  for (const auto& entry : update.nodes)
    ids.push_back(entry.first);
  return ids;
}

// A node missing from the update and a node without a children list both give an empty vector. A
// test that must tell them apart has to call find itself.
std::vector<A11yNodeId> children_of(const A11yTreeUpdate& update, A11yNodeId id) {
  const A11yNode* node = update.find(id);
  return node && node->children ? *node->children : std::vector<A11yNodeId>{};
}

// DebugCaptureKeepsTheLastFrame expects these numbers back as viewport width 320, height 200, 3
// tab stops and scale factor 2, so change both together.
A11yFrameStats a11y_stats() { return {320, 200, 3, 2}; }

TEST(A11yBuilder, FrameWithoutNodesHoldsTheTitledRootFocused) {
  A11y a11y(false, SharedString("Notes"));
  a11y.begin_frame();
  const A11yTreeUpdate update = a11y.end_frame(a11y_stats());
  // The root has id 0 and is emitted even when nothing was pushed; with no focus claim, the focus
  // falls to it as well.
  ASSERT_EQ(ids_of(update), std::vector<A11yNodeId>{0});
  EXPECT_EQ(update.nodes[0].second.role, A11yRole::Window);
  EXPECT_EQ(update.nodes[0].second.label, "Notes");
  EXPECT_EQ(update.focus, 0u);
  ASSERT_TRUE(update.tree);
  EXPECT_EQ(update.tree->root, 0u);
  EXPECT_FALSE(update.tree->toolkit_name);

  A11y untitled(false, std::nullopt);
  untitled.begin_frame();
  // Without a title the label stays unset; no default text is put in its place.
  EXPECT_FALSE(untitled.end_frame(a11y_stats()).nodes[0].second.label);
}

TEST(A11yBuilder, NestsChildrenInPushOrderAndListsDescendantsFirst) {
  A11y a11y(false, std::nullopt);
  a11y.begin_frame();
  A11yNodeBuilder& builder = a11y.builder();
  // Node 10 stays open across the next two pushes, so 11 and 12 become its children. Node 20 is
  // pushed after 10 was popped and therefore lands under the root.
  ASSERT_TRUE(builder.push(10, a11y_button()));
  ASSERT_TRUE(builder.push(11, a11y_button()));
  builder.pop();
  ASSERT_TRUE(builder.push(12, a11y_button()));
  builder.pop();
  builder.pop();
  ASSERT_TRUE(builder.push(20, a11y_button()));
  builder.pop();
  const A11yTreeUpdate update = a11y.end_frame(a11y_stats());
  // Nodes are listed in the order they close: 11 and 12 before their parent 10, then 20, and the
  // root last, since only end_frame closes it. The children lists below keep push order instead.
  EXPECT_EQ(ids_of(update), (std::vector<A11yNodeId>{11, 12, 10, 20, 0}));
  EXPECT_EQ(children_of(update, 0), (std::vector<A11yNodeId>{10, 20}));
  EXPECT_EQ(children_of(update, 10), (std::vector<A11yNodeId>{11, 12}));
}

TEST(A11yBuilder, DuplicateIdIsRefusedAndItsChildrenJoinTheOpenNode) {
  A11yLogs logs;
  A11y a11y(false, std::nullopt);
  a11y.begin_frame();
  A11yNodeBuilder& builder = a11y.builder();
  ASSERT_TRUE(builder.push(5, a11y_button()));
  builder.pop();
  ASSERT_TRUE(builder.push(6, A11yNode(A11yRole::List)));
  A11yNode second(A11yRole::Label);
  second.label = "dropped";
  // A false return means that nothing was opened, so the caller must not pop for it.
  EXPECT_FALSE(builder.push(5, std::move(second)));
  // The refused element's child attaches to node 6, which is still open.
  ASSERT_TRUE(builder.push(7, a11y_button()));
  // Two pops for three pushes: one closes 7 and one closes 6. The refused push of 5 has none, and
  // the empty error list below confirms that the stack was balanced.
  builder.pop();
  builder.pop();
  const A11yTreeUpdate update = a11y.end_frame(a11y_stats());
  EXPECT_EQ(ids_of(update), (std::vector<A11yNodeId>{5, 7, 6, 0}));
  EXPECT_EQ(children_of(update, 6), std::vector<A11yNodeId>{7});
  // The first push of an id wins: node 5 is still the unlabelled button, and nothing of the
  // refused label node was merged into it.
  EXPECT_EQ(update.find(5)->role, A11yRole::Button);
  EXPECT_FALSE(update.find(5)->label);
  EXPECT_TRUE(logs.at(LogLevel::Error).empty());
}

TEST(A11yBuilder, UnclosedPushIsClosedAndLogged) {
  A11yLogs logs;
  A11y a11y(false, std::nullopt);
  a11y.begin_frame();
  ASSERT_TRUE(a11y.builder().push(3, a11y_button()));
  ASSERT_TRUE(a11y.builder().push(4, a11y_button()));
  // This closes 4 only. Node 3 and the root are still open at the end of the frame, hence the 2
  // against the expected 1 in the log text. The repair then closes 3, which still reaches the
  // update after its child.
  a11y.builder().pop();
  const A11yTreeUpdate update = a11y.end_frame(a11y_stats());
  EXPECT_EQ(ids_of(update), (std::vector<A11yNodeId>{4, 3, 0}));
  EXPECT_EQ(logs.at(LogLevel::Error),
            std::vector<std::string>{"a11y: Stack imbalance at end of frame: expected 1 (root), got 2. Some elements "
                                     "may have pushed without popping."});
}

TEST(A11yBuilder, PopWithEmptyStacksDoesNothing) {
  // Built directly and not through begin_frame, so not even a root is on the stack and the first
  // pop already finds it empty.
  A11yNodeBuilder builder;
  builder.pop();
  builder.pop();
  EXPECT_TRUE(builder.finished().empty());
  EXPECT_EQ(builder.depth(), 0u);
}

TEST(A11yBuilder, DanglingChildrenAreStrippedInOrderAndCounted) {
  A11yLogs logs;
  A11y a11y(false, std::nullopt);
  a11y.begin_frame();
  A11yNode list(A11yRole::List);
  // An element wrote its own children list, naming nodes never pushed.
  list.children = std::vector<A11yNodeId>{901, 31, 902, 32, 903};
  ASSERT_TRUE(a11y.builder().push(30, std::move(list)));
  ASSERT_TRUE(a11y.builder().push(31, a11y_button()));
  a11y.builder().pop();
  ASSERT_TRUE(a11y.builder().push(32, a11y_button()));
  a11y.builder().pop();
  a11y.builder().pop();
  const A11yTreeUpdate update = a11y.end_frame(a11y_stats());
  // The nested pushes add 31 and 32 to the five handwritten ids. Stripping 901, 902 and 903 leaves
  // 31, 32, 31, 32: only absent nodes are removed, repeated references stay. The log counts the
  // three stripped ones.
  EXPECT_EQ(children_of(update, 30), (std::vector<A11yNodeId>{31, 32, 31, 32}));
  EXPECT_EQ(logs.at(LogLevel::Error),
            std::vector<std::string>{
                "a11y: Node #30 references 3 children not present in the tree. Stripping invalid child references."});
}

// A frame scripted as steps on the builder: push (id) and pop, focusable
// registration, focus and active-descendant claims.
struct A11yScriptStep {
  // Pop takes no id, so a script writes it as a bare {S::Pop} and the id keeps its default of 0,
  // which the runner ignores.
  enum Kind { Push, Pop, Focusable, Focus, Active } kind;
  A11yNodeId id = 0;
};

// The warnings are the complete list expected at Warn level, in order; an empty list means that
// the frame must stay silent.
struct A11yFocusCase {
  const char* name;
  std::vector<A11yScriptStep> steps;
  A11yNodeId expected_focus;
  std::vector<std::string> warnings;
};

TEST(A11yBuilder, FocusAndActiveDescendantRules) {
  using S = A11yScriptStep;
  // An active descendant counts only when it is claimed while the focused node is still open and
  // already focused. With 1 focused and popped, a claim by 2 comes too late; with 2 claiming
  // before 1 is focused, it comes too early, and the later set_focus does not revive it. The
  // claimed id itself need not lie below the focused node, as the case with id 0 shows.
  const std::vector<A11yFocusCase> cases{
      {"no focus: the root", {{S::Push, 1}, {S::Pop}}, 0, {}},
      {"focused node", {{S::Push, 1}, {S::Focusable, 1}, {S::Focus, 1}, {S::Pop}}, 1, {}},
      {"second focus wins with a warning",
       {{S::Push, 1}, {S::Focusable, 1}, {S::Focus, 1}, {S::Pop}, {S::Push, 2}, {S::Focusable, 2}, {S::Focus, 2}, {S::Pop}},
       2,
       {"a11y: set_focus called more than once in a single frame; using last-wins (#2)"}},
      {"focus without set_focusable warns but holds",
       {{S::Push, 1}, {S::Focus, 1}, {S::Pop}},
       1,
       {"a11y: set_focus called for a node that was not registered with set_focusable (#1)"}},
      {"active descendant inside the focused node",
       {{S::Push, 1}, {S::Focusable, 1}, {S::Focus, 1}, {S::Push, 2}, {S::Active, 2}, {S::Pop}, {S::Pop}},
       2,
       {}},
      {"active descendant outside the focused subtree is ignored",
       {{S::Push, 1}, {S::Focusable, 1}, {S::Focus, 1}, {S::Pop}, {S::Push, 2}, {S::Active, 2}, {S::Pop}},
       1,
       {}},
      {"active descendant claimed before set_focus is ignored",
       {{S::Push, 1}, {S::Push, 2}, {S::Active, 2}, {S::Pop}, {S::Focusable, 1}, {S::Focus, 1}, {S::Pop}},
       1,
       {}},
      {"the focused node cannot be its own active descendant",
       {{S::Push, 1}, {S::Focusable, 1}, {S::Focus, 1}, {S::Active, 1}, {S::Pop}},
       1,
       {"a11y: set_active_descendant called on the focused node (#1)"}},
      {"last active descendant wins with a warning",
       {{S::Push, 1}, {S::Focusable, 1}, {S::Focus, 1}, {S::Push, 2}, {S::Active, 2}, {S::Pop}, {S::Push, 3},
        {S::Active, 3}, {S::Pop}, {S::Pop}},
       3,
       {"a11y: multiple nodes claimed the active descendant this frame; using last-wins (#3)"}},
      {"an active descendant of 0 focuses the root",
       {{S::Push, 1}, {S::Focusable, 1}, {S::Focus, 1}, {S::Push, 2}, {S::Active, 0}, {S::Pop}, {S::Pop}},
       0,
       {}},
  };
  for (const A11yFocusCase& test : cases) {
    SCOPED_TRACE(test.name);
    // A fresh log and a fresh builder for each case, so that warnings and focus claims cannot
    // carry over into the next one.
    A11yLogs logs;
    A11y a11y(false, std::nullopt);
    a11y.begin_frame();
    for (const A11yScriptStep& step : test.steps) {
      switch (step.kind) {
        case S::Push:
          a11y.builder().push(step.id, a11y_button());
          break;
        case S::Pop:
          a11y.builder().pop();
          break;
        case S::Focusable:
          // The focus id takes its first number from the node id, so node 2 registers as
          // FocusId{2, 1} and the nodes of one script never share a focus id.
          a11y.set_focusable(step.id, FocusId{static_cast<std::uint32_t>(step.id), 1});
          break;
        case S::Focus:
          a11y.set_focus(step.id);
          break;
        case S::Active:
          a11y.set_active_descendant(step.id);
          break;
      }
    }
    // The frame is finished before the logs are read, so warnings count whether they are raised by
    // a step or by end_frame.
    EXPECT_EQ(a11y.end_frame(a11y_stats()).focus, test.expected_focus);
    EXPECT_EQ(logs.at(LogLevel::Warn), test.warnings);
    EXPECT_TRUE(logs.at(LogLevel::Error).empty());
  }
}

TEST(A11yBuilder, UnexposedFocusIsNotedOncePerFocusChange) {
  A11yLogs logs;
  A11y a11y(false, std::nullopt);
  // Both numbers show up in the expected note, where FocusId{7, 1} is printed as 7v1.
  const FocusId unexposed{7, 1};
  const std::string note =
      "a11y: focused element (FocusId(7v1)) has no accessibility node (it has an id but no role); assistive "
      "technology will announce the whole window instead. Give it both an `.id(...)` and a `.role(...)` to expose "
      "it.";
  // Runs one whole frame in which the focused id is registered but has no node, and returns the
  // focus that the update reports: the root, 0.
  auto frame_with_unexposed_focus = [&] {
    a11y.begin_frame();
    // Node 40 has an id but was never pushed (no role).
    a11y.set_focusable(40, unexposed);
    a11y.set_focus(40);
    return a11y.end_frame(a11y_stats()).focus;
  };
  EXPECT_EQ(frame_with_unexposed_focus(), 0u);
  EXPECT_EQ(frame_with_unexposed_focus(), 0u);
  // Two frames with the same unexposed focus give a single note, so the builder remembers across
  // frames which focus it has already reported.
  EXPECT_EQ(logs.at(LogLevel::Info), std::vector<std::string>{note});
  // Focus on an exposed node in between: the note comes again.
  a11y.begin_frame();
  a11y.builder().push(41, a11y_button());
  a11y.set_focusable(41, FocusId{8, 1});
  a11y.set_focus(41);
  a11y.builder().pop();
  // The exposed focus clears that memory, which is why the next unexposed frame logs the same text
  // a second time.
  EXPECT_EQ(a11y.end_frame(a11y_stats()).focus, 41u);
  EXPECT_EQ(frame_with_unexposed_focus(), 0u);
  EXPECT_EQ(logs.at(LogLevel::Info), (std::vector<std::string>{note, note}));
}

TEST(A11yBuilder, UpdatesLeaveOnlyWhileAClientIsConnected) {
  A11y a11y(false, std::nullopt);
  // Nobody connected: no tree built, nothing to send.
  EXPECT_FALSE(a11y.start_frame());
  // finish_frame may be called even when start_frame answered false; it then has no update to hand
  // over.
  EXPECT_FALSE(a11y.finish_frame(a11y_stats()));
  // Connected for the whole frame.
  a11y.active_flag()->store(true);
  EXPECT_TRUE(a11y.start_frame());
  EXPECT_TRUE(a11y.finish_frame(a11y_stats()));
  // The client leaves during the frame: the tree is built but dropped.
  EXPECT_TRUE(a11y.start_frame());
  a11y.builder().push(9, a11y_button());
  a11y.builder().pop();
  // Cleared between start_frame and finish_frame, which shows that finish_frame reads the flag
  // again and does not rely on the earlier answer.
  a11y.active_flag()->store(false);
  EXPECT_FALSE(a11y.finish_frame(a11y_stats()));
  // The root and node 9. The debug record is filled although the update was not handed out.
  EXPECT_EQ(a11y.debug().last_update.nodes.size(), 2u);
  // A disabled window never builds one.
  A11y disabled(true, std::nullopt);
  // The disabled setting from the constructor outranks the flag: even with a client connected, no
  // frame starts.
  disabled.active_flag()->store(true);
  EXPECT_FALSE(disabled.start_frame());
  EXPECT_FALSE(disabled.finish_frame(a11y_stats()));
}

TEST(A11yBuilder, DebugCaptureKeepsTheLastFrame) {
  A11y a11y(false, SharedString("Tavrolith"));
  // Two identical frames, so that the counter has to reach 2 and the captured frame has to be the
  // second one.
  for (int frame = 0; frame < 2; ++frame) {
    a11y.begin_frame();
    a11y.builder().push(50, a11y_button());
    a11y.set_focusable(50, FocusId{1, 1});
    a11y.set_focus(50);
    a11y.builder().pop();
    // The update is dropped on purpose; the checks below read what the debug record kept of it.
    static_cast<void>(a11y.end_frame(a11y_stats()));
  }
  const A11yDebug& debug = a11y.debug();
  EXPECT_EQ(debug.frame_counter, 2u);
  EXPECT_EQ(debug.focus, 50u);
  EXPECT_FALSE(debug.active_descendant);
  EXPECT_EQ(debug.last_update.focus, 50u);
  ASSERT_TRUE(debug.last_frame);
  const CapturedFrame& frame = *debug.last_frame;
  EXPECT_EQ(frame.frame, 2u);
  // Counts the root along with node 50.
  EXPECT_EQ(frame.node_count, 2u);
  // Comes from the stats passed to end_frame and not from the tree, where a single node was
  // registered as focusable.
  EXPECT_EQ(frame.tab_stop_count, 3u);
  EXPECT_EQ(frame.viewport_width, 320);
  EXPECT_EQ(frame.viewport_height, 200);
  EXPECT_EQ(frame.scale_factor, 2);
  EXPECT_EQ(frame.title->view(), "Tavrolith");
  // Demands milliseconds and a numeric offset such as +02:00; a timestamp ending in Z would not
  // match.
  EXPECT_TRUE(std::regex_match(frame.timestamp,
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)")))
      << frame.timestamp;
}

}  // namespace
}  // namespace fendrel
