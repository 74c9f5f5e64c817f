// Mention tokens: the inline token a chosen file or folder becomes in the
// composer text, and the chip the composer draws for every inline token.
#include <string>

#include "base/text.h"
#include "desktop/ai/attachments/attachments.h"
#include "desktop/ai/composer/parts.h"
#include "desktop/files/fs/text.h"

namespace desktop::ai::attachments {

namespace protocol = engine::protocol;

bool has_white_space(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<base::unicode::CodePoint> c = base::unicode::decode(text, at);
    if (!c) {
      ++at;
      continue;
    }
    if (base::unicode::is_white_space(c->value))
      return true;
    at += c->length;
  }
  return false;
}

fendrel_base::input::InlineToken mention_token(const protocol::Attachment& attachment) {
  const bool folder = attachment.kind == protocol::AttachmentKind::Folder;
  // The name is shown and sent as text; bytes that are not UTF-8 are shown
  // with the replacement character, a "\" kept as the byte it is.
  const std::string name = base::unicode::lossy(attachment.name);
  std::string base = name;
  if (folder)
    base += "/";
  const std::string text = has_white_space(base) ? "@\"" + base + "\"" : "@" + base;
  const std::size_t slash = name.rfind('/');
  const std::string label = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::string id = std::string(folder ? "folder:" : "file:") + files::fs::lossy(attachment.path);
  // The chip shows a direction override or a zero width space as its
  // marker; the text sent keeps the name as it is.
  return fendrel_base::input::InlineToken(fendrel::SharedString(id), fendrel::SharedString(text))
      .with_label(fendrel::SharedString(base::unicode::show_hidden(label.empty() ? text : label)));
}

fendrel::Div mention_chip(const fendrel_base::input::InlineTokenContext& context, const fendrel::App& app) {
  const tavrolith_ui::theme::Palette palette = composer::palette_of(app);
  const std::string_view id = context.token.id().view();
  const bool folder = id.size() >= 7 && id.starts_with("folder:");
  fendrel::Div chip = composer::flex(fendrel::FlexDirection::Row, 4);
  {
    fendrel::StyleRefinement& s = chip.style();
    s.padding.left = s.padding.right = fendrel::DefiniteLength(fendrel::px(5));
    s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(6)));
    s.size.height = fendrel::Length(context.line_height);
    s.max_size.width = fendrel::Length(context.max_width);
    s.background = fendrel::Fill(context.selected ? palette.active : palette.hover);
    s.text.color = palette.text;
  }
  fendrel::Div label = fendrel::div().truncate();
  label.style().min_size.width = fendrel::Length(fendrel::px(0));
  return std::move(chip)
      .child(tavrolith_ui::components::icon(folder ? tavrolith_ui::components::Symbol::Folder
                                                   : tavrolith_ui::components::Symbol::File)
                 .with_size(fendrel_component::styled::ComponentSize::custom(fendrel::px(13))))
      .child(std::move(label).child(context.token.label()));
}

}  // namespace desktop::ai::attachments
