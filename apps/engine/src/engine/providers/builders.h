// The list builders that turn agents' JSON arrays (or objects' members) into
// protocol records: one walk shared by all, differing only in which entries
// they keep and how an entry becomes a record. Builders never fail: entries of
// an unexpected shape are passed over or give empty texts.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/activity.h"

namespace engine::providers::builders {

// Visits the entries of `source` once, in order: an array's elements, or an
// object's member values as written. Anything else has no entries.
// `read(entry)` returns std::optional<Record>; nothing passes the entry over.
template <class Record, class Read>
std::vector<Record> collect(const json::Value& source, Read&& read) {
  std::vector<Record> records;
  if (!source.is_array() && !source.is_object())
    return records;
  for (const json::Value& entry : source) {
    std::optional<Record> record = read(entry);
    if (record)
      records.push_back(std::move(*record));
  }
  return records;
}

// Like `collect`, over an object's members with their names, in the order
// written. Anything but an object has no members.
template <class Record, class Read>
std::vector<Record> collect_members(const json::Value& source, Read&& read) {
  std::vector<Record> records;
  if (!source.is_object())
    return records;
  for (auto it = source.begin(); it != source.end(); ++it) {
    std::optional<Record> record = read(std::string_view(it.key()), it.value());
    if (record)
      records.push_back(std::move(*record));
  }
  return records;
}

// Options sent by Pi with a question: only string entries count, each a label
// exactly as sent with no description.
std::vector<protocol::QuestionOption> pi_options(const json::Value& options);

// Options of one Muse question: every entry counts; "label" and
// "description" when they are strings, else empty.
std::vector<protocol::QuestionOption> muse_options(const json::Value& options);

// Options of one OpenCode form field: every entry counts; the label is the
// trimmed "label", else the trimmed "value", else "Option".
std::vector<protocol::QuestionOption> opencode_options(const json::Value& options);

// A plan or to-do list: the text of each entry from `text_member`, the status
// from "status"; entries with a blank text are left out, other texts kept as
// sent.
std::vector<protocol::TaskItem> task_items(const json::Value& entries, std::string_view text_member);

}  // namespace engine::providers::builders
