// Command lines: what the desktop writes, what the engine reads, and what the
// engine refuses, with which message.
#include "engine/protocol/command.h"

#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "protocol/golden_commands.h"

namespace engine::protocol {
namespace {

using golden::golden_commands;

// The message without its " at line L column C" ending, or a note that the
// ending is missing (which fails the comparison that follows).
std::string without_line_and_column(const std::string& message) {
  std::size_t at = message.rfind(" at line ");
  // The column is looked for from the line part onwards, so both have to be there in that order.
  // The numbers after them are not checked.
  if (at == std::string::npos || message.find(" column ", at) == std::string::npos)
    return "no position in: " + message;
  return message.substr(0, at);
}

// Turns either outcome into text that can be compared with an expected message. A line that
// decodes against expectation yields, for example, "decoded as stop", so the comparison fails and
// names the variant, and error() is called only when there is an error.
std::string refusal_of(std::string_view line) {
  auto command = decode_command(line);
  if (command)
    return "decoded as " + std::string(tag(*command));
  return without_line_and_column(command.error().message);
}

// The 23 tags in the order in which the decoder's unknown-variant message lists them. The text is
// compared exactly, so a command that is added, renamed or moved there has to change here too.
constexpr std::string_view k_all_tags =
    "`reconnect`, `check_capabilities`, `check_providers`, `send`, `stop`, `steer`, `respond`, "
    "`stop_agent`, `context_usage`, `close_page`, `close_chat`, `fork`, `rewind`, `list_sessions`, "
    "`list_folders`, `open_session`, `provider_action`, `account_sign_in`, `account_code`, "
    "`account_cancel`, `account_check`, `read_limits`, `shutdown`";

// Collects the variant index of each golden command. Repeated variants fall together in the set,
// so its size reaches the number of alternatives only when each has at least one golden line. The
// two golden tests that follow depend on this for their coverage.
TEST(CommandGoldenTest, CoversEveryVariant) {
  std::set<std::size_t> seen;
  for (const auto& golden : golden_commands())
    seen.insert(golden.command.index());
  EXPECT_EQ(seen.size(), std::variant_size_v<Command>);
  // The count is written out as well, so adding or removing a command fails here until the number
  // is changed.
  EXPECT_EQ(std::variant_size_v<Command>, 23u);
}

// The comparison is byte for byte, so it pins key order, spacing and which defaulted members are
// written. The tag check includes the closing quote, which keeps `stop` from passing for a line
// that begins with `stop_agent`.
TEST(CommandGoldenTest, DesktopWritesTheExactLine) {
  for (const auto& golden : golden_commands()) {
    SCOPED_TRACE(golden.line);
    auto line = encode_command(golden.command);
    // The fatal check has to come before the dereference, since a failed result holds no line. The
    // text after << is evaluated only when the check fails, so error() is not reached on success.
    ASSERT_TRUE(line) << line.error().message;
    EXPECT_EQ(*line, golden.line);
    // The tag names the variant that was written.
    EXPECT_TRUE(golden.line.starts_with(R"({"type":")" + std::string(tag(golden.command)) + "\""));
  }
}

// Goes from line to command, compares the command, and then goes back from the decoded command to
// the line.
TEST(CommandGoldenTest, EngineReadsBackFieldForField) {
  for (const auto& golden : golden_commands()) {
    SCOPED_TRACE(golden.line);
    auto command = decode_command(golden.line);
    ASSERT_TRUE(command) << command.error().message;
    EXPECT_EQ(*command, golden.command);
    // Equality of options and attachments forgives path spelling; the text
    // written again does not.
    EXPECT_EQ(*encode_command(*command), golden.line);
  }
}

// Lines that the desktop never writes but the engine must still take.
TEST(CommandDecodeTest, LenientForms) {
  using namespace command;
  // Members that `expected` leaves out keep their defaults, so each row also states what the
  // decoder must fill in for keys that the line does not have.
  struct Case {
    std::string_view line;
    Command expected;
    const char* why;
  };
  // In the array form the tag comes first and the members follow by position: in the last row
  // [1,2] is the chat and 3 the turn, then come provider, folder and text. Send has 9 members, so
  // the four after `text` take their defaults. An enumeration may also be an object with one key,
  // whose value is null or an empty object; the `provider_action` row has one of each.
  const Case cases[] = {
      {R"({"type":"send","chat":{"page":1,"thread":2},"turn":1,"provider":"codex","cwd":"/p","text":"hi"})",
       Send{.chat = {1, 2}, .turn = 1, .provider = Provider::Codex, .cwd = "/p", .text = "hi"},
       "defaulted and optional keys of a send may be left out"},
      {R"({"type":"send","chat":{"page":1,"thread":2},"turn":1,"provider":"codex","cwd":"/p","text":"hi","resume":null})",
       Send{.chat = {1, 2}, .turn = 1, .provider = Provider::Codex, .cwd = "/p", .text = "hi"},
       "null is absent for an optional key"},
      {R"({"fork":"f","options":{},"text":"","cwd":"","provider":"pi","turn":0,"chat":[4,5],"type":"send"})",
       Send{.chat = {4, 5}, .provider = Provider::Pi, .fork = "f"},
       "any key order, the tag last, a chat in its array form"},
      {R"({"type":"respond","chat":{"page":1,"thread":2},"turn":4,"request_id":"r1","allow":true})",
       Respond{.chat = {1, 2}, .turn = 4, .request_id = "r1", .allow = true},
       "session false, no rule, no answers"},
      {R"({"type":"respond","chat":{"page":1,"thread":2},"turn":4,"request_id":"r1","allow":false,"rule":0})",
       Respond{.chat = {1, 2}, .turn = 4, .request_id = "r1", .rule = 0}, "rule 0 picks the first entry"},
      {R"({"type":"check_providers","page":1,"check":9,"cwd":"/p"})",
       CheckProviders{.page = 1, .check = 9, .cwd = "/p"}, "accounts may be left out"},
      {R"({"type":"check_providers","page":1,"check":9,"cwd":"/p","accounts":[]})",
       CheckProviders{.page = 1, .check = 9, .cwd = "/p"}, "an empty list of pairs"},
      {R"({"type":"check_providers","page":1,"check":9,"cwd":"/p","accounts":[["claude","/a"]]})",
       CheckProviders{.page = 1, .check = 9, .cwd = "/p", .accounts = {{Provider::Claude, "/a"}}},
       "one agent and folder pair"},
      {R"({"type":"account_check","page":1,"provider":"codex"})",
       AccountCheck{.page = 1, .provider = Provider::Codex}, "a missing dir is the default account"},
      {R"({"type":"account_check","page":1,"provider":"codex","dir":null})",
       AccountCheck{.page = 1, .provider = Provider::Codex}, "so is a null dir"},
      {R"({"type":"shutdown","page":1})", Shutdown{}, "a variant without fields ignores other keys"},
      {R"({"type":"reconnect","extra":[1,2]})", Reconnect{}, "unknown keys are skipped"},
      {R"({"chat":{"page":1,"thread":2},"type":"stop"})", Stop{.chat = {1, 2}}, "the tag may stand last"},
      {R"({"type":"stop","x":1,"x":{"y":[]},"chat":{"page":1,"thread":2},"x":null})", Stop{.chat = {1, 2}},
       "an unknown key may stand many times"},
      {"{\"type\":\"stop\",\"chat\":{\"page\":1,\"thread\":2}}\r", Stop{.chat = {1, 2}},
       "a carriage return before the line feed is ignored"},
      {" \t{\"type\":\"stop\",\"chat\":{\"page\":1,\"thread\":2}} ", Stop{.chat = {1, 2}},
       "white space around the object"},
      {R"({"type":"provider_action","page":1,"provider":{"omp":null},"action":{"sign_out":{}}})",
       command::ProviderAction{.page = 1, .provider = Provider::Omp, .action = protocol::ProviderAction::SignOut},
       "enumerations in their one-key object forms"},
      {R"(["stop",{"page":1,"thread":2}])", Stop{.chat = {1, 2}}, "the array form"},
      {R"(["send",[1,2],3,"claude","/p","hi"])",
       Send{.chat = {1, 2}, .turn = 3, .provider = Provider::Claude, .cwd = "/p", .text = "hi"},
       "the array form may stop after the last required member"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto command = decode_command(c.line);
    // ASSERT leaves the whole test, not just this round of the loop, so rows after a refused line
    // do not run. A wrong value only fails the EXPECT below, and the loop goes on.
    ASSERT_TRUE(command) << command.error().message;
    EXPECT_EQ(*command, c.expected);
  }
}

// The rows also mark where leniency ends. Null stands for absence in an optional member such as
// `resume`, but a member with a default, such as `attachments` or `session`, may be missing and
// not null. A repeated key is refused when the variant knows it, while an unknown one may repeat.
TEST(CommandDecodeTest, RefusalsNameWhatIsWrong) {
  struct Case {
    std::string_view line;
    // Owns its text because two of the messages are put together at run time.
    std::string expected;
    const char* why;
  };
  // The message quotes the tag as it was received and then lists the accepted ones, so these two
  // strings differ only in the quoted name.
  const std::string unknown_stop = "unknown variant `Stop`, expected one of " + std::string(k_all_tags);
  const std::string unknown_ping = "unknown variant `ping`, expected one of " + std::string(k_all_tags);
  // Array lengths do not count the tag: "send" followed by a chat has length 1 of 9. Too few and
  // too many elements are worded differently: a pair of one gives "expected a tuple of size 2", a
  // pair of three "expected 2 elements in sequence". A whole number past u64 is treated as
  // floating point, so it gets a type error, while -1 gets a value error.
  const Case cases[] = {
      {R"({"type":"Stop","chat":{"page":1,"thread":2}})", unknown_stop, "tags are case-sensitive"},
      {R"({"type":"ping"})", unknown_ping, "a tag that is not one of the 23"},
      {R"({"type":"stop","type":"stop","chat":{"page":1,"thread":2}})", "duplicate field `type`",
       "the tag twice"},
      {R"({})", "missing field `type`", "no tag"},
      {R"({"chat":{"page":1,"thread":2}})", "missing field `type`", "no tag among fields"},
      {R"({"type":5})", "invalid type: integer `5`, expected variant identifier", "a tag that is no string"},
      {R"("send")", R"(invalid type: string "send", expected internally tagged enum Command)", "a string"},
      {"12", "invalid type: integer `12`, expected internally tagged enum Command", "a number"},
      {"true", "invalid type: boolean `true`, expected internally tagged enum Command", "true"},
      {"false", "invalid type: boolean `false`, expected internally tagged enum Command", "false"},
      {"null", "invalid type: null, expected internally tagged enum Command", "null"},
      {R"({"type":"send","chat":{"page":1,"thread":2},"turn":1,"provider":"codex","cwd":"/p","text":"hi","attachments":null})",
       "invalid type: null, expected a sequence", "null is no default for a defaulted list"},
      {R"({"type":"send","chat":{"page":1,"thread":2},"turn":1,"provider":"codex","cwd":"/p","text":"hi","options":null})",
       "invalid type: null, expected struct SessionOptions", "nor for defaulted options"},
      {R"({"type":"send","chat":{"page":1,"thread":2},"turn":1,"provider":"codex","cwd":"/p","text":"a","text":"a"})",
       "duplicate field `text`", "a field twice, even with equal values"},
      {R"({"type":"send","chat":{"page":1,"thread":2},"turn":1,"provider":"codex","text":"hi"})",
       "missing field `cwd`", "a required path"},
      {R"({"type":"send","chat":{"page":1},"turn":1,"provider":"codex","cwd":"/p","text":"hi"})",
       "missing field `thread`", "a chat without its thread"},
      {R"({"type":"send","chat":null,"turn":1,"provider":"codex","cwd":"/p","text":"hi"})",
       "invalid type: null, expected struct ChatId", "a null chat"},
      {R"({"type":"send","chat":{"page":1,"thread":2},"turn":1,"provider":"Codex","cwd":"/p","text":"hi"})",
       "unknown variant `Codex`, expected one of `codex`, `claude`, `cursor`, `grok`, `antigravity`, `pi`, "
       "`omp`, `opencode`, `muse`",
       "agent names are lower case"},
      {R"({"type":"send","chat":{"page":1,"thread":2},"turn":1,"provider":"codex","cwd":7,"text":"hi"})",
       "invalid type: integer `7`, expected path string", "a path is a string"},
      {R"({"type":"respond","chat":{"page":1,"thread":2},"turn":4,"request_id":"r1"})", "missing field `allow`",
       "allow is required"},
      {R"({"type":"respond","chat":{"page":1,"thread":2},"turn":4,"request_id":"r1","allow":"true"})",
       R"(invalid type: string "true", expected a boolean)", "a boolean is not a string"},
      {R"({"type":"respond","chat":{"page":1,"thread":2},"turn":4,"request_id":"r1","allow":true,"session":null})",
       "invalid type: null, expected a boolean", "a defaulted flag is not optional"},
      {R"({"type":"respond","chat":{"page":1,"thread":2},"turn":4,"request_id":"r1","allow":true,"rule":-1})",
       "invalid value: integer `-1`, expected u64", "a rule is a position"},
      {R"({"type":"respond","chat":{"page":1,"thread":2},"turn":4,"request_id":"r1","allow":true,"answers":{"q":"a"}})",
       R"(invalid type: string "a", expected a sequence)", "answers are lists"},
      {R"({"type":"list_sessions","page":1,"check":9,"provider":"claude","cwd":"/p"})", "missing field `known`",
       "known is required, unlike accounts"},
      {R"({"type":"close_page","page":"1"})", R"(invalid type: string "1", expected u64)",
       "a string where a number belongs"},
      {R"({"type":"stop_agent","chat":{"page":1,"thread":2},"turn":-1,"activity":"a"})",
       "invalid value: integer `-1`, expected u64", "a negative turn"},
      {R"({"type":"close_page","page":1.0})", "invalid type: floating point `1.0`, expected u64",
       "a number with a fraction"},
      {R"({"type":"close_page","page":18446744073709551616})",
       "invalid type: floating point `18446744073709551616.0`, expected u64", "a number beyond 64 bits"},
      {R"({"type":"provider_action","page":1,"provider":"pi","action":"signin"})",
       "unknown variant `signin`, expected one of `install`, `sign_in`, `sign_out`", "set-up actions"},
      {R"({"type":"check_providers","page":1,"check":9,"cwd":"/p","accounts":[["claude"]]})",
       "invalid length 1, expected a tuple of size 2", "a pair without its folder"},
      {R"({"type":"check_providers","page":1,"check":9,"cwd":"/p","accounts":[["claude","/a","/b"]]})",
       "invalid length 3, expected 2 elements in sequence", "a pair with a third value"},
      {R"({"type":"check_providers","page":1,"check":9,"cwd":"/p","accounts":["claude"]})",
       R"(invalid type: string "claude", expected a tuple of size 2)", "a pair that is not an array"},
      {R"(["send",{"page":1,"thread":2}])", "invalid length 1, expected struct variant Command::Send with 9 elements",
       "a short array form names the variant"},
      {R"({"type":"stop","chat":{"page":1,"thread":2}}{"type":"stop","chat":{"page":1,"thread":2}})",
       "trailing characters", "two objects on one line"},
      {"", "EOF while parsing a value", "a blank line"},
      {R"({"type":"stop","chat":{"page":1,)", "EOF while parsing a value", "a cut line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // refusal_of gives a string for either outcome, so a non-fatal check is enough and the
    // remaining rows still run. A refusal without a position fails too, because the helper then
    // returns "no position in: " and the message.
    EXPECT_EQ(refusal_of(c.line), c.expected) << c.line;
  }
}

// The table above compares messages with their position cut off; this test looks at the uncut
// message. The column number itself is left open.
TEST(CommandDecodeTest, MessagesEndWithThePosition) {
  auto refused = decode_command(R"({"type":"stop","type":"stop","chat":{"page":1,"thread":2}})");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("duplicate field `type` at line 1 column "))
      << refused.error().message;
}

// Each row puts an unwritable path in a different place of a command. The encoder must return an
// error for the whole command and not a line with a changed path, which would name another file or
// folder.
TEST(CommandEncodeTest, UnwritablePathsFailOnlyTheirCommand) {
  using namespace command;
  // In UTF-8 the byte E9 opens a sequence of three bytes, and here the text ends right after it. A
  // POSIX path can hold such a byte, but it is not valid UTF-8.
  const std::filesystem::path bad = "/home/u/caf\xE9";
  Attachment bad_attachment{"x", bad, AttachmentKind::File, {}, {}};
  // These are default options apart from the account, so the failure can come only from that path.
  SessionOptions bad_options;
  bad_options.account = bad;
  struct Case {
    Command command;
    const char* why;
  };
  // The second attachments row and the account pairs place a good entry first, so the bad path is
  // met only after an entry that can be written.
  const Case cases[] = {
      {Send{.chat = {1, 2}, .cwd = bad}, "the working folder"},
      {Send{.chat = {1, 2}, .cwd = "/p", .attachments = {{"ok", "/ok", AttachmentKind::File, {}, {}}, bad_attachment}},
       "an attachment's path, after a good one"},
      {Send{.chat = {1, 2}, .cwd = "/p", .options = bad_options}, "the options' account"},
      {Steer{.chat = {1, 2}, .attachments = {bad_attachment}}, "a steer's attachment"},
      {CheckProviders{.cwd = "/p", .accounts = {{Provider::Codex, "/ok"}, {Provider::Pi, bad}}},
       "a folder of the account pairs"},
      {AccountSignIn{.dir = bad}, "a sign-in folder"},
      {AccountCheck{.dir = bad}, "an account folder"},
      {ReadLimits{.dir = bad}, "a limits folder"},
      {ListSessions{.cwd = bad}, "a history folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto line = encode_command(c.command);
    // error() may be read only on a failed result, hence the fatal check first. The message has no
    // line and column, since there is no input text to point into.
    ASSERT_FALSE(line);
    EXPECT_EQ(line.error().message, "path contains invalid UTF-8 characters");
  }
  // The next command is written as if nothing had happened.
  auto next = encode_command(Stop{.chat = {1, 2}});
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, R"({"type":"stop","chat":{"page":1,"thread":2}})");
}

// The byte E9 is replaced by EF BF BD, the UTF-8 form of the replacement character U+FFFD, and the
// text around it stays as it was.
TEST(CommandEncodeTest, TextThatIsNotUtf8IsMendedNotRefused) {
  // Only paths may refuse; a message text with a stray byte still goes out,
  // as valid UTF-8 that the engine reads back.
  auto line = encode_command(command::Steer{.chat = {1, 2}, .text = "caf\xE9 ok"});
  ASSERT_TRUE(line) << line.error().message;
  // The space after the last escape also ends it; a hex digit there would be read as part of the
  // escape.
  EXPECT_NE(line->find("caf\xEF\xBF\xBD ok"), std::string::npos) << *line;
  auto back = decode_command(*line);
  ASSERT_TRUE(back) << back.error().message;
  // The text that comes back is the mended one, so this round trip does not restore the input.
  // std::get throws if the line decoded as a different command.
  EXPECT_EQ(std::get<command::Steer>(*back).text, "caf\xEF\xBF\xBD ok");
}

}  // namespace
}  // namespace engine::protocol
