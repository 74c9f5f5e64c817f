// The version rules: version words, releases, and each agent's threshold,
// over tables of the texts that agents really print and the edges around
// every threshold.
#include "engine/setup/rules.h"

#include <csignal>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace engine::setup {
namespace {

using protocol::CheckResult;
using protocol::CheckState;

// Runs fixed inputs through the version parsers, the agents' compatibility rules, the exit text
// and the starting status, and compares the results exactly. Most tests loop over a local table of
// cases and print the input on a mismatch, so the failing row can be found. The parsers work at
// two levels: version_word picks one word out of a program's output, and release turns such a text
// into three numbers. The rules then map a version, or its absence, to a state and a message. The
// tests share no state.
TEST(VersionWord, PicksTheFirstWordThatReadsAsAVersion) {
  struct Case {
    std::string text;
    std::optional<std::string> word;
  };
  // A word needs three numeric parts to count: "v1.2" has two, and "1.2.beta" has no digit where
  // the third begins. Words that fail are skipped, not fatal, so "1..3 2.x.1 3.1.4" yields the
  // third. The result keeps its "v", "+" and suffix, while a slash ends the word before it, as in
  // "grok/1.0.3". The no-break space literal is split in two because the hex escape would
  // otherwise swallow the 4 after it.
  const Case cases[] = {
      {"codex-cli 0.160.0\n", "0.160.0"},
      {"2.1.94 (Claude Code)\n", "2.1.94"},
      {"grok/1.0.3 linux", "1.0.3"},
      {"v1.2\n", std::nullopt},
      {"1.2.beta", std::nullopt},
      {"opencode v2.2.5-rc1\n", "v2.2.5-rc1"},
      {"1..3 2.x.1 3.1.4", "3.1.4"},
      {"\n\nwarning: old config\n", std::nullopt},
      // Unicode white space separates words too (a no-break space here).
      {"version\xc2\xa0" "4.5.6", "4.5.6"},
      {"", std::nullopt},
      {"+1.2.3", "+1.2.3"},
      {"-1.2.3", std::nullopt},
      {"99999999999.1.1 1.1.1", "1.1.1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(version_word(c.text), c.word) << c.text;

  // The word is 105 bytes long and is cut to 80, so "1.2.3" and 75 of the x's remain.
  std::string long_word = "1.2.3" + std::string(100, 'x');
  EXPECT_EQ(version_word(long_word), long_word.substr(0, 80));
}

TEST(Release, ReadsMajorMinorAndTheLeadingDigitsOfThePatch) {
  struct Case {
    std::string text;
    std::optional<Release> release;
  };
  const Case cases[] = {
      {"v2.1.94", Release{2, 1, 94}},   {"2.1.94-beta", Release{2, 1, 94}}, {"2.1.0rc1", Release{2, 1, 0}},
      {"2.1.3.4", Release{2, 1, 3}},    {"+1.2.3", Release{1, 2, 3}},       {"vv1.2.3", Release{1, 2, 3}},
      {"2.1", std::nullopt},            {"2.1.x", std::nullopt},            {"1..3", std::nullopt},
      {"2.1.+5", std::nullopt},         {"-1.2.3", std::nullopt},           {"4294967296.0.0", std::nullopt},
      {"4294967295.0.0", Release{4294967295u, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(release(c.text), c.release) << c.text;
}

TEST(Compatibility, JudgesEachAgentByItsThreshold) {
  using Rule = CheckResult (*)(const std::optional<std::string>&);
  struct Case {
    // A function pointer lets one table drive the rules of three agents, which share a signature.
    Rule rule;
    std::optional<std::string> version;
    CheckState state;
    std::string detail;
  };
  const std::string codex_ok = "App-server initialization supported";
  const std::string opencode_follows = "Tavrolith follows the OpenCode 2 server API.";
  // The version a message recommends is not the threshold: Pi 1.1.0 passes although the failure
  // text names 1.4. A missing version is Unknown for Pi and OpenCode but passes for Codex. Codex
  // has three bands: 0.148.0 fails, 0.149.0 to 0.155.2 pass with advice, and 0.156.0 passes
  // without it. OpenCode is also bounded above, so 3.0.0 is Unknown, and its 1.x line gets a
  // message of its own.
  const Case cases[] = {
      {pi_compatibility, "1.0.9", CheckState::Failed,
       "Pi 1.0.9 is too old for Tavrolith. Update to 1.4 or newer, then refresh."},
      {pi_compatibility, "0.73.1", CheckState::Failed,
       "Pi 0.73.1 is too old for Tavrolith. Update to 1.4 or newer, then refresh."},
      {pi_compatibility, "1.1.0", CheckState::Passed, "RPC mode supported"},
      {pi_compatibility, "1.4.0", CheckState::Passed, "RPC mode supported"},
      {pi_compatibility, "v1.1", CheckState::Passed, "RPC mode supported"},
      {pi_compatibility, "1", CheckState::Unknown, "Tavrolith was tested with Pi 1.4.0."},
      {pi_compatibility, std::nullopt, CheckState::Unknown, "Tavrolith was tested with Pi 1.4.0."},
      {codex_compatibility, "0.148.0", CheckState::Failed,
       "Codex 0.148.0 is too old for Tavrolith. Update to 0.159 or newer, then refresh."},
      {codex_compatibility, "0.149.0", CheckState::Passed,
       codex_ok + ". Codex 0.149.0 works, but 0.159 or newer is recommended."},
      {codex_compatibility, "0.155.2", CheckState::Passed,
       codex_ok + ". Codex 0.155.2 works, but 0.159 or newer is recommended."},
      {codex_compatibility, "0.156.0", CheckState::Passed, codex_ok},
      {codex_compatibility, "0.169.0", CheckState::Passed, codex_ok},
      {codex_compatibility, "1.0.0", CheckState::Passed, codex_ok},
      {codex_compatibility, "0.x", CheckState::Passed, codex_ok},
      {codex_compatibility, std::nullopt, CheckState::Passed, codex_ok},
      {opencode_compatibility, "1.9.3", CheckState::Failed,
       "OpenCode 1.9.3 is the 1.x line, which has a different server API. Tavrolith needs OpenCode 2 (npm package "
       "@opencode/cli). Install it, then refresh."},
      {opencode_compatibility, "2.0.17", CheckState::Failed,
       "OpenCode 2.0.17 is too old for Tavrolith. Update to 2.0.18 or newer, then refresh."},
      {opencode_compatibility, "2.0.18", CheckState::Passed, "Server API supported"},
      {opencode_compatibility, "2.3.0", CheckState::Passed, "Server API supported"},
      {opencode_compatibility, "3.0.0", CheckState::Unknown, opencode_follows},
      {opencode_compatibility, std::nullopt, CheckState::Unknown, opencode_follows},
  };
  for (const Case& c : cases) {
    CheckResult result = c.rule(c.version);
    EXPECT_EQ(result.state, c.state) << c.version.value_or("(none)");
    EXPECT_EQ(result.detail, c.detail) << c.version.value_or("(none)");
  }
}

TEST(Compatibility, ClaudeCodeIsOnlyEverCalledTooOld) {
  struct Case {
    std::optional<std::string> version;
    bool too_old;
  };
  // Parts compare as numbers, major first: 2.1.328 is newer than 2.1.94, though it would sort
  // before it as text. An incomplete or missing version gives no verdict.
  const Case cases[] = {{"2.1.94", false}, {"2.2.0", false},  {"2.1.328", false}, {"2.1.93", true},
                        {"2.0.99", true},  {"1.9.300", true}, {"2.1", false},     {std::nullopt, false}};
  for (const Case& c : cases) {
    std::optional<CheckResult> verdict = claude_too_old(c.version);
    // This must stop the test on a mismatch: the row without a version expects no verdict, so the
    // dereference of c.version below is reached only when there is one.
    ASSERT_EQ(verdict.has_value(), c.too_old) << c.version.value_or("(none)");
    if (verdict) {
      EXPECT_EQ(verdict->detail, "Claude Code " + *c.version +
                                     " is too old for Tavrolith. Update to 2.1.94 or newer, then refresh.");
    }
  }
}

TEST(Compatibility, NodeForPiNeeds22Point19) {
  struct Case {
    std::string output;
    bool success;
    bool passes;
    std::string found;
  };
  // A failed run fails the check even when it printed v24.0.0. The found text is trimmed at both
  // ends and cut to 40 characters, and a bare "22" does not pass.
  const Case cases[] = {
      {"v22.19.0\n", true, true, "v22.19.0"},   {"v22.18.1\n", true, false, "v22.18.1"},
      {"v20.11.1\n", true, false, "v20.11.1"},  {"22", true, false, "22"},
      {"v24.0.0\n", false, false, "v24.0.0"},   {"  v23.1.0  \n", true, true, "v23.1.0"},
      {std::string(60, '9'), true, false, std::string(40, '9')},
  };
  for (const Case& c : cases) {
    CheckResult result = node_compatibility(c.output, c.success);
    CheckResult expected = c.passes ? CheckResult(CheckState::Passed, "Pi package found; Node.js " + c.found)
                                    : CheckResult(CheckState::Failed, "Pi needs Node.js 22.19 or newer, but found " +
                                                                          c.found + ". Update Node.js, then refresh.");
    EXPECT_EQ(result, expected) << c.output;
  }
}

TEST(ExitText, NamesCodesAndSignalsAsThePlatformDoes) {
  EXPECT_EQ(exit_text({.code = 1, .signal = std::nullopt}), "exit status: 1");
  // The expected texts spell out the signal numbers, so they hold where SIGKILL is 9 and SIGSEGV
  // is 11, as on Linux and macOS.
  EXPECT_EQ(exit_text({.code = std::nullopt, .signal = SIGKILL}), "signal: 9 (SIGKILL)");
  EXPECT_EQ(exit_text({.code = std::nullopt, .signal = SIGSEGV}, true),
            "signal: 11 (SIGSEGV) (core dumped)");
}

TEST(Unchecked, StartsEveryRowUnknownWithTheCatalogueUnavailable) {
  protocol::ProviderStatus status = unchecked(protocol::Provider::Grok);
  EXPECT_EQ(status.provider, protocol::Provider::Grok);
  EXPECT_FALSE(status.path);
  EXPECT_FALSE(status.version);
  // Each row must equal a default-built CheckResult, so a change to that type's defaults also
  // changes what this expects.
  for (const CheckResult* row : {&status.installation, &status.login, &status.compatibility, &status.connection})
    EXPECT_EQ(*row, CheckResult{});
  EXPECT_EQ(status.catalog_error, "The model catalog is not available. Refresh provider setup.");
}

}  // namespace
}  // namespace engine::setup
