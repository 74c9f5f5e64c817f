// A message on its way to an agent: its text with the attached context listed
// in a JSON block, its images read and encoded once, and its skills apart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/protocol/options.h"

namespace engine::attachments {

// Bounds of one message.
inline constexpr std::size_t k_max_attachments = 8;
inline constexpr std::uint64_t k_max_selection_bytes = 262144;
inline constexpr std::uint64_t k_max_images_total_bytes = 18874368;

// One image attachment as every driver puts it into its request.
struct PromptImage {
  // As the attachment gave it.
  std::filesystem::path path{};
  // The file's bytes in standard, padded base64.
  std::string data{};
  // "image/png", "image/jpeg", "image/gif" or "image/webp".
  std::string media_type{};

  friend bool operator==(const PromptImage&, const PromptImage&) = default;
};

// Plain data; moved between threads, never shared.
struct Prompt {
  std::string text{};
  // One per image attachment, in attachment order.
  std::vector<PromptImage> images{};
  // The skill attachments, unchanged, in attachment order.
  std::vector<protocol::Attachment> skills{};
};

// Checks `attachments` against the disk and builds the prompt; the error is a
// text for the user that ends the send. Files and folders cost one metadata
// call each and are only listed, a selection carries its own text, and each
// image is read once with a hard bound and decoded in full. The first failure
// ends the preparation. Nothing on the disk changes. Blocking: run it on the
// pool for blocking work.
Result<Prompt> prepare(std::string text, std::vector<protocol::Attachment> attachments);

// `bytes` in standard base64 ("+" and "/"), padded with "=".
std::string base64(std::string_view bytes);

}  // namespace engine::attachments
