// Markdown extensions: the registry through which code outside the rich-text
// library adds its own kinds of content (link chips, diagrams). A plugin
// recognises syntax nodes while markdown is read, turns each into a custom
// node named by the plugin, and draws that node later, as a block or inside
// the text flow.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/shared_string/shared_string.h"
#include "fendrel/util/type_id.h"
#include "fendrel_base/text/inline_element.h"
#include "fendrel_base/text/span.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_base::text {

// One node of the markdown reader's syntax tree; defined with the reader.
class MarkdownSyntaxNode;
// What the inline flow hands an inline renderer; defined with the flow.
class InlineRenderContext;

// A plugin's own data for one node, of any type, shared by every copy of the
// node. Empty by default. A reader of the payload names the type it expects
// and gets nothing when the payload holds another.
//
// Threading: the value is immutable once stored and shared across threads.
class MarkdownPayload {
 public:
  MarkdownPayload() = default;

  template <class T>
  static MarkdownPayload of(T value) {
    MarkdownPayload payload;
    payload.m_value = std::make_shared<const std::remove_cvref_t<T>>(std::move(value));
    payload.m_type = fendrel::TypeId::of<T>();
    return payload;
  }

  bool empty() const { return !m_value; }
  fendrel::TypeId type() const { return m_type; }

  // The value when it is a T, else null.
  template <class T>
  const T* get() const {
    if (!m_value || m_type != fendrel::TypeId::of<T>())
      return nullptr;
    return static_cast<const T*>(m_value.get());
  }

  // Equal when both share one value (or both are empty).
  friend bool operator==(const MarkdownPayload& a, const MarkdownPayload& b) { return a.m_value == b.m_value; }

 private:
  std::shared_ptr<const void> m_value;
  fendrel::TypeId m_type;
};

// A custom node made by a plugin. Copies share the strings and the payload.
// Plain value.
struct MarkdownNode {
  // The node's place in the document's source. Whatever a hook puts here,
  // the reader replaces with the syntax node's position plus the offset of
  // the text being read.
  std::optional<Span> range;
  // The plugin's name: the key its renderers are found under.
  fendrel::SharedString kind;
  // Plain text: shown when no block renderer draws the node, copied as plain
  // text, and written as markdown when `source` is empty.
  fendrel::SharedString text;
  // Markdown source: what copying as markdown writes.
  fendrel::SharedString source;
  // For the plugin's own use; nothing in this library reads it.
  std::optional<fendrel::SharedString> extra;
  MarkdownPayload data;

  MarkdownNode() = default;
  explicit MarkdownNode(fendrel::SharedString kind_name) : kind(std::move(kind_name)) {}

  // The node with its text replaced (an empty text clears it).
  MarkdownNode&& with_text(fendrel::SharedString new_text) && {
    text = std::move(new_text);
    return std::move(*this);
  }
  MarkdownNode&& with_text(std::string_view new_text) && {
    return std::move(*this).with_text(fendrel::SharedString(new_text));
  }

  // Fills an empty `text`, then an empty `source`, with the node's source
  // slice; fields that hold text stay as they are.
  MarkdownNode&& with_inline_source(std::string_view slice) &&;

  // `source` when it is not empty, else `text`.
  std::string to_markdown() const;

  friend bool operator==(const MarkdownNode&, const MarkdownNode&) = default;
};

// What a parse hook gets besides the syntax node, borrowed for the call: the
// markdown text being read (the node's byte positions index into it) and
// where that text starts in the view's whole source.
struct MarkdownParseContext {
  std::string_view source;
  std::uint64_t source_offset = 0;
};

// Parse hooks and renderers: shared, and callable from any thread (hooks run
// where markdown is read, renderers on the interface thread).
using MarkdownParseHook =
    std::function<std::optional<MarkdownNode>(const MarkdownSyntaxNode&, const MarkdownParseContext&)>;
using MarkdownBlockRenderer = std::function<fendrel::AnyElement(const MarkdownNode&, fendrel::Window&, fendrel::App&)>;
using MarkdownInlineRenderer = std::function<std::optional<InlineElement>(
    const MarkdownNode&, const InlineRenderContext&, fendrel::Window&, fendrel::App&)>;

// The interface a plugin implements. Its name is also the kind of the nodes
// it makes and the key of its renderer. A plugin is a block plugin or an
// inline plugin by the class it derives from.
//
// Threading: thread-safe; one plugin object serves every thread that reads
// or draws markdown.
class MarkdownPlugin {
 public:
  virtual ~MarkdownPlugin();

  virtual fendrel::SharedString name() const = 0;
  // The custom node for a syntax node this plugin handles (with `kind` set
  // to its name), or nothing to leave the node to others.
  virtual std::optional<MarkdownNode> parse(const MarkdownSyntaxNode& node, const MarkdownParseContext& cx) const = 0;
};

// A plugin whose nodes stand as blocks of their own.
class MarkdownBlockPlugin : public MarkdownPlugin {
 public:
  ~MarkdownBlockPlugin() override;
  virtual fendrel::AnyElement render_block(const MarkdownNode& node, fendrel::Window& window,
                                           fendrel::App& app) const = 0;
};

// A plugin whose nodes sit inside a paragraph's text flow.
class MarkdownInlinePlugin : public MarkdownPlugin {
 public:
  ~MarkdownInlinePlugin() override;
  virtual std::optional<InlineElement> render_inline(const MarkdownNode& node, const InlineRenderContext& cx,
                                                     fendrel::Window& window, fendrel::App& app) const = 0;
};

// The process-wide source of revisions: each registration takes the value it
// holds and adds one. It starts at 1, so a registry that had anything
// registered never has revision 0, and no two registrations share a value.
// Changed only by fetch-and-add.
extern std::atomic<std::uint64_t> MARKDOWN_EXTENSIONS_REVISION;

// The registry. Built by value (default, then `plugin` and
// `push_block_renderer`), then shared through a `std::shared_ptr` and never
// changed while shared: a holder that wants to add to a shared registry goes
// through `make_mut`, which gives it a private copy first.
//
// Threading: a shared registry is immutable and may be read from any thread;
// a private one belongs to its holder.
class MarkdownExtensions {
 public:
  using Renderers = std::map<fendrel::SharedString, std::shared_ptr<const MarkdownBlockRenderer>>;
  using InlineRenderers = std::map<fendrel::SharedString, std::shared_ptr<const MarkdownInlineRenderer>>;

  // Tried in registration order for each block-level syntax node.
  std::vector<std::shared_ptr<const MarkdownParseHook>> block_parsers;
  // Tried in registration order for each inline syntax node of a paragraph.
  std::vector<std::shared_ptr<const MarkdownParseHook>> inline_parsers;
  Renderers block_renderers;
  InlineRenderers inline_renderers;
  // The counter's value at the last change; 0 in a default registry. Equal
  // revisions mean unchanged copies of one registry.
  std::uint64_t revision = 0;
  // A further parser setting; it only takes part in the configuration
  // comparison.
  std::uint64_t parser_options = 0;
  // The reader takes MDX expressions and JSX in blocks and text (not import
  // and export statements) and no longer recognises raw HTML.
  bool mdx = false;
  // The reader recognises a front-matter block.
  bool frontmatter = false;

  // Registers the plugin's parse hook and its renderer under its name
  // (replacing a renderer of that name; hooks registered twice both stay)
  // and takes a new revision.
  MarkdownExtensions&& plugin(std::unique_ptr<MarkdownBlockPlugin> added) &&;
  MarkdownExtensions&& plugin(std::unique_ptr<MarkdownInlinePlugin> added) &&;
  void add_plugin(std::unique_ptr<MarkdownBlockPlugin> added);
  void add_plugin(std::unique_ptr<MarkdownInlinePlugin> added);

  // Registers `renderer` as the block renderer of `kind`, replacing and
  // dropping one registered under that name, and takes a new revision.
  MarkdownExtensions&& push_block_renderer(fendrel::SharedString kind, MarkdownBlockRenderer renderer) &&;
  void add_block_renderer(fendrel::SharedString kind, MarkdownBlockRenderer renderer);

  // The first node that the block (or inline) hooks give, tried in
  // registration order; nothing when every hook declines.
  std::optional<MarkdownNode> parse_block(const MarkdownSyntaxNode& node, const MarkdownParseContext& cx) const;
  std::optional<MarkdownNode> parse_inline(const MarkdownSyntaxNode& node, const MarkdownParseContext& cx) const;

  // The element of the block renderer registered under the node's kind, or
  // nothing when there is none (the caller then shows the node's text).
  std::optional<fendrel::AnyElement> render_block(const MarkdownNode& node, fendrel::Window& window,
                                                  fendrel::App& app) const;
  // What the inline renderer under the node's kind gives (which may itself be
  // nothing), or nothing when there is none.
  std::optional<InlineElement> render_inline(const MarkdownNode& node, const InlineRenderContext& cx,
                                             fendrel::Window& window, fendrel::App& app) const;

  // Whether both registries read markdown alike: equal `parser_options`,
  // `mdx` and `frontmatter`, equal numbers of block and inline hooks and
  // renderers, and every renderer name of this one also in `other`. Hooks
  // count by number, not identity; the revision plays no part.
  bool has_same_parser_configuration(const MarkdownExtensions& other) const;

  // A registry that only `shared` holds, ready to change: `shared` itself
  // when nobody else holds it, else a copy (sharing the hooks and renderers)
  // that replaces it in `shared`; a default one when `shared` is empty.
  // Others holding the old registry never see the change.
  static MarkdownExtensions& make_mut(std::shared_ptr<MarkdownExtensions>& shared);

 private:
  void take_revision();
};

}  // namespace fendrel_base::text
