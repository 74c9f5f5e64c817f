// Change sets: the desktop's reading rules and naming changed files so that
// their report can always be written.
#include "engine/changes/change_set.h"

#include <gtest/gtest.h>

#include "support/json_mutation.h"

// Cases name only the members they are about and leave the rest to their
// defaults; g++ 12 warns about exactly that in designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace engine::changes {
namespace {

// Feeds JSON texts to the decoders of FileChange and ChangeSet and compares the resulting error
// word for word, an empty expected message standing for input that is accepted. A record may come
// as an object or as an array of its values in declaration order, and the tables cover both forms.
// The last test goes the other way: it builds changes from raw file name bytes and encodes them,
// to show that a name has to be valid UTF-8 by the time it reaches the writer.
TEST(FileChangeTest, PresenceRules) {
  struct Case {
    std::string_view input;
    std::string_view expected_error;
    const char* why;
  };
  const Case cases[] = {
      {R"({"path":"a","kind":"added","patch":"","additions":0,"deletions":0,"undoable":true})", "",
       "only the required members"},
      {R"({"path":"a","kind":"added","additions":0,"deletions":0})", "missing field `patch`",
       "the first missing member in declaration order"},
      {R"({"path":"a","kind":"added","patch":"","additions":0,"deletions":0,"undoable":true,"before_mode":-1})",
       "invalid value: integer `-1`, expected u32", "a negative mode"},
      {R"({"path":"a","kind":"added","patch":"","additions":0,"deletions":0,"undoable":true,"after_mode":4294967296})",
       "invalid value: integer `4294967296`, expected u32", "a mode beyond 32 bits"},
      {R"({"path":"a","kind":"renamed","patch":"","additions":0,"deletions":0,"undoable":true})",
       "unknown variant `renamed`, expected one of `added`, `modified`, `deleted`", "an unknown kind"},
      {R"({"path":1,"kind":"added","patch":"","additions":0,"deletions":0,"undoable":true})",
       "invalid type: integer `1`, expected path string", "a path is a string"},
      {R"({"path":"a","kind":"added","patch":"","additions":0,"deletions":0,"undoable":"yes"})",
       "invalid type: string \"yes\", expected a boolean", "undoable is a boolean"},
      {R"(["a","added",null,null,null,null,"",0,0,true])", "", "ten values: undone may be left out"},
      {R"(["a","added",null,null,null,null,"",0,0])",
       "invalid length 9, expected struct FileChange with 11 elements", "nine values"},
      {R"(["a","added",null,null,null,null,"",0,0,true,false,1])",
       "invalid length 12, expected 11 elements in sequence", "twelve values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(test::decode_error<FileChange>(c.input), c.expected_error);
  }
}

// The unknown member `note` is skipped along with its nested value, and before_mode is found
// although it stands after undoable, so object members are matched by name and not by place.
TEST(FileChangeTest, MissingMembersReadAsAbsent) {
  auto change = json::decode<FileChange>(
      R"({"note":{"x":[1]},"path":"a","kind":"added","patch":"p","additions":2,"deletions":3,"undoable":true,"before_mode":420})");
  ASSERT_TRUE(change) << change.error().message;
  // before, after and after_mode are not named here and so hold their defaults; the comparison
  // fails if the decoder put anything else into them.
  EXPECT_EQ(*change, (FileChange{.path = "a",
                                 .kind = ChangeKind::Added,
                                 .before_mode = 420,
                                 .patch = "p",
                                 .additions = 2,
                                 .deletions = 3,
                                 .undoable = true,
                                 .undone = false}));
}

TEST(ChangeSetTest, PresenceRules) {
  struct Case {
    std::string_view input;
    std::string_view expected_error;
    const char* why;
  };
  const Case cases[] = {
      {R"({"files":[],"notice":"","overlapping":false})", "", "an empty notice is a notice"},
      {R"({"files":[],"overlapping":false})", "missing field `notice`", "notice is required"},
      {R"({"files":null,"notice":"","overlapping":false})", "invalid type: null, expected a sequence",
       "files may not be null"},
      {R"({"files":[{"path":"a","kind":"added","patch":"","additions":0,"deletions":0,"undoable":true},{"path":"b","patch":"","additions":0,"deletions":0,"undoable":true}],"notice":"","overlapping":false})",
       "missing field `kind`", "one bad file fails the whole set"},
      {R"([[],"n"])", "invalid length 2, expected struct ChangeSet with 3 elements", "a short array"},
      {R"(true)", "invalid type: boolean `true`, expected struct ChangeSet", "not a record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Messages are compared whole, so the error of the second file in a list has to come out as
    // that file's own decoder words it, with no index or path added.
    EXPECT_EQ(test::decode_error<ChangeSet>(c.input), c.expected_error);
  }
}

TEST(FileChangeTest, NamesThatAreNotUtf8AreWrittenLossily) {
  struct Case {
    std::string raw;
    std::string expected;
    const char* why;
  };
  const Case cases[] = {
      {"src/caf\xC3\xA9.txt", "src/caf\xC3\xA9.txt", "a UTF-8 name stays as it is"},
      {"src/caf\xE9.txt", "src/caf\xEF\xBF\xBD.txt", "a Latin-1 byte becomes U+FFFD"},
      {"a/\xFF\xFE/b", "a/\xEF\xBF\xBD\xEF\xBF\xBD/b", "each invalid byte is replaced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FileChange change = FileChange::for_path(c.raw, ChangeKind::Deleted);
    // native() gives the stored bytes, so the replacement is checked byte by byte: the single byte
    // E9 becomes the three bytes EF BF BD, and the text around it stays as it was.
    EXPECT_EQ(change.path.native(), c.expected);
    EXPECT_EQ(change.kind, ChangeKind::Deleted);
    EXPECT_TRUE(json::encode(change)) << "a change built this way can always be written";
  }
  // Setting the path directly goes round for_path, so the lone byte E9 is still in the name when
  // the set is encoded. The writer then refuses the whole set and not just this file, which is why
  // changes for real files need the replacement first.
  FileChange raw{.path = "src/caf\xE9.txt"};
  auto refused = json::encode(ChangeSet{{raw}, "", false});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace engine::changes
