// The approval guard file: written once under its digest name, replaced when
// damaged, and, loaded into Node with a small stand-in for Pi's extension
// host, deciding which tool calls run, which are refused and which ask.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/providers/pi/guard.h"
#include "providers/pi/pi_agent_fixture.h"

#include "support/files.h"

namespace engine::test {
namespace {

using providers::pi::write_guard;

json::Value parse(std::string_view text) { return MUST(json::parse(text)); }

using base::test::read_file;

TEST(PiGuardFile, WrittenOnceAndRewrittenWhenDamaged) {
  TempFolder temp;
  fs::path folder = temp / "data/pi";
  Result<fs::path> first = write_guard(folder);
  ASSERT_TRUE(first) << first.error().message;
  std::string name = first->filename();
  // The expected length is 6 for "guard-", 16 for the digest digits and 3 for the extension, 25 in
  // all.
  ASSERT_EQ(name.size(), std::string("guard-").size() + 16 + 3);
  // The search starts at 6, just past "guard-". Stopping at 22, which is 6 + 16, proves that all
  // sixteen places hold lowercase hex digits and that the extension starts right after them.
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 6), 22u);
  EXPECT_EQ(read_file(*first), providers::pi::guard_script());
  struct stat info{};
  ASSERT_EQ(::stat(first->c_str(), &info), 0);
  // The mask drops the file type bits from the mode, leaving the permissions: read and write for
  // the owner, nothing for anyone else.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A second launch finds the same content and writes nothing.
  auto before = fs::last_write_time(*first);
  // Changing permissions leaves the modification time alone, so `before` still holds as the
  // reference. A launch that wrote the file again would give it a newer time and fail the
  // comparison below.
  fs::permissions(*first, fs::perms::owner_read);
  Result<fs::path> again = write_guard(folder);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(fs::last_write_time(*first), before);
  // The test itself opens the file for writing next, which the read-only mode would refuse to an
  // ordinary user.
  fs::permissions(*first, fs::perms::owner_read | fs::perms::owner_write);

  std::string damaged = read_file(*first);
  // Flipping one bit keeps the length the same, so the damage shows only when the contents are
  // compared; a check of name or size would accept this file.
  damaged[10] ^= 1;
  std::ofstream(*first, std::ios::binary | std::ios::trunc) << damaged;
  ASSERT_TRUE(write_guard(folder));
  EXPECT_EQ(read_file(*first), providers::pi::guard_script());
  std::size_t files = 0;
  // Every entry of the folder counts, whatever its name, so a leftover temporary file or a second
  // guard name would make the count 2.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
    ++files;
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

TEST(PiGuardFile, AFifoOrADeviceInItsPlaceIsReplacedWithoutWaiting) {
  TempFolder temp;
  fs::path folder = temp / "data/pi";
  // A first real write supplies the name, so both obstacles sit at exactly the path that the next
  // call will look at.
  fs::path name = MUST(write_guard(folder)).filename();
  for (bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a FIFO no one writes" : "a link to an endless device");
    // Removing a path removes the link itself, not its target. The first round clears the guard
    // file just written, the second the regular file that replaced the FIFO.
    fs::remove(folder / name);
    // Opening a FIFO for reading normally blocks until a writer comes, and reading /dev/zero never
    // reaches an end. A guard check that simply opened and read its path would hang here instead
    // of failing.
    if (fifo)
      ASSERT_EQ(::mkfifo((folder / name).c_str(), 0600), 0);
    else
      fs::create_symlink("/dev/zero", folder / name);
    Result<fs::path> written = write_guard(folder);
    ASSERT_TRUE(written) << written.error().message;
    // The status is taken without following links, so a link that leads to a good regular file
    // would still fail; the link has to be gone.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(*written)));
    EXPECT_EQ(read_file(*written), providers::pi::guard_script());
  }
}

TEST(PiGuardFile, AFolderThatCannotBeMadeStopsTheChat) {
  TempFolder temp;
  // A regular file where a parent folder is needed makes creation fail for every user, root
  // included, which removed permissions would not do.
  std::ofstream(temp / "file") << "x";
  Result<fs::path> written = write_guard(temp / "file/pi");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().message.starts_with("Tavrolith could not prepare Pi's approval guard: "))
      << written.error().message;
}

// Runs the guard in the stand-in host under an access level and returns the
// host's report.
json::Value run_guard(const fs::path& guard, std::optional<std::string> access, const json::Value& scenario) {
  TempFolder temp;
  fs::path scenario_file = temp / "scenario.json";
  // The stream is a temporary that is destroyed at the end of this statement, which flushes and
  // closes the file before Node reads it.
  std::ofstream(scenario_file) << json::dump(scenario);
  fs::path report = temp / "report.json";
  // `env -i` starts from an empty environment, so an access level set in the tester's own shell
  // cannot change the result. The shell expands $PATH before `env` runs, which keeps `node`
  // findable. The nonce is fixed so that the tests can compare it.
  std::string command = "env -i PATH=\"$PATH\" TAVROLITH_PI_NONCE=n0nce";
  // Without a value the variable is left out altogether, which is how the unset case is tested.
  if (access)
    command += " TAVROLITH_PI_ACCESS=" + *access;
  command += " node '" + (fixtures() / "pi_guard_host.js").native() + "' '" + guard.native() + "' '" +
             scenario_file.native() + "' > '" + report.native() + "'";
  // A fatal assertion returns without a value and so cannot stand in a function that returns one.
  // After a failed run the code goes on, and an unreadable report ends as a default value.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  Result<json::Value> value = json::parse(read_file(report));
  EXPECT_TRUE(value) << read_file(report);
  return value ? *value : json::Value();
}

TEST(PiGuardExtension, DecidesByAccessLevelAndOwnership) {
  TempFolder temp;
  fs::path guard = MUST(write_guard(temp / "pi"));
  // Pi's own read and edit; an extension's tool that takes the name "grep".
  json::Value scenario = parse(R"({"tools":[{"name":"read","builtin":true},{"name":"edit","builtin":true},
      {"name":"grep","builtin":false},{"name":"bash","builtin":true}],
    "calls":[{"toolName":"read","toolCallId":"c1","input":{"path":"a"},"answer":true},
             {"toolName":"grep","toolCallId":"c2","input":{"pattern":"x"},"answer":true},
             {"toolName":"edit","toolCallId":"c3","input":{"path":"a"},"answer":false},
             {"toolName":"bash","toolCallId":"c4","input":{"command":"ls"},"answer":false}]})");
  // Runs means no question and no block. Asks means the question was answered yes and the call
  // goes through, AsksDenied that it was answered no and the call is blocked, and Refused that it
  // is blocked with no question.
  enum Outcome { Runs, Asks, AsksDenied, Refused };
  struct Case {
    std::optional<std::string> access;
    Outcome read, grep, edit, bash;
  };
  // The scenario's answers are fixed, so only the level changes a row. The "grep" here is not
  // built in and therefore never gets the free pass that "read" has: it asks under "accept-edits"
  // and is refused under "read-only". An unset or unknown level behaves as "ask".
  const Case cases[] = {
      {"full-access", Runs, Runs, Runs, Runs},
      {"ask", Runs, Asks, AsksDenied, AsksDenied},
      {std::nullopt, Runs, Asks, AsksDenied, AsksDenied},
      {"anything", Runs, Asks, AsksDenied, AsksDenied},
      {"accept-edits", Runs, Asks, Runs, AsksDenied},
      {"read-only", Runs, Refused, Refused, Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access.value_or("(unset)"));
    json::Value report = run_guard(guard, c.access, scenario);
    EXPECT_EQ(report["env"]["access"], false) << "the level is removed from Pi's environment";
    EXPECT_EQ(report["env"]["nonce"], false) << "the nonce is removed from Pi's environment";
    // This one is fatal because the next lines index the first command.
    ASSERT_EQ(report["commands"].size(), 1u);
    EXPECT_EQ(report["commands"][0]["name"], "tavrolith-guard");
    EXPECT_EQ(report["commands"][0]["description"], "Tavrolith approval guard (does nothing when run)");

    const std::string tools[] = {"read", "grep", "edit", "bash"};
    const Outcome expected[] = {c.read, c.grep, c.edit, c.bash};
    // Results come back in the order of the scenario's calls, so index i names the same tool in
    // `tools`, `expected` and the report.
    for (std::size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(tools[i]);
      const json::Value& result = report["results"][i];
      switch (expected[i]) {
        case Runs:
          EXPECT_TRUE(result["outcome"].is_null());
          EXPECT_TRUE(result["asked"].is_null());
          break;
        case Asks:
          EXPECT_TRUE(result["outcome"].is_null());
          EXPECT_EQ(result["asked"]["title"], "Allow " + tools[i] + "?");
          EXPECT_EQ(result["asked"]["message"]["tavrolith"], "n0nce");
          EXPECT_EQ(result["asked"]["signal"], true);
          break;
        case AsksDenied:
          EXPECT_EQ(result["outcome"]["block"], true);
          EXPECT_EQ(result["outcome"]["reason"], "The user declined " + tools[i] + " in Tavrolith.");
          // AsksDenied and Refused both end in a block; whether a question was put is what tells
          // them apart, along with the reason given.
          EXPECT_FALSE(result["asked"].is_null());
          break;
        case Refused:
          EXPECT_TRUE(result["asked"].is_null());
          EXPECT_EQ(result["outcome"]["block"], true);
          EXPECT_EQ(result["outcome"]["reason"],
                    tools[i] + " is not available in Plan mode. Use read, grep, find, and ls, then present a plan.");
          break;
      }
    }
  }
}

TEST(PiGuardExtension, AsksWithTheWholeInputUpToItsBound) {
  TempFolder temp;
  fs::path guard = MUST(write_guard(temp / "pi"));
  // The command is 6,019 characters long, with the telling part at the very end, so any shortening
  // would hide it from the user who approves it.
  std::string long_command = std::string(6000, 'x') + " && the-hidden-tail";
  json::Value scenario = json::Value::object();
  // With no tools listed, the host does not present bash as built in; under "ask" both calls lead
  // to a question all the same.
  scenario["tools"] = json::Value::array();
  json::Value call = parse(R"({"toolName":"bash","toolCallId":"c9","answer":true})");
  call["input"] = json::Value{{"command", long_command}};
  // The second call has no input and is answered with the string "yes", which JavaScript counts as
  // truthy. It shows that the guard wants the value true itself.
  scenario["calls"] = json::Value::array({call, parse(R"({"toolName":"bash","toolCallId":"c10","answer":"yes"})")});
  json::Value report = run_guard(guard, "ask", scenario);

  const json::Value& message = report["results"][0]["asked"]["message"];
  EXPECT_EQ(message["id"], "c9");
  EXPECT_EQ(message["tool"], "bash");
  // The input travels as JSON text inside a string member, so it needs a second parse. Text cut
  // off in the middle would fail that parse.
  Result<json::Value> input = json::parse(message["input"].get<std::string>());
  ASSERT_TRUE(input) << "a command of 6,000 characters is sent whole";
  EXPECT_EQ((*input)["command"], long_command);
  EXPECT_FALSE(message.contains("cut"));

  // No input is an empty object; an answer other than true refuses.
  EXPECT_EQ(report["results"][1]["asked"]["message"]["input"], "{}");
  EXPECT_EQ(report["results"][1]["outcome"]["block"], true);
}

}  // namespace
}  // namespace engine::test
