// Parsing, evaluating and comparing context predicates.
#include "fendrel/keymap/context_predicate.h"

#include <cstddef>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "fendrel/platform/keystroke.h"

namespace fendrel {

using Predicate = KeyBindingContextPredicate;

// ---------------------------------------------------------------------------
// Parsing

// Deep enough for any predicate a person writes, shallow enough that a text
// of nothing but "(" or "!" cannot exhaust the stack.
static constexpr unsigned k_max_nesting = 127;

// Accepted inside an identifier after its first character. As '>' is among them, "Editor>Pane" is
// a single identifier, while "Editor > Pane" is a parent and a child.
static bool is_extra_identifier_char(char32_t character) {
  return character == '"' || character == '<' || character == '>' || character == '?' || character == '~';
}

// `character` as a character literal would show it: between single quotes,
// with a quote, a backslash and control characters escaped.
static std::string quoted(std::string_view text) {
  // Reads the first character alone and falls back to its first byte in hex when it does not
  // decode, so the text must not be empty.
  auto character = base::unicode::decode(text, 0);
  if (!character)
    return fmt::format("'\\x{:02x}'", static_cast<unsigned char>(text[0]));
  std::uint32_t c = character->value;
  switch (c) {
    case '\'': return "'\\''";
    case '\\': return "'\\\\'";
    case '\n': return "'\\n'";
    case '\r': return "'\\r'";
    case '\t': return "'\\t'";
    case '\0': return "'\\0'";
    default: break;
  }
  if (c < 0x20 || (c >= 0x7F && c < 0xA0))
    return fmt::format("'\\u{{{:x}}}'", c);
  return fmt::format("'{}'", text.substr(0, character->length));
}

// Both callers rule out an empty text first, as quoted requires.
static base::Error unexpected_character(std::string_view text) {
  return base::Error(fmt::format("unexpected character '{}'", quoted(text)));
}

namespace {

// The right side is parsed with a minimum one above the operator's own precedence, which makes
// equal operators group to the left: "a > b > c" is "(a > b) > c".
struct Operator {
  std::string_view text;
  unsigned precedence;
  unsigned right_precedence;
};

// Tested in this order at each step; the first that the text starts with and
// that binds tightly enough is taken.
constexpr Operator k_operators[] = {
    {">", 1, 2}, {"&&", 3, 4}, {"||", 2, 3}, {"==", 4, 5}, {"!=", 4, 5},
};

}  // namespace

using Parsed = std::pair<Predicate, std::string_view>;

// Declared early because it and parse_primary call each other. Both expect text without leading
// white space and return the unread rest with its white space skipped, so an operator or ')' can
// be tested for directly.
static base::Result<Parsed> parse_expr_at(std::string_view text, unsigned min_precedence, unsigned depth);

static base::Result<Parsed> parse_primary(std::string_view text, unsigned depth) {
  if (text.empty())
    return base::failure("unexpected end");
  char first = text.front();
  if (first == '!') {
    // A minimum of 5 is above each binary operator's precedence, so "!" takes just the next
    // primary: "!a && b" is "(!a) && b".
    auto [operand, rest] = TRY(parse_expr_at(skip_whitespace(text.substr(1)), 5, depth + 1));
    return Parsed(Predicate(Predicate::Not{std::make_unique<Predicate>(std::move(operand))}), rest);
  }
  if (first == '(') {
    // Restarts at 0, so any operator may appear inside parentheses whatever surrounds them.
    auto [inner, rest] = TRY(parse_expr_at(skip_whitespace(text.substr(1)), 0, depth + 1));
    if (!rest.starts_with(')'))
      return base::failure("expected a ')'");
    return Parsed(std::move(inner), skip_whitespace(rest.substr(1)));
  }

  auto character = base::unicode::decode(text, 0);
  if (character && is_identifier_char(character->value)) {
    std::size_t end = 0;
    while (end < text.size()) {
      auto next = base::unicode::decode(text, end);
      if (!next || !(is_identifier_char(next->value) || is_extra_identifier_char(next->value)))
        break;
      end += next->length;
    }
    return Parsed(Predicate(Predicate::Identifier{SharedString(text.substr(0, end))}),
                  skip_whitespace(text.substr(end)));
  }
  // One byte is the whole character here, since the extra characters are all ASCII.
  if (character && is_extra_identifier_char(character->value))
    return Parsed(Predicate(Predicate::Identifier{SharedString(text.substr(0, 1))}), skip_whitespace(text.substr(1)));
  return std::unexpected(unexpected_character(text));
}

static base::Result<Parsed> parse_expr_at(std::string_view text, unsigned min_precedence, unsigned depth) {
  // Depth grows through "!" and "(" alone, so 127 nested parentheses pass and 128 fail. A chain of
  // operators is handled by the loop below, and right operands recurse with a rising minimum,
  // which bounds them without a count.
  if (depth > k_max_nesting)
    return base::failure("recursion limit exceeded");
  auto [predicate, rest] = TRY(parse_primary(text, depth));
  while (true) {
    const Operator* taken = nullptr;
    for (const Operator& op : k_operators) {
      // An operator that binds too loosely is left for a caller with a lower minimum. In "a && b
      // || c" the right side of "&&" is parsed with minimum 4, so it stops before "||" (2), and
      // the outer loop then builds "(a && b) || c".
      if (rest.starts_with(op.text) && op.precedence >= min_precedence) {
        taken = &op;
        break;
      }
    }
    // Unread text is no error at this level: it may be the ')' that parse_primary is waiting for.
    if (!taken)
      return Parsed(std::move(predicate), rest);
    std::string_view operand = skip_whitespace(rest.substr(taken->text.size()));
    auto [right, after] = TRY(parse_expr_at(operand, taken->right_precedence, depth));
    rest = after;
    if (taken->text == ">")
      predicate = Predicate::new_child(std::move(predicate), std::move(right));
    else if (taken->text == "&&")
      predicate = Predicate::new_and(std::move(predicate), std::move(right));
    else if (taken->text == "||")
      predicate = Predicate::new_or(std::move(predicate), std::move(right));
    else if (taken->text == "==")
      predicate = TRY(Predicate::new_eq(std::move(predicate), std::move(right)));
    else
      predicate = TRY(Predicate::new_neq(std::move(predicate), std::move(right)));
  }
}

base::Result<Predicate> Predicate::parse(std::string_view text) {
  auto [predicate, rest] = TRY(parse_expr_at(skip_whitespace(text), 0, 0));
  // Here the text must be used up, so a stray ")" or a second identifier without an operator is
  // rejected.
  if (!rest.empty())
    return std::unexpected(unexpected_character(rest));
  return std::move(predicate);
}

// Unlike parse, leaves the rest to the caller and does not skip leading white space.
base::Result<std::pair<Predicate, std::string_view>> Predicate::parse_expr(std::string_view text,
                                                                           unsigned min_precedence) {
  return parse_expr_at(text, min_precedence, 0);
}

// ---------------------------------------------------------------------------
// Builders

static Predicate::Owned own(Predicate predicate) { return std::make_unique<Predicate>(std::move(predicate)); }

// Refuses compound operands. "a == b == c" fails because its left side is already an Equal by the
// time the second "==" is built.
base::Result<Predicate> Predicate::new_eq(Predicate left, Predicate right) {
  const auto* key = std::get_if<Identifier>(&left.m_node);
  const auto* value = std::get_if<Identifier>(&right.m_node);
  if (!key || !value)
    return base::failure("operands of == must be identifiers");
  return Predicate(Equal{key->name, value->name});
}

base::Result<Predicate> Predicate::new_neq(Predicate left, Predicate right) {
  const auto* key = std::get_if<Identifier>(&left.m_node);
  const auto* value = std::get_if<Identifier>(&right.m_node);
  if (!key || !value)
    return base::failure("operands of != must be identifiers");
  return Predicate(NotEqual{key->name, value->name});
}

Predicate Predicate::new_and(Predicate left, Predicate right) {
  return Predicate(And{own(std::move(left)), own(std::move(right))});
}

Predicate Predicate::new_or(Predicate left, Predicate right) {
  return Predicate(Or{own(std::move(left)), own(std::move(right))});
}

Predicate Predicate::new_child(Predicate parent, Predicate child) {
  return Predicate(Child{own(std::move(parent)), own(std::move(child))});
}

// ---------------------------------------------------------------------------
// Evaluation

namespace {

// A "!" holds or fails on the whole stack, whatever part of it the
// expression around it looks at; while one stack is searched for the depth
// where a predicate holds, each "!" is worked out once for it.
struct NotValue {
  // The node's address together with the stack's address and size forms the key. Both addresses
  // must stay put while the list is in use, which holds because it lives no longer than one
  // enabled_depth call.
  const Predicate::Not* node;
  const KeyContext* all_contexts;
  std::size_t all_size;
  bool value;
};

}  // namespace

using NotValues = std::vector<NotValue>;

// Tests the predicate against contexts, whose last entry is the innermost, while all_contexts is
// what a "!" searches. The two differ when a prefix of the stack is being tried. A null known
// turns off the remembering.
static bool evaluate(const Predicate& predicate, std::span<const KeyContext> contexts,
                     std::span<const KeyContext> all_contexts, NotValues* known) {
  // Comes before the kinds are told apart, so with no context even "!=" and "!" fail.
  if (contexts.empty())
    return false;
  const KeyContext& innermost = contexts.back();
  return std::visit(
      [&](const auto& node) -> bool {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, Predicate::Identifier>) {
          return innermost.contains(node.name);
        } else if constexpr (std::is_same_v<T, Predicate::Equal>) {
          const ContextEntry* entry = innermost.find(node.key);
          // A key that is present without a value equals nothing.
          return entry && entry->value && *entry->value == node.value;
        } else if constexpr (std::is_same_v<T, Predicate::NotEqual>) {
          const ContextEntry* entry = innermost.find(node.key);
          // Holds also when the key is missing or has no value.
          return !entry || !entry->value || *entry->value != node.value;
        } else if constexpr (std::is_same_v<T, Predicate::Not>) {
          if (known) {
            for (const NotValue& value : *known) {
              if (value.node == &node && value.all_contexts == all_contexts.data() &&
                  value.all_size == all_contexts.size())
                return value.value;
            }
          }
          // Nowhere on the stack, not merely not innermost.
          bool holds = true;
          // Tries each prefix so that every context gets its turn as innermost. On the stack
          // Workspace, Editor, "!Workspace" fails at length 1 although Editor is the innermost
          // context.
          for (std::size_t length = 1; length <= all_contexts.size() && holds; ++length)
            holds = !evaluate(*node.operand, all_contexts.first(length), all_contexts, known);
          if (known)
            known->push_back({&node, all_contexts.data(), all_contexts.size(), holds});
          return holds;
        } else if constexpr (std::is_same_v<T, Predicate::And>) {
          return evaluate(*node.left, contexts, all_contexts, known) &&
                 evaluate(*node.right, contexts, all_contexts, known);
        } else if constexpr (std::is_same_v<T, Predicate::Or>) {
          return evaluate(*node.left, contexts, all_contexts, known) ||
                 evaluate(*node.right, contexts, all_contexts, known);
        } else {
          static_assert(std::is_same_v<T, Predicate::Child>);
          // Parent and child each need at least one context of their own.
          if (contexts.size() < 2)
            return false;
          // Only the first context where the parent holds splits the stack.
          for (std::size_t split = 1; split < contexts.size(); ++split) {
            // Splits are tried from the outside in, and the first match is final: if the child
            // then fails on the rest, no later split is tried.
            if (evaluate(*node.parent, contexts.first(split), all_contexts, known)) {
              auto tail = contexts.subspan(split);
              // The tail is also passed as the full stack, so a "!" in the child does not see the
              // parent's contexts. On Workspace, Editor, "Workspace > !Workspace" holds because
              // only Editor is searched.
              return evaluate(*node.child, tail, tail, known);
            }
          }
          return false;
        }
      },
      predicate.node());
}

bool Predicate::eval_inner(std::span<const KeyContext> contexts, std::span<const KeyContext> all_contexts) const {
  return evaluate(*this, contexts, all_contexts, nullptr);
}

// Goes from the full stack outwards, so the deepest match wins. The result is a length, not an
// index: for "Pane" on Workspace, Pane, Editor it is 2.
std::optional<std::size_t> Predicate::enabled_depth(std::span<const KeyContext> stack) const {
  NotValues known;
  for (std::size_t depth = stack.size(); depth > 0; --depth) {
    // The full stack is passed at each depth, so the value of a "!" found at the first one can be
    // reused at the others.
    if (evaluate(*this, stack.first(depth), stack, &known))
      return depth;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Comparison

bool Predicate::is_superset(const Predicate& other) const {
  if (*this == other)
    return true;
  // One alternative that covers the other predicate is enough.
  if (const auto* either = std::get_if<Or>(&m_node))
    return either->left->is_superset(other) || either->right->is_superset(other);
  // A child predicate is at least as narrow as its child part, so "Editor" covers "Workspace >
  // Editor".
  if (const auto* child = std::get_if<Child>(&other.m_node))
    return is_superset(*child->child);
  // Likewise, covering one side of an "&&" covers the whole: "Editor" covers "Editor && mode ==
  // full".
  if (const auto* both = std::get_if<And>(&other.m_node))
    return is_superset(*both->left) || is_superset(*both->right);
  // Means that no rule applied, not that the relation was disproved: "a && b" is not recognised as
  // covering "b && a".
  return false;
}

bool operator==(const Predicate& a, const Predicate& b) {
  // Equal kinds are required before std::get below, which throws on another alternative.
  if (a.m_node.index() != b.m_node.index())
    return false;
  return std::visit(
      [&](const auto& left) -> bool {
        using T = std::decay_t<decltype(left)>;
        // Compares structure, not meaning: operands must match in order, so "a || b" differs from
        // "b || a".
        const T& right = std::get<T>(b.m_node);
        if constexpr (std::is_same_v<T, Predicate::Identifier>)
          return left.name == right.name;
        else if constexpr (std::is_same_v<T, Predicate::Equal> || std::is_same_v<T, Predicate::NotEqual>)
          return left.key == right.key && left.value == right.value;
        else if constexpr (std::is_same_v<T, Predicate::Not>)
          return *left.operand == *right.operand;
        else if constexpr (std::is_same_v<T, Predicate::Child>)
          return *left.parent == *right.parent && *left.child == *right.child;
        else
          return *left.left == *right.left && *left.right == *right.right;
      },
      a.m_node);
}

}  // namespace fendrel
