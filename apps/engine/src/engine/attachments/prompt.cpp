// Preparation of a message's attachments for an agent, and base64.
#include "engine/attachments/prompt.h"

#include <utility>

#include "engine/attachments/image_check.h"
#include "base/json/codec.h"
#include "base/system.h"
#include "engine/base_names.h"

namespace engine::attachments {

namespace {

namespace fs = std::filesystem;
using protocol::Attachment;
using protocol::AttachmentKind;

constexpr std::string_view k_context_header =
    "\n\nAttached context (JSON; selected code is a snapshot of the editor, including unsaved changes):\n";

// Whether the item at the attachment's path is still of the attachment's
// kind, following links; the error texts are the user's.
Result<void> check_on_disk(const Attachment& attachment) {
  // system::status: a path that holds a NUL names no file, so it is missing.
  const Result<fs::file_status> status = system::status(attachment.path);
  // A failed status call and a path with nothing at it give the same text, so the user gets one
  // instruction for both: attach the item again.
  if (!status || !fs::exists(*status))
    return failure("Attachment unavailable: " + attachment.name + ". Remove it and attach it again.");
  // Every kind but Folder must be a regular file here, Image and Skill included. A file since
  // replaced by a folder of the same name passes the existence test above and is caught by this
  // one.
  const bool fits = attachment.kind == AttachmentKind::Folder ? fs::is_directory(*status)
                                                              : fs::is_regular_file(*status);
  if (!fits)
    return failure("Attachment type changed: " + attachment.name + ".");
  return {};
}

}  // namespace

std::string base64(std::string_view bytes) {
  static constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  for (; left >= 3; p += 3, left -= 3) {
    // Three bytes form one 24-bit number, cut into four 6-bit indexes from the top. "Man" is
    // 0x4D616E, which splits into 19, 22, 5 and 46, giving "TWFu".
    const std::uint32_t group = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    out += k_alphabet[(group >> 18) & 63];
    out += k_alphabet[(group >> 12) & 63];
    out += k_alphabet[(group >> 6) & 63];
    out += k_alphabet[group & 63];
  }
  if (left == 0)
    return out;
  // One or two bytes remain, and the absent ones count as zero bits. p[1] is read only when it
  // exists. A lone "M" gives indexes 19 and 16, then two pads: "TQ==".
  const std::uint32_t group = (std::uint32_t{p[0]} << 16) | (left == 2 ? std::uint32_t{p[1]} << 8 : 0);
  out += k_alphabet[(group >> 18) & 63];
  out += k_alphabet[(group >> 12) & 63];
  out += left == 2 ? k_alphabet[(group >> 6) & 63] : '=';
  out += '=';
  return out;
}

Result<Prompt> prepare(std::string text, std::vector<Attachment> attachments) {
  if (attachments.size() > k_max_attachments)
    return failure("Attach at most 8 items per message.");

  Prompt prompt;
  std::vector<Attachment> context;
  std::uint64_t image_total = 0;
  for (Attachment& attachment : attachments) {
    // A selection never touches the disk, so it skips check_on_disk. Absent content is refused
    // with the same text as oversized content, while present but empty content passes.
    if (attachment.kind == AttachmentKind::Selection) {
      if (!attachment.content || attachment.content->size() > k_max_selection_bytes)
        return failure("Selected code must be 256 KiB or smaller.");
      context.push_back(std::move(attachment));
      continue;
    }
    TRY(check_on_disk(attachment));
    switch (attachment.kind) {
      case AttachmentKind::Image: {
        std::string bytes = TRY(read_bounded(attachment.path, k_max_image_bytes));
        // The total counts raw file bytes, not the longer base64. It is tested before image_type
        // so that an image over the total is not decoded: three images of 5 MiB pass, and a fourth
        // makes 20 MiB and ends the send.
        image_total += bytes.size();
        if (image_total > k_max_images_total_bytes)
          return failure("Keep the images in one message under 18 MiB in total.");
        std::string media_type = TRY(image_type(bytes));
        // The path is copied, since the attachment itself is moved into the context on the next
        // line. Swapping the two lines would read a moved-from path. An image thus appears both in
        // `images` and in the JSON list.
        prompt.images.push_back(PromptImage{attachment.path, base64(bytes), std::move(media_type)});
        context.push_back(std::move(attachment));
        break;
      }
      case AttachmentKind::Skill:
        prompt.skills.push_back(std::move(attachment));
        break;
      case AttachmentKind::File:
      case AttachmentKind::Folder:
      case AttachmentKind::Selection:
        context.push_back(std::move(attachment));
        break;
    }
  }

  if (!context.empty()) {
    if (text.empty())
      text = "Use the attached context.";
    std::string block;
    // A path that is not UTF-8 cannot be listed for the agent; the send fails
    // rather than naming a different file.
    TRY(json::append(block, context, json::Style::Pretty));
    text += k_context_header;
    text += block;
  }
  // Reached with an empty text only when there was no context, so a message with both files and
  // skills keeps the context sentence. With no attachments at all the text stays empty.
  if (text.empty() && !prompt.skills.empty())
    text = "Use the selected skill.";
  prompt.text = std::move(text);
  return prompt;
}

}  // namespace engine::attachments
