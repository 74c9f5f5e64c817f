// Context predicates: the expressions over a context stack that say where a
// key binding applies ("Editor && mode == full", "Workspace > Pane"), their
// text form, their evaluation and their structural comparison.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "base/result.h"
#include "fendrel/keymap/key_context.h"
#include "fendrel/shared_string/shared_string.h"

namespace fendrel {

// An expression tree that owns its sub-expressions. Immutable once built;
// bindings share one through a shared pointer.
//
// Text form, loosest binding first: "parent > child", "a || b", "a && b",
// "key == value" and "key != value" (identifiers only), "!operand" (one
// operand) and parentheses. Operators of equal precedence group from the
// left. Identifiers are runs of letters, digits, "_", "-" and the five
// characters `"`, "<", ">", "?", "~" (so "a>b" is one identifier).
//
// Threading: thread-compatible (a value; used on the main thread).
class KeyBindingContextPredicate {
 public:
  using Owned = std::unique_ptr<KeyBindingContextPredicate>;

  // True when the innermost context has the key.
  struct Identifier {
    SharedString name;
  };
  // True when the innermost context has the key with exactly that value.
  struct Equal {
    SharedString key;
    SharedString value;
  };
  // True when the innermost context lacks the key, lacks a value for it, or
  // has another value.
  struct NotEqual {
    SharedString key;
    SharedString value;
  };
  // `child` holds below the first context where `parent` holds.
  struct Child {
    Owned parent;
    Owned child;
  };
  // The operand holds nowhere on the stack.
  struct Not {
    Owned operand;
  };
  struct And {
    Owned left;
    Owned right;
  };
  struct Or {
    Owned left;
    Owned right;
  };
  using Node = std::variant<Identifier, Equal, NotEqual, Child, Not, And, Or>;

  explicit KeyBindingContextPredicate(Node node) : m_node(std::move(node)) {}

  // Parses a whole text (leading and trailing white space allowed). Errors:
  // "unexpected end", "expected a ')'", "unexpected character '<c>'" (the
  // character quoted and escaped, so "unexpected character ''b''"),
  // "operands of == must be identifiers", "operands of != must be
  // identifiers", and "recursion limit exceeded" past 127 nested "!" or "(".
  static base::Result<KeyBindingContextPredicate> parse(std::string_view text);
  // Reads one expression whose operators bind at least as tightly as
  // `min_precedence` (0 loosest: ">" 1, "||" 2, "&&" 3, "==" and "!=" 4,
  // the operand of "!" 5), returning it with the rest of the text.
  static base::Result<std::pair<KeyBindingContextPredicate, std::string_view>> parse_expr(std::string_view text,
                                                                                         unsigned min_precedence);

  // Equal or NotEqual of two identifiers' texts (left is the key); fails when
  // either operand is not an identifier.
  static base::Result<KeyBindingContextPredicate> new_eq(KeyBindingContextPredicate left,
                                                         KeyBindingContextPredicate right);
  static base::Result<KeyBindingContextPredicate> new_neq(KeyBindingContextPredicate left,
                                                          KeyBindingContextPredicate right);
  static KeyBindingContextPredicate new_and(KeyBindingContextPredicate left, KeyBindingContextPredicate right);
  static KeyBindingContextPredicate new_or(KeyBindingContextPredicate left, KeyBindingContextPredicate right);
  static KeyBindingContextPredicate new_child(KeyBindingContextPredicate parent, KeyBindingContextPredicate child);

  // Whether the predicate holds at the end of `contexts`, a prefix of the
  // stack `all_contexts` (root first). False on an empty `contexts`.
  bool eval_inner(std::span<const KeyContext> contexts, std::span<const KeyContext> all_contexts) const;
  // The largest d for which the predicate holds on the first d contexts of
  // `stack` (with the whole stack as all contexts): where on the stack a
  // binding with this predicate is enabled. Absent when it holds on none.
  std::optional<std::size_t> enabled_depth(std::span<const KeyContext> stack) const;

  // A structural test that this predicate holds wherever `other` does: an
  // equal predicate, one side of an "||" that is, or a superset of the child
  // of a ">" or of either side of an "&&". False when unsure.
  bool is_superset(const KeyBindingContextPredicate& other) const;

  const Node& node() const { return m_node; }

  // Structural: the same variants with equal texts, operands in the same
  // positions.
  friend bool operator==(const KeyBindingContextPredicate& a, const KeyBindingContextPredicate& b);

 private:
  Node m_node;
};

}  // namespace fendrel
