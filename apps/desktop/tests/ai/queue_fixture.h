// Small values the queue tests build their drafts from.
#pragma once

#include <string>
#include <utility>

#include "desktop/ai/queue/draft.h"

namespace desktop::ai::testing {

// Only the text is set; the other fields keep what a default-constructed Draft gives them.
inline queue::Draft draft_of(std::string text) {
  queue::Draft draft;
  draft.text = std::move(text);
  return draft;
}

inline engine::protocol::Attachment attachment_of(std::string name,
                                                  engine::protocol::AttachmentKind kind = engine::protocol::AttachmentKind::File) {
  engine::protocol::Attachment attachment;
  attachment.name = name;
  // Creates no file: "a.txt" just becomes "/tmp/a.txt". The line above copies name because it is
  // still needed here.
  attachment.path = "/tmp/" + name;
  attachment.kind = kind;
  return attachment;
}

}  // namespace desktop::ai::testing
