// Cursor boundaries.
#include "fendrel_base/input/base/selection.h"
#include <gtest/gtest.h>
namespace fendrel_base::input {
namespace {
TEST(SelectionBoundary, Placeholder) {}
}
}
