// Chat options, attachments and the shared enumerations: their forms inside a
// command, their defaults, their refusals and their equality.
#include "engine/protocol/options.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/command.h"

namespace engine::protocol {
namespace {

// Drops the position so that the expected texts do not depend on how long the surrounding command
// is. The search runs from the end because a message can quote input that holds the same words. A
// message with no position comes back marked, so it matches none of the expected refusals.
std::string without_position(const std::string& message) {
  std::size_t at = message.rfind(" at line ");
  if (at == std::string::npos)
    return "no position in: " + message;
  return message.substr(0, at);
}

// The engine reads options and attachments only inside a command, so they
// are tested there: a send whose "options" (or one attachment) is `json`.
std::string send_with_options(std::string_view json) {
  // `json` goes in as it stands, with no quoting or escaping, so a row can hold an object, an
  // array or a bare number. It has to be well-formed JSON, or the whole command would fail to
  // parse instead of its options being refused.
  return R"({"type":"send","chat":{"page":1,"thread":2},"turn":1,"provider":"codex","cwd":"/p","text":"hi","options":)" +
         std::string(json) + "}";
}

std::string send_with_attachment(std::string_view json) {
  return R"({"type":"send","chat":{"page":1,"thread":2},"turn":1,"provider":"codex","cwd":"/p","text":"hi","attachments":[)" +
         std::string(json) + "]}";
}

// Passes a decoding error on unchanged, position included. The std::get expects a send; a line
// holding another command would throw std::bad_variant_access, so callers build their lines with
// the two helpers above.
Result<command::Send> decode_send(const std::string& line) {
  auto command = decode_command(line);
  if (!command)
    return std::unexpected(command.error());
  return std::get<command::Send>(*command);
}

// A line that decodes yields the word "decoded", so input that is accepted by mistake shows up as
// a plain mismatch against the expected refusal.
std::string refusal_of(const std::string& line) {
  auto send = decode_send(line);
  return send ? "decoded" : without_position(send.error().message);
}

// Lets a table row state just the fields that differ from the defaults. `change` must take the
// options by reference, since its changes are made on the local object that is then returned.
SessionOptions options_with(auto change) {
  SessionOptions options;
  change(options);
  return options;
}

TEST(SessionOptionsTest, ReadsWithDefaults) {
  struct Case {
    std::string_view json;
    SessionOptions expected;
    const char* why;
  };
  // The array form goes by position: model, effort, permission, mode, tier, account. `["m",null]`
  // sets the model, leaves the effort absent and gives the other four their defaults. A mode may
  // be a bare name or an object with that name as its one key, whose value is null or an empty
  // object.
  const Case cases[] = {
      {"{}", {}, "no key is required"},
      {R"({"model":null,"effort":null,"permission":"standard","mode":"agent","tier":null,"account":null})", {},
       "all six keys with their absent and default values"},
      {R"({"mode":"plan"})", options_with([](auto& o) { o.mode = Mode::Plan; }), "a mode by name"},
      {R"({"mode":{"plan":null}})", options_with([](auto& o) { o.mode = Mode::Plan; }), "one key, null"},
      {R"({"mode":{"plan":{}}})", options_with([](auto& o) { o.mode = Mode::Plan; }), "one key, empty object"},
      {R"({"account":"/a/","tier":"fast","mode":"ask","permission":"read_only","effort":"","model":"m"})",
       options_with([](auto& o) {
         o.model = "m";
         o.effort = "";
         o.permission = Permission::ReadOnly;
         o.mode = Mode::Ask;
         o.tier = "fast";
         o.account = "/a/";
       }),
       "every key, in reverse order; an empty effort stays present"},
      {R"({"fast":true,"model":"m","x":{"y":[1]}})", options_with([](auto& o) { o.model = "m"; }),
       "unknown keys are skipped whatever their value"},
      {R"(["m",null])", options_with([](auto& o) { o.model = "m"; }), "array form: two elements suffice"},
      {R"(["m","e","dont_ask","ask","t","/acc"])", options_with([](auto& o) {
         o.model = "m";
         o.effort = "e";
         o.permission = Permission::DontAsk;
         o.mode = Mode::Ask;
         o.tier = "t";
         o.account = "/acc";
       }),
       "array form: all six"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto send = decode_send(send_with_options(c.json));
    // ASSERT ends the whole test at the first row that fails to decode, because the checks below
    // read through `send`.
    ASSERT_TRUE(send) << send.error().message;
    EXPECT_EQ(send->options, c.expected);
    // Present-but-empty and absent must stay apart, which == alone would
    // also check; the path must come through unchanged, which == forgives.
    EXPECT_EQ(send->options.account.has_value(), c.expected.account.has_value());
    if (send->options.account) {
      // The row with `/a/` is the telling one. A decoder that tidied it to `/a` would still pass
      // the == above, but the native texts differ.
      EXPECT_EQ(send->options.account->native(), c.expected.account->native());
    }
  }
}

TEST(SessionOptionsTest, Refusals) {
  struct Case {
    std::string_view json;
    std::string_view expected;
    const char* why;
  };
  // Too few and too many elements give different messages: one element is "invalid length 1,
  // expected struct SessionOptions with 6 elements", seven are "expected 6 elements in sequence".
  // The first names six although two are enough to decode. A repeated key is refused even when
  // both values are the same.
  const Case cases[] = {
      {R"({"mode":{"plan":1}})", "invalid type: integer `1`, expected unit", "one key, but a value"},
      {R"({"mode":{"plan":{"x":null}}})", "invalid type: map, expected unit", "one key, a non-empty object"},
      {R"({"mode":{"plan":null,"ask":null}})", "invalid value: map, expected map with a single key", "two keys"},
      {R"({"mode":{}})", "invalid value: map, expected map with a single key", "no key"},
      {R"({"mode":null})", "invalid type: null, expected string or map", "null is no mode"},
      {R"({"mode":["plan"]})", "invalid type: sequence, expected string or map", "nor is an array"},
      {R"({"mode":"Plan"})", "unknown variant `Plan`, expected one of `agent`, `plan`, `ask`",
       "names are case-sensitive"},
      {R"({"mode":" plan"})", "unknown variant ` plan`, expected one of `agent`, `plan`, `ask`",
       "names are not trimmed"},
      {R"({"permission":"read-only"})",
       "unknown variant `read-only`, expected one of `standard`, `read_only`, `accept_edits`, `auto`, "
       "`dont_ask`, `full_access`",
       "only the underscore form"},
      {R"({"model":"a","model":"a"})", "duplicate field `model`", "a repeated key"},
      {R"({"model":5})", "invalid type: integer `5`, expected a string", "texts are strings"},
      {R"({"account":false})", "invalid type: boolean `false`, expected path string", "paths are strings"},
      {"[]", "invalid length 0, expected struct SessionOptions with 6 elements", "empty array form"},
      {R"(["m"])", "invalid length 1, expected struct SessionOptions with 6 elements", "one element"},
      {R"(["m",null,"standard","agent",null,null,null])", "invalid length 7, expected 6 elements in sequence",
       "seven elements"},
      {"5", "invalid type: integer `5`, expected struct SessionOptions", "not a record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(refusal_of(send_with_options(c.json)), c.expected);
  }
}

TEST(AttachmentTest, Reads) {
  struct Case {
    std::string_view json;
    Attachment expected;
    const char* why;
  };
  // `{{12, 20}}` needs both pairs of braces, the outer for the optional and the inner for the two
  // line numbers; `{}` leaves the optional absent. An empty content is a present value, unlike
  // null. 18446744073709551615 is 2^64 - 1, so line numbers must not pass through a signed or
  // floating type on the way.
  const Case cases[] = {
      {R"({"name":"a","path":"/p/a","kind":"file"})", {"a", "/p/a", AttachmentKind::File, {}, {}},
       "content and lines may be left out"},
      {R"({"lines":null,"content":null,"kind":"folder","path":"/p","name":"p"})",
       {"p", "/p", AttachmentKind::Folder, {}, {}}, "null content and lines, any order"},
      {R"({"name":"s","path":"/p/s.rs","kind":"selection","content":"","lines":[12,20]})",
       {"s", "/p/s.rs", AttachmentKind::Selection, "", {{12, 20}}}, "first and last line; empty content"},
      {R"({"name":"n","path":"/p","kind":"skill","lines":[0,18446744073709551615]})",
       {"n", "/p", AttachmentKind::Skill, {}, {{0, UINT64_MAX}}}, "the whole u64 range"},
      {R"(["i","/i.png",{"image":null}])", {"i", "/i.png", AttachmentKind::Image, {}, {}},
       "array form with three elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto send = decode_send(send_with_attachment(c.json));
    ASSERT_TRUE(send) << send.error().message;
    // Stops the test before the index below could reach into an empty list.
    ASSERT_EQ(send->attachments.size(), 1u);
    EXPECT_EQ(send->attachments[0], c.expected);
  }
}

TEST(AttachmentTest, Refusals) {
  struct Case {
    std::string_view json;
    std::string_view expected;
    const char* why;
  };
  // The first row lacks both name and kind, and the refusal names just the earlier field. In the
  // lines, -1 is an integer out of range and so an invalid value, while 1.5 is an invalid type.
  // Two array elements are too few because kind, the third, is required; content and lines after
  // it may be missing.
  const Case cases[] = {
      {R"({"path":"/p"})", "missing field `name`", "the first missing one in declaration order"},
      {R"({"name":"a","path":"/p"})", "missing field `kind`", "no kind"},
      {R"({"name":"a","path":"/p","kind":"Image"})",
       "unknown variant `Image`, expected one of `file`, `folder`, `selection`, `image`, `skill`", "kinds"},
      {R"({"name":"a","path":"/p","kind":"file","lines":[12]})", "invalid length 1, expected a tuple of size 2",
       "one line number"},
      {R"({"name":"a","path":"/p","kind":"file","lines":[1,2,3]})",
       "invalid length 3, expected 2 elements in sequence", "three line numbers"},
      {R"({"name":"a","path":"/p","kind":"file","lines":[-1,2]})", "invalid value: integer `-1`, expected u64",
       "a negative line"},
      {R"({"name":"a","path":"/p","kind":"file","lines":[1.5,2]})",
       "invalid type: floating point `1.5`, expected u64", "a fractional line"},
      {R"({"name":"a","path":"/p","kind":"file","lines":"1-2"})",
       R"(invalid type: string "1-2", expected a tuple of size 2)", "lines as text"},
      {R"({"name":"a","path":"/p","kind":"file","content":3})", "invalid type: integer `3`, expected a string",
       "content is text"},
      {R"({"name":"a","name":"b","path":"/p","kind":"file"})", "duplicate field `name`", "a repeated key"},
      {R"(["a","/p"])", "invalid length 2, expected struct Attachment with 5 elements", "short array form"},
      {R"(["a","/p","file",null,null,null])", "invalid length 6, expected 5 elements in sequence",
       "long array form"},
      {"null", "invalid type: null, expected struct Attachment", "not a record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(refusal_of(send_with_attachment(c.json)), c.expected);
  }
}

// Writing is stricter than reading: absent values are written as null and defaults are spelled
// out, although the reader accepts objects without those keys. These are exact text comparisons,
// so reordering the fields or omitting a null breaks them.
TEST(OptionsWriteTest, EveryKeyInDeclarationOrder) {
  EXPECT_EQ(*json::encode(SessionOptions{}),
            R"({"model":null,"effort":null,"permission":"standard","mode":"agent","tier":null,"account":null})");
  EXPECT_EQ(*json::encode(Attachment{"a", "/p/a", AttachmentKind::File, {}, {}}),
            R"({"name":"a","path":"/p/a","kind":"file","content":null,"lines":null})");
  EXPECT_EQ(*json::encode(Attachment{"s", "/s", AttachmentKind::Selection, "x\ny", {{3, 9}}}),
            R"({"name":"s","path":"/s","kind":"selection","content":"x\ny","lines":[3,9]})");
  EXPECT_EQ(*json::encode(FastTier{"priority", "Faster, at a higher price"}),
            R"({"id":"priority","description":"Faster, at a higher price"})");
  // A provider folder is written as a two-element array, not as an object with keys, so its order
  // alone tells the provider from the path.
  EXPECT_EQ(*json::encode(ProviderFolder{Provider::Codex, "/acc/x"}), R"(["codex","/acc/x"])");

  SessionOptions pretty;
  pretty.model = "m";
  // Pretty style changes the white space and nothing else: two spaces of indentation, one space
  // after each colon, no newline at the end. The keys, nulls and their order match the compact
  // form.
  EXPECT_EQ(*json::encode(pretty, json::Style::Pretty),
            "{\n  \"model\": \"m\",\n  \"effort\": null,\n  \"permission\": \"standard\",\n  \"mode\": \"agent\",\n"
            "  \"tier\": null,\n  \"account\": null\n}");
}

// File names on POSIX systems are plain bytes, but JSON text has to be Unicode. The byte FF occurs
// nowhere in UTF-8, and C3 opens a two-byte character that is cut off here. Encoding fails as a
// whole instead of writing a changed path that would name another file.
TEST(OptionsWriteTest, UnwritableAccountOrPathFails) {
  SessionOptions options;
  options.account = std::filesystem::path("/acc/\xFF");
  auto written = json::encode(options);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "path contains invalid UTF-8 characters");

  auto attachment = json::encode(Attachment{"a", "/p/\xC3", AttachmentKind::File, {}, {}});
  ASSERT_FALSE(attachment);
  EXPECT_EQ(attachment.error().message, "path contains invalid UTF-8 characters");
}

// Every value of every enumeration writes its name and reads back as itself,
// inside a command where the engine meets them.
TEST(EnumerationTest, NamesRoundTrip) {
  // The rows are listed by hand, so a new provider is not covered until it gets a row. The same
  // holds for the other tables in this test.
  const std::pair<Provider, std::string_view> providers[] = {
      {Provider::Codex, "codex"}, {Provider::Claude, "claude"}, {Provider::Cursor, "cursor"},
      {Provider::Grok, "grok"},   {Provider::Antigravity, "antigravity"}, {Provider::Pi, "pi"},
      {Provider::Omp, "omp"},     {Provider::Opencode, "opencode"}, {Provider::Muse, "muse"},
  };
  for (auto [provider, name] : providers) {
    SCOPED_TRACE(name);
    // The command is just a carrier, chosen because it holds little besides the provider. The
    // round trip compares whole commands, so the page is checked along with the name.
    Command command = command::ReadLimits{.page = 1, .provider = provider};
    auto line = encode_command(command);
    ASSERT_TRUE(line);
    // The search text includes the key and both quotes, so a short name such as `pi` cannot match
    // inside a longer word.
    EXPECT_NE(line->find("\"provider\":\"" + std::string(name) + "\""), std::string::npos) << *line;
    EXPECT_EQ(*decode_command(*line), command);
  }
  const std::pair<ProviderAction, std::string_view> actions[] = {
      {ProviderAction::Install, "install"}, {ProviderAction::SignIn, "sign_in"}, {ProviderAction::SignOut, "sign_out"}};
  for (auto [action, name] : actions) {
    SCOPED_TRACE(name);
    // Two types share this name: command::ProviderAction is the command, while the plain
    // ProviderAction in the table above is the enumeration it carries. The qualifier is what keeps
    // them apart.
    Command command = command::ProviderAction{.page = 1, .provider = Provider::Pi, .action = action};
    auto line = encode_command(command);
    ASSERT_TRUE(line);
    // Matching the end of the line, closing brace included, also fixes `action` as the last key.
    EXPECT_TRUE(line->ends_with("\"action\":\"" + std::string(name) + "\"}")) << *line;
    EXPECT_EQ(*decode_command(*line), command);
  }
  const std::pair<Permission, std::string_view> permissions[] = {
      {Permission::Standard, "standard"},  {Permission::ReadOnly, "read_only"}, {Permission::AcceptEdits, "accept_edits"},
      {Permission::Auto, "auto"},          {Permission::DontAsk, "dont_ask"},  {Permission::FullAccess, "full_access"}};
  const std::pair<Mode, std::string_view> modes[] = {{Mode::Agent, "agent"}, {Mode::Plan, "plan"}, {Mode::Ask, "ask"}};
  // Runs all 18 pairs of six permissions and three modes, so a mix-up between the two fields would
  // show and not just a wrong name.
  for (auto [permission, permission_name] : permissions) {
    for (auto [mode, mode_name] : modes) {
      SCOPED_TRACE(std::string(permission_name) + " " + std::string(mode_name));
      SessionOptions options;
      options.permission = permission;
      options.mode = mode;
      auto text = json::encode(options);
      ASSERT_TRUE(text);
      // Searching for both keys as one piece of text also pins their order, with mode directly
      // after permission.
      EXPECT_NE(text->find("\"permission\":\"" + std::string(permission_name) + "\",\"mode\":\"" +
                           std::string(mode_name) + "\""),
                std::string::npos);
      // Feeds the encoder's own output back through a full command, so the writer and the command
      // reader have to agree on the names.
      auto send = decode_send(send_with_options(*text));
      ASSERT_TRUE(send) << send.error().message;
      EXPECT_EQ(send->options, options);
    }
  }
  const std::pair<AttachmentKind, std::string_view> kinds[] = {
      {AttachmentKind::File, "file"},   {AttachmentKind::Folder, "folder"}, {AttachmentKind::Selection, "selection"},
      {AttachmentKind::Image, "image"}, {AttachmentKind::Skill, "skill"}};
  for (auto [kind, name] : kinds) {
    SCOPED_TRACE(name);
    Attachment attachment{"n", "/p", kind, {}, {}};
    auto text = json::encode(attachment);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\"kind\":\"" + std::string(name) + "\""), std::string::npos);
    auto send = decode_send(send_with_attachment(*text));
    ASSERT_TRUE(send) << send.error().message;
    // Comparing with a one-element list checks the count as well as the content, so no separate
    // size check is needed.
    EXPECT_EQ(send->attachments, std::vector<Attachment>{attachment});
  }
}

TEST(ProviderTest, DisplayNames) {
  // Display names are separate from the names used in JSON and cannot be derived by capitalising
  // them: `claude` becomes "Claude Code", and `omp` stays in lower case.
  const std::pair<Provider, std::string_view> cases[] = {
      {Provider::Codex, "Codex"},   {Provider::Claude, "Claude Code"}, {Provider::Cursor, "Cursor"},
      {Provider::Grok, "Grok Build"}, {Provider::Antigravity, "Antigravity"}, {Provider::Pi, "Pi"},
      {Provider::Omp, "omp"},       {Provider::Opencode, "OpenCode"}, {Provider::Muse, "Muse Code"},
  };
  for (auto [provider, name] : cases)
    EXPECT_EQ(display_name(provider), name);
}

TEST(SamePathTest, ComparesComponents) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool equal;
    const char* why;
  };
  // Doubled separators, trailing ones and dots are ignored, except a dot that opens a relative
  // path: `./a` differs from `a`, yet `/./a` equals `/a`. `..` is kept as a component and not
  // resolved, so `a/../b` is not `b`; if `a` is a symbolic link, the two can lead to different
  // places.
  const Case cases[] = {
      {"/a/b", "/a/b", true, "identical"},
      {"/a//b/", "/a/b", true, "doubled and trailing separators"},
      {"/a/./b/.", "/a/b", true, "inner and final dots"},
      {"a/b", "a//b///", true, "relative, with separators"},
      {"./a", "a", false, "a leading dot counts"},
      {"./a", ".//a/", true, "a leading dot matches a leading dot"},
      {"/./a", "/a", true, "a dot after the root is not leading"},
      {"a/../b", "b", false, "'..' counts"},
      {"/a", "a", false, "the root counts"},
      {"/a/b", "/a/c", false, "different names"},
      {"/a/b", "/a/b/c", false, "a longer path"},
      {".", "", false, "the current folder is not the empty path"},
      {"/A", "/a", false, "no case folding"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(same_path(std::filesystem::path(c.a), std::filesystem::path(c.b)), c.equal);
    // The same pair with its sides swapped, since the answer must not depend on which path comes
    // first.
    EXPECT_EQ(same_path(std::filesystem::path(c.b), std::filesystem::path(c.a)), c.equal);
  }
}

TEST(SessionOptionsTest, Equality) {
  // Takes an optional so that an absent account and an empty one can both be built: nullopt leaves
  // the field unset, while "" stores an empty path.
  auto with_account = [](std::optional<std::string> account) {
    SessionOptions options;
    if (account)
      options.account = *account;
    return options;
  };
  // Equality of options follows the path rules of SamePathTest for the account: extra separators
  // are forgiven, a leading dot is not.
  EXPECT_EQ(with_account("/acc//codex-2/"), with_account("/acc/codex-2"));
  EXPECT_NE(with_account("/acc/codex-2"), with_account("/acc/codex-3"));
  EXPECT_NE(with_account("./acc"), with_account("acc"));
  EXPECT_NE(with_account(""), with_account(std::nullopt)) << "an empty path is present";

  SessionOptions empty_model;
  empty_model.model = "";
  EXPECT_NE(empty_model, SessionOptions{}) << "an empty text is present";
  SessionOptions plan;
  // Mode is the one field that differs from the defaults, so the inequality below shows that it
  // takes part in the comparison.
  plan.mode = Mode::Plan;
  EXPECT_NE(plan, SessionOptions{});
  SessionOptions copy = plan;
  EXPECT_EQ(copy, plan);
}

TEST(AttachmentTest, ListEqualityAndContainment) {
  Attachment a{"a", "/p/a", AttachmentKind::File, {}, {}};
  Attachment b{"b", "/p/b", AttachmentKind::Selection, "x", {{1, 2}}};
  EXPECT_EQ((std::vector{a, b}), (std::vector{a, b}));
  EXPECT_NE((std::vector{a, b}), (std::vector{b, a})) << "order matters";
  // Names the same place as `a` with a doubled and a trailing separator, so the attachments count
  // as equal although their path texts differ.
  Attachment a_spelled{"a", "/p//a/", AttachmentKind::File, {}, {}};
  EXPECT_EQ(a, a_spelled) << "paths compare by component";
  Attachment b_other_lines = b;
  // The last line alone moves, from 2 to 3. The same file with another selected range has to count
  // as a different attachment.
  b_other_lines.lines = {{1, 3}};
  EXPECT_NE(b, b_other_lines);
  // Containment uses the same equality as the lists, so `a` is found under its other spelling.
  EXPECT_TRUE(contains({a, b}, a_spelled));
  EXPECT_FALSE(contains({a}, b_other_lines));
  EXPECT_FALSE(contains({}, a));
}

// Builds the object as a JSON value and dumps it, instead of encoding straight to text as the
// write tests do. The expected output has the same form: keys in declaration order, with null for
// absent content and lines.
TEST(AttachmentTest, PromptObjectKeepsDeclarationOrder) {
  auto object = attachment_object({"a.rs", "/w/a.rs", AttachmentKind::Selection, "fn f() {}", {{3, 9}}});
  ASSERT_TRUE(object) << object.error().message;
  EXPECT_EQ(json::dump(*object),
            R"({"name":"a.rs","path":"/w/a.rs","kind":"selection","content":"fn f() {}","lines":[3,9]})");
  auto plain = attachment_object({"d", "/w/d", AttachmentKind::Folder, {}, {}});
  ASSERT_TRUE(plain);
  EXPECT_EQ(json::dump(*plain), R"({"name":"d","path":"/w/d","kind":"folder","content":null,"lines":null})");

  // E9 opens a three-byte character in UTF-8, but the path ends there. The failure has to arrive
  // through the result with the same message as the encoder's, so a caller must check it before
  // using the object.
  auto bad = attachment_object({"x", "/w/\xE9", AttachmentKind::File, {}, {}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace engine::protocol
