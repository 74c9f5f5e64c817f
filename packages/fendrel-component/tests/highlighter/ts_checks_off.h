// Forced into the tree-sitter runtime of the threads test: its checks
// compiled out, read and all (see CMakeLists.txt).
#pragma once
#define TREE_SITTER_ASSERT_H_
#define ts_assert(e) ((void)0)
