// The palette's search requests over a real project's index: names on every
// keystroke, text after its wait, overtaken requests dropped, blank queries,
// options, errors, the refresh's new index and the flattened text rows.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "desktop/files/files.h"
#include "files_fixture.h"

namespace desktop::files::test {
namespace {

using namespace std::chrono_literals;

// The results are positions in index_files and not names, so each one is looked up in the page's
// current index. The names come back in the order of the results.
std::vector<std::string> search_test_names(FilesHarness& h) {
  return h.read([](const Files& f, const App&) {
    std::vector<std::string> names;
    for (const std::size_t at : f.file_results)
      names.push_back(f.index_files->at(at).display);
    return names;
  });
}

// Every notification of the page, as the text hits it showed then.
struct SearchTestSeen {
  std::vector<std::size_t> hits;
  fendrel::Subscription subscription;
};
std::shared_ptr<SearchTestSeen> search_test_watch(FilesHarness& h) {
  auto seen = std::make_shared<SearchTestSeen>();
  seen->subscription = h.cx.update([&](App& app) {
    // The callback gets the plain pointer. The object it points to owns the subscription, so a
    // shared pointer held in the callback could keep the two alive through each other. The caller
    // must hold the returned pointer while it watches.
    return app.observe(*h.page, [seen = seen.get()](Entity<Files> page, App& app) {
      seen->hits.push_back(page.read(app).text_hits);
    });
  });
  return seen;
}

TEST(FilesSearch, NamesAreSearchedOnEveryKeystroke) {
  FilesHarness h({"readme.md", "src/render.cpp", "main.cpp"});
  h.files().palette_selected = 3;
  // The letter r is in readme.md and src/render.cpp and not in main.cpp. Next, re fits the same
  // two, and ren leaves only src/render.cpp, as readme.md has no n.
  h.type_query("r");
  EXPECT_TRUE(h.files().searching);
  EXPECT_EQ(h.files().palette_selected, 0u) << "every search starts at the first row";
  h.cx.run_until_parked();
  EXPECT_FALSE(h.files().searching);
  EXPECT_EQ(search_test_names(h).size(), 2u) << "no wait before a name search";
  EXPECT_TRUE(h.files().palette_scroll.has_pending_scroll()) << "the list scrolls to its top";
  h.type_query("e");
  h.cx.run_until_parked();
  const std::vector<std::string> both = search_test_names(h);
  EXPECT_EQ(std::set<std::string>(both.begin(), both.end()), (std::set<std::string>{"readme.md", "src/render.cpp"}));
  h.type_query("n");
  h.cx.run_until_parked();
  EXPECT_EQ(search_test_names(h), (std::vector<std::string>{"src/render.cpp"}));
}

// The older search's job has started when the newer query comes: its result
// arrives after the newer search began and writes nothing, not even the end
// of `searching`.
TEST(FilesSearch, AnOvertakenNameSearchWritesNothing) {
  FilesHarness h({"alpha.txt", "beta.txt"});
  struct Shown {
    std::vector<std::size_t> results;
    bool searching;
  };
  auto shown = std::make_shared<std::vector<Shown>>();
  fendrel::Subscription watching = h.cx.update([&](App& app) {
    return app.observe(*h.page, [shown](Entity<Files> page, App& app) {
      shown->push_back({page.read(app).file_results, page.read(app).searching});
    });
  });
  h.type_query("al");
  h.set_query("be");
  h.cx.run_until_parked();
  EXPECT_EQ(search_test_names(h), (std::vector<std::string>{"beta.txt"}));
  // If the older search only ended searching, that would show here as an idle page with an empty
  // list, even though the final names are right. The check after the loop makes sure that there
  // was something to look at.
  for (const Shown& s : *shown) {
    if (!s.searching) {
      EXPECT_FALSE(s.results.empty()) << "only the newest search ends the search";
    }
  }
  EXPECT_FALSE(shown->empty());
}

TEST(FilesSearch, QuickTextKeystrokesRunOneSearchAfterTheWait) {
  // Each query gives another count: n is on 3 lines, ne on 2, nee on 1. So the set of counts seen
  // tells whose results showed, and a 2 or 3 in it would come from an earlier query.
  FilesHarness h({"a.txt=needle\nneat\n", "b.txt=nothing\n"});
  h.files().search_mode = SearchMode::Text;
  auto seen = search_test_watch(h);
  for (const char* key : {"n", "e", "e"}) {
    h.type_query(key);
    h.cx.run_until_parked();
  }
  // The steps of 149 ms and then 1 ms meet the wait of 150 ms from both sides. Both numbers must
  // follow if k_text_search_wait changes.
  h.cx.advance_clock(149ms);
  EXPECT_TRUE(h.files().text_rows.empty()) << "no search before its wait";
  EXPECT_TRUE(h.files().searching);
  h.cx.advance_clock(1ms);
  const Files& f = h.files();
  EXPECT_FALSE(f.searching);
  EXPECT_EQ(f.text_hits, 1u) << "the last query's results: \"nee\"";
  EXPECT_EQ(f.text_files.size(), 1u);
  EXPECT_EQ(std::set<std::size_t>(seen->hits.begin(), seen->hits.end()), (std::set<std::size_t>{0, 1}))
      << "no earlier query's results ever showed";
}

// A search over many runs of the index shows its result when it ends, with
// no frame of the files it had found before that.
TEST(FilesSearch, ATextSearchShowsOnlyItsFinalResult) {
  std::vector<std::string> tree;
  // One matching line in each of 200 files gives 200 hits and, with a header for each file, 400
  // rows. Starting at 1000 gives all names the same length, so their order by name is that of the
  // numbers.
  for (int i = 0; i < 200; ++i)
    tree.push_back("f" + std::to_string(1000 + i) + ".txt=a needle\nnothing\n");
  FilesHarness h(tree);
  h.files().search_mode = SearchMode::Text;
  struct Shown {
    std::size_t hits;
    std::size_t rows;
    bool searching;
  };
  auto shown = std::make_shared<std::vector<Shown>>();
  fendrel::Subscription watching = h.cx.update([&](App& app) {
    return app.observe(*h.page, [shown](Entity<Files> page, App& app) {
      const Files& f = page.read(app);
      shown->push_back({f.text_hits, f.text_rows.size(), f.searching});
    });
  });
  h.set_query("needle");
  h.cx.advance_clock(k_text_search_wait);
  EXPECT_FALSE(h.files().searching);
  EXPECT_EQ(h.files().text_hits, 200u);
  EXPECT_EQ(h.files().text_rows.size(), 400u);
  ASSERT_FALSE(shown->empty());
  // A notification with no results is allowed at any point, but one with results must have all of
  // them and come with the search ended.
  for (const Shown& s : *shown)
    if (s.hits != 0 || s.rows != 0) {
      EXPECT_EQ(s.hits, 200u) << "no part of the search showed before its end";
      EXPECT_EQ(s.rows, 400u);
      EXPECT_FALSE(s.searching);
    }
  // Nothing shows again later.
  const std::size_t before = shown->size();
  h.cx.advance_clock(1s);
  EXPECT_EQ(shown->size(), before);
  EXPECT_EQ(h.files().text_rows.size(), 400u);
}

TEST(FilesSearch, ABlankQueryEmptiesTheResultsAtOnce) {
  FilesHarness h({"alpha.txt"});
  h.type_query("al");
  h.cx.run_until_parked();
  ASSERT_EQ(search_test_names(h).size(), 1u);
  h.set_query("   ");
  // Read before anything more is run: the results go in the same step as the query change and not
  // when a job ends.
  const Files& f = h.files();
  EXPECT_TRUE(f.file_results.empty());
  EXPECT_FALSE(f.searching);
  h.cx.run_until_parked();
  EXPECT_TRUE(h.files().file_results.empty()) << "and starts nothing";
}

TEST(FilesSearch, TextOptionsAndPatterns) {
  struct Case {
    const char* query;
    bool match_case;
    bool whole_word;
    bool regex;
    std::size_t hits;
    std::optional<std::string> error_start;
  };
  // The four hits for foo are foo, Foo, food and x foo. Match case leaves one line for Foo, and
  // whole word drops food. The query with a space in front finds only x foo, so that space is part
  // of the search, though a query of nothing but spaces counts as blank.
  const Case cases[] = {
      {"foo", false, false, false, 4, std::nullopt},
      {"Foo", true, false, false, 1, std::nullopt},
      {"foo", false, true, false, 3, std::nullopt},
      // Whole word with alternatives: "food" is found through its longer one.
      {"fo|food", false, true, true, 1, std::nullopt},
      {" foo", false, false, false, 1, std::nullopt},
      {"f.o", false, false, true, 4, std::nullopt},
      {"(", false, false, true, 0, "Invalid regular expression: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    FilesHarness h({"a.txt=foo\nFoo\nfood\n", "b.txt=x foo\n"});
    Files& f = h.files();
    f.search_mode = SearchMode::Text;
    f.match_case = c.match_case;
    f.whole_word = c.whole_word;
    f.use_regex = c.regex;
    h.set_query(c.query);
    h.cx.advance_clock(k_text_search_wait);
    EXPECT_EQ(h.files().text_hits, c.hits);
    EXPECT_FALSE(h.files().searching);
    if (c.error_start) {
      ASSERT_TRUE(h.files().search_error);
      EXPECT_TRUE(h.files().search_error->starts_with(*c.error_start)) << *h.files().search_error;
      EXPECT_TRUE(h.files().text_rows.empty());
      h.files().use_regex = false;
      // The clock is not moved here, so the error goes when the search is asked for and not when
      // its wait is over.
      h.run([](Files& page, Window&, PageCx& fcx) { page.search(fcx); });
      EXPECT_FALSE(h.files().search_error) << "the next search clears it";
    } else {
      EXPECT_FALSE(h.files().search_error);
    }
  }
}

TEST(FilesSearch, ToggledOptionsSearchAgain) {
  FilesHarness h({"a.txt=foo\n", "b.txt=Foo\n"});
  h.files().search_mode = SearchMode::Text;
  h.set_query("Foo");
  h.cx.advance_clock(k_text_search_wait);
  ASSERT_EQ(h.files().text_hits, 2u);
  // The palette flips the option while the search waits, and searches again.
  h.files().match_case = true;
  // Using now shows the page right after the search call: the two old hits have to be gone before
  // the new wait ends, since they no longer fit the option.
  h.now([](Files& page, Window&, PageCx& fcx) { page.search(fcx); });
  EXPECT_EQ(h.files().text_hits, 0u) << "the old results go at once";
  h.cx.advance_clock(k_text_search_wait);
  EXPECT_EQ(h.files().text_hits, 1u);
}

TEST(FilesSearch, ARefreshSearchesTheOpenQueryOverTheNewIndex) {
  // The false leaves the page to make_page, so that the query can be typed before the first index
  // is there.
  FilesHarness h({"old.txt"}, false);
  h.make_page();
  h.type_query("new");  // before the first index: the empty list
  h.cx.run_until_parked();
  EXPECT_TRUE(search_test_names(h).empty());
  h.write("new.txt", "");
  // No key is pressed after this: the refresh itself has to search again for the query still in
  // the input.
  h.run([](Files& f, Window&, PageCx& fcx) { f.refresh(fcx); });
  EXPECT_EQ(search_test_names(h), (std::vector<std::string>{"new.txt"}));
}

TEST(FilesSearch, TextResultsFlattenIntoHeaderAndLineRows) {
  FilesHarness h({"a.txt=hit 1\nhit 2\nmiss\nhit 3\n", "b.txt=none\n", "c.txt=one hit\n"});
  h.files().search_mode = SearchMode::Text;
  h.set_query("hit");
  h.cx.advance_clock(k_text_search_wait);
  using TextRow = std::pair<std::size_t, std::optional<std::size_t>>;
  // Each row is a file's position in text_files and a line's position among that file's hits, or
  // none for the header. b.txt has no hit and so takes no position, which makes c.txt file 1. Hits
  // count the 4 line rows and not the 2 headers.
  EXPECT_EQ(h.files().text_rows, (std::vector<TextRow>{{0, std::nullopt}, {0, 0}, {0, 1}, {0, 2}, {1, std::nullopt},
                                                       {1, 0}}));
  EXPECT_EQ(h.files().text_hits, 4u);
  EXPECT_FALSE(h.files().text_truncated);
}

TEST(FilesSearch, ThePaletteOpensWithTheQuerySelectedAndClosesToTheEditor) {
  FilesHarness h({"a.txt=a\n"});
  h.set_query("old");
  h.run([](Files& f, Window& w, PageCx& fcx) { f.open_palette(SearchMode::Text, w, fcx); });
  EXPECT_EQ(h.files().search_mode, SearchMode::Text);
  EXPECT_EQ(h.read([](const Files& f, const App& app) {
    const auto& first = f.search_input.read(app).selections().primary();
    return std::pair(first.start, first.end);
  }),
            (std::pair<std::size_t, std::size_t>(0, 3)))
      << "typing replaces the last query";
  EXPECT_EQ(h.focused(), h.read([](const Files& f, const App& app) {
    return std::optional<fendrel::FocusId>(f.search_input.read(app).focus_handle().id());
  }));
  h.run([](Files& f, Window& w, PageCx& fcx) { f.dismiss_palette(w, fcx); });
  EXPECT_EQ(h.files().search_mode, SearchMode::Closed);
  EXPECT_EQ(h.focused(), std::optional<fendrel::FocusId>(h.files().focus_handle.id())) << "no editor: the page";
  // A second round with a file open: the same close now has an editor to give the focus to.
  h.open("a.txt");
  h.run([](Files& f, Window& w, PageCx& fcx) { f.open_palette(SearchMode::FileNames, w, fcx); });
  h.run([](Files& f, Window& w, PageCx& fcx) { f.dismiss_palette(w, fcx); });
  EXPECT_EQ(h.focused(), std::optional<fendrel::FocusId>(h.editor_focus()));
}

}  // namespace
}  // namespace desktop::files::test
