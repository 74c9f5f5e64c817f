// The tab order: tab indexes inside nested groups, paint order among equals,
// handles that are not tab stops, wrapping, replays, clearing, and paths
// that stay in place up to six levels.
#include "fendrel/tab_stop/tab_stop_map.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel {
namespace {

// Each test fills `map` with handles and groups, then reads the order back by walking it with
// `next` or `prev`. All handles come from the one `focus_map`, so their ids are distinct and their
// reference counts can be read there.
class TabStops : public ::testing::Test {
 protected:
  // Each handle is held twice, once in `handles` and once by the caller. The reference count
  // checked in the replay test includes both.
  FocusHandle handle(std::int64_t tab_index, bool tab_stop = true) {
    handles.push_back(FocusHandle(focus_map).tab_index(tab_index).tab_stop(tab_stop));
    return handles.back();
  }
  // The order that `next` walks from no focus until it comes back.
  std::vector<FocusId> forward() const {
    std::vector<FocusId> order;
    std::optional<FocusHandle> at = map.next(std::nullopt);
    // The walk ends when the first stop comes round again or when there is none. With a single
    // stop, `next` returns that same stop, so the order has one entry. Only the first entry is
    // compared, so a cycle that never returned to it would not end.
    while (at && (order.empty() || at->id() != order.front())) {
      order.push_back(at->id());
      at = map.next(at->id());
    }
    return order;
  }
  std::vector<FocusId> backward() const {
    std::vector<FocusId> order;
    // Without a focus, `prev` starts at the last stop, so the result should be the exact reverse
    // of `forward`.
    std::optional<FocusHandle> at = map.prev(std::nullopt);
    while (at && (order.empty() || at->id() != order.front())) {
      order.push_back(at->id());
      at = map.prev(at->id());
    }
    return order;
  }

  std::shared_ptr<FocusMap> focus_map = std::make_shared<FocusMap>();
  std::vector<FocusHandle> handles;
  TabStopMap map;
};

TEST_F(TabStops, IndexesAndGroupsOrderTheStops) {
  struct Step {
    enum Kind { Insert, Begin, End } kind;
    // Read for Insert and Begin; an End step ignores it. `tab_stop` matters to Insert alone.
    std::int64_t tab_index = 0;
    bool tab_stop = true;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    // Positions among the inserted handles, in the expected forward order.
    std::vector<std::size_t> order;
  };
  // A stop is ordered by its groups' indexes followed by its own. In the case where a group takes
  // its place by its index, the four handles get the paths 2; 1,5; 1,0; and 0, which sort as 0;
  // 1,0; 1,5; 2, hence positions 3, 2, 1, 0.
  const std::vector<Case> cases = {
      {"indexes 2, 0, -1 go -1, 0, 2", {{Step::Insert, 2}, {Step::Insert, 0}, {Step::Insert, -1}}, {2, 1, 0}},
      {"equal indexes keep paint order", {{Step::Insert, 0}, {Step::Insert, 0}}, {0, 1}},
      {"a handle beside a group of its index comes first",
       {{Step::Begin, 0}, {Step::Insert, 0}, {Step::End}, {Step::Insert, 0}},
       {1, 0}},
      {"a group takes its place by its index",
       {{Step::Insert, 2}, {Step::Begin, 1}, {Step::Insert, 5}, {Step::Insert, 0}, {Step::End}, {Step::Insert, 0}},
       {3, 2, 1, 0}},
      {"nested: 1 before 1,0,5 before 1,2",
       {{Step::Begin, 1},
        {Step::Insert, 2},
        {Step::Begin, 0},
        {Step::Insert, 5},
        {Step::End},
        {Step::End},
        {Step::Insert, 1}},
       {2, 1, 0}},
      {"handles that are not tab stops are passed over",
       {{Step::Insert, 0}, {Step::Insert, 1, false}, {Step::Insert, 2}},
       {0, 2}},
      {"no tab stop at all", {{Step::Insert, 0, false}}, {}},
      {"an end without a group is harmless", {{Step::End}, {Step::Insert, 1}, {Step::Insert, 0}}, {1, 0}},
  };
  for (const Case& c : cases) {
    // All cases share the fixture's map, so what the previous case left must go first.
    map.clear();
    handles.clear();
    std::vector<FocusId> inserted;
    for (const Step& step : c.steps) {
      if (step.kind == Step::Insert) {
        FocusHandle h = handle(step.tab_index, step.tab_stop);
        // Handles that are not tab stops are recorded too, so the positions in `order` count them:
        // 0, 2 leaves out the one in the middle.
        inserted.push_back(h.id());
        map.insert(h);
      } else if (step.kind == Step::Begin) {
        map.begin_group(step.tab_index);
      } else {
        map.end_group();
      }
    }
    std::vector<FocusId> expected;
    for (std::size_t position : c.order)
      expected.push_back(inserted[position]);
    EXPECT_EQ(forward(), expected) << c.what;
    std::vector<FocusId> reversed(expected.rbegin(), expected.rend());
    EXPECT_EQ(backward(), reversed) << c.what;
    // Each begun group has been ended, and the surplus End of the last case must not have
    // disturbed the empty path.
    EXPECT_TRUE(map.group_path().empty()) << c.what;
    // The count the accessibility tree is given is of tab stops alone.
    EXPECT_EQ(map.tab_stop_count(), expected.size()) << c.what;
    // Nodes include the handles that are not tab stops, unlike the count above.
    EXPECT_EQ(map.node_count(), inserted.size()) << c.what;
  }
}

TEST_F(TabStops, WrappingAndUnknownFocus) {
  // An empty map has no stop to offer in either direction.
  EXPECT_FALSE(map.next(std::nullopt));
  EXPECT_FALSE(map.prev(std::nullopt));
  FocusHandle only = handle(0);
  map.insert(only);
  EXPECT_EQ(map.next(only.id())->id(), only.id()) << "a single stop is its own next";
  EXPECT_EQ(map.prev(only.id())->id(), only.id());
  // Its index 1 puts it between the stops at 0 and 2, so walking on from it reaches 2 even though
  // it is never a destination itself.
  FocusHandle hidden = handle(1, false);
  FocusHandle last = handle(2);
  map.insert(hidden);
  map.insert(last);
  EXPECT_EQ(map.next(hidden.id())->id(), last.id()) << "a focused non-stop starts from its place";
  EXPECT_EQ(map.next(last.id())->id(), only.id());
  EXPECT_EQ(map.prev(only.id())->id(), last.id());
  // Never inserted into the map, so its index 0 gives it no place: the walk begins as if nothing
  // were focused.
  FocusHandle stranger = handle(0);
  EXPECT_EQ(map.next(stranger.id())->id(), only.id()) << "an unknown focus starts at the first";
  EXPECT_EQ(map.prev(stranger.id())->id(), last.id());
}

TEST_F(TabStops, ReplayRecordsTheStepsAgainBelowTheCurrentGroup) {
  TabStopMap previous;
  FocusHandle a = handle(3);
  FocusHandle b = handle(1);
  // Inside the group, b has path 7,1 and a has 7,3, so b precedes a despite being inserted later.
  // After the replay c, at 0,0, comes before both.
  previous.begin_group(7);
  previous.insert(a);
  previous.insert(b);
  previous.end_group();
  FocusHandle c = handle(0);
  map.begin_group(0);
  map.insert(c);
  map.end_group();
  map.replay(previous.operations());
  EXPECT_EQ(forward(), (std::vector<FocusId>{c.id(), b.id(), a.id()}));
  // Replaying nothing records nothing: the seven operations are the map's own begin, insert and
  // end, plus the four replayed from `previous`.
  map.replay({});
  EXPECT_EQ(map.operations().size(), 7u);
  map.clear();
  EXPECT_TRUE(map.operations().empty());
  EXPECT_FALSE(map.next(a.id()));
  EXPECT_EQ(focus_map->count(a.id()), std::optional<std::size_t>(3u))
      << "clearing released the map's handle; the test's, its copy and the other map's remain";
}

TEST_F(TabStops, PathsUpToSixLevelsStayInPlaceAndDeeperOnesKeepTheirOrder) {
  // Five groups leave room for one more entry in place, which the handle's own index takes in its
  // node's path.
  for (std::int64_t level = 1; level <= 5; ++level)
    map.begin_group(level);
  FocusHandle deep = handle(0);
  map.insert(deep);
  EXPECT_TRUE(map.group_path().is_inline());
  // The last stop before a place after every path: the only node.
  std::optional<TabStopNode> node = map.prev_inner(TabStopNode{TabStopPath{99}, 0, false});
  ASSERT_TRUE(node);
  EXPECT_EQ(node->path, (TabStopPath{1, 2, 3, 4, 5, 0}));
  EXPECT_TRUE(node->path.is_inline()) << "five groups and the handle's own index fit in place";

  // The group path now has seven entries, one more than fits in place. The two handles part at the
  // sixth entry: `deep` has 0 there and `deeper` has 6.
  map.begin_group(6);
  map.begin_group(-1);
  FocusHandle deeper = handle(0);
  map.insert(deeper);
  EXPECT_FALSE(map.group_path().is_inline());
  EXPECT_EQ(map.group_path(), (TabStopPath{1, 2, 3, 4, 5, 6, -1}));
  EXPECT_EQ(forward(), (std::vector<FocusId>{deep.id(), deeper.id()})) << "a prefix path comes first";
  // Ending a group takes off the innermost entry only, so two calls bring back the five levels
  // even after the path had outgrown its place.
  map.end_group();
  map.end_group();
  EXPECT_EQ(map.group_path(), (TabStopPath{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace fendrel
