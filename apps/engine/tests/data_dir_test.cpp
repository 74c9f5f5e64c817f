// The data folder's rule over every shape of the environment it reads.
#include "engine/data_dir.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/environment.h"

namespace engine {

namespace {
// The four variables the rule reads; nullopt means absent.
struct Environment {
  // The fields stand in the order in which the rule tries them. An empty value counts as unset for
  // the first two, but home and local_app_data are used even when empty.
  std::optional<std::string> data_dir;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  std::optional<std::string> local_app_data;
};
}  // namespace

// An absent variable is removed explicitly, since one inherited from the shell that runs the tests
// could otherwise decide the result.
static void apply(test::ScopedEnvironment& scope, const char* name, const std::optional<std::string>& value) {
  if (value)
    scope.set(name, *value);
  else
    scope.unset(name);
}

static void apply(test::ScopedEnvironment& scope, const Environment& environment) {
  apply(scope, "TAVROLITH_DATA_DIR", environment.data_dir);
  apply(scope, "XDG_DATA_HOME", environment.xdg_data_home);
  apply(scope, "HOME", environment.home);
  apply(scope, "LOCALAPPDATA", environment.local_app_data);
}

TEST(DataDir, FirstRuleThatAppliesNamesTheFolder) {
  const std::nullopt_t absent = std::nullopt;
  struct Case {
    Environment environment;
    std::string expected;  // compared byte for byte, so a doubled "/" shows
    const char* why;
  };
  // With {"", "/x", "/home/u"} the empty first value is passed over and "/x" gets the suffix,
  // giving "/x/tavrolith". An empty HOME is taken as it is, so its suffix stands alone as the
  // relative ".local/share/tavrolith".
  const Case cases[] = {
      {{"/data", "/x", "/home/u", "C:/l"}, "/data", "own variable wins over all others"},
      {{"rel/dir", "/x", "/home/u", absent}, "rel/dir", "relative own value is kept relative"},
      {{"/data/", absent, absent, absent}, "/data/", "own value gets no suffix, not even a cleaned slash"},
      {{"", "/x", "/home/u", absent}, "/x/tavrolith", "empty own variable counts as unset"},
      {{absent, "/x/", "/home/u", absent}, "/x/tavrolith", "no doubled separator after a trailing slash"},
      {{absent, "", "/home/u", "C:/l"}, "/home/u/.local/share/tavrolith", "empty XDG_DATA_HOME counts as unset"},
      {{absent, absent, "home", absent}, "home/.local/share/tavrolith", "relative HOME gives a relative folder"},
      {{absent, absent, absent, "/l"}, "/l/Tavrolith", "LOCALAPPDATA with a capital T"},
      {{absent, "/x/\xff\xfe", absent, absent}, "/x/\xff\xfe/tavrolith", "values are raw bytes, not UTF-8"},
      {{absent, absent, "/nonexistent/\x01", absent}, "/nonexistent/\x01/.local/share/tavrolith",
       "a folder that does not exist is still named"},
      {{absent, absent, "", "/l"}, ".local/share/tavrolith", "empty HOME counts, relative, before LOCALAPPDATA"},
      {{"", "", "", absent}, ".local/share/tavrolith", "empty earlier variables pass on to an empty HOME"},
      {{absent, absent, absent, ""}, "Tavrolith", "empty LOCALAPPDATA without HOME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::ScopedEnvironment scope;
    apply(scope, c.environment);
    // Compares the raw strings, because two path objects compare element by element and
    // "/x//tavrolith" would equal "/x/tavrolith".
    EXPECT_EQ(data_dir().native(), c.expected);
    // This needs a machine on which none of the expected names exists already; relative ones are
    // looked up from the working folder.
    EXPECT_FALSE(std::filesystem::exists(c.expected)) << "nothing is created";
  }
}

TEST(DataDir, WithoutAnyVariableTheBuildTimeStateFolderIsUsed) {
  test::ScopedEnvironment scope;
  // An empty Environment unsets all four variables, so only the fallback is left.
  apply(scope, Environment{});
  const std::filesystem::path folder = data_dir();
  // Only the last name and the absolute form are checked, as the rest of the path depends on the
  // build.
  EXPECT_EQ(folder.filename(), ".state");
  EXPECT_TRUE(folder.is_absolute()) << folder.native();
}

TEST(DataDir, EnvironmentIsReadAgainOnEveryCall) {
  test::ScopedEnvironment scope;
  scope.set("TAVROLITH_DATA_DIR", "/first");
  ASSERT_EQ(data_dir().native(), "/first");
  // A result cached by the first call would still give "/first" after this change.
  scope.set("TAVROLITH_DATA_DIR", "/second");
  EXPECT_EQ(data_dir().native(), "/second");
}

}  // namespace engine
