// Link chips: links in a reply drawn as small rounded chips with an icon
// (the file type's for a project file, a link symbol otherwise), the
// link's label on one line and its target as tooltip.
//
// Threading: the parse hook runs wherever the text view parses and reads
// only the immutable plug-in; the renderer and the click on the main
// thread.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fendrel/entity/entity.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel_base/text/format/cmark_adapter.h"
#include "fendrel_base/text/markdown_ext.h"

namespace desktop::ai {

class Ai;

namespace link_chips {

// What a chip node carries: the target as written, and the name of the
// project file it points to, for project links.
struct Chip {
  fendrel::SharedString url;
  std::optional<fendrel::SharedString> file_name;
};

// The chip a link with label text `label` and target `url` becomes, with
// its shown label; nothing when the link stays an ordinary link.
std::optional<std::pair<std::string, Chip>> claim(std::string_view label, std::string_view url,
                                                  const std::filesystem::path& root);

// The "link-chip" node a link syntax node becomes, its links resolved
// against `root`; nothing for other nodes and links that stay links.
std::optional<fendrel_base::text::MarkdownNode> chip_node(const fendrel_base::text::MarkdownSyntaxNode& node,
                                                          const std::filesystem::path& root);

// Appends the plain text of `nodes`: text and inline code as written, the
// children of other nodes, nothing of images, breaks and the like.
void plain(std::span<const fendrel_base::text::format::cmark::Node> nodes, std::string& out);

}  // namespace link_chips

class LinkChips final : public fendrel_base::text::MarkdownInlinePlugin {
 public:
  LinkChips(std::filesystem::path root, fendrel::WeakEntity<Ai> ai) : m_root(std::move(root)), m_ai(std::move(ai)) {}

  fendrel::SharedString name() const override { return fendrel::SharedString::from_static("link-chip"); }
  std::optional<fendrel_base::text::MarkdownNode> parse(const fendrel_base::text::MarkdownSyntaxNode& node,
                                                        const fendrel_base::text::MarkdownParseContext& cx) const override;
  std::optional<fendrel_base::text::InlineElement> render_inline(const fendrel_base::text::MarkdownNode& node,
                                                                 const fendrel_base::text::InlineRenderContext& cx,
                                                                 fendrel::Window& window,
                                                                 fendrel::App& app) const override;

 private:
  std::filesystem::path m_root;
  fendrel::WeakEntity<Ai> m_ai;
};

}  // namespace desktop::ai
