// Context predicates: parsing, evaluation and structural comparison.
#include "fendrel/keymap/context_predicate.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/test_actions.h"

namespace fendrel {
namespace {

using Predicate = KeyBindingContextPredicate;

// A compact tree form: a, (k == v), (k != v), !(p), (l && r), (l || r), (p > c).
std::string tree(const Predicate& predicate) {
  // The visitor is instantiated once per node type and calls `tree` again for operands, so the
  // output shows the grouping the parser chose. The last branch takes whatever type is left, so a
  // new node type needs a branch of its own above it.
  return std::visit(
      [](const auto& node) -> std::string {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, Predicate::Identifier>)
          return node.name.str();
        else if constexpr (std::is_same_v<T, Predicate::Equal>)
          return fmt::format("({} == {})", node.key.view(), node.value.view());
        else if constexpr (std::is_same_v<T, Predicate::NotEqual>)
          return fmt::format("({} != {})", node.key.view(), node.value.view());
        else if constexpr (std::is_same_v<T, Predicate::Not>)
          return fmt::format("!({})", tree(*node.operand));
        else if constexpr (std::is_same_v<T, Predicate::And>)
          return fmt::format("({} && {})", tree(*node.left), tree(*node.right));
        else if constexpr (std::is_same_v<T, Predicate::Or>)
          return fmt::format("({} || {})", tree(*node.left), tree(*node.right));
        else
          return fmt::format("({} > {})", tree(*node.parent), tree(*node.child));
      },
      predicate.node());
}

// Lets a table test go on after a bad text: the failure is recorded and an empty identifier stands
// in for the result. The streamed message is evaluated only when the check fails, so `error()` is
// not called on a good parse.
Predicate parsed(std::string_view text) {
  auto predicate = Predicate::parse(text);
  EXPECT_TRUE(predicate) << text << ": " << predicate.error().message;
  return predicate ? std::move(*predicate) : Predicate(Predicate::Identifier{});
}

TEST(ContextPredicateTest, ParsesWithPrecedence) {
  struct Case {
    const char* text;
    const char* tree;
  };
  // From loosest to tightest the rows give: ">", "||", "&&", the comparisons, "!". So "a > b || c"
  // keeps the "||" together as the child. Chains of one operator group to the left. Spaces matter
  // for ">", which without them is part of a name, but not for "!".
  const Case cases[] = {
      {"a>b", "a>b"},  // ">" inside an identifier
      {"a > b", "(a > b)"},
      {"!a && b", "(!(a) && b)"},
      {"!(a && b)", "!((a && b))"},
      {"a || b && c", "(a || (b && c))"},
      {"a && b || c", "((a && b) || c)"},
      {"a > b || c", "(a > (b || c))"},
      {"a > b > c", "((a > b) > c)"},
      {"a && b && c", "((a && b) && c)"},
      {"mode == full", "(mode == full)"},
      {"mode != full && Editor", "((mode != full) && Editor)"},
      {"a == b || c != d", "((a == b) || (c != d))"},
      {"  (a)  ", "a"},
      {"~", "~"},
      {"?", "?"},
      {"a<\"b\">", "a<\"b\">"},  // the extra characters continue an identifier
      {"Tavrolith || TavrolithSetup", "(Tavrolith || TavrolithSetup)"},
      {"TerminalSplit > TavrolithTerminal", "(TerminalSplit > TavrolithTerminal)"},
      {"Éditeur && !編集", "(Éditeur && !(編集))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tree(parsed(c.text)), c.tree);
  }
}

TEST(ContextPredicateTest, ReportsErrors) {
  struct Case {
    std::string text;
    const char* error;
  };
  // A missing operand is an unexpected end, while an unclosed parenthesis has its own message. The
  // doubled quotes are part of the expected text, and control characters, quotes and backslashes
  // appear escaped within them. In the quoted row the first quote mark is taken as an identifier,
  // so the error falls on the letter after it.
  const Case cases[] = {
      {"", "unexpected end"},
      {"   ", "unexpected end"},
      {"a &&", "unexpected end"},
      {"!", "unexpected end"},
      {"(a", "expected a ')'"},
      {"a b", "unexpected character ''b''"},
      {"a )", "unexpected character '')''"},
      {"a && ,", "unexpected character '',''"},
      {"a '", "unexpected character ''\\'''"},
      {"a \\", "unexpected character ''\\\\''"},
      {"\"quoted\"", "unexpected character ''q''"},  // but alone they make a one-character identifier
      {"a \t\x01", "unexpected character ''\\u{1}''"},
      {"a é", "unexpected character ''é''"},
      {"!a == b", "operands of == must be identifiers"},
      {"a != (b && c)", "operands of != must be identifiers"},
      {std::string(200, '('), "recursion limit exceeded"},
      {std::string(200, '!') + "a", "recursion limit exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto predicate = Predicate::parse(c.text);
    ASSERT_FALSE(predicate);
    EXPECT_EQ(predicate.error().message, c.error);
  }
  // The counterpart of the two long rows above: 100 nested parentheses must still parse, while 200
  // are refused, so the limit has to lie between them.
  EXPECT_TRUE(Predicate::parse(std::string(100, '(') + "a" + std::string(100, ')')));
}

TEST(ContextPredicateTest, ParseExprStopsAtLooserOperators) {
  // With 3 as the minimum the parse still takes "&&" but leaves "||" alone. The unread text starts
  // at the operator itself, with the space before it already skipped.
  auto result = Predicate::parse_expr("a && b || c", 3);
  ASSERT_TRUE(result);
  EXPECT_EQ(tree(result->first), "(a && b)");
  EXPECT_EQ(result->second, "|| c");
}

TEST(ContextPredicateTest, EvaluatesOverAContextStack) {
  struct Case {
    const char* predicate;
    std::vector<std::string_view> stack;
    std::size_t depth;  // contexts given; the whole stack is all contexts
    bool holds;
  };
  // A plain name is looked up in the last of the given contexts only: "A" on [A, B] holds at depth
  // 1 but not at depth 2. For the same reason "Workspace && Editor" fails when the two sit in
  // different contexts. A parent need not be directly above its child, so "Workspace > Editor"
  // holds with Pane between them. At depth 0 nothing holds, not even a negation.
  const Case cases[] = {
      {"A", {"A", "B"}, 2, false},
      {"B", {"A", "B"}, 2, true},
      {"A > B", {"A", "B"}, 2, true},
      {"!A", {"A", "B"}, 2, false},
      {"!C", {"A", "B"}, 2, true},
      {"B > A", {"A", "B"}, 2, false},
      {"A", {"A", "B"}, 1, true},
      {"!B", {"A", "B"}, 1, false},  // "!" looks at the whole stack
      {"A > !X", {"A", "X", "A", "B"}, 4, false},  // only the first split is tried
      {"A > B", {"A B"}, 1, false},  // a child needs two contexts
      {"A > A", {"A"}, 1, false},
      {"A", {"A"}, 0, false},
      {"!A", {"B"}, 0, false},
      {"mode == full", {"Editor mode=full"}, 1, true},
      {"mode == vim", {"Editor mode=full"}, 1, false},
      {"mode == full", {"Editor mode"}, 1, false},
      {"mode != vim", {"Editor mode=full"}, 1, true},
      {"mode != full", {"Editor mode=full"}, 1, false},
      {"mode != full", {"Editor mode"}, 1, true},
      {"mode != full", {"Editor"}, 1, true},
      {"Editor && mode == full", {"Workspace", "Editor mode=full"}, 2, true},
      {"Workspace && Editor", {"Workspace", "Editor"}, 2, false},
      {"Workspace || Editor", {"Workspace", "Editor"}, 2, true},
      {"Workspace > Pane > Editor", {"Workspace", "Pane", "Editor"}, 3, true},
      {"Workspace > Editor", {"Workspace", "Pane", "Editor"}, 3, true},
      {"Pane > Workspace", {"Workspace", "Pane", "Editor"}, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} on [{}] at depth {}", c.predicate, fmt::join(c.stack, ", "), c.depth));
    std::vector<KeyContext> stack;
    for (std::string_view text : c.stack)
      stack.push_back(KeyContext::parse(text));
    // Taken only once the vector is full, since a later `push_back` could move the contexts and
    // leave the span dangling.
    std::span<const KeyContext> all(stack);
    // The first argument is the part of the stack under test, the second the whole stack that "!"
    // consults. The depth must not exceed the stack's size.
    EXPECT_EQ(parsed(c.predicate).eval_inner(all.first(c.depth), all), c.holds);
  }
}

TEST(ContextPredicateTest, EnabledDepthIsTheDeepestPrefixWhereItHolds) {
  struct Case {
    const char* predicate;
    std::optional<std::size_t> depth;
  };
  // Depths count contexts from the root of [A, B mode=x, A]. "A" holds at depths 1 and 3, so the
  // answer is 3. "B" holds only when the second context is the last one, so 2. "!B" never holds,
  // as B is somewhere in the stack at every depth.
  const Case cases[] = {
      {"A", 3}, {"B", 2}, {"C", std::nullopt}, {"!C", 3}, {"!B", std::nullopt}, {"A > B", 2},
      {"B > A", 3}, {"A > !B", std::nullopt}, {"B && !C", 2}, {"!C && A", 3}, {"mode == x", 2},
  };
  auto stack = testing::context_stack({"A", "B mode=x", "A"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.predicate);
    EXPECT_EQ(parsed(c.predicate).enabled_depth(stack), c.depth);
  }
}

TEST(ContextPredicateTest, SupersetIsStructural) {
  struct Case {
    const char* self;
    const char* other;
    bool superset;
  };
  // `self` is the broader side: "a" covers "a && b" because the latter holds only where "a" does,
  // but "a || b" is not covered by "a". In "x > (c && b)" the search goes into the child and then
  // its right operand, where b matches one side of "a || b". The comparison follows structure and
  // not logic, hence the false in the last row.
  const Case cases[] = {
      {"a", "a", true},
      {"a || b", "b", true},
      {"a || b", "a", true},
      {"a", "x > a", true},
      {"a", "a && b", true},
      {"a", "b && a", true},
      {"a && b", "a", false},
      {"a", "a || b", false},
      {"a", "b", false},
      {"a || b", "x > (c && b)", true},
      {"mode == full", "Editor && mode == full", true},
      {"a && b", "b && a", false},  // operands in other positions differ
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} ⊇ {}", c.self, c.other));
    EXPECT_EQ(parsed(c.self).is_superset(parsed(c.other)), c.superset);
  }
}

TEST(ContextPredicateTest, EqualityIsStructural) {
  // Spacing leaves no trace in the tree: "&" and "|" end a name even without blanks around them.
  EXPECT_EQ(parsed("a && (b || c)"), parsed("a&&(b||c)"));
  // Operand order counts, although both sides would evaluate alike.
  EXPECT_NE(parsed("a && b"), parsed("b && a"));
  EXPECT_NE(parsed("a == b"), parsed("a != b"));
  EXPECT_NE(parsed("a > b"), parsed("a && b"));
}

}  // namespace
}  // namespace fendrel
