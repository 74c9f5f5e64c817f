/*
 * Keeps lists of parse hooks and maps of renderers, and joins the two through a node's `kind`.
 * Reading runs the hooks in order until one gives a node; drawing later looks that node's kind up
 * in the block or inline map. Registering a plugin fills both sides and stamps the registry from a
 * process-wide counter. Hooks and renderers sit behind shared pointers, so copying a registry, as
 * `make_mut` does before a shared one is changed, copies pointers and not plugins.
 */
#include "fendrel_base/text/markdown_ext.h"

#include "fendrel/element/any_element.h"

namespace fendrel_base::text {

using fendrel::SharedString;

// Constant-initialised, so a registry built while other static objects are still being initialised
// already finds 1 here.
constinit std::atomic<std::uint64_t> MARKDOWN_EXTENSIONS_REVISION{1};

MarkdownPlugin::~MarkdownPlugin() = default;
MarkdownBlockPlugin::~MarkdownBlockPlugin() = default;
MarkdownInlinePlugin::~MarkdownInlinePlugin() = default;

// The two fields are tested separately: with text "Ann", no source and the slice "@ann", the text
// stays "Ann" and the source becomes "@ann".
MarkdownNode&& MarkdownNode::with_inline_source(std::string_view slice) && {
  if (text.empty())
    text = SharedString(slice);
  if (source.empty())
    source = SharedString(slice);
  return std::move(*this);
}

std::string MarkdownNode::to_markdown() const { return source.empty() ? text.str() : source.str(); }

// `fetch_add` returns the value before the addition: the first registration gets 1 and leaves 2
// for the next, even when threads fill separate registries at once.
void MarkdownExtensions::take_revision() { revision = MARKDOWN_EXTENSIONS_REVISION.fetch_add(1); }

void MarkdownExtensions::add_block_renderer(SharedString kind, MarkdownBlockRenderer renderer) {
  // Only this registry's map entry is replaced; a copy made earlier still points to the old
  // renderer.
  block_renderers.insert_or_assign(std::move(kind), std::make_shared<const MarkdownBlockRenderer>(std::move(renderer)));
  take_revision();
}

MarkdownExtensions&& MarkdownExtensions::push_block_renderer(SharedString kind, MarkdownBlockRenderer renderer) && {
  add_block_renderer(std::move(kind), std::move(renderer));
  return std::move(*this);
}

void MarkdownExtensions::add_plugin(std::unique_ptr<MarkdownBlockPlugin> added) {
  // The hook and the renderer each capture this pointer, so the plugin lives until the last
  // registry copy holding either one is gone.
  std::shared_ptr<const MarkdownBlockPlugin> shared(std::move(added));
  // With two plugins of one name, the earlier hook is still asked first, but the nodes of both are
  // drawn by the later plugin's renderer.
  block_parsers.push_back(std::make_shared<const MarkdownParseHook>(
      [shared](const MarkdownSyntaxNode& node, const MarkdownParseContext& cx) { return shared->parse(node, cx); }));
  // Registering the renderer takes the registration's revision.
  add_block_renderer(shared->name(), [shared](const MarkdownNode& node, fendrel::Window& window, fendrel::App& app) {
    return shared->render_block(node, window, app);
  });
}

void MarkdownExtensions::add_plugin(std::unique_ptr<MarkdownInlinePlugin> added) {
  std::shared_ptr<const MarkdownInlinePlugin> shared(std::move(added));
  inline_parsers.push_back(std::make_shared<const MarkdownParseHook>(
      [shared](const MarkdownSyntaxNode& node, const MarkdownParseContext& cx) { return shared->parse(node, cx); }));
  inline_renderers.insert_or_assign(
      shared->name(), std::make_shared<const MarkdownInlineRenderer>(
                          [shared](const MarkdownNode& node, const InlineRenderContext& cx, fendrel::Window& window,
                                   fendrel::App& app) { return shared->render_inline(node, cx, window, app); }));
  // The inline map is filled directly, without `add_block_renderer`, so the revision has to be
  // taken here.
  take_revision();
}

MarkdownExtensions&& MarkdownExtensions::plugin(std::unique_ptr<MarkdownBlockPlugin> added) && {
  add_plugin(std::move(added));
  return std::move(*this);
}

MarkdownExtensions&& MarkdownExtensions::plugin(std::unique_ptr<MarkdownInlinePlugin> added) && {
  add_plugin(std::move(added));
  return std::move(*this);
}

static std::optional<MarkdownNode> markdown_ext_first_node(
    std::span<const std::shared_ptr<const MarkdownParseHook>> hooks, const MarkdownSyntaxNode& node,
    const MarkdownParseContext& cx) {
  for (const std::shared_ptr<const MarkdownParseHook>& hook : hooks) {
    // The first node ends the search, so a broad hook registered early hides later ones for the
    // same syntax node.
    if (std::optional<MarkdownNode> made = (*hook)(node, cx))
      return made;
  }
  return std::nullopt;
}

std::optional<MarkdownNode> MarkdownExtensions::parse_block(const MarkdownSyntaxNode& node,
                                                            const MarkdownParseContext& cx) const {
  return markdown_ext_first_node(block_parsers, node, cx);
}

std::optional<MarkdownNode> MarkdownExtensions::parse_inline(const MarkdownSyntaxNode& node,
                                                             const MarkdownParseContext& cx) const {
  return markdown_ext_first_node(inline_parsers, node, cx);
}

std::optional<fendrel::AnyElement> MarkdownExtensions::render_block(const MarkdownNode& node, fendrel::Window& window,
                                                                    fendrel::App& app) const {
  auto found = block_renderers.find(node.kind);
  if (found == block_renderers.end())
    return std::nullopt;
  return (*found->second)(node, window, app);
}

std::optional<InlineElement> MarkdownExtensions::render_inline(const MarkdownNode& node, const InlineRenderContext& cx,
                                                               fendrel::Window& window, fendrel::App& app) const {
  auto found = inline_renderers.find(node.kind);
  if (found == inline_renderers.end())
    return std::nullopt;
  return (*found->second)(node, cx, window, app);
}

template <class Map>
static bool markdown_ext_names_within(const Map& a, const Map& b) {
  // Looks one way only: {a} lies within {a, b}. The caller compares sizes first, and since map
  // keys are unique, equal sizes then make the name sets equal.
  for (const auto& [name, renderer] : a) {
    if (!b.contains(name))
      return false;
  }
  return true;
}

bool MarkdownExtensions::has_same_parser_configuration(const MarkdownExtensions& other) const {
  return parser_options == other.parser_options && mdx == other.mdx && frontmatter == other.frontmatter &&
         block_parsers.size() == other.block_parsers.size() && block_renderers.size() == other.block_renderers.size() &&
         inline_parsers.size() == other.inline_parsers.size() &&
         inline_renderers.size() == other.inline_renderers.size() &&
         markdown_ext_names_within(inline_renderers, other.inline_renderers) &&
         markdown_ext_names_within(block_renderers, other.block_renderers);
}

// The copy keeps the old revision until something is registered in it. Finish changing through the
// returned reference before copying `shared` again, since a later copy would point to the same
// registry.
MarkdownExtensions& MarkdownExtensions::make_mut(std::shared_ptr<MarkdownExtensions>& shared) {
  if (!shared)
    shared = std::make_shared<MarkdownExtensions>();
  else if (shared.use_count() != 1)
    shared = std::make_shared<MarkdownExtensions>(*shared);
  return *shared;
}

}  // namespace fendrel_base::text
