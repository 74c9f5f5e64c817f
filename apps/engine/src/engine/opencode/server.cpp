// The server password, the address announcement and the port channel.
#include "engine/opencode/server.h"

#include <array>
#include <cstddef>
#include <span>

#include "base/system.h"
#include "base/text.h"
#include "engine/attachments/prompt.h"

namespace engine::opencode {

// Gives a server's launch command a fresh password and reads the server's port back from the lines
// it prints. prepare() has to run before the process starts, because the password travels in the
// child's environment. Listeners obtained from the Server it returns put each line through
// listening() and send a port they find into the channel whose receiver the Server holds.
// shows_password() is a separate test on the same lines, so a caller can drop a line before
// passing it on.
static constexpr std::string_view k_marker = "server listening on";

void Listener::operator()(std::string_view line) {
  if (std::optional<std::uint16_t> port = listening(line))
    (void)m_ports.send(*port);
}

// Standard base64 turned into the URL-safe alphabet without padding.
static std::string url_safe_base64(std::string_view bytes) {
  std::string text = attachments::base64(bytes);
  // 32 bytes encode to 44 characters ending in one '=', so 43 remain, which is k_password_length.
  while (!text.empty() && text.back() == '=')
    text.pop_back();
  for (char& c : text) {
    if (c == '+')
      c = '-';
    else if (c == '/')
      c = '_';
  }
  return text;
}

Result<Server> prepare(process::Command& command) {
  std::array<std::byte, 32> random{};
  // Runs before the command is touched, so a failure leaves no half-completed command behind.
  if (Result<void> filled = system::getrandom(random); !filled)
    return failure("Tavrolith could not create OpenCode's server password: " + filled.error().message);
  std::string password =
      url_safe_base64(std::string_view(reinterpret_cast<const char*>(random.data()), random.size()));
  command.arg("--port=0");
  command.set_env("OPENCODE_PASSWORD", password);
  command.set_env("OPENCODE_SERVER_PASSWORD", password);
  auto [ports, announced] = runtime::unbounded<std::uint16_t>();
  return Server(std::move(password), std::move(ports), std::move(announced));
}

static char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Unicode white space at `at`, with its length; nothing when the character
// there is not white space.
static std::optional<std::size_t> white_space_at(std::string_view text, std::size_t at) {
  std::optional<unicode::CodePoint> point = unicode::decode(text, at);
  if (!point || !unicode::is_white_space(point->value))
    return std::nullopt;
  return point->length;
}

std::optional<std::uint16_t> listening(std::string_view line) {
  std::string lower(line);
  // k_marker is in lower case, so the copy must be too. The views below point into this copy, not
  // into `line`.
  for (char& c : lower)
    c = ascii_lower(c);
  std::size_t found = lower.find(k_marker);
  if (found == std::string::npos)
    return std::nullopt;
  std::string_view rest = std::string_view(lower).substr(found + k_marker.size());
  std::size_t at = 0;
  while (at < rest.size()) {
    std::optional<std::size_t> blank = white_space_at(rest, at);
    if (!blank)
      break;
    at += *blank;
  }
  rest.remove_prefix(at);
  constexpr std::string_view scheme = "http://";
  if (!rest.starts_with(scheme))
    return std::nullopt;
  rest.remove_prefix(scheme.size());
  std::size_t end = 0;
  while (end < rest.size() && rest[end] != '/' && !white_space_at(rest, end))
    ++end;
  std::string_view address = rest.substr(0, end);
  std::size_t colon = address.rfind(':');
  if (colon == std::string_view::npos)
    return std::nullopt;
  std::string_view host = address.substr(0, colon);
  if (host != "127.0.0.1" && host != "localhost")
    return std::nullopt;
  std::string_view digits = address.substr(colon + 1);
  std::uint32_t port = 0;
  std::size_t count = 0;
  for (; count < digits.size() && digits[count] >= '0' && digits[count] <= '9'; ++count) {
    // The check after each digit keeps port at 65535 or less before the next multiplication, so
    // the 32-bit value cannot overflow; "70000" is refused at its fifth digit.
    port = port * 10 + static_cast<std::uint32_t>(digits[count] - '0');
    // Past the largest port: no need to read the rest of the run.
    if (port > 65535)
      return std::nullopt;
  }
  // Refuses "localhost:" and port 0. Characters after the digits are ignored, so "4096," still
  // gives 4096.
  if (count == 0 || port == 0)
    return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

bool shows_password(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size()) {
    std::optional<std::size_t> blank = white_space_at(line, at);
    if (!blank)
      break;
    at += *blank;
  }
  // On a blank line `at` equals the size, which substr accepts, and the empty rest gives false.
  return line.substr(at).starts_with("server password");
}

}  // namespace engine::opencode
