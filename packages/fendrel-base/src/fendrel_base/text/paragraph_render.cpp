// A paragraph drawn as its plain text, so the block renderers draw their
// paragraphs and headings before the paragraph's own renderer lands; that
// renderer replaces this file.
#include "fendrel/app/app.h"
#include "fendrel/elements/text.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text/document.h"

namespace fendrel_base::text {

fendrel::AnyElement Paragraph::render(const std::optional<TextLeafKey>& /*key*/, const NodeContext& /*context*/,
                                      fendrel::Window& /*window*/, fendrel::App& /*app*/) const {
  return fendrel::into_any_element(fendrel::StyledText(text()));
}

}  // namespace fendrel_base::text
