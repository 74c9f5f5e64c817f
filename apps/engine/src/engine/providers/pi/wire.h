// The small pure pieces of Pi's RPC conversation that the driver builds on:
// model identifiers, session file comparison, the fork point within a
// session's entries, and the shapes of prompt and dialog-answer lines.
#pragma once

#include <string>
#include <string_view>

#include "engine/attachments/prompt.h"
#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/providers/effect.h"

namespace engine::providers::pi {

// "provider/id" of a model object whose "provider" and "id" are both strings;
// the empty text for anything else.
std::string model_id(const json::Value& model);

// Pi reports its session file with forward slashes where a resumed path may
// carry backslashes; nothing else is normalised (not case, links or relative
// parts), so a path that differs otherwise names another file.
bool same_file(std::string_view a, std::string_view b);

// Where a fork of a Pi conversation starts.
struct ForkPoint {
  enum class Kind { Clone, Fork, Missing };
  Kind kind = Kind::Missing;
  // The entry to fork at; only for Kind::Fork.
  std::string entry;

  friend bool operator==(const ForkPoint&, const ForkPoint&) = default;
};

// The point to fork Pi's session at so that the new conversation ends at
// `target`: the first user message after the target on the leaf's branch
// (Pi's "fork" drops that message and everything after it), or the whole
// conversation when no user message follows. Missing when the target is not
// on the leaf's branch. Parent loops never make the walk longer than the
// number of entries.
ForkPoint fork_point(const json::Value& data, std::string_view target);

// A "prompt" or "steer" command without its id: the text and, when there are
// any, the images. Skills are never sent; callers refuse them first.
json::Value message(std::string_view type, const attachments::Prompt& prompt);

// The answer to one of Pi's extension dialogs. It carries Pi's own dialog id,
// so it is written without a pending call of ours. `answer` must be an object.
Effect reply(std::string_view dialog, const json::Value& answer);

// The chat's visible working state: a "status" event. Not a timed retry
// notice, which the session would count against the agent.
Effect status(std::string_view text);

}  // namespace engine::providers::pi
