// The reading step every driver shares: lines become JSON values, broken
// surrogate escapes are repaired, OpenCode's bridge lines are filtered and a
// broken Claude Code result line still ends the turn.
#include <gtest/gtest.h>

#include "engine/providers/adapter.h"

namespace engine::providers {
namespace {

using protocol::Provider;

// Records what reaches the driver; every value it receives becomes one write
// of that value, so the test sees exactly what the adapter handed over.
class EchoDriver final : public Driver {
 public:
  std::vector<std::string> prompts;

  Effects initialize(attachments::Prompt prompt) override {
    prompts.push_back(prompt.text);
    return {};
  }
  Reading receive(json::Value value) override { return std::optional(Effects{Effect::write(std::move(value))}); }
  Result<Effects> begin(attachments::Prompt) override { return Effects{}; }
  Result<Effects> steer(std::uint64_t, attachments::Prompt) override { return Effects{}; }
  Effects stop() override { return {}; }
  Result<Effects> respond(const std::string&, bool, bool, const Answers&) override { return Effects{}; }
  Result<Effects> approval_rule(const std::string&, std::uint64_t) override {
    return Effects{Effect::status("rule taken")};
  }
};

Adapter adapter(Provider provider) { return Adapter(provider, std::make_unique<EchoDriver>()); }

// The one value the driver was given, or null when it was given nothing.
std::optional<json::Value> received(const Reading& reading) {
  if (!reading || !*reading)
    return std::nullopt;
  return std::get<Effect::Write>((**reading).at(0).action).value;
}

TEST(SurrogateRepair, ReplacesOnlyLoneHalvesOfAPair) {
  struct Case {
    std::string_view line;
    std::optional<std::string_view> repaired;
  };
  const Case cases[] = {
      {R"({"t":"\uD83Dx"})", R"({"t":"\uFFFDx"})"},
      {R"({"t":"\uD83D\uDE00"})", std::nullopt},
      {R"({"t":"\uDE00\uD83D"})", R"({"t":"\uFFFD\uFFFD"})"},
      {R"({"t":"\\uD800"})", std::nullopt},
      {R"({"t":"\u00e9\uDBFF"})", R"({"t":"\u00e9\uFFFD"})"},
      {R"({"t":"\uD83"})", std::nullopt},
      {R"(\)", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(repair_surrogates(c.line), c.repaired) << c.line;
}

TEST(ReceiveLine, ALoneHighSurrogateIsReadAsTheReplacementCharacter) {
  Adapter reader = adapter(Provider::Pi);
  std::optional<json::Value> value = received(reader.receive_line(R"({"t":"\uD83Dx"})"));
  ASSERT_TRUE(value);
  EXPECT_EQ((*value)["t"], "\xEF\xBF\xBDx");
  value = received(reader.receive_line(R"({"t":"\uD83D\uDE00"})"));
  ASSERT_TRUE(value);
  EXPECT_EQ((*value)["t"], "\xF0\x9F\x98\x80");
}

TEST(ReceiveLine, LinesThatAreNotJsonGoToTheTailExceptForCodex) {
  for (Provider provider : {Provider::Pi, Provider::Cursor, Provider::Opencode, Provider::Muse, Provider::Claude}) {
    Reading reading = adapter(provider).receive_line("plain words");
    ASSERT_TRUE(reading);
    EXPECT_FALSE(*reading) << protocol::display_name(provider);
  }
  Reading codex = adapter(Provider::Codex).receive_line("");
  ASSERT_FALSE(codex);
  EXPECT_TRUE(codex.error().message.starts_with("Invalid Codex protocol output: EOF while parsing a value"))
      << codex.error().message;
}

TEST(ReceiveLine, OpenCodeTakesOnlyBridgeLines) {
  Adapter reader = adapter(Provider::Opencode);
  Reading plain = reader.receive_line(R"({"id":1})");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(*plain);
  EXPECT_FALSE(*reader.receive_line("[1]"));
  EXPECT_TRUE(received(reader.receive_line(R"({"transport":"event","data":{}})")));
}

TEST(ClaudeResultFallback, ABrokenResultLineStillEndsTheTurn) {
  struct Case {
    std::string_view line;
    std::optional<std::string_view> object;
  };
  const Case cases[] = {
      {R"({"type":"result","is_error":true,"result":"cut off here)",
       R"({"type":"result","subtype":"success","is_error":true,"errors":["Claude Code reported an error Tavrolith could not read."]})"},
      {R"({"type" : "result","is_error": true,"result":"cut)",
       R"({"type":"result","subtype":"success","is_error":false})"},
      {R"({"type":"assistant","message":{"type":"result","text":"cut)", std::nullopt},
      {R"({"message":{"type":"result"},"x":"cut)", std::nullopt},
      {R"({"type":"result)", std::nullopt},
      {R"(} {"type":"result")", std::nullopt},
      {R"({"kind","type":"result","x)", R"({"type":"result","subtype":"success","is_error":false})"},
  };
  for (const Case& c : cases) {
    std::optional<json::Value> object = claude_result_fallback(c.line);
    if (!c.object) {
      EXPECT_FALSE(object) << c.line;
      continue;
    }
    ASSERT_TRUE(object) << c.line;
    EXPECT_EQ(json::dump(*object), *c.object) << c.line;
  }
  std::optional<json::Value> handed = received(adapter(Provider::Claude).receive_line(cases[0].line));
  ASSERT_TRUE(handed);
  EXPECT_EQ((*handed)["is_error"], true);
}

TEST(Adapter, PiAndOpenCodeHaveNoSavedRules) {
  Result<Effects> pi = adapter(Provider::Pi).approval_rule("r", 0);
  ASSERT_FALSE(pi);
  EXPECT_EQ(pi.error().message, "Pi has no saved permission rules.");
  Result<Effects> opencode = adapter(Provider::Opencode).approval_rule("r", 0);
  ASSERT_FALSE(opencode);
  EXPECT_EQ(opencode.error().message, "OpenCode has no saved permission rules here.");
  Result<Effects> codex = adapter(Provider::Codex).approval_rule("r", 0);
  ASSERT_TRUE(codex);
  EXPECT_EQ(codex->size(), 1u);
}

}  // namespace
}  // namespace engine::providers
