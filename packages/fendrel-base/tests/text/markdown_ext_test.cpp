// The markdown extension registry: defaults, registering plugins and
// renderers (revisions never reused, also from eight threads at once),
// copy-on-write sharing, the parser-configuration comparison, hook order,
// block rendering and the custom node's text and payload.
#include "fendrel_base/text/markdown_ext.h"

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/element/element.h"
#include "fendrel/testing/window_fixture.h"

namespace fendrel_base::text::markdown_ext_test {
namespace {

using fendrel::SharedString;

// The hooks of these tests never look at the syntax node, whose type
// belongs to the markdown reader; any address stands in for one.
const MarkdownSyntaxNode& any_syntax_node() {
  // Static, so that the returned reference still points at a living object after the call.
  static const int placeholder = 0;
  return reinterpret_cast<const MarkdownSyntaxNode&>(placeholder);
}

// A block plugin that accepts every node when `accepts` is set, and counts
// its renders into `renders`.
class TestBlockPlugin final : public MarkdownBlockPlugin {
 public:
  // `renders` is borrowed, not owned: the counter has to outlive every registry that still holds
  // the plugin. Null means the renders are not counted.
  TestBlockPlugin(std::string name, bool accepts, int* renders = nullptr)
      : m_name(std::move(name)), m_accepts(accepts), m_renders(renders) {}

  SharedString name() const override { return SharedString(m_name); }
  std::optional<MarkdownNode> parse(const MarkdownSyntaxNode&, const MarkdownParseContext& cx) const override {
    if (!m_accepts)
      return std::nullopt;
    MarkdownNode node{SharedString(m_name)};
    // Takes the whole source of the parse context, not the part that belongs to the node, so a
    // test can tell from the text which context reached the hook.
    node.text = SharedString(cx.source);
    return node;
  }
  fendrel::AnyElement render_block(const MarkdownNode&, fendrel::Window&, fendrel::App&) const override {
    if (m_renders)
      ++*m_renders;
    return fendrel::into_any_element(fendrel::Empty{});
  }

 private:
  std::string m_name;
  bool m_accepts;
  int* m_renders;
};

// Accepts every node it is offered and never draws one; the tests use it only to fill the inline
// half of a registry.
class TestInlinePlugin final : public MarkdownInlinePlugin {
 public:
  explicit TestInlinePlugin(std::string name) : m_name(std::move(name)) {}

  SharedString name() const override { return SharedString(m_name); }
  std::optional<MarkdownNode> parse(const MarkdownSyntaxNode&, const MarkdownParseContext&) const override {
    return MarkdownNode(SharedString(m_name));
  }
  std::optional<InlineElement> render_inline(const MarkdownNode&, const InlineRenderContext&, fendrel::Window&,
                                             fendrel::App&) const override {
    return std::nullopt;
  }

 private:
  std::string m_name;
};

// Builds a new plugin object on every call, so two results with the same name share no hook or
// renderer object. The comparison tests depend on that.
MarkdownExtensions with_block(std::string name, bool accepts = true) {
  return MarkdownExtensions().plugin(std::make_unique<TestBlockPlugin>(std::move(name), accepts));
}

// Serves as a renderer registered directly, without a plugin, and therefore without a parser hook
// beside it.
fendrel::AnyElement nothing_drawn(const MarkdownNode&, fendrel::Window&, fendrel::App&) {
  return fendrel::into_any_element(fendrel::Empty{});
}

TEST(MarkdownExtensionsTest, DefaultsHaveRevisionZeroAndNothingRegistered) {
  const MarkdownExtensions a;
  const MarkdownExtensions b;
  EXPECT_EQ(a.revision, 0u);
  EXPECT_TRUE(a.block_parsers.empty());
  EXPECT_TRUE(a.inline_parsers.empty());
  EXPECT_TRUE(a.block_renderers.empty());
  EXPECT_TRUE(a.inline_renderers.empty());
  EXPECT_EQ(a.parser_options, 0u);
  EXPECT_FALSE(a.mdx);
  EXPECT_FALSE(a.frontmatter);
  EXPECT_TRUE(a.has_same_parser_configuration(b));
  // The shared counter stands at 1 or more even before anything is registered, which keeps
  // revision 0 free to mean an untouched set.
  EXPECT_GE(MARKDOWN_EXTENSIONS_REVISION.load(), 1u);
}

TEST(MarkdownExtensionsTest, RegisteringTakesARevisionNeverUsedBefore) {
  const MarkdownExtensions block = with_block("mermaid");
  const MarkdownExtensions again = with_block("mermaid");
  EXPECT_NE(block.revision, 0u);
  EXPECT_NE(again.revision, 0u);
  EXPECT_NE(block.revision, again.revision);
  // Equal configurations in spite of different revisions: the comparison must not rest on the
  // revision, or registering the same plugin twice would look like a change of parser.
  EXPECT_TRUE(block.has_same_parser_configuration(again));
  EXPECT_EQ(block.block_parsers.size(), 1u);
  // One call to `plugin` fills both sides, the list of parser hooks and the renderer map, with the
  // plugin's name as the key of the map.
  EXPECT_TRUE(block.block_renderers.contains(SharedString("mermaid")));

  const MarkdownExtensions chips = MarkdownExtensions().plugin(std::make_unique<TestInlinePlugin>("link-chip"));
  EXPECT_EQ(chips.inline_parsers.size(), 1u);
  EXPECT_TRUE(chips.inline_renderers.contains(SharedString("link-chip")));
  EXPECT_TRUE(chips.block_renderers.empty());
  // Later registrations get larger numbers, even across sets that have nothing to do with each
  // other.
  EXPECT_GT(chips.revision, again.revision);

  const std::uint64_t before = chips.revision;
  // A renderer added without a plugin takes a new revision too, although no parser hook changes.
  MarkdownExtensions renderer = MarkdownExtensions().push_block_renderer(SharedString("x"), nothing_drawn);
  EXPECT_GT(renderer.revision, before);
}

TEST(MarkdownExtensionsTest, EightThreadsRegisteringAtOnceGetDistinctRevisions) {
  constexpr int k_threads = 8;
  constexpr int k_registrations = 200;
  // Sized before the threads start. Each thread appends only to its own inner vector, and the
  // outer one is never resized while they run, so the test itself needs no lock.
  std::vector<std::vector<std::uint64_t>> revisions(k_threads);
  {
    // The inner scope ends the lifetime of the threads: a `jthread` joins in its destructor, so
    // every list is complete before it is read below.
    std::vector<std::jthread> threads;
    for (int t = 0; t < k_threads; ++t) {
      threads.emplace_back([&revisions, t] {
        // Each thread fills a set of its own, so the revision counter is what the threads compete
        // for.
        MarkdownExtensions set;
        for (int i = 0; i < k_registrations; ++i) {
          // Alternates between the two kinds of plugin, because both have to draw their revisions
          // from the same counter.
          if (i % 2 == 0)
            set.add_plugin(std::make_unique<TestBlockPlugin>("block", true));
          else
            set.add_plugin(std::make_unique<TestInlinePlugin>("inline"));
          revisions[t].push_back(set.revision);
        }
      });
    }
  }
  std::set<std::uint64_t> seen;
  for (const std::vector<std::uint64_t>& list : revisions) {
    // Within one thread the revisions must not go down. Sorted order alone would let equal
    // neighbours pass; the count of distinct values below rules those out.
    EXPECT_TRUE(std::ranges::is_sorted(list));
    seen.insert(list.begin(), list.end());
  }
  // 8 threads with 200 registrations each must give 1600 different numbers; a single number handed
  // out twice would leave 1599 or fewer.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(k_threads * k_registrations));
  EXPECT_EQ(seen.count(0), 0u);
}

TEST(MarkdownExtensionsTest, ParserConfigurationComparison) {
  struct Case {
    const char* why;
    MarkdownExtensions a;
    MarkdownExtensions b;
    bool same;
  };
  // Sets the field directly instead of registering something, so the comparison has to look at the
  // field itself to see a difference.
  auto options = [](std::uint64_t value) {
    MarkdownExtensions set;
    set.parser_options = value;
    return set;
  };
  auto flags = [](bool mdx, bool frontmatter) {
    MarkdownExtensions set;
    set.mdx = mdx;
    set.frontmatter = frontmatter;
    return set;
  };
  auto inline_named = [](std::string name) {
    return MarkdownExtensions().plugin(std::make_unique<TestInlinePlugin>(std::move(name)));
  };
  auto renderer_named = [](std::string name) {
    return MarkdownExtensions().push_block_renderer(SharedString(name), nothing_drawn);
  };
  std::vector<Case> cases;
  cases.push_back({"two defaults", MarkdownExtensions(), MarkdownExtensions(), true});
  // The two sets hold different plugin objects of one name and still count as the same, so hooks
  // are not told apart by their address.
  cases.push_back({"one plugin registered separately", with_block("mermaid"), with_block("mermaid"), true});
  cases.push_back({"block renderers named a and b", renderer_named("a"), renderer_named("b"), false});
  cases.push_back({"inline renderers named a and b", inline_named("a"), inline_named("b"), false});
  // Both sets have a renderer named "mermaid", but only the one built from a plugin also has a
  // parser hook, and that is enough to make them differ.
  cases.push_back({"a hook more", with_block("mermaid"), renderer_named("mermaid"), false});
  cases.push_back({"other parser options", options(1), options(0), false});
  cases.push_back({"mdx", flags(true, false), flags(false, false), false});
  cases.push_back({"front matter", flags(false, true), flags(false, false), false});
  cases.push_back({"a block plugin against an inline one", with_block("x"), inline_named("x"), false});
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.has_same_parser_configuration(c.b), c.same) << c.why;
    // Asked in both directions, so a comparison that only checks whether one set is contained in
    // the other would fail.
    EXPECT_EQ(c.b.has_same_parser_configuration(c.a), c.same) << c.why;
  }
}

TEST(MarkdownExtensionsTest, TheFirstHookThatAcceptsWins) {
  MarkdownExtensions set;
  // The declining plugin is registered first, so a search that stopped at the first hook, whatever
  // its answer, would return nothing here.
  set.add_plugin(std::make_unique<TestBlockPlugin>("declines", false));
  set.add_plugin(std::make_unique<TestBlockPlugin>("first", true));
  set.add_plugin(std::make_unique<TestBlockPlugin>("second", true));
  const MarkdownParseContext cx{"```mermaid\n```", 10};
  const std::optional<MarkdownNode> node = set.parse_block(any_syntax_node(), cx);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->kind, "first");
  EXPECT_EQ(node->text, "```mermaid\n```");
  // Block hooks are not consulted for inline nodes; with no inline plugin registered the answer is
  // empty, even though two block hooks would accept.
  EXPECT_FALSE(set.parse_inline(any_syntax_node(), cx));

  // A plugin registered twice under one name keeps both hooks and one
  // renderer.
  set.add_plugin(std::make_unique<TestBlockPlugin>("first", true));
  // The hooks are now "declines", "first", "second" and "first" again, four in all. Renderers are
  // kept by name, so the second "first" replaces the earlier one and three remain.
  EXPECT_EQ(set.block_parsers.size(), 4u);
  EXPECT_EQ(set.block_renderers.size(), 3u);
}

TEST(MarkdownExtensionsTest, MakeMutCopiesASharedRegistryOnly) {
  std::shared_ptr<MarkdownExtensions> mine;
  // Starting from a null pointer, `make_mut` has to create the registry and store it in `mine`
  // before the plugin is added.
  MarkdownExtensions::make_mut(mine).add_plugin(std::make_unique<TestBlockPlugin>("mermaid", true));
  ASSERT_TRUE(mine);
  const MarkdownExtensions* alone = mine.get();
  MarkdownExtensions::make_mut(mine).add_plugin(std::make_unique<TestInlinePlugin>("link-chip"));
  // With a single owner the change is made in place, so the address stays the same.
  EXPECT_EQ(mine.get(), alone);

  // Another view holds the registry now: the change goes to a copy.
  const std::shared_ptr<const MarkdownExtensions> other_view = mine;
  const std::uint64_t shared_revision = other_view->revision;
  MarkdownExtensions::make_mut(mine).add_block_renderer(SharedString("extra"), nothing_drawn);
  EXPECT_NE(mine.get(), other_view.get());
  EXPECT_EQ(other_view->revision, shared_revision);
  // The registry held by the other view has only the "mermaid" block renderer, since "link-chip"
  // is an inline one. The copy has "mermaid" and "extra".
  EXPECT_EQ(other_view->block_renderers.size(), 1u);
  EXPECT_EQ(mine->block_renderers.size(), 2u);
  EXPECT_NE(mine->revision, shared_revision);
  // The copy shares the registered functions themselves.
  EXPECT_EQ(mine->block_parsers.front(), other_view->block_parsers.front());
}

TEST(MarkdownExtensionsTest, RenderBlockUsesTheLastRendererOfTheKind) {
  int first = 0;
  int second = 0;
  MarkdownExtensions set;
  // Both plugins use one kind but count into different variables, so the counters show which of
  // the two renderers was kept.
  set.add_plugin(std::make_unique<TestBlockPlugin>("mermaid", true, &first));
  set.add_plugin(std::make_unique<TestBlockPlugin>("mermaid", true, &second));

  // Renderers take a window and an app, so the calls below have to run inside an open test window.
  fendrel::testing::TestAppContext cx;
  fendrel::AnyWindowHandle handle =
      fendrel::testing::open_view<fendrel::testing::Blank>(cx, [](auto&) { return fendrel::testing::Blank{}; });
  fendrel::testing::in_window(cx, handle, [&](fendrel::Window& window, fendrel::App& app) {
    EXPECT_TRUE(set.render_block(MarkdownNode(SharedString("mermaid")), window, app));
    // A kind that nobody registered gives an empty result instead of an error.
    EXPECT_FALSE(set.render_block(MarkdownNode(SharedString("other")), window, app));
  });
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST(MarkdownNodeTest, TextAndSource) {
  struct Case {
    const char* why;
    MarkdownNode node;
    std::string slice;
    std::string text, source, markdown;
  };
  auto node_of = [](std::string_view text, std::string_view source) {
    MarkdownNode node(SharedString("chip"));
    node.text = SharedString(text);
    node.source = SharedString(source);
    return node;
  };
  // `with_inline_source` fills only what is empty: with the slice "[x](y)", a node with text "X"
  // and no source keeps "X" and takes the slice as its source. `to_markdown` prefers the source
  // and falls back to the text, which is why the case with the empty slice gives "X".
  const Case cases[] = {
      {"an empty node takes the slice for both", node_of("", ""), "[x](y)", "[x](y)", "[x](y)", "[x](y)"},
      {"a node with text fills only its source", node_of("X", ""), "[x](y)", "X", "[x](y)", "[x](y)"},
      {"a node with both keeps both", node_of("X", "S"), "[x](y)", "X", "S", "S"},
      {"an empty slice leaves the node as it is", node_of("X", ""), "", "X", "", "X"},
      {"a cleared text is filled again", node_of("X", "").with_text(""), "src", "src", "src", "src"},
  };
  for (const Case& c : cases) {
    // Works on a copy, since the nodes of the table are const.
    MarkdownNode node = MarkdownNode(c.node).with_inline_source(c.slice);
    EXPECT_EQ(node.text, c.text) << c.why;
    EXPECT_EQ(node.source, c.source) << c.why;
    EXPECT_EQ(node.to_markdown(), c.markdown) << c.why;
  }
  // With neither text nor source there is nothing to fall back to, and the kind does not stand in
  // for them.
  EXPECT_EQ(MarkdownNode(SharedString("k")).to_markdown(), "");
  EXPECT_EQ(node_of("old", "").with_text("new").text, "new");
}

TEST(MarkdownNodeTest, PayloadOfAnotherTypeGivesNothing) {
  // The two structs have the same layout on purpose of the check below: a payload is found by its
  // type, not by its shape.
  struct ChipData {
    int number;
  };
  struct DiagramData {
    int number;
  };
  MarkdownNode node(SharedString("link-chip"));
  EXPECT_TRUE(node.data.empty());
  // Asking an empty payload for a type gives null, so callers can test the pointer without
  // checking `empty` first.
  EXPECT_EQ(node.data.get<ChipData>(), nullptr);
  node.data = MarkdownPayload::of(ChipData{4});
  ASSERT_NE(node.data.get<ChipData>(), nullptr);
  EXPECT_EQ(node.data.get<ChipData>()->number, 4);
  EXPECT_EQ(node.data.get<DiagramData>(), nullptr);
  // Copies share the payload.
  const MarkdownNode copy = node;
  // Equal pointers, not merely equal numbers: the copied node refers to the very same stored
  // object.
  EXPECT_EQ(copy.data.get<ChipData>(), node.data.get<ChipData>());
  EXPECT_EQ(copy, node);
}

}  // namespace
}  // namespace fendrel_base::text::markdown_ext_test
