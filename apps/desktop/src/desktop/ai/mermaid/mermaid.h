// The diagram plug-in of a reply's text view: it claims finished "mermaid"
// code blocks and draws each as a block that shows the cached diagram.
//
// Threading: the parse hook runs wherever the view parses; the renderer on
// the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "fendrel/shared_string/shared_string.h"
#include "fendrel_base/text/markdown_ext.h"

namespace desktop::ai::mermaid {

// What a claimed block carries: its code and its number in the view.
struct Block {
  fendrel::SharedString code;
  std::optional<std::uint64_t> index;
};

// Whether a fenced block's source slice is complete: its last line (after
// spaces, tabs and ">" quote marks, less trailing white space) is a run of
// the opening fence's character at least as long as the opening run.
bool closed_fence(std::string_view slice);

class Mermaid final : public fendrel_base::text::MarkdownBlockPlugin {
 public:
  // `prefix` starts the ids of the blocks' copy buttons.
  explicit Mermaid(fendrel::SharedString prefix) : m_prefix(std::move(prefix)) {}

  // The custom node of a claimed block: its content as text, its slice as
  // the source that copying writes.
  static fendrel_base::text::MarkdownNode parse(fendrel::SharedString code, std::string_view slice,
                                                std::optional<std::uint64_t> index);

  fendrel::SharedString name() const override { return fendrel::SharedString::from_static("mermaid"); }
  std::optional<fendrel_base::text::MarkdownNode> parse(const fendrel_base::text::MarkdownSyntaxNode& node,
                                                        const fendrel_base::text::MarkdownParseContext& cx) const override;
  fendrel::AnyElement render_block(const fendrel_base::text::MarkdownNode& node, fendrel::Window& window,
                                   fendrel::App& app) const override;

 private:
  fendrel::SharedString m_prefix;
};

}  // namespace desktop::ai::mermaid
