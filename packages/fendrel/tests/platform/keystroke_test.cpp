// Tests of fendrel/platform/keystroke.h: parsing, printing, matching and
// hashing of keystrokes, and the white-space skipper of key contexts.
#include "fendrel/platform/keystroke.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel {
namespace {

// Checks keystrokes from their text form to their use in bindings: parsing, printing, matching
// typed keys, hashing and mapping, and last the skipping of white space. Most expected values are
// written as a string of flag letters, a key and an optional key character, and this helper turns
// the letters into Modifiers. Parsing folds several spellings into one value, and the printing and
// hashing tests rely on that: texts may differ while the keystrokes are equal.
Modifiers mods(std::string_view flags) {
  Modifiers m;
  // Each flag is looked up on its own, so the order of letters does not matter: "cs" and "sc" both
  // set control and shift, and "" sets none.
  m.control = flags.find('c') != std::string_view::npos;
  m.alt = flags.find('a') != std::string_view::npos;
  m.shift = flags.find('s') != std::string_view::npos;
  m.platform = flags.find('p') != std::string_view::npos;
  m.function = flags.find('f') != std::string_view::npos;
  return m;
}

TEST(KeystrokeTest, ParsesModifiersAndKeys) {
  struct Case {
    std::string_view text;
    std::string_view flags;  // c alt s p f
    std::string_view key;
    std::optional<std::string_view> key_char;
    const char* why;
  };
  // When only modifier words are given, one of them becomes the key and loses its flag, in the
  // order shift, control, alt, platform. So "ctrl-alt" is the key control with alt still set. A
  // capital adds shift only as a lone letter without a key character: "A" becomes shift and a,
  // while "A->b" keeps the key A.
  const Case cases[] = {
      {"ctrl-shift-tab", "cs", "tab", {}, "two modifiers and a key"},
      {"CTRL-SHIFT-TAB", "cs", "tab", {}, "modifier words and the key ignore ASCII case"},
      {"A", "s", "a", {}, "a lone capital letter stands for shift"},
      {"ctrl-A", "cs", "a", {}, "a capital letter after a modifier"},
      {"Enter", "", "enter", {}, "a longer key is folded to lower case without shift"},
      {"secondary-s", "c", "s", {}, "secondary is control on this platform"},
      {"cmd-k", "p", "k", {}, "cmd is the platform key"},
      {"super-k", "p", "k", {}, "super is the platform key"},
      {"win-k", "p", "k", {}, "win is the platform key"},
      {"alt-fn-f1", "af", "f1", {}, "alt and fn"},
      {"ctrl-ctrl-x", "c", "x", {}, "a flag set twice"},
      {"shift", "", "shift", {}, "a lone shift is the key shift"},
      {"ctrl-shift", "c", "shift", {}, "shift wins as the key whatever the order"},
      {"shift-ctrl", "c", "shift", {}, "shift wins as the key, written last"},
      {"ctrl-alt", "a", "control", {}, "control comes before alt as the key"},
      {"alt-super", "p", "alt", {}, "alt comes before platform"},
      {"super", "", "platform", {}, "platform as the key"},
      {"fn", "", "function", {}, "fn alone is the key function"},
      {"control", "", "control", {}, "control is a key name, not a modifier"},
      {"-", "", "-", {}, "the hyphen key"},
      {"secondary--", "c", "-", {}, "a modifier and the hyphen key"},
      {"a-", "", "-", {}, "a trailing hyphen drops the key before it"},
      {"ctrl-", "c", "", {}, "an empty key after a modifier"},
      {"", "", "", {}, "the empty text is an empty key"},
      {"a->b", "", "a", "b", "a key character"},
      {"A->b", "", "A", "b", "a key before its character keeps its case and adds no shift"},
      {"shift-1->!", "s", "1", "!", "a key character after modifiers"},
      {"a->b-c", "", "c", "b", "a later key replaces the earlier one; the character stays"},
      {"ctrl-é", "c", "é", {}, "non-ASCII keys pass unchanged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto parsed = Keystroke::parse(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->modifiers, mods(c.flags));
    EXPECT_EQ(parsed->key, c.key);
    // Absent and empty key characters are different values, so the view is turned into an optional
    // string and nullopt is kept as it is.
    EXPECT_EQ(parsed->key_char, c.key_char ? std::optional<std::string>(*c.key_char) : std::nullopt);
  }
}

TEST(KeystrokeTest, RefusesWithTheWholeText) {
  struct Case {
    std::string_view text;
    const char* why;
  };
  // After a key, only its character, a trailing hyphen or nothing may follow, unless the key had a
  // character: "a->b-c" parses, "ctrl-a-b" does not.
  const Case cases[] = {
      {"ctrl-a-b", "a key followed by another key"},
      {"-a", "an empty key followed by a key"},
      {"a->", "a key-character part needs a character after >"},
      {"control-a", "control is not a modifier word"},
      {"a-ctrl", "a modifier after the key"},
      {"ctrl--a", "an empty component in the middle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto parsed = Keystroke::parse(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    // The error carries the full input and not just the component that failed, so a message can
    // show what the user wrote.
    EXPECT_EQ(parsed.error().keystroke, c.text);
  }
  EXPECT_EQ(debug_text(Keystroke::parse("ctrl-a-b").error()), "InvalidKeystrokeError { keystroke: \"ctrl-a-b\" }");
}

TEST(KeystrokeTest, UnparsesInCanonicalOrder) {
  // The order of the letters passed in has no effect on the output: fn, ctrl, alt, super, shift,
  // then the key.
  EXPECT_EQ(unparse(mods("caspf"), "x"), "fn-ctrl-alt-super-shift-x");
  EXPECT_EQ(unparse(mods("cs"), "tab"), "ctrl-shift-tab");
  EXPECT_EQ(unparse(mods(""), "-"), "-");
  Keystroke with_char{mods("s"), "1", "!"};
  EXPECT_EQ(with_char.unparse(), "shift-1") << "the key character is never printed";

  // Text may change on the way: "secondary--" prints as "ctrl--" and "cmd-k" as "super-k". So the
  // round trip compares modifiers and key, not the strings.
  for (std::string_view text : {"fn-ctrl-alt-super-shift-x", "secondary--", "cmd-k", "ctrl-", "alt-enter"}) {
    SCOPED_TRACE(text);
    auto parsed = Keystroke::parse(text).value();
    auto reparsed = Keystroke::parse(parsed.unparse()).value();
    EXPECT_EQ(reparsed.modifiers, parsed.modifiers);
    EXPECT_EQ(reparsed.key, parsed.key);
  }
}

TEST(KeystrokeTest, MatchesTypedKeysAgainstBindings) {
  Keystroke shifted_one{mods("s"), "1", "!"};
  struct Case {
    Keystroke typed;
    Keystroke binding;
    bool matches;
    const char* why;
  };
  // There are two ways to match. If the typed character differs from the key, a binding may name
  // that character, with control equal and without shift or alt. Otherwise flags and key must be
  // equal. For shift-1 typing "!", the binding "!" matches the first way and shift-1 the second,
  // but shift-! fails both: it names shift, and its key is not "1".
  const Case cases[] = {
      {shifted_one, {mods(""), "!", {}}, true, "the typed character matches without naming shift"},
      {shifted_one, {mods("s"), "1", {}}, true, "the key and flags match too"},
      {shifted_one, {mods("s"), "!", {}}, false, "a character binding must not name shift"},
      {{mods("c"), "a", "a"}, {mods("c"), "a", {}}, true, "a character equal to the key falls to flags and key"},
      {{mods("ca"), "e", "é"}, {mods("c"), "é", {}}, true, "control stays required, alt is dropped"},
      {{mods("ca"), "e", "é"}, {mods(""), "é", {}}, false, "control must be equal in the character rule"},
      {{mods(""), "a", {}}, {mods(""), "A", {}}, false, "keys compare byte for byte"},
      {{mods("c"), "a", {}}, {mods("cs"), "a", {}}, false, "every flag must be equal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Keystroke::should_match(c.typed, KeybindingKeystroke(c.binding)), c.matches);
  }
}

TEST(KeystrokeTest, BindingKeystrokesHashLikeTheyCompare) {
  auto binding = [](std::string_view text) { return KeybindingKeystroke(Keystroke::parse(text).value()); };
  EXPECT_EQ(binding("ctrl-a"), binding("CTRL-a"));
  EXPECT_NE(binding("ctrl-a"), binding("ctrl-A")) << "a lone capital adds shift";
  // Both spellings parse to control and k, and equal bindings must hash alike or a hash set would
  // keep both.
  EXPECT_EQ(hash_value(binding("ctrl-k")), hash_value(binding("secondary-k")));
  EXPECT_NE(binding("a->b"), binding("a")) << "a present key character differs from an absent one";

  std::unordered_set<KeybindingKeystroke, KeybindingKeystrokeHash> set;
  set.insert(binding("ctrl-a"));
  set.insert(binding("secondary-a"));
  set.insert(binding("ctrl-b"));
  // Three inserts leave two entries, because secondary-a equals ctrl-a.
  EXPECT_EQ(set.size(), 2u);

  std::vector<KeybindingKeystroke> one = {binding("ctrl-k"), binding("ctrl-c")};
  std::vector<KeybindingKeystroke> same = {binding("secondary-k"), binding("ctrl-c")};
  // Whole sequences must hash alike too when their keystrokes are equal one by one, however each
  // was spelled.
  EXPECT_EQ(hash_value(std::span<const KeybindingKeystroke>(one)), hash_value(std::span<const KeybindingKeystroke>(same)));
}

TEST(KeystrokeTest, DummyMapperPassesKeystrokesThrough) {
  DummyKeyboardMapper mapper;
  auto keystroke = Keystroke::parse("ctrl-shift-x").value();
  // The mapper gives back the same keystroke whether or not key equivalents are asked for, and it
  // has no table of them to offer.
  EXPECT_EQ(mapper.map_key_equivalent(keystroke, UseKeyEquivalents::Yes).inner(), keystroke);
  EXPECT_EQ(mapper.map_key_equivalent(keystroke, UseKeyEquivalents::No).inner(), keystroke);
  EXPECT_FALSE(mapper.get_key_equivalents().has_value());
}

TEST(KeystrokeTest, SkipsUnicodeWhiteSpace) {
  struct Case {
    std::string_view text;
    std::string_view rest;
    const char* why;
  };
  // The skipper has to look at whole code points. In UTF-8, U+2003 and U+200B share their first
  // two bytes, yet only the first is white space. Skipping stops at the first other character, so
  // inner spaces stay.
  const Case cases[] = {
      {"  \t\nEditor", "Editor", "ASCII white space"},
      {"\u3000\u00a0a b", "a b", "ideographic and no-break spaces; inner space kept"},
      {" \u2003 ", "", "all white"},
      {"", "", "empty"},
      {"\u200bx", "\u200bx", "zero-width space is not White_Space"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(skip_whitespace(c.text), c.rest);
  }
}

}  // namespace
}  // namespace fendrel
