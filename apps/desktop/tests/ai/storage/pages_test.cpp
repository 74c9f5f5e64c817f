// Pages of saved history on real files: where a page starts under its count
// and size limits, what `tail` and `whole` add, the damage that stops a read
// with its message; finding and searching through the lower-cased column
// with needles that SQL patterns would misread; and the search excerpts.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/search/snippet.h"
#include "storage_fixture.h"

namespace desktop::ai::storage_testing {
namespace {

using storage::database::HistoryPage;

std::vector<std::uint64_t> pages_positions(const HistoryPage& page) {
  std::vector<std::uint64_t> out;
  // A page has no gaps, as a missing row fails the read, so the position of a message is the
  // page's start plus its index.
  for (std::size_t i = 0; i < page.messages.size(); ++i)
    out.push_back(page.start + i);
  return out;
}

// Messages 0 … sizes.size()-1 of thread 1, each payload exactly that long.
void pages_sized(StorageFile& file, const std::vector<std::size_t>& sizes) {
  // The sizes are those of the stored payloads, since the page limit is measured on what the rows
  // hold and not on the message text.
  for (std::size_t i = 0; i < sizes.size(); ++i)
    file.message_row(1, static_cast<std::int64_t>(i), payload_of_size(sizes[i]));
}

TEST(HistoryPages, PagesStartWhereTheCountAndSizeLimitsSay) {
  constexpr std::size_t MiB = 1'048'576;
  struct Case {
    const char* why;
    std::vector<std::size_t> sizes;
    // Exclusive: the page ends just below this position, and reading goes from there towards older
    // messages.
    std::uint64_t before;
    std::uint64_t start;
  };
  // Two limits apply, 80 messages and 1 MiB, whichever is met first. In the exact case 524,288 +
  // 524,288 = 1,048,576 still fits and the 100 bytes at position 0 do not, so the page starts at
  // 1. With one byte more the second message is already too much and it starts at 2. The newest
  // message is exempt, so one of 3 MiB still comes, alone.
  const std::vector<Case> cases = {
      {"200 small messages: the newest 80", std::vector<std::size_t>(200, 100), 200, 120},
      {"30 messages: all of them", std::vector<std::size_t>(30, 100), 30, 0},
      {"below `before` only", std::vector<std::size_t>(30, 100), 20, 0},
      {"the newest message alone when it is 3 MB", {100, 100, 3 * MiB}, 3, 2},
      {"a total of exactly 1 MiB still fits", {100, MiB / 2, MiB / 2}, 3, 1},
      {"one byte more leaves the older one out", {100, MiB / 2, MiB / 2 + 1}, 3, 2},
      {"before 0: an empty page", {100, 100}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    StorageFile file;
    pages_sized(file, c.sizes);
    storage::sqlite::Connection connection = file.open();
    // The last two arguments are `tail` and `whole`. With both false the page keeps its limits and
    // leaves out the items at `before`.
    const base::Result<HistoryPage> page = database::read_page(connection, file.project, 1, c.before, false, false);
    ASSERT_TRUE(page.has_value()) << page.error().message;
    EXPECT_EQ(page->start, c.start);
    // Together with the start this shows that the page reaches right up to `before`, with nothing
    // left out at the newer end.
    EXPECT_EQ(page->messages.size(), c.before - c.start);
  }
}

TEST(HistoryPages, ItemsCountTowardsTheirMessageAndTailAddsThoseAtBefore) {
  StorageFile file;
  pages_sized(file, {100, 100, 100, 100});
  // Large items at position 2 push message 2's size past the limit, while
  // those at `before` (4) never count.
  const std::string big_output(700'000, 'o');
  // Two outputs of 700,000 bytes make 1,400,000, past 1,048,576, although message 2 itself has 100
  // bytes. An item is read with the message at its position, so its size has to count there.
  for (int i = 0; i < 2; ++i) {
    ActivityEntry entry = activity(1, 2, "big-" + std::to_string(i));
    entry.item.output = big_output;
    file.item_row(1, 0, "1:big-" + std::to_string(i), 2, database::json(entry).value());
  }
  // These sit at 4, one past the last message. At 2,100,000 bytes they would use up the page by
  // themselves if they were counted.
  for (int i = 0; i < 3; ++i) {
    ActivityEntry entry = activity(2, 4, "after-" + std::to_string(i));
    entry.item.output = big_output;
    file.item_row(1, 0, "2:after-" + std::to_string(i), 4, database::json(entry).value());
  }
  // The second argument is the kind of item, 0 for an activity and 1 for a change. The position is
  // in the row and again in the payload, and the two have to agree.
  file.item_row(1, 1, "1", 3, database::json(change(1, 3)).value());
  storage::sqlite::Connection connection = file.open();

  const base::Result<HistoryPage> plain = database::read_page(connection, file.project, 1, 4, false, false);
  ASSERT_TRUE(plain.has_value()) << plain.error().message;
  EXPECT_EQ(pages_positions(*plain), (std::vector<std::uint64_t>{3})) << "message 2 and its items pass 1 MiB";
  // Both groups are missing for different reasons: the items at 2 went with their message, and
  // those at 4 are read with `tail` alone.
  EXPECT_TRUE(plain->activities.empty());
  ASSERT_EQ(plain->changes.size(), 1u);

  // The same page as before with the items at 4 added. The message range must not move, or asking
  // for the tail would cost the user messages.
  const base::Result<HistoryPage> tail = database::read_page(connection, file.project, 1, 4, true, false);
  ASSERT_TRUE(tail.has_value()) << tail.error().message;
  EXPECT_EQ(pages_positions(*tail), (std::vector<std::uint64_t>{3})) << "items at `before` count for nothing";
  ASSERT_EQ(tail->activities.size(), 3u);
  EXPECT_EQ(tail->activities[0].item.id, "after-0") << "items in the order their rows were written";
  EXPECT_EQ(tail->activities[2].item.id, "after-2");

  const base::Result<HistoryPage> whole = database::read_page(connection, file.project, 1, 4, false, true);
  ASSERT_TRUE(whole.has_value()) << whole.error().message;
  EXPECT_EQ(whole->start, 0u);
  EXPECT_EQ(whole->messages.size(), 4u) << "`whole` has no size limit";
  // The two at position 2. `whole` lifts the limits but does not imply `tail`, so the three at 4
  // stay out.
  EXPECT_EQ(whole->activities.size(), 2u);

  const base::Result<HistoryPage> empty = database::read_page(connection, file.project, 1, 0, false, false);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->messages.empty() && empty->activities.empty() && empty->changes.empty());
}

// Goes past the limit of 80 with rows made by the regular save, where the test above lifted the
// size limit on four messages.
TEST(HistoryPages, WholeReadsFiveHundredMessagesPastEveryLimit) {
  StorageFile file;
  storage::SavedThread long_thread = thread(1, 500);
  file.save(snapshot({long_thread}));
  storage::sqlite::Connection connection = file.open();
  const base::Result<HistoryPage> page = database::read_page(connection, file.project, 1, 500, false, true);
  ASSERT_TRUE(page.has_value()) << page.error().message;
  EXPECT_EQ(page->start, 0u);
  ASSERT_EQ(page->messages.size(), 500u);
  EXPECT_EQ(page->messages[499].body.view(), "Message 499");
}

TEST(HistoryPages, DamageStopsTheReadWithItsMessage) {
  // Its payload says position 3. The cases below store it under a row that agrees, or under
  // another position to make the two disagree. The lambdas hold it by reference, so it has to
  // outlive them.
  const std::string good_activity = database::json(activity(1, 3, "a1")).value();
  struct Case {
    const char* why;
    std::function<void(StorageFile&)> damage;
    // Stands for the message count the thread claims. Setting it above the rows that exist is how
    // some cases describe missing messages.
    std::uint64_t before;
    bool tail;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a gap at position 10",
       [](StorageFile& f) {
         // Positions 11 to 20 are read before the hole at 10 shows, so the read fails in the
         // middle of a page. Returning the ten good messages would hide the loss.
         for (std::int64_t p = 0; p <= 20; ++p)
           if (p != 10)
             f.message_row(1, p, payload_of_size(100));
       },
       21, false, "Saved history has a missing message. It has been left unchanged."},
      {"rows missing at the end",
       [](StorageFile& f) {
         // Positions 0 to 9 exist while `before` is 12, so 10 and 11 are missing at the newest
         // end, and this has a message of its own.
         for (std::int64_t p = 0; p < 10; ++p)
           f.message_row(1, p, payload_of_size(100));
       },
       12, false, "Saved history is incomplete. It has been left unchanged."},
      {"a gap at the top of the history",
       [](StorageFile& f) {
         // Just one row short: 0 to 8 exist and 9, right below `before`, does not.
         for (std::int64_t p = 0; p < 9; ++p)
           f.message_row(1, p, payload_of_size(100));
       },
       10, false, "Saved history is incomplete. It has been left unchanged."},
      {"a payload that is no message",
       [](StorageFile& f) {
         f.message_row(1, 0, payload_of_size(100));
         // Valid JSON with a role that is not known, so it fails as a message and not as text.
         f.message_row(1, 1, "{\"role\":\"Robot\",\"body\":\"x\"}");
       },
       2, false, "Saved conversations could not be read. They have been left unchanged."},
      {"an item of a newer kind",
       [&](StorageFile& f) {
         for (std::int64_t p = 0; p < 4; ++p)
           f.message_row(1, p, payload_of_size(100));
         // Kind 2 is neither activity nor change. The payload and position are good, so it is the
         // kind alone that stops the read, which must not skip an item it cannot name.
         f.item_row(1, 2, "x", 3, good_activity);
       },
       4, false, "Saved history needs a newer Tavrolith version."},
      {"an activity placed at another position",
       [&](StorageFile& f) {
         for (std::int64_t p = 0; p < 4; ++p)
           f.message_row(1, p, payload_of_size(100));
         // The row says 2 and the payload 3. Both lie inside the page, so the mismatch is found by
         // comparing them and not by a range check.
         f.item_row(1, 0, "1:a1", 2, good_activity);
       },
       4, false, "Saved activity is invalid. It has been left unchanged."},
      {"an activity without an id",
       [](StorageFile& f) {
         for (std::int64_t p = 0; p < 4; ++p)
           f.message_row(1, p, payload_of_size(100));
         f.item_row(1, 0, "1:", 3, database::json(activity(1, 3, "")).value());
       },
       4, false, "Saved activity is invalid. It has been left unchanged."},
      {"a change placed at another position",
       [](StorageFile& f) {
         for (std::int64_t p = 0; p < 4; ++p)
           f.message_row(1, p, payload_of_size(100));
         f.item_row(1, 1, "1", 1, database::json(change(1, 3)).value());
       },
       4, false, "Saved changes are invalid. They have been left unchanged."},
      {"an unreadable item at `before`, read with tail",
       [](StorageFile& f) {
         f.message_row(1, 0, payload_of_size(100));
         // Stored at `before` itself, so this row is reached because the case asks for `tail`.
         f.item_row(1, 0, "1:a", 1, "{");
       },
       1, true, "Saved conversations could not be read. They have been left unchanged."},
      {"a negative position", [](StorageFile& f) { f.message_row(1, -1, payload_of_size(100)); }, 1, false,
       "Integer -1 out of range at index 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    StorageFile file;
    c.damage(file);
    storage::sqlite::Connection connection = file.open();
    const base::Result<HistoryPage> page = database::read_page(connection, file.project, 1, c.before, c.tail, false);
    // No part of a page comes back with the error, so a caller cannot show or save a history with
    // a piece missing.
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error().message, c.message);
  }
}

TEST(HistoryPages, FindAndSearchMatchTheLowerCasedTextLiterally) {
  StorageFile file;
  // Made without messages, as its list is put together below with the texts at known positions.
  storage::SavedThread first = thread(1, 0);
  std::vector<storage::SavedMessage> texts;
  for (int i = 0; i < 14; ++i)
    texts.push_back(message("plain " + std::to_string(i)));
  texts[3] = message("The NEEDLE is here");
  texts[7] = message("another needle");
  texts[12] = message("late needle");
  // The characters `%` and `_` are wildcards in an SQL LIKE pattern. Each appears in one message,
  // so a needle used as a pattern would match many more than the one expected.
  texts[4] = message("100% done");
  texts[5] = message("snake_case name");
  texts[6] = message("Ärger im Büro");
  texts[8] = message("abc");
  first.messages = storage::Shared<storage::SavedMessage>(texts);
  storage::SavedThread second = thread(2, 0);
  // Two matches, at 4 and at 9, to show which of them a search reports for the thread.
  second.messages = storage::Shared<storage::SavedMessage>(std::vector<storage::SavedMessage>{
      message("zero"), message("one"), message("two"), message("three"), message("a needle at four"),
      message("five"), message("six"), message("seven"), message("eight"), message("needle at nine")});
  storage::SavedThread third = thread(3, 2);
  file.save(snapshot({first, second, third}));

  struct Case {
    const char* needle;
    std::uint64_t before;
    std::vector<std::uint64_t> positions;
  };
  // `before` is exclusive, so 10 leaves out the match at 12 and 14 lets it in. "a%" finds nothing
  // although many texts contain an a. The upper-case "Ärger" finds nothing either: the stored text
  // is lower-cased but the needle is taken as given, so lowering it is up to the caller. An empty
  // needle matches all messages below `before`.
  const std::vector<Case> cases = {
      {"needle", 10, {3, 7}},
      {"needle", 14, {3, 7, 12}},
      {"%", 14, {4}},
      {"_", 14, {5}},
      {"a%", 14, {}},
      {"ärger", 14, {6}},
      {"büro", 14, {6}},
      {"Ärger", 14, {}},
      {"", 3, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.needle);
    const base::Result<std::vector<std::uint64_t>> found = database::find(file.path, file.project, 1, c.needle, c.before);
    ASSERT_TRUE(found.has_value()) << found.error().message;
    EXPECT_EQ(*found, c.positions);
  }

  // Unlike `find`, this covers all threads of the project and gives one text for each thread with
  // a match, keyed by its id.
  const auto hits = database::search(file.path, file.project, "needle");
  ASSERT_TRUE(hits.has_value()) << hits.error().message;
  ASSERT_EQ(hits->size(), 2u) << "thread 3 has no match";
  // The match is made on the lower-cased column, but the text returned is the original with its
  // capitals.
  EXPECT_EQ(hits->at(1).view(), "The NEEDLE is here");
  EXPECT_EQ(hits->at(2).view(), "a needle at four") << "the earliest match, not position 9";
  const auto percent = database::search(file.path, file.project, "%");
  ASSERT_TRUE(percent.has_value());
  EXPECT_EQ(percent->size(), 1u);

  // One unreadable matching message fails the whole search.
  file.message_row(3, 5, "not json", "needle");
  const auto broken = database::search(file.path, file.project, "needle");
  // Threads 1 and 2 still have good matches, yet no partial result is given: the row's search text
  // matches while its payload cannot be read, and leaving it out would pass for a complete answer.
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().message, "Saved conversations could not be read. They have been left unchanged.");
}

TEST(SearchSnippet, ExcerptsStartThirtyCharactersBeforeTheFirstMatch) {
  const std::string hundred(100, 'a');
  const std::string long_tail(300, 'b');
  std::string capital_i;
  for (int i = 0; i < 40; ++i)
    capital_i += "\u0130";
  struct Case {
    const char* why;
    std::string text;
    std::string query;
    std::string expected;
  };
  // The excerpt starts 30 characters before the match and holds up to 160. For a match at 100 it
  // starts at 70: 30 + 6 + 124 = 160. The ellipsis marks text cut at the front, so 31 characters
  // before the match bring it and 30 do not; a cut at the end is not marked. In the case of the
  // longer lower-casing, 40 - 30 = 10 characters are dropped, which is 20 bytes.
  const std::vector<Case> cases = {
      {"a match near the start", "hello world", "world", "hello world"},
      {"no match: the start", "just words", "zebra", "just words"},
      {"thirty before the match: no ellipsis", std::string(30, 'c') + "key", "key", std::string(30, 'c') + "key"},
      {"thirty-one before: the ellipsis", std::string(31, 'c') + "key", "key", "…" + std::string(30, 'c') + "key"},
      {"a hundred in: 160 characters from 70", hundred + "needle" + long_tail, "needle",
       "…" + std::string(30, 'a') + "needle" + std::string(124, 'b')},
      {"white space runs become one space, the ends trimmed", "  one\n\n two\t\tthree  ", "two", "one two three"},
      {"upper-case text matches a lower-case query", "Ärger IM BÜRO", "büro", "Ärger IM BÜRO"},
      {"characters that lower-case longer count once", capital_i + "needle", "needle",
       "…" + capital_i.substr(20) + "needle"},
      {"bytes that are not UTF-8 read as replacements", "bad \xff byte", "byte", "bad \uFFFD byte"},
      {"an empty text", "", "x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(search::snippet(c.text, c.query).view(), c.expected);
  }
}

}  // namespace
}  // namespace desktop::ai::storage_testing
