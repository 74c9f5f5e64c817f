// Pastes into the composer: copied files are staged, a copied image becomes
// a picture in the attachments folder, and a long text an attachment of its
// own; anything else is typed as usual.
#include <string>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop/ai/attachments/attachments.h"

namespace desktop::ai {

namespace protocol = engine::protocol;

namespace attachments {

// Ranks the contents whatever order the entries come in: a non-empty path list wins at once, then
// an image, then long text. An item with both an image and text is therefore a picture.
PasteKind paste_kind(const fendrel::ClipboardItem& item) {
  bool image = false;
  std::size_t text = 0;
  bool has_text = false;
  for (const fendrel::ClipboardEntry& entry : item.entries) {
    if (const auto* paths = std::get_if<fendrel::ExternalPaths>(&entry)) {
      if (!paths->paths.empty())
        return PasteKind::Paths;
    } else if (std::holds_alternative<fendrel::Image>(entry)) {
      image = true;
    } else if (const auto* string = std::get_if<fendrel::ClipboardString>(&entry)) {
      text += string->text.size();
      has_text = true;
    }
  }
  if (image)
    return PasteKind::Image;
  // Both limits are inclusive, and the size is the sum of all string entries, which
  // paste_context() joins. Text outside the limits goes to the input.
  if (has_text && text >= k_min_pasted_text && text <= k_max_content_bytes)
    return PasteKind::Text;
  return PasteKind::Input;
}

// A last line without a newline counts too: "a\nb" and "a\nb\n" both give 2, and "\n" gives 1.
std::size_t line_count(std::string_view text) {
  if (text.empty())
    return 0;
  std::size_t lines = 0;
  for (char c : text)
    if (c == '\n')
      ++lines;
  if (text.back() != '\n')
    ++lines;
  return lines;
}

protocol::Attachment pasted_text(std::string text) {
  protocol::Attachment attachment;
  attachment.kind = protocol::AttachmentKind::Selection;
  // The lines must be counted before `text` is moved into the content.
  attachment.name = "Pasted text · " + std::to_string(line_count(text)) + " lines";
  attachment.content = std::move(text);
  return attachment;
}

}  // namespace attachments

// Returns true when the paste has been dealt with, even if only by an error, and false to leave it
// to the input.
bool Ai::paste_context(const fendrel::ClipboardItem& item, fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size() || threads[selected].creating_worktree)
    return false;
  Thread& thread = threads[selected];
  const std::uint64_t id = thread.id;
  switch (attachments::paste_kind(item)) {
    case attachments::PasteKind::Paths: {
      std::vector<std::filesystem::path> paths;
      for (const fendrel::ClipboardEntry& entry : item.entries)
        if (const auto* listed = std::get_if<fendrel::ExternalPaths>(&entry))
          paths.insert(paths.end(), listed->paths.begin(), listed->paths.end());
      stage_paths(id, std::move(paths), window, cx);
      return true;
    }
    case attachments::PasteKind::Image: {
      // Checked before staging because stage_image() has no limit of its own, and add_context()
      // would refuse the picture only after its copy was written.
      if (thread.attachments.size() >= attachments::k_max_attachments) {
        thread.error = std::string(attachments::k_too_many);
        cx.notify();
        return true;
      }
      // Only the first image is staged, so one paste takes one place in the draft.
      for (const fendrel::ClipboardEntry& entry : item.entries) {
        if (const auto* image = std::get_if<fendrel::Image>(&entry)) {
          const std::vector<std::uint8_t>& bytes = image->bytes();
          stage_image(id, std::string(bytes.begin(), bytes.end()), cx);
          break;
        }
      }
      return true;
    }
    case attachments::PasteKind::Text: {
      std::string text;
      for (const fendrel::ClipboardEntry& entry : item.entries)
        if (const auto* string = std::get_if<fendrel::ClipboardString>(&entry))
          text += string->text;
      add_context(id, attachments::pasted_text(std::move(text)), cx);
      return true;
    }
    case attachments::PasteKind::Input:
      return false;
  }
  return false;
}

}  // namespace desktop::ai
