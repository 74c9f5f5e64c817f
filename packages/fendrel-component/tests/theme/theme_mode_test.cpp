// Theme modes: the value and both JSON forms, with the exact messages of
// every refused form.
#include <string>
#include <unordered_map>
#include <variant>

#include <gtest/gtest.h>

#include "base/json/codec.h"
#include "fendrel_component/theme/mode.h"

namespace fendrel_component::theme {
namespace {

// ThemeMode{} yields the enumerator whose value is zero, so the default mode is light for as long
// as Light stays 0.
TEST(ThemeMode, IsOneByteLightZeroDarkOneAndHashable) {
  static_assert(sizeof(ThemeMode) == 1);
  EXPECT_EQ(static_cast<int>(ThemeMode::Light), 0);
  EXPECT_EQ(static_cast<int>(ThemeMode::Dark), 1);
  EXPECT_EQ(ThemeMode{}, ThemeMode::Light);
  // std::hash covers enumeration types, so ThemeMode serves as a map key with no hasher of its
  // own.
  std::unordered_map<ThemeMode, std::string> by_mode{{ThemeMode::Light, "day"}, {ThemeMode::Dark, "night"}};
  EXPECT_EQ(by_mode.at(ThemeMode::Dark), "night");
  EXPECT_EQ(to_string(ThemeMode::Light), "light");
  EXPECT_EQ(to_string(ThemeMode::Dark), "dark");
}

TEST(ThemeMode, ReadsTheStringAndTheOneMemberObjectAndNamesEveryFault) {
  // expected holds a mode when the text must decode and a message when it must be refused; the
  // alternative it holds picks the branch in the loop below.
  struct Case {
    std::string json;
    std::variant<ThemeMode, std::string> expected;
  };
  // The column counts the characters read before the fault was found. "Dark" with its quotes is 6
  // characters long and fails at column 6, a bare null is refused before anything is read, at
  // column 0, and {"Light": null} fails at column 9, just past the colon. A newline resets the
  // column.
  const Case cases[] = {
      {R"("light")", ThemeMode::Light},
      {R"("dark")", ThemeMode::Dark},
      {R"({"light": null})", ThemeMode::Light},
      {R"( { "dark" :null } )", ThemeMode::Dark},
      {R"("d\u0061rk")", ThemeMode::Dark},  // compared after unescaping
      {R"("Dark")", "unknown variant `Dark`, expected `light` or `dark` at line 1 column 6"},
      {R"("dark ")", "unknown variant `dark `, expected `light` or `dark` at line 1 column 7"},
      {R"("")", "unknown variant ``, expected `light` or `dark` at line 1 column 2"},
      {"null", "expected value at line 1 column 0"},
      {"1", "expected value at line 1 column 0"},
      {"true", "expected value at line 1 column 0"},
      {"[]", "expected value at line 1 column 0"},
      {"{}", "expected value at line 1 column 2"},
      {R"({"dark": true})", "invalid type: boolean `true`, expected unit at line 1 column 13"},
      {R"({"dark": {}})", "invalid type: map, expected unit at line 1 column 9"},
      {R"({"dark": null, "light": null})", "expected value at line 1 column 23"},
      {R"({"dark": null "x"})", "expected value at line 1 column 14"},
      {R"({"Light": null})", "unknown variant `Light`, expected `light` or `dark` at line 1 column 9"},
      {R"({1: null})", "key must be a string at line 1 column 1"},
      {R"({"dark" null})", "expected `:` at line 1 column 8"},
      {R"({"dark": null)", "EOF while parsing an object at line 1 column 13"},
      {R"({"dark":)", "EOF while parsing an object at line 1 column 8"},
      {R"({"dark")", "EOF while parsing an object at line 1 column 7"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
  };
  for (const Case& c : cases) {
    base::Result<ThemeMode> read = base::json::decode<ThemeMode>(c.json);
    if (const auto* message = std::get_if<std::string>(&c.expected)) {
      // The assertion has to end the test here, because error() is read next and needs a refused
      // result.
      ASSERT_FALSE(read.has_value()) << c.json;
      EXPECT_EQ(read.error().message, *message) << c.json;
    } else {
      // The streamed text is evaluated only when the assertion fails, which is when there is an
      // error to read.
      ASSERT_TRUE(read.has_value()) << c.json << ": " << read.error().message;
      EXPECT_EQ(*read, std::get<ThemeMode>(c.expected)) << c.json;
    }
  }
}

}  // namespace
}  // namespace fendrel_component::theme
