// Shell quoting and the providers' sign-in commands.
#include "desktop/ai/setup/setup.h"

namespace desktop::ai::setup {

namespace protocol = engine::protocol;

// Turns a provider into the command that signs its program in. login_command picks program and
// subcommand and sends a found path through shell_quote, whose refusal becomes its own empty
// result. Quoting turns it's into 'it'\''s'.
std::optional<std::string> shell_quote(std::string_view text) {
  // The length of 3 is needed: the literal starts with NUL, so without it the view would be empty
  // and match nothing.
  if (text.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos)
    return std::nullopt;
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  for (const char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += '\'';
  return quoted;
}

std::string_view sign_in_program(protocol::Provider provider) {
  switch (provider) {
    case protocol::Provider::Codex:
      return "codex";
    case protocol::Provider::Claude:
      return "claude";
    case protocol::Provider::Cursor:
      return "cursor-agent";
    case protocol::Provider::Grok:
      return "grok";
    case protocol::Provider::Antigravity:
      return "antigravity";
    case protocol::Provider::Pi:
      return "pi";
    case protocol::Provider::Omp:
      return "omp";
    case protocol::Provider::Opencode:
      return "opencode";
    case protocol::Provider::Muse:
      return "muse";
  }
  return "codex";
}

std::optional<std::string> login_command(protocol::Provider provider, const std::optional<std::filesystem::path>& path) {
  const std::string_view sub =
      provider == protocol::Provider::Claude || provider == protocol::Provider::Opencode ? "auth login" : "login";
  if (provider == protocol::Provider::Pi)
    return std::string("pi");
  std::string command;
  if (provider == protocol::Provider::Cursor || !path) {
    command = sign_in_program(provider);
  } else {
    // The path's own bytes: a lossy conversion would name another file.
    std::optional<std::string> quoted = shell_quote(path->native());
    if (!quoted)
      return std::nullopt;
    command = std::move(*quoted);
  }
  // The path /opt/my tools/claude gives '/opt/my tools/claude' auth login, and no path gives
  // claude auth login.
  command += ' ';
  command += sub;
  return command;
}

}  // namespace desktop::ai::setup
