// Forks of Pi conversations: the choice of the fork point within a session's
// entries and the fork exchange at start-up.
#include <gtest/gtest.h>

#include "engine/providers/pi/wire.h"
#include "providers/pi/pi_fixture.h"

namespace engine::test {
namespace {

using providers::pi::fork_point;
using providers::pi::ForkPoint;

// Root, U1, A1 (end of turn 1), U2, A2 (leaf).
constexpr std::string_view k_two_turns = R"({"leafId":"A2","entries":[
  {"type":"session","id":"R"},
  {"type":"message","id":"U1","parentId":"R","message":{"role":"user"}},
  {"type":"message","id":"A1","parentId":"U1","message":{"role":"assistant"}},
  {"type":"message","id":"U2","parentId":"A1","message":{"role":"user"}},
  {"type":"message","id":"A2","parentId":"U2","message":{"role":"assistant"}}]})";

// The branch is the chain of parentId links from the leaf back to the target. For target A1 it
// runs A2, U2, A1, and U2 is the user message next after A1, so the fork is made there. With no
// user message in between, the session is cloned whole.
TEST(PiForkPoint, FirstUserMessageAfterTheTargetOnTheLeafsBranch) {
  struct Case {
    std::string data;
    std::string target;
    // An empty {} in the table is the default ForkPoint, meaning that no fork point was found; a
    // clone names no entry.
    ForkPoint expected;
    std::string why;
  };
  // In the branch case the chain is B2, X, U1 and does not meet A1, though A1 is among the
  // entries. In the second loop case it is A, B: the target B is itself a user message, but only
  // entries after the target count, and A is none, so the result is a clone.
  const Case cases[] = {
      {std::string(k_two_turns), "A1", {ForkPoint::Kind::Fork, "U2"}, "the next turn's message is dropped"},
      {std::string(k_two_turns), "A2", {ForkPoint::Kind::Clone, ""}, "the leaf clones"},
      {std::string(k_two_turns), "R", {ForkPoint::Kind::Fork, "U1"}, "from the root"},
      {R"({"leafId":"M","entries":[{"id":"U1","type":"message","message":{"role":"user"}},
          {"id":"A1","parentId":"U1","type":"message","message":{"role":"assistant"}},
          {"id":"M","parentId":"A1","type":"model_change"}]})",
       "A1", {ForkPoint::Kind::Clone, ""}, "only non-user entries follow"},
      {R"({"leafId":"B2","entries":[{"id":"U1","type":"message","message":{"role":"user"}},
          {"id":"A1","parentId":"U1","type":"message","message":{"role":"assistant"}},
          {"id":"X","parentId":"U1","type":"message","message":{"role":"assistant"}},
          {"id":"B2","parentId":"X","type":"message","message":{"role":"user"}}]})",
       "A1", {}, "the target is on another branch"},
      {R"({"leafId":"A2"})", "A1", {}, "no entries"},
      {R"({"leafId":"A","entries":[{"id":"A","parentId":"B"},{"id":"B","parentId":"A"}]})", "C", {},
       "a loop of parents ends"},
      {R"({"leafId":"A","entries":[{"id":"A","parentId":"B"},{"id":"B","parentId":"A","type":"message","message":{"role":"user"}}]})",
       "B", {ForkPoint::Kind::Clone, ""}, "a loop never makes the target's child a user message of its own past"},
      {R"({"entries":[{"id":"A"}]})", "A", {}, "no leaf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(fork_point(parse(c.data), c.target), c.expected);
  }
}

// Paths are compared as text once backslashes are turned into slashes: case counts and "." parts
// are not resolved. A model without a string id, or one that is not an object, gives an empty
// name.
TEST(PiForkPoint, SmallHelpers) {
  EXPECT_TRUE(providers::pi::same_file("C:\\a\\b", "C:/a/b"));
  EXPECT_FALSE(providers::pi::same_file("/a/B", "/a/b"));
  EXPECT_FALSE(providers::pi::same_file("/a/./b", "/a/b"));
  EXPECT_EQ(providers::pi::model_id(parse(R"({"provider":"a","id":"b/c"})")), "a/b/c");
  EXPECT_EQ(providers::pi::model_id(parse(R"({"provider":"a","id":3})")), "");
  EXPECT_EQ(providers::pi::model_id(parse(R"("a/b")")), "");
}

// The driver of a forking chat through its fork exchange; the data of
// get_entries given, the effects of its response returned.
struct Forking {
  // The path of the old session is what the driver resumes, and the empty options ask for no
  // change of model or thinking level.
  Pi pi{std::string("/s/old.jsonl"), 1, protocol::SessionOptions{}};
  Effects entries_request;

  explicit Forking(std::string target) {
    // The target is set before start-up begins, so the answer to get_state leads to get_entries
    // and not to the session event.
    pi.set_fork_target(std::move(target));
    Effects first = pi.initialize(prompt("hi"));
    // Pi first reports the old file, which has to pass the resume check before the fork.
    entries_request = read(pi, ok(last_id(first), parse(R"({"sessionFile":"/s/old.jsonl"})")));
  }
};

TEST(PiFork, StartsFromTheRightEntryThenChecksTheNewSession) {
  Forking forking("A1");
  ASSERT_EQ(pi_kinds(forking.entries_request), (std::vector<std::string>{"write:get_entries"}))
      << "no session event before the fork";
  Effects fork = read(forking.pi, ok(last_id(forking.entries_request), parse(k_two_turns)));
  // The target is A1, but the command names U2, the first message that the new conversation leaves
  // out.
  ASSERT_EQ(json::dump(writes(fork).at(0)), R"({"type":"fork","entryId":"U2","id":"tvr-3"})");
  // A fork that was not cancelled leads to a second get_state, since the first answer describes
  // the old session.
  Effects state = read(forking.pi, ok("tvr-3", parse(R"({"cancelled":false})")));
  ASSERT_EQ(pi_kinds(state), (std::vector<std::string>{"write:get_state"}));
  // The new session has another file; it is no longer checked against the old one.
  Effects checked = read(forking.pi, ok(last_id(state), parse(R"({"sessionFile":"/s/new.jsonl"})")));
  // The session event is sent only now, with the new file as its id, and the guard check follows
  // as in any other start-up.
  ASSERT_EQ(pi_kinds(checked), (std::vector<std::string>{"event:session", "write:get_commands"}));
  EXPECT_EQ(events(checked).at(0)["id"], "/s/new.jsonl");
}

TEST(PiFork, FailuresEndTheSession) {
  {
    // A2 is the leaf, so the driver clones and sends no entryId. The answer is a successful
    // response, yet cancelled true still ends the session.
    Forking forking("A2");
    Effects clone = read(forking.pi, ok(last_id(forking.entries_request), parse(k_two_turns)));
    ASSERT_EQ(json::dump(writes(clone).at(0)), R"({"type":"clone","id":"tvr-3"})");
    EXPECT_EQ(read_error(forking.pi, ok("tvr-3", parse(R"({"cancelled":true})"))),
              "A Pi extension cancelled the fork of this conversation.");
  }
  {
    // No entry has this id, so the driver gives up before it writes a fork or clone command.
    Forking forking("gone");
    EXPECT_EQ(read_error(forking.pi, ok(last_id(forking.entries_request), parse(k_two_turns))),
              "Pi could not fork this conversation: its session no longer has that turn.");
  }
  {
    // At the end of a turn a refused get_entries is passed over; here the fork cannot be placed
    // without the entries, so it is an error.
    Forking forking("A1");
    EXPECT_EQ(read_error(forking.pi, refused(last_id(forking.entries_request), "disk")),
              "Pi could not fork this conversation: disk");
  }
  {
    Forking forking("A1");
    (void)read(forking.pi, ok(last_id(forking.entries_request), parse(k_two_turns)));
    // The fork command itself is refused, under the same opening words as a refused get_entries.
    EXPECT_EQ(read_error(forking.pi, refused("tvr-3", "no")), "Pi could not fork this conversation: no");
  }
}

}  // namespace
}  // namespace engine::test
