// Version rules of the setup checks.
#include "engine/setup/rules.h"

#include <cstring>
#include <vector>

#include <fmt/format.h>
#include <string.h>

#include "base/text.h"

namespace engine::setup {

using protocol::CheckResult;
using protocol::CheckState;

// Turns the version text an agent's program prints into a verdict that can be shown to the user.
// Text is first cut into a version word by version_word, then split at dots and parsed by the
// small static helpers, and the *_compatibility functions and claude_too_old compare the numbers
// with fixed minimums. Parsing reports trouble as an empty optional, and each verdict function
// decides for itself whether that means failed, unknown, passed or no verdict. Nothing here keeps
// state between calls.
CheckResult passed(std::string detail) { return CheckResult{CheckState::Passed, std::move(detail)}; }
CheckResult failed(std::string detail) { return CheckResult{CheckState::Failed, std::move(detail)}; }
CheckResult unknown(std::string detail) { return CheckResult{CheckState::Unknown, std::move(detail)}; }

// An optional "+" and then ASCII digits only, within 32 bits.
static std::optional<std::uint32_t> number(std::string_view piece) {
  if (piece.starts_with('+'))
    piece.remove_prefix(1);
  // Covers both empty input and a lone "+", which would otherwise come out as 0.
  if (piece.empty())
    return std::nullopt;
  std::uint64_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after every digit, so value is at most 32 bits wide before each multiplication and
    // the 64-bit sum cannot wrap, however long the piece is. 4294967295 is accepted and 4294967296
    // is not.
    if (value > 0xffffffffull)
      return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Drops lower-case "v" only, and any number of them: "vv1.2" becomes "1.2", while "V1.2" stays as
// it is and then fails in number().
static std::string_view without_v(std::string_view text) {
  while (text.starts_with('v'))
    text.remove_prefix(1);
  return text;
}

// Yields at least one piece, and keeps empty ones: "" gives one empty piece and "1..2" gives
// three. The pieces are views into `text`, so the caller's string must outlive them.
static std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> out;
  for (;;) {
    auto dot = text.find('.');
    out.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos)
      return out;
    text.remove_prefix(dot + 1);
  }
}

static bool digit(char c) { return c >= '0' && c <= '9'; }

// The length of the white-space character at the start of `text`, or 0.
static std::size_t space_at(std::string_view text) {
  // Reads the first byte without a size check, so `text` must not be empty. The cast matters
  // because a plain char may be signed, and bytes from 0x80 up would then compare as negative.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char first = byte(0);
  if (first == ' ' || (first >= 0x09 && first <= 0x0d))
    return 1;
  if (first == 0xc2 && text.size() >= 2 && (byte(1) == 0x85 || byte(1) == 0xa0))
    return 2;
  if (text.size() < 3)
    return 0;
  unsigned char second = byte(1);
  unsigned char third = byte(2);
  if (first == 0xe1 && second == 0x9a && third == 0x80)
    return 3;  // U+1680
  if (first == 0xe2 && second == 0x80 &&
      ((third >= 0x80 && third <= 0x8a) || third == 0xa8 || third == 0xa9 || third == 0xaf))
    return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
  if (first == 0xe2 && second == 0x81 && third == 0x9f)
    return 3;  // U+205F
  if (first == 0xe3 && second == 0x80 && third == 0x80)
    return 3;  // U+3000
  return 0;
}

// Looser than release(): a third piece such as "94-beta" is enough, further pieces are allowed,
// and the patch's size is not checked. A word accepted here can therefore still be unreadable to
// release().
static bool reads_as_version(std::string_view word) {
  std::vector<std::string_view> parts = pieces(without_v(word));
  return parts.size() >= 3 && number(parts[0]) && number(parts[1]) && !parts[2].empty() && digit(parts[2][0]);
}

std::optional<std::string> version_word(std::string_view text) {
  std::size_t start = 0;
  std::size_t i = 0;
  // Judges the word from `start` up to `end`. Neighbouring separators leave an empty word, which
  // is skipped.
  auto word_ends = [&](std::size_t end) -> std::optional<std::string> {
    std::string_view word = text.substr(start, end - start);
    if (!word.empty() && reads_as_version(word))
      return unicode::first_characters(word, k_version_characters);
    return std::nullopt;
  };
  while (i < text.size()) {
    // For "tool/1.2.3 linux" the slash ends "tool", which does not read, and the space then ends
    // "1.2.3", which is returned. Stepping byte by byte is sound in UTF-8, since no continuation
    // byte can begin a white-space sequence.
    std::size_t space = text[i] == '/' ? 1 : space_at(text.substr(i));
    if (space == 0) {
      ++i;
      continue;
    }
    if (auto found = word_ends(i))
      return found;
    i += space;
    start = i;
  }
  // The last word has no separator after it, so the loop never judged it.
  return word_ends(text.size());
}

std::optional<Release> release(std::string_view text) {
  std::vector<std::string_view> parts = pieces(without_v(text));
  if (parts.size() < 3)
    return std::nullopt;
  auto major = number(parts[0]);
  auto minor = number(parts[1]);
  std::string_view third = parts[2];
  std::size_t digits = 0;
  while (digits < third.size() && digit(third[digits]))
    ++digits;
  if (!major || !minor || digits == 0)
    return std::nullopt;
  // The slice holds digits only, so this fails only when the patch exceeds 32 bits. "94-beta"
  // gives 94, which means a pre-release compares equal to its release.
  auto patch = number(third.substr(0, digits));
  if (!patch)
    return std::nullopt;
  return Release{*major, *minor, *patch};
}

std::optional<CheckResult> claude_too_old(const std::optional<std::string>& version) {
  if (!version)
    return std::nullopt;
  auto found = release(*version);
  if (!found)
    return std::nullopt;
  // Compares field by field: 1.9.0, 2.0.200 and 2.1.93 are old, while 2.1.94 and 2.2.0 are not.
  bool old = found->major < 2 || (found->major == 2 && found->minor == 0) ||
             (found->major == 2 && found->minor == 1 && found->patch < 94);
  if (!old)
    return std::nullopt;
  return failed(fmt::format("Claude Code {} is too old for Tavrolith. Update to 2.1.94 or newer, then refresh.",
                            *version));
}

static std::string_view trim(std::string_view text) {
  while (!text.empty() && space_at(text) != 0)
    text.remove_prefix(space_at(text));
  // From the end: ASCII white space, and the multi-byte spaces by their
  // last bytes (looked at whole).
  for (;;) {
    if (text.empty())
      return text;
    bool cut = false;
    for (std::size_t width = 1; width <= 3 && width <= text.size(); ++width) {
      // The match must span the whole suffix. For text ending in the bytes c2 a0, width 1 sees
      // only a0 and finds nothing, then width 2 matches and removes both. Without the comparison
      // with `width`, a suffix like " x" would lose its "x".
      if (space_at(text.substr(text.size() - width)) == width) {
        text.remove_suffix(width);
        cut = true;
        break;
      }
    }
    if (!cut)
      return text;
  }
}

// Output "v22.19.0" plus a newline is trimmed, parsed as 22 and 19, and passes, with the "v" kept
// in the message. Two pieces suffice here, unlike in release().
CheckResult node_compatibility(std::string_view standard_output, bool success) {
  std::string found = unicode::first_characters(trim(standard_output), k_node_characters);
  std::vector<std::string_view> parts = pieces(without_v(found));
  std::optional<std::uint32_t> major;
  std::optional<std::uint32_t> minor;
  if (parts.size() >= 2) {
    major = number(parts[0]);
    minor = number(parts[1]);
  }
  // The order matters: the tests for missing numbers come before the dereferences and
  // short-circuit them.
  bool old = !success || !major || !minor || *major < 22 || (*major == 22 && *minor < 19);
  if (old)
    return failed(fmt::format("Pi needs Node.js 22.19 or newer, but found {}. Update Node.js, then refresh.", found));
  return passed(fmt::format("Pi package found; Node.js {}", found));
}

CheckResult pi_compatibility(const std::optional<std::string>& version) {
  static constexpr std::string_view tested = "Tavrolith was tested with Pi 1.4.0.";
  if (!version)
    return unknown(std::string(tested));
  // Reads major and minor directly instead of calling release(), so a two-piece "1.4" is judged
  // too. Text that does not read gives unknown rather than failed.
  std::vector<std::string_view> parts = pieces(without_v(*version));
  if (parts.size() < 2)
    return unknown(std::string(tested));
  auto major = number(parts[0]);
  auto minor = number(parts[1]);
  if (!major || !minor)
    return unknown(std::string(tested));
  if (*major == 0 || (*major == 1 && *minor == 0))
    return failed(fmt::format("Pi {} is too old for Tavrolith. Update to 1.4 or newer, then refresh.", *version));
  return passed("RPC mode supported");
}

// A missing or unreadable version passes here, where the Pi and OpenCode checks answer unknown.
// Only a version whose major is written "0" is looked at further.
CheckResult codex_compatibility(const std::optional<std::string>& version) {
  static constexpr std::string_view supported = "App-server initialization supported";
  if (!version)
    return passed(std::string(supported));
  std::string_view text = without_v(*version);
  if (!text.starts_with("0."))
    return passed(std::string(supported));
  text.remove_prefix(2);
  // Takes the text up to the next dot, or all of it when there is none: "0.150.1" gives 150. A
  // suffix directly on the minor, as in "0.150-beta", does not read, so it passes.
  auto minor = number(text.substr(0, text.find('.')));
  if (!minor)
    return passed(std::string(supported));
  if (*minor < 149)
    return failed(fmt::format("Codex {} is too old for Tavrolith. Update to 0.159 or newer, then refresh.", *version));
  if (*minor <= 155)
    return passed(fmt::format("{}. Codex {} works, but 0.159 or newer is recommended.", supported, *version));
  return passed(std::string(supported));
}

CheckResult opencode_compatibility(const std::optional<std::string>& version) {
  static constexpr std::string_view follows = "Tavrolith follows the OpenCode 2 server API.";
  // An absent version and one without three readable pieces end up the same, as unknown; "2.0" is
  // such a case.
  std::optional<Release> found = version ? release(*version) : std::nullopt;
  if (!found)
    return unknown(std::string(follows));
  if (found->major < 2)
    return failed(fmt::format("OpenCode {} is the 1.x line, which has a different server API. Tavrolith needs "
                              "OpenCode 2 (npm package @opencode/cli). Install it, then refresh.",
                              *version));
  if (found->major == 2 && found->minor == 0 && found->patch < 18)
    return failed(fmt::format("OpenCode {} is too old for Tavrolith. Update to 2.0.18 or newer, then refresh.",
                              *version));
  if (found->major == 2)
    return passed("Server API supported");
  // Reached only for major 3 and above, which is neither accepted nor refused.
  return unknown(std::string(follows));
}

protocol::ProviderStatus unchecked(protocol::Provider provider) {
  protocol::ProviderStatus status;
  status.provider = provider;
  // A new record starts with the catalog marked unavailable; the other members keep their
  // defaults.
  status.catalog_error = std::string(protocol::k_catalog_unavailable_error);
  return status;
}

std::string exit_text(const process::ExitStatus& status, bool core_dumped) {
  // An exit code takes precedence over a signal, and `core_dumped` has no effect unless the signal
  // branch is taken.
  if (status.code)
    return fmt::format("exit status: {}", *status.code);
  if (status.signal) {
    std::string text;
    // sigabbrev_np gives the name without its prefix ("KILL" for 9), so "SIG" is added in the
    // format. It returns null for a number it has no name for, and then only the number is shown.
    if (const char* name = ::sigabbrev_np(*status.signal))
      text = fmt::format("signal: {} (SIG{})", *status.signal, name);
    else
      text = fmt::format("signal: {}", *status.signal);
    if (core_dumped)
      text += " (core dumped)";
    return text;
  }
  return "unknown exit status";
}

}  // namespace engine::setup
