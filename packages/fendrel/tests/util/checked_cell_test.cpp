// Borrows of a checked cell: shared borrows nest, conflicting ones are fatal.
#include "fendrel/util/checked_cell.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"

namespace fendrel {

// Each test opens guards in a nested block and probes the cell while they live, so the closing
// brace is what ends a borrow and the check after it shows that the release happened. Conflicts
// are provoked in two ways: by the calls that fail fatally, and by the try_ calls, which return an
// error with the same message.
TEST(CheckedCell, SharedBorrowsNestAndEndWithTheirGuards) {
  CheckedCell<std::vector<int>> cell(std::vector<int>{1, 2});
  {
    auto outer = cell.borrow();
    auto inner = cell.borrow();
    EXPECT_EQ(outer->size(), 2u);
    EXPECT_EQ(&*outer, &*inner) << "both borrows see the one value";
    EXPECT_TRUE(cell.is_borrowed());
    EXPECT_FALSE(cell.is_borrowed_mut());
    // Three guard objects now stand for two borrows, so a release by `inner` as well would be one
    // too many.
    auto moved = std::move(inner);  // a moved-from guard releases nothing
  }
  EXPECT_FALSE(cell.is_borrowed());
  {
    auto writer = cell.borrow_mut();
    writer->push_back(3);
    EXPECT_TRUE(cell.is_borrowed_mut());
  }
  // The temporary guard dies with this statement, so the next line finds the cell free.
  EXPECT_EQ(*cell.borrow(), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(cell.is_borrowed()) << "the exclusive borrow ended with its guard";
}

TEST(CheckedCell, ConflictingBorrowsAreFatal) {
  const CheckedCell<std::string> cell(std::string("state"));
  {
    auto reader = cell.borrow();
    EXPECT_FATAL((void)cell.borrow_mut(), "already borrowed");
    EXPECT_EQ(*reader, "state") << "the failed borrow left the shared one alone";
  }
  {
    auto writer = cell.borrow_mut();
    EXPECT_FATAL((void)cell.borrow(), "already mutably borrowed");
    // The message follows the call that fails: borrow_mut says "already borrowed" whichever kind
    // of borrow is in its way.
    EXPECT_FATAL((void)cell.borrow_mut(), "already borrowed");
    *writer = "changed";
  }
  EXPECT_FALSE(cell.is_borrowed()) << "failed borrows leave the flag as it was";
  EXPECT_EQ(*cell.borrow(), "changed");
}

TEST(CheckedCell, TryBorrowReportsTheConflictAsAnError) {
  CheckedCell<int> cell(1);
  {
    auto reader = cell.borrow();
    auto writer = cell.try_borrow_mut();
    ASSERT_FALSE(writer);
    EXPECT_EQ(writer.error().message, "already borrowed");
    EXPECT_TRUE(cell.try_borrow()) << "another shared borrow is fine";
  }
  {
    auto writer = cell.try_borrow_mut();
    ASSERT_TRUE(writer);
    **writer = 2;
    auto reader = cell.try_borrow();
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error().message, "already mutably borrowed");
  }
  EXPECT_EQ(*cell.borrow(), 2);
}

}  // namespace fendrel
