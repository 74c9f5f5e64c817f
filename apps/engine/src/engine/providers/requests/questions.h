// The questions an agent puts to the user, read from the agent's own list of
// question objects, and the check of the user's answers before any driver
// forwards them to the agent.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/activity.h"

namespace engine::providers::requests {

// How the agents of one kind name a question in their answers. Claude Code
// and ACP agents key answers by the question's own text; Codex sends an "id".
enum class QuestionKey { Text, Id };

// The user's answers: question id to the answers given for it, one entry per
// answered question, as the "answers" of the "respond" command carry them.
using Answers = std::map<std::string, std::vector<std::string>>;

// One Question per element of `list`, in order, none skipped; an element that
// is not an object gives a question with empty texts and false flags. Anything
// but an array gives no questions. "multiSelect" is honoured only for agents
// that key by text (Codex never asks multi-select questions); "choices_only"
// is never set here. Never fails.
[[nodiscard]] std::vector<protocol::Question> questions(const json::Value& list, QuestionKey key);

// Succeeds only when there is at least one question, exactly one entry per
// question (matched by id, case-sensitive), each entry non-empty with no blank
// answer (Unicode white space), and a single answer unless the question is
// multi-select. Every failure is protocol::k_unanswered_questions_error.
// The answers are never changed: the caller forwards them as given.
//
// Questions that share an id (two questions with the same text, keyed by
// text) can never be answered: a map holds one entry per id, so the counts
// differ.
[[nodiscard]] Result<void> validate_answers(const std::vector<protocol::Question>& questions,
                                            const Answers& answers);

}  // namespace engine::providers::requests
