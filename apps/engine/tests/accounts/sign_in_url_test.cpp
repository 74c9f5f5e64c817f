// Which addresses in a sign-in command's output count as its sign-in link.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/accounts/sign_in.h"

namespace engine::accounts {
namespace {

// Feeds pieces of command output to sign_in_url and compares the address it returns, or the lack
// of one, with the expected text. The first test passes no hosts, so it pins the default vendor
// hosts together with the parsing rules. The second passes its own SignInHosts and shows that the
// accepted hosts come from that argument. A candidate address is accepted or refused as a whole,
// and after a refusal the search moves on to the next one in the text.
TEST(SignInUrlTest, FirstAcceptableAddress) {
  // What the pinned command-line programs print, cut short.
  const std::string claude_link =
      "https://claude.com/cai/oauth/authorize?code=true&client_id=9d1c250a&response_type=code"
      "&redirect_uri=https%3A%2F%2Fplatform.claude.com%2Foauth%2Fcode%2Fcallback&state=F0-Mx0";
  const std::string codex_link =
      "https://auth.openai.com/oauth/authorize?response_type=code&client_id=app_EMoa"
      "&redirect_uri=http%3A%2F%2F127.0.0.1%3A1455%2Fauth%2Fcallback&state=7NDt";
  const std::string longest = "https://claude.ai/" + std::string(8192 - 18, 'a');
  struct Case {
    std::string text;
    // No value means that nothing in the text was accepted.
    std::optional<std::string> expected;
    const char* why;
  };
  // Two kinds of non-ASCII character behave differently here: a no-break space ends the candidate,
  // and what stands before it is still accepted, while an accented letter makes the whole
  // candidate fail.
  const Case cases[] = {
      {"If the browser didn't open, visit: " + claude_link + "\nPaste code here if prompted > ", claude_link,
       "Claude Code's link"},
      {"navigate to this URL to authenticate:\n\n" + codex_link + "\n\nOn a remote machine?", codex_link,
       "Codex's link"},
      {"https://claude.ai/login", "https://claude.ai/login", "an exact host"},
      {"https://auth0.openai.com/x", "https://auth0.openai.com/x", "OpenAI's other sign-in host"},
      {"go https://console.anthropic.com/oauth?x=1#top now", "https://console.anthropic.com/oauth?x=1#top",
       "a subdomain of the Anthropic domain, with query and fragment"},
      {"https://eu.claude.ai", "https://eu.claude.ai", "a subdomain of claude.ai, no path"},
      {"https://CLAUDE.AI/Path", "https://CLAUDE.AI/Path", "the host is compared lower-cased, the link kept"},
      {"https://claude.ai\u00a0/x", "https://claude.ai", "a no-break space ends the candidate"},
      {"https://evil.example/ then https://claude.ai/ok", "https://claude.ai/ok", "a foreign host is skipped"},
      {"https://claude.ai.evil.example/x", std::nullopt, "a vendor name inside a foreign host"},
      {"https://evilclaude.ai/x", std::nullopt, "a suffix without its dot"},
      {"https://anthropic.com/x", std::nullopt, "the bare suffix domain is no exact host"},
      {"https://auth.openai.com.evil.example/x", std::nullopt, "an exact host as a prefix"},
      {"https://user@claude.ai/x", std::nullopt, "a user part"},
      {"https://claude.ai:8443/x", std::nullopt, "a port"},
      {"https://claude.ai\\@evil.example/x", std::nullopt, "a backslash, which browsers read as a slash"},
      {"https://evil.example\\.claude.ai/x", std::nullopt, "a backslash before a vendor suffix"},
      {"https://claude.ai/caf\u00e9", std::nullopt, "a non-ASCII character"},
      {"https://claude.ai/\x01x", std::nullopt, "a control character"},
      {"https://cl_aude.claude.ai/x", std::nullopt, "an underscore in the host"},
      {"https:///claude.ai", std::nullopt, "an empty host"},
      {"https://claude.ai/\x01 https://claude.com/b", "https://claude.com/b",
       "the search goes on after a refused candidate"},
      {longest, longest, "8192 bytes"},
      {longest + "a", std::nullopt, "8193 bytes"},
      {longest + "a https://claude.com/short", "https://claude.com/short", "a long candidate, then a good one"},
      {"http://claude.ai/x", std::nullopt, "not HTTPS"},
      {"no link at all", std::nullopt, "nothing"},
      {std::string("https://claude.ai/\xff"), std::nullopt, "a byte that is not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The result is a view and owns no characters; the text of the case stays alive in the array
    // while it is compared.
    std::optional<std::string_view> found = sign_in_url(c.text);
    // The view is copied into a string so that both sides have the same type and a missing address
    // can be compared too.
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.expected);
  }
}

TEST(SignInUrlTest, HostsAreSettings) {
  // A suffix carries its leading dot, so a.example.org matches while a name that merely ends in
  // the same letters does not.
  SignInHosts hosts{.exact = {"login.example"}, .suffixes = {".example.org"}};
  EXPECT_EQ(sign_in_url("https://login.example/a", hosts), "https://login.example/a");
  EXPECT_EQ(sign_in_url("https://a.example.org/a", hosts), "https://a.example.org/a");
  // Hosts passed in replace the defaults instead of adding to them: claude.ai is accepted in the
  // test above and refused here.
  EXPECT_EQ(sign_in_url("https://claude.ai/a", hosts), std::nullopt);
  // With both lists empty no host matches, so there is no fallback to the defaults.
  EXPECT_EQ(sign_in_url("https://login.example/a", SignInHosts{}), std::nullopt);
}

}  // namespace
}  // namespace engine::accounts
