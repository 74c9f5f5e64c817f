// The engine's Antigravity profile: the saved sign-in, the cached model
// catalogue and its replacement, and file digests.
#include "engine/antigravity/profile.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "engine/antigravity/managed.h"
#include "support/environment.h"
#include "support/temp_folder.h"

namespace engine::antigravity {
namespace {

namespace fs = std::filesystem;

// Exercises the functions that read and write the engine's Antigravity profile: the sign-in check,
// the model cache and the file digest. The fixture points the data folder at a temporary one, so
// functions without a path argument find what a test has put there. Its profile() spells out the
// expected location by itself, which pins the layout on disk as well. Unusable input makes the
// sign-in check and the cache reader answer as if nothing were there, while storing and digesting
// report an error.
class ProfileTest : public ::testing::Test {
 protected:
  ProfileTest() { m_environment.set("TAVROLITH_DATA_DIR", (m_folder / "data").string()); }

  fs::path profile() const { return m_folder / "data" / "antigravity" / "home" / "antigravity-acp"; }
  void write(const fs::path& file, const std::string& text) const {
    // Missing parent folders are created, so tests can name a file anywhere below the temporary
    // folder; an existing file is overwritten.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  test::TempFolder m_folder;
  test::ScopedEnvironment m_environment;
};

TEST_F(ProfileTest, SignedInNeedsTheTokenFileOfTheNamedKind) {
  struct Case {
    const char* why;
    // No value leaves settings.json out altogether.
    std::optional<std::string> settings;
    std::vector<std::string> tokens;  // regular files; "dir:" makes a folder, "link:" a link to a file
    bool signed_in;
  } cases[] = {
      {"no settings", std::nullopt, {"acp_token.json"}, false},
      {"not JSON", "{", {"acp_token.json"}, false},
      {"no auth", R"({"theme":1})", {"acp_token.json"}, false},
      {"auth not an object", R"({"auth":"oauth-personal"})", {"acp_token.json"}, false},
      {"personal with its token", R"({"auth":{"type":"oauth-personal"}})", {"acp_token.json"}, true},
      {"personal without a token", R"({"auth":{"type":"oauth-personal"}})", {}, false},
      {"personal token is a folder", R"({"auth":{"type":"oauth-personal"}})", {"dir:acp_token.json"}, false},
      {"personal token is a link to a file", R"({"auth":{"type":"oauth-personal"}})", {"link:acp_token.json"}, true},
      {"business with only the personal token", R"({"auth":{"type":"oauth-business"}})", {"acp_token.json"}, false},
      {"business with its token", R"({"auth":{"type":"oauth-business"}})", {"acp_business_token.json"}, true},
      {"another kind", R"({"auth":{"type":"api-key"}})", {"acp_token.json", "acp_business_token.json"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Every case starts from an empty profile. A token left over from the case before would make
    // "personal without a token" look signed in.
    fs::remove_all(profile());
    fs::create_directories(profile());
    if (c.settings)
      write(profile() / "settings.json", *c.settings);
    for (const std::string& token : c.tokens) {
      // The prefix is cut off to get the file name: "dir:" has 4 characters, "link:" has 5.
      if (token.starts_with("dir:")) {
        fs::create_directories(profile() / token.substr(4));
      } else if (token.starts_with("link:")) {
        // The target lies outside the profile, so the link is accepted for what it leads to, not
        // for where that is.
        write(m_folder / "real-token", "{}");
        fs::create_symlink(m_folder / "real-token", profile() / token.substr(5));
      } else {
        write(profile() / token, "{}");
      }
    }
    EXPECT_EQ(signed_in(), c.signed_in);
  }
}

TEST_F(ProfileTest, TheCacheIsReadAsStoredAndReplacedWhole) {
  const fs::path cache = MUST(models_cache());
  EXPECT_EQ(cache, m_folder / "data" / "antigravity" / "models.json");
  EXPECT_FALSE(cached_models()) << "missing";
  write(cache, "");
  EXPECT_FALSE(cached_models()) << "empty";
  // The reader accepts whatever is valid JSON, first an array and then a bare number, and does not
  // check for the shape of a catalogue.
  write(cache, "[1, \"two\"]");
  EXPECT_EQ(cached_models(), json::parse(R"([1,"two"])").value());
  write(cache, "7");
  EXPECT_EQ(cached_models(), json::Value(7));

  json::Value models = json::parse(R"({"currentModelId":"m","availableModels":[{"modelId":"m"}]})").value();
  ASSERT_TRUE(store_models(models));
  EXPECT_EQ(cached_models(), models);
  std::ifstream in(cache, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The stored text is indented by two spaces and begins with the first key; the next check rules
  // out a final line feed.
  EXPECT_EQ(text.find("{\n  \"currentModelId\""), 0u) << text;
  EXPECT_NE(text.back(), '\n');
  // No temporary file of this name may stay beside the cache after a successful store.
  EXPECT_FALSE(fs::exists(cache.native() + ".tmp"));

  // A cache that cannot be replaced keeps its old content.
  fs::remove(cache);
  // A folder with something in it now stands at the cache's path, and a file cannot replace that.
  fs::create_directories(cache / "blocked");
  Result<void> refused = store_models(models);
  EXPECT_FALSE(refused);
  EXPECT_TRUE(fs::exists(cache / "blocked"));
}

TEST_F(ProfileTest, ASettingsFileThatIsNoFileIsNoSignIn) {
  fs::create_directories(profile());
  write(profile() / "acp_token.json", "{}");
  // Opening a FIFO for reading normally blocks until someone writes, so code that opened it
  // without looking at its type would hang here, not just fail.
  ASSERT_EQ(::mkfifo((profile() / "settings.json").c_str(), 0600), 0);
  EXPECT_FALSE(signed_in()) << "a FIFO no one writes";
  fs::remove(profile() / "settings.json");
  // Links are followed, as the token case above shows, so the type that matters is the target's.
  // Reading this device to its end would never finish.
  fs::create_symlink("/dev/zero", profile() / "settings.json");
  EXPECT_FALSE(signed_in()) << "a link to an endless device";
  ASSERT_EQ(::mkfifo((m_folder / "fifo").c_str(), 0600), 0);
  // The digest needs the same check of the file type, but it reports the reason where signed_in()
  // just says no.
  Result<std::string> digest = sha256(m_folder / "fifo");
  ASSERT_FALSE(digest);
  EXPECT_EQ(digest.error().message, "not a regular file");
}

TEST_F(ProfileTest, TheDigestDependsOnTheBytesOnly) {
  write(m_folder / "a.par", "abc");
  write(m_folder / "other-name", "abc");
  Result<std::string> first = sha256(m_folder / "a.par");
  ASSERT_TRUE(first);
  // The well-known SHA-256 example value for the three bytes "abc", in lower-case hexadecimal.
  EXPECT_EQ(*first, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256(m_folder / "other-name").value(), *first);
  write(m_folder / "empty", "");
  // An empty file is valid input and has a digest of its own.
  EXPECT_EQ(sha256(m_folder / "empty").value(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  Result<std::string> missing = sha256(m_folder / "missing");
  ASSERT_FALSE(missing);
  // A missing file gives the system's own message, distinct from the one for a file of the wrong
  // type.
  EXPECT_EQ(missing.error().message, "No such file or directory");
}

}  // namespace
}  // namespace engine::antigravity
