// Shell quoting through a real POSIX shell, and the sign-in commands of
// every provider with and without an executable path.
#include "desktop/ai/setup/setup.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace desktop::ai::setup {
namespace {

namespace protocol = engine::protocol;

// What `sh -c 'printf %s "$1"' _ WORD` prints, WORD being the quoted text
// as the shell reads it back: the command line goes through `sh -c` whole.
std::string setup_echo_through_shell(const std::string& quoted) {
  // The quoted text is pasted into the script, so the shell has to parse it. `%s` adds no newline,
  // which allows an exact comparison, and printf reuses the format for extra words: an unquoted
  // `my accounts` would print as `myaccounts`.
  const std::string script = "printf %s " + quoted;
  int out[2];
  if (pipe(out) != 0)
    return "<pipe failed>";
  const pid_t child = ::fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; `_exit` ends the forked copy without running the test
    // process's exit handlers or flushing its inherited stdio buffers.
    _exit(127);
  }
  // The parent must drop its own write end, or read would never report end of file and the loop
  // below would hang.
  close(out[1]);
  std::string printed;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    printed.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  // Reaping comes after the pipe is drained, since a child blocked on a full pipe could not exit.
  waitpid(child, &status, 0);
  return printed;
}

TEST(ShellQuote, EveryAwkwardFolderComesBackUnchangedThroughAShell) {
  const std::vector<std::string> folders = {
      "/home/ann/it's",
      "/home/ann/my accounts",
      "/tmp/$(touch /tmp/tavrolith-quote-ran)",
      "/tmp/`id`",
      "/tmp/back\\slash",
      std::string("/tmp/latin-\xE9\xFF"),
      "'",
      "''",
      "",
      "/tmp/a'; rm -rf ~; echo '",
  };
  for (const std::string& folder : folders) {
    const std::optional<std::string> quoted = shell_quote(folder);
    ASSERT_TRUE(quoted.has_value()) << folder;
    // For the empty folder the echo alone proves little, because printf with no argument also
    // prints nothing; this check shows that a quoted word was really produced.
    EXPECT_EQ(quoted->front(), '\'');
    EXPECT_EQ(setup_echo_through_shell(*quoted), folder);
  }
  EXPECT_EQ(access("/tmp/tavrolith-quote-ran", F_OK), -1) << "the substitution ran";
}

TEST(ShellQuote, LineBreaksAndNulCannotBeTyped) {
  EXPECT_FALSE(shell_quote("/tmp/a\nb").has_value());
  EXPECT_FALSE(shell_quote("/tmp/a\rb").has_value());
  // The explicit length 8 keeps the NUL and the `b` after it; built from the bare literal, the
  // string would end at `/tmp/a`.
  EXPECT_FALSE(shell_quote(std::string("/tmp/a\0b", 8)).has_value());
  // The apostrophe closes the quoted run, appears as `\'` outside it, and a new run opens for the
  // `s`.
  EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
}

TEST(LoginCommand, EachProviderWithAndWithoutAPath) {
  struct Case {
    protocol::Provider provider;
    std::optional<std::filesystem::path> path;
    std::optional<std::string> command;
  };
  const std::filesystem::path bin = "/opt/it's/bin";
  // Cursor and Pi give the same command with or without a path, while the others put the quoted
  // path in place of the program name. In the last row a path that cannot be quoted yields no
  // command, not the bare `claude auth login`.
  const Case cases[] = {
      {protocol::Provider::Codex, std::nullopt, "codex login"},
      {protocol::Provider::Claude, std::nullopt, "claude auth login"},
      {protocol::Provider::Cursor, std::nullopt, "cursor-agent login"},
      {protocol::Provider::Grok, std::nullopt, "grok login"},
      {protocol::Provider::Antigravity, std::nullopt, "antigravity login"},
      {protocol::Provider::Pi, std::nullopt, "pi"},
      {protocol::Provider::Omp, std::nullopt, "omp login"},
      {protocol::Provider::Opencode, std::nullopt, "opencode auth login"},
      {protocol::Provider::Muse, std::nullopt, "muse login"},
      {protocol::Provider::Codex, bin / "codex", "'/opt/it'\\''s/bin/codex' login"},
      {protocol::Provider::Claude, bin / "claude", "'/opt/it'\\''s/bin/claude' auth login"},
      {protocol::Provider::Cursor, bin / "cursor-agent", "cursor-agent login"},
      {protocol::Provider::Grok, bin / "grok", "'/opt/it'\\''s/bin/grok' login"},
      {protocol::Provider::Antigravity, bin / "agy", "'/opt/it'\\''s/bin/agy' login"},
      {protocol::Provider::Pi, bin / "pi", "pi"},
      {protocol::Provider::Omp, bin / "omp", "'/opt/it'\\''s/bin/omp' login"},
      {protocol::Provider::Opencode, bin / "opencode", "'/opt/it'\\''s/bin/opencode' auth login"},
      {protocol::Provider::Muse, bin / "muse", "'/opt/it'\\''s/bin/muse' login"},
      {protocol::Provider::Claude, std::filesystem::path("/opt/bad\nline/claude"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(protocol::display_name(c.provider)) + " " + (c.path ? c.path->string() : "(no path)"));
    // Comparing optionals covers refusal too: an empty expectation matches only an empty result.
    EXPECT_EQ(login_command(c.provider, c.path), c.command);
  }
}

}  // namespace
}  // namespace desktop::ai::setup
