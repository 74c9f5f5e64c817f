// The searchable list over a fake delegate on the test platform: the flat
// rows and their navigation, the keys and their events, not selectable
// lists and Cancel reaching the enclosing elements, the search of trimmed
// queries on the virtual clock, the item rows' ids and accessibility, and
// the right-clicked row cleared by a press outside, and the padding and
// maximum height an owner styles the element with.
#include "fendrel_component/list/list.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/keystrokes.h"
#include "input/input_fixture.h"

namespace fendrel_component::list::testing {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using cache::MeasuredSizes;
using fendrel_base::IndexPath;
using cache::RowEntry;
using cache::RowsCache;
using fendrel::testing::test_window;
using list::List;
using list::ListEvent;
using list::ListState;

// ---------------------------------------------------------------------------
// The rows cache

RowsCache list_cache_of(std::vector<std::size_t> counts, float width = 100, float height = 20) {
  // Only the item size is given; the header and footer sizes are left empty, which is why the
  // tests below expect a height of 0 for those rows.
  RowsCache cache;
  cache.prepare_if_needed(counts.size(), MeasuredSizes{{px(width), px(height)}, {}, {}},
                          [&](std::size_t section) { return counts[section]; });
  return cache;
}

// Builds the expected rows by hand, with column 0, the column the cache gives its item rows.
RowEntry list_item(std::size_t section, std::size_t row) { return {RowEntry::Entry{IndexPath{section, row, 0}}}; }
RowEntry list_header(std::size_t section) { return {RowEntry::SectionHeader{section}}; }
RowEntry list_footer(std::size_t section) { return {RowEntry::SectionFooter{section}}; }

TEST(RowsCache, FlattensSectionsWithoutRowsForEmptyOnes) {
  struct Case {
    std::vector<std::size_t> counts;
    std::vector<RowEntry> rows;
    std::size_t items;
  };
  // A section with items adds two rows to them, its header and its footer, and an empty one adds
  // none. For {2, 0, 1} that makes 4 + 0 + 3 = 7 rows but 3 items. The empty section still uses up
  // its number, so the second header is section 2, not 1.
  const Case cases[] = {
      {{}, {}, 0},
      {{0}, {}, 0},
      {{3}, {list_header(0), list_item(0, 0), list_item(0, 1), list_item(0, 2), list_footer(0)}, 3},
      {{2, 0, 1},
       {list_header(0), list_item(0, 0), list_item(0, 1), list_footer(0), list_header(2), list_item(2, 0),
        list_footer(2)},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counts.size());
    const RowsCache cache = list_cache_of(c.counts);
    EXPECT_EQ(*cache.entries(), c.rows);
    EXPECT_EQ(cache.items_count(), c.items);
    // The loop below indexes the sizes by the expected row count, so a length mismatch has to end
    // the test here.
    ASSERT_EQ(cache.entry_sizes()->size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ((*cache.entry_sizes())[i].height, c.rows[i].item() ? px(20) : px(0)) << i;
  }
  // Positions count the header too: it sits at 0, row 0 at 1, and so row 1 at 2.
  EXPECT_EQ(list_cache_of({3}).position_of(IndexPath{0, 1, 0}), std::optional<std::size_t>(2));
  EXPECT_EQ(list_cache_of({3}).position_of(IndexPath{0, 1, 1}), std::nullopt) << "the column counts";
}

TEST(RowsCache, NextAndPrevSkipHeadersAndWrap) {
  const RowsCache three = list_cache_of({2, 0, 1});
  const RowsCache one = list_cache_of({1});
  const RowsCache none = list_cache_of({0});
  struct Case {
    // Points at the caches declared above, which outlive the table, so cases can share one cache
    // without copying it.
    const RowsCache* cache;
    std::optional<IndexPath> from;
    IndexPath next, prev;
  };
  // From section 0, row 1, next steps over the footer of section 0 and the header of section 2 to
  // reach section 2, row 0. A start that is missing, or that the cache does not hold such as {5,
  // 5}, counts as no start: next gives the first item and prev the last. With no items both still
  // return {0, 0, 0}, which names no row, so callers must check for emptiness themselves.
  const Case cases[] = {
      {&three, IndexPath{0, 1, 0}, IndexPath{2, 0, 0}, IndexPath{0, 0, 0}},
      {&three, IndexPath{2, 0, 0}, IndexPath{0, 0, 0}, IndexPath{0, 1, 0}},
      {&three, IndexPath{0, 0, 0}, IndexPath{0, 1, 0}, IndexPath{2, 0, 0}},
      {&three, std::nullopt, IndexPath{0, 0, 0}, IndexPath{2, 0, 0}},
      {&three, IndexPath{5, 5, 0}, IndexPath{0, 0, 0}, IndexPath{2, 0, 0}},
      {&one, IndexPath{0, 0, 0}, IndexPath{0, 0, 0}, IndexPath{0, 0, 0}},
      {&none, IndexPath{0, 0, 0}, IndexPath{0, 0, 0}, IndexPath{0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from ? c.from->to_string() : "none");
    EXPECT_EQ(c.cache->next(c.from), c.next);
    EXPECT_EQ(c.cache->prev(c.from), c.prev);
  }
}

TEST(RowsCache, RebuildsOnlyWhenACountOrASizeChanged) {
  RowsCache cache = list_cache_of({3, 1});
  // Holds on to the shared lists, not their contents. Comparing these handles later tells a reuse
  // from a rebuild that happened to produce equal rows.
  const RowsCache::Entries entries = cache.entries();
  const RowsCache::Sizes sizes = cache.entry_sizes();
  const std::vector<std::size_t> counts = {3, 1};
  // Runs the prepare step again with a chosen width and counts while the height stays at 20, so a
  // case changes just what it is about.
  auto again = [&](float width, std::vector<std::size_t> now) {
    cache.prepare_if_needed(now.size(), MeasuredSizes{{px(width), px(20)}, {}, {}},
                            [&](std::size_t section) { return now[section]; });
  };
  again(100, counts);
  EXPECT_EQ(cache.entries(), entries) << "the same shared lists";
  EXPECT_EQ(cache.entry_sizes(), sizes);
  again(101, counts);
  EXPECT_NE(cache.entry_sizes(), sizes) << "a width alone rebuilds";
  // Dereferenced on purpose: after a rebuild the rows must still be equal in content, whichever
  // list holds them.
  EXPECT_EQ(*cache.entries(), *entries);
  // Taken before the counts shrink. The original then goes from 3 + 2 + 1 + 2 = 8 rows to 3 + 2 =
  // 5, and the copy must not follow, so a rebuild may not write into lists that are already
  // shared.
  const RowsCache copy = cache;
  again(101, {3});
  EXPECT_EQ(cache.len(), 5u);
  EXPECT_EQ(copy.len(), 8u) << "a copy keeps the rows it was made with";
}

TEST(ListQuery, TrimsUnicodeWhiteSpaceAndSurvivesBadBytes) {
  EXPECT_EQ(list::trimmed_query("  abc \t\n"), "abc");
  // The ideographic space and the no-break space lie outside ASCII, so a trim that knows only
  // ASCII blanks would leave them in.
  EXPECT_EQ(list::trimmed_query("\u3000abc\u00a0"), "abc");
  EXPECT_EQ(list::trimmed_query(" a b "), "a b");
  EXPECT_EQ(list::trimmed_query("   "), "");
  // The bytes FF and FE never occur in valid UTF-8. They have to come through unchanged while the
  // blanks around them still go.
  EXPECT_EQ(list::trimmed_query(" \xff\xfe "), "\xff\xfe");
}

// ---------------------------------------------------------------------------
// The list over a fake delegate

struct ListFakeItem {
  std::string label;
  // Callable on an expiring item only, as the row is the item's last use. The fixed height of 20
  // gives the list something definite to measure, and the "> " prefix marks the selected row in
  // its text.
  Div selected(bool on) && {
    Div row = div();
    row.style().size.height = Length(px(20));
    row.push_child(into_any_element(SharedString((on ? "> " : "  ") + label)));
    return row;
  }
};

// What the fake delegate was asked. Shared with the test.
struct ListFakeLog {
  // Read afresh on each call of the delegate, so a test changes the list's contents by assigning
  // here, without telling the list.
  std::vector<std::size_t> counts = {3};
  // Holds every selection passed to the delegate, cleared ones included as nullopt.
  std::vector<std::optional<IndexPath>> selected;
  std::vector<IndexPath> confirmed;
  std::vector<std::string> searches;
  // Zero makes a search finish at once; any other value keeps it running until the virtual clock
  // has moved that far.
  std::chrono::milliseconds search_time{0};
};

struct ListFakeDelegate {
  std::shared_ptr<ListFakeLog> log;
  std::optional<IndexPath> selection;

  std::size_t sections_count(const App&) const { return log->counts.size(); }
  std::size_t items_count(std::size_t section, const App&) const {
    // Sections past the end count as empty, because the list may still ask about one after a test
    // has shortened the counts.
    return section < log->counts.size() ? log->counts[section] : 0;
  }
  std::optional<ListFakeItem> render_item(IndexPath ix, Window&, Context<ListState<ListFakeDelegate>>&) {
    // The same guard for a single item: a row that has vanished since the counts were read yields
    // no item instead of an index out of range.
    if (ix.section >= log->counts.size() || ix.row >= log->counts[ix.section])
      return std::nullopt;
    return ListFakeItem{"item " + std::to_string(ix.section) + "." + std::to_string(ix.row)};
  }
  void set_selected_index(std::optional<IndexPath> ix, Window&, Context<ListState<ListFakeDelegate>>&) {
    selection = ix;
    // The delegate's own copy above is what confirm() later reads; this entry is only for the test
    // to look at.
    log->selected.push_back(ix);
  }
  Task<void> perform_search(std::string_view query, Window&, Context<ListState<ListFakeDelegate>>& cx) {
    // Logged when the search starts, so one that is cancelled halfway still shows up. The query is
    // copied into a string, as the view need not outlive the call.
    log->searches.emplace_back(query);
    if (log->search_time.count() == 0)
      return Task<void>::ready();
    // The task ends only when a test advances the clock past search_time, which makes the loading
    // times below exact.
    return cx.app().background_executor().timer(log->search_time);
  }
  void confirm(Window&, Context<ListState<ListFakeDelegate>>&) {
    // Confirm carries no index, so it relies on set_selected_index having been called first.
    // Without a selection nothing is logged.
    if (selection)
      log->confirmed.push_back(*selection);
  }
};
// Reports a missing or mistyped delegate method here, in one line, rather than deep inside the
// list's templates.
static_assert(delegate::ListDelegate<ListFakeDelegate>);

using FakeList = ListState<ListFakeDelegate>;

class ListTest : public input::testing::InputWindowTest {
 protected:
  // The window is 200 high and the frame built in show_list only 160. The band below it is where a
  // test can press outside the list.
  ListTest() { open(true, {px(300), px(200)}); }

  // A list in a frame whose Cancel handler counts what reaches it.
  void show_list(bool searchable = false, bool selectable = true) {
    // Each call makes a new list and replaces the previous one, while the log, the events and the
    // cancel counter carry on. A test that calls this in a loop has to clear what it checks.
    list = in_win([&](Window& w, App& app) {
      return app.new_entity<FakeList>([&](Context<FakeList>& lcx) {
        FakeList made = FakeList::make(ListFakeDelegate{log, std::nullopt}, w, lcx);
        made.set_searchable(searchable);
        made.set_selectable(selectable);
        return made;
      });
    });
    cx.update([&](App& app) {
      // The handler keeps its own share of the event vector, since a detached subscription is no
      // longer tied to any handle the test holds.
      app.subscribe<ListEvent>(*list, [events = events](Entity<FakeList>, const ListEvent& e, App&) {
           events->push_back(e);
         })
          .detach();
    });
    // The builder runs again for later frames, so it captures shared pointers by value. Because
    // dress is called through its pointer, assigning a new function to *dress takes effect at the
    // next frame without another show_list.
    show([l = *list, outer = outer_cancels, dress = dress](Window&, App&) {
      // Sits outside the list and counts a Cancel only if the list lets the action travel on after
      // handling it.
      Div frame = div().on_action<fendrel_base::actions::Cancel>(
          std::function<void(const fendrel_base::actions::Cancel&, Window&, App&)>(
              [outer](const fendrel_base::actions::Cancel&, Window&, App&) { ++*outer; }));
      frame.style().size = SizeRefinement<Length>{Length(px(300)), Length(px(160))};
      frame.push_child(into_any_element((*dress)(List<ListFakeDelegate>(l))));
      return into_any_element(std::move(frame));
    });
    // Keystrokes go to the focused element, so without this the press() calls would not reach the
    // list. The frame after it draws the list with its focus.
    in_win([&](Window& w, App& app) { w.focus(list->read(app).focus_handle()); });
    frame();
  }

  void press(std::string_view keys) {
    // The keys are sent first, then pending work is run to its end, then a frame is drawn. Counts
    // changed just before a press are therefore still undrawn when the first key arrives.
    fendrel::testing::simulate_keystrokes(test_window(cx, window), keys);
    cx.run_until_parked();
    frame();
  }

  std::optional<IndexPath> selected() {
    return cx.update([&](App& app) { return list->read(app).selected_index(); });
  }

  template <class F>
  decltype(auto) with_list(F&& f) {
    // Nests the two updates a change needs, the window's and then the list entity's, and hands
    // back whatever f returns.
    return in_win([&](Window& w, App& app) {
      return list->update(app, [&](FakeList& l, Context<FakeList>& lcx) { return f(l, w, lcx); });
    });
  }

  // Shared rather than plain members, because the delegate, the subscription and the frame builder
  // hold on to them as well.
  std::shared_ptr<ListFakeLog> log = std::make_shared<ListFakeLog>();
  std::shared_ptr<std::vector<ListEvent>> events = std::make_shared<std::vector<ListEvent>>();
  std::shared_ptr<int> outer_cancels = std::make_shared<int>(0);
  // Empty until show_list, as the entity can only be made with a window and an app at hand.
  std::optional<Entity<FakeList>> list;
  // Styles the list element as an owner does.
  std::shared_ptr<std::function<List<ListFakeDelegate>(List<ListFakeDelegate>)>> dress =
      std::make_shared<std::function<List<ListFakeDelegate>(List<ListFakeDelegate>)>>(
          [](List<ListFakeDelegate> l) { return l; });
};

// Covers section 0 only; tests with other sections compare the index itself.
ListEvent list_select(std::size_t row) { return {ListEvent::Kind::Select, IndexPath{0, row, 0}}; }

TEST_F(ListTest, DownAndUpWrapAndEmitSelect) {
  show_list();
  // With three rows the first down selects row 0, the next three go 1, 2 and back to 0, and up
  // wraps to row 2. That is one Select for each key, five in all.
  press("down");
  EXPECT_EQ(selected(), (IndexPath{0, 0, 0}));
  press("down down down");
  EXPECT_EQ(selected(), (IndexPath{0, 0, 0})) << "wrapped";
  press("up");
  EXPECT_EQ(selected(), (IndexPath{0, 2, 0}));
  EXPECT_EQ(*events, (std::vector<ListEvent>{list_select(0), list_select(1), list_select(2), list_select(0),
                                             list_select(2)}));
  // Enter confirms through the delegate's copy of the selection, so it has to match the list's
  // own.
  EXPECT_EQ(log->selected.back(), (IndexPath{0, 2, 0})) << "the delegate mirrors the selection";
  // Up with nothing selected: the last item.
  with_list([](FakeList& l, Window& w, Context<FakeList>& lcx) { l.set_selected_index(std::nullopt, w, lcx); });
  events->clear();
  press("up");
  EXPECT_EQ(selected(), (IndexPath{0, 2, 0}));
  // Enter and secondary-enter confirm alike.
  press("enter secondary-enter");
  EXPECT_EQ(log->confirmed, (std::vector<IndexPath>{IndexPath{0, 2, 0}, IndexPath{0, 2, 0}}));
  EXPECT_EQ(events->back(), (ListEvent{ListEvent::Kind::Confirm, IndexPath{0, 2, 0}}));
}

TEST_F(ListTest, DownWithNothingSelectedTakesTheFirstItemRowPastAnEmptySection) {
  // Set before the list is shown so that the first frame already has them. Only section 2 has
  // rows: its header, two items and its footer, hence down gives row 0 and up, from nothing, row
  // 1.
  log->counts = {0, 0, 2};
  show_list();
  press("down");
  EXPECT_EQ(selected(), (IndexPath{2, 0, 0}));
  with_list([](FakeList& l, Window& w, Context<FakeList>& lcx) { l.set_selected_index(std::nullopt, w, lcx); });
  press("up");
  EXPECT_EQ(selected(), (IndexPath{2, 1, 0}));
  press("enter");
  EXPECT_EQ(log->confirmed, (std::vector<IndexPath>{IndexPath{2, 1, 0}}));
}

TEST_F(ListTest, AnEmptyListOnlyCancelsAndCancelGoesOnOutward) {
  // The rows cache answers {0, 0, 0} even when it holds no items, so the list has to notice the
  // emptiness itself; otherwise up and down would select a row that does not exist.
  log->counts = {0};
  show_list();
  press("up down enter");
  EXPECT_TRUE(events->empty());
  EXPECT_FALSE(selected());
  EXPECT_TRUE(log->confirmed.empty());
  press("escape");
  EXPECT_EQ(*events, (std::vector<ListEvent>{ListEvent{ListEvent::Kind::Cancel, std::nullopt}}));
  // The list emits its own Cancel event and still passes the action on, exactly once, so an
  // enclosing dialog or popover can close on the same key.
  EXPECT_EQ(*outer_cancels, 1);
}

TEST_F(ListTest, ResetOnCancelAndListsThatAreNotSelectable) {
  struct Case {
    bool selectable;
    bool reset;
    bool kept_after_cancel;
  };
  // The third case shows that resetting needs a selectable list: with selectable off the selection
  // survives Cancel although reset is on.
  for (const Case c : {Case{true, true, false}, Case{true, false, true}, Case{false, true, true}}) {
    SCOPED_TRACE(::testing::Message() << c.selectable << c.reset);
    // Events and confirmations are shared by the lists of all three cases, so what the last case
    // left has to go first.
    events->clear();
    log->confirmed.clear();
    show_list(false, c.selectable);
    with_list([&](FakeList& l, Window& w, Context<FakeList>& lcx) {
      l.set_reset_on_cancel(c.reset);
      l.set_selected_index(IndexPath{0, 1, 0}, w, lcx);
    });
    EXPECT_TRUE(events->empty()) << "the owner's selection emits nothing";
    // A selection set by the owner must not leave a scroll request behind either.
    EXPECT_FALSE(cx.update([&](App& app) { return list->read(app).deferred_scroll_to_index(); }));
    press("down");
    // Starting from row 1, down moves a selectable list to row 2 and leaves the other where it
    // was.
    EXPECT_EQ(selected(), (IndexPath{0, c.selectable ? 2u : 1u, 0}));
    press("enter");
    EXPECT_EQ(log->confirmed.size(), 1u) << "a selection set by the owner is confirmed either way";
    press("escape");
    EXPECT_EQ(selected().has_value(), c.kept_after_cancel);
    EXPECT_EQ(events->back().kind, ListEvent::Kind::Cancel);
  }
}

TEST_F(ListTest, TrimmedQueriesSearchOnceAndANewerSearchCancelsTheOlder) {
  // With 50 ms a search can be caught while it runs; the times below are built around it and the
  // 100 ms the loading mark stays on afterwards.
  log->search_time = 50ms;
  show_list(true);
  const auto field = cx.update([&](App& app) { return list->read(app).query_input(); });
  auto type_query = [&](std::string_view text) {
    in_win([&](Window& w, App& app) {
      field.update(app, [&](auto& f, auto& fcx) {
        // Selecting everything first makes the new text replace the whole query instead of being
        // inserted at the cursor.
        f.on_action_select_all(w, fcx);
        f.replace_text(text, w, fcx);
      });
    });
  };
  auto loading = [&] { return cx.update([&](App& app) { return field.read(app).loading(); }); };
  auto last = [&] { return cx.update([&](App& app) { return list->read(app).last_query(); }); };
  type_query(" abc");
  EXPECT_TRUE(loading());
  EXPECT_EQ(selected(), (IndexPath{0, 0, 0})) << "a query change selects the first item at once";
  EXPECT_TRUE(events->empty());
  // The search ends at 50 ms, so at 60 the query is recorded but the loading mark is still held.
  // The next 110 ms bring the clock to 170, past the end of that hold.
  cx.advance_clock(60ms);
  cx.run_until_parked();
  EXPECT_EQ(last(), std::optional<std::string>("abc"));
  EXPECT_TRUE(loading());
  cx.advance_clock(110ms);
  cx.run_until_parked();
  EXPECT_FALSE(loading());
  type_query("abc ");
  cx.advance_clock(200ms);
  cx.run_until_parked();
  EXPECT_EQ(log->searches, (std::vector<std::string>{"abc"})) << "the same trimmed query starts nothing";
  // Two edits in quick succession: the first search never completes.
  type_query("abd");
  // At 20 ms "abd" is still running when "abe" takes its place. The new search runs from 20 to 70,
  // so at 80 "abe" is the last query; at 110 the mark is still on, and at 180 it is off.
  cx.advance_clock(20ms);
  cx.run_until_parked();
  type_query("abe");
  cx.advance_clock(60ms);
  cx.run_until_parked();
  EXPECT_EQ(last(), std::optional<std::string>("abe"));
  EXPECT_TRUE(loading());
  cx.advance_clock(30ms);
  cx.run_until_parked();
  EXPECT_TRUE(loading()) << "100 ms after the latest search ended, not the first";
  cx.advance_clock(70ms);
  cx.run_until_parked();
  EXPECT_FALSE(loading());
  // "abd" is listed although it never finished, because the delegate logs a search at its start.
  EXPECT_EQ(log->searches, (std::vector<std::string>{"abc", "abd", "abe"}));
  // Without rows a query change clears the selection.
  log->counts = {0};
  // Lets the list take in the zero count before the query changes, so that the edit finds no first
  // row to select.
  frame();
  type_query("zzz");
  EXPECT_FALSE(selected());
  // Runs the last search and its loading time out, 50 + 100 ms, before the test ends.
  cx.advance_clock(200ms);
  cx.run_until_parked();
}

TEST_F(ListTest, RowsCarryTheirIdPlaceAndSelectionAndClicksConfirm) {
  log->counts = {5};
  show_list();
  // The id is made from the whole path as text, so a change in how an IndexPath prints changes the
  // ids of the rows too.
  EXPECT_EQ(list::list_item_id(IndexPath{0, 3, 0}),
            ElementId::name(SharedString("list-item-IndexPath(section: 0, row: 3, column: 0)")));
  // The rows are drawn with column 0, so column 7 checks that the match for the selected row looks
  // at section and row alone.
  with_list([](FakeList& l, Window& w, Context<FakeList>& lcx) { l.set_selected_index(IndexPath{0, 1, 7}, w, lcx); });
  activate_a11y();
  std::vector<A11yNode> items;
  for (const auto& [id, node] : a11y_nodes())
    if (node.role == A11yRole::ListItem)
      items.push_back(node);
  ASSERT_GE(items.size(), 5u);
  std::size_t selected_rows = 0;
  for (const A11yNode& node : items) {
    EXPECT_EQ(node.size_of_set, std::optional<std::size_t>(5));
    if (node.selected == std::optional<bool>(true)) {
      ++selected_rows;
      // Positions in the set count from 1, so row 1 is announced as 2 of 5.
      EXPECT_EQ(node.position_in_set, std::optional<std::size_t>(2)) << "columns are not compared";
    }
  }
  EXPECT_EQ(selected_rows, 1u);
  // A right press remembers the row; a press outside the list forgets it.
  const auto row_bounds = [&](std::size_t position) {
    // Looks a row up by its place counted from 1. If no node fits, the result is an empty
    // rectangle.
    for (const auto& [id, node] : a11y_nodes())
      if (node.role == A11yRole::ListItem && node.position_in_set == position && node.bounds)
        return *node.bounds;
    return A11yRect{};
  };
  const A11yRect third = row_bounds(3);
  // Sends a full click, press and release at the same point, then settles and draws, so the checks
  // that follow see the finished state.
  auto mouse = [&](MouseButton button, double x, double y) {
    test_window(cx, window).simulate_input(
        PlatformInput(MouseDownEvent{{px(static_cast<float>(x)), px(static_cast<float>(y))}, button, 1, {}, false}));
    test_window(cx, window).simulate_input(
        PlatformInput(MouseUpEvent{{px(static_cast<float>(x)), px(static_cast<float>(y))}, button, 1, {}}));
    cx.run_until_parked();
    frame();
  };
  const double mid = (third.y0 + third.y1) / 2;
  // The third place is row 2. Its middle is used so that the press cannot land on a neighbour at
  // the edge.
  mouse(MouseButton::Right, 40, mid);
  EXPECT_EQ(cx.update([&](App& app) { return list->read(app).right_clicked_index(); }),
            std::optional<IndexPath>(IndexPath{0, 2, 0}));
  EXPECT_TRUE(log->confirmed.empty()) << "a right press neither selects nor confirms";
  // At y = 190 the press falls below the 160 high frame but inside the window, so the list has to
  // learn of a press that hits none of its own rows.
  mouse(MouseButton::Left, 290, 190);
  EXPECT_FALSE(cx.update([&](App& app) { return list->read(app).right_clicked_index(); }));
  mouse(MouseButton::Right, 40, mid);
  // A left click on the remembered row does two things at once: it forgets the right click and
  // confirms the row. The single entry in confirmed shows that the earlier clicks confirmed
  // nothing.
  mouse(MouseButton::Left, 40, mid);
  EXPECT_FALSE(cx.update([&](App& app) { return list->read(app).right_clicked_index(); }));
  EXPECT_EQ(log->confirmed, (std::vector<IndexPath>{IndexPath{0, 2, 0}}));
  EXPECT_EQ(events->back(), (ListEvent{ListEvent::Kind::Confirm, IndexPath{0, 2, 0}}));
}

// The padding and maximum height an owner styles the element with are the
// list's options: they reach the state, replacing the ones it had, and the
// rows start inside the padding.
TEST_F(ListTest, PaddingAndMaximumHeightMoveIntoTheOptions) {
  log->counts = {20};
  *dress = [](List<ListFakeDelegate> l) {
    // Top and left only, so that the right and bottom options can be checked to stay unset instead
    // of being filled with zero.
    l.style().padding.top = DefiniteLength(px(8));
    l.style().padding.left = DefiniteLength(px(4));
    l.style().max_size.height = Length(px(60));
    return l;
  };
  show_list();
  // Reads the options anew on each call, since they change when the element is drawn again.
  const auto options = [&] { return cx.update([&](App& app) { return list->read(app).options(); }); };
  EXPECT_EQ(options().padding_top, std::optional<DefiniteLength>(DefiniteLength(px(8))));
  EXPECT_EQ(options().padding_left, std::optional<DefiniteLength>(DefiniteLength(px(4))));
  EXPECT_EQ(options().padding_right, std::nullopt);
  EXPECT_EQ(options().padding_bottom, std::nullopt);
  EXPECT_EQ(options().max_height, std::optional<Length>(Length(px(60))));
  activate_a11y();
  std::optional<A11yRect> first;
  for (const auto& [id, node] : a11y_nodes())
    if (node.role == A11yRole::ListItem && node.bounds && node.position_in_set == std::optional<std::size_t>(1))
      first = node.bounds;
  // The rectangle is dereferenced below, so a missing first row has to stop the test here.
  ASSERT_TRUE(first);
  EXPECT_EQ(first->y0, 8) << "the first row starts below the top padding";
  EXPECT_EQ(first->x0, 4);

  *dress = [](List<ListFakeDelegate> l) { return l; };
  // The options are taken over when the element is drawn, so the new dress shows only after a
  // frame.
  frame();
  EXPECT_EQ(options().padding_top, std::nullopt) << "an element without padding clears it";
  EXPECT_EQ(options().max_height, std::nullopt);
}

TEST_F(ListTest, CountsThatChangeUnderTheListAndZeroSizedRowsDoNoHarm) {
  log->counts = {3};
  show_list(true);
  with_list([](FakeList& l, Window& w, Context<FakeList>& lcx) {
    // Section 9 does not exist, so the delegate returns no item to measure, and the list has to
    // cope with having no measured row.
    l.set_item_to_measure_index(IndexPath{9, 9, 0}, w, lcx);
    l.set_selected_index(IndexPath{0, 2, 0}, w, lcx);
  });
  frame();
  // The items shrink between the render and the key: the stale selection
  // is confirmed to the delegate, which ignores it.
  log->counts = {1};
  // The list last drew three rows and has row 2 selected, but only row 0 is left. All three keys
  // have to get by with that outdated index.
  press("enter down up");
  log->counts = {};
  frame();
  // With no sections at all, moving, confirming and cancelling must still be harmless.
  press("down enter escape");
  EXPECT_EQ(cx.update([&](App& app) { return list->read(app).rows_cache().len(); }), 0u);
  log->counts = {2};
  frame();
  // The list recovers once items return: a header, two items and a footer make 4 rows.
  EXPECT_EQ(cx.update([&](App& app) { return list->read(app).rows_cache().len(); }), 4u);
}

}  // namespace
}  // namespace fendrel_component::list::testing
