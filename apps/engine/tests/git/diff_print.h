// Readable diffs in test failures.
#pragma once

#include <ostream>
#include <variant>

#include "engine/git/diff.h"

namespace engine::git {

inline void PrintTo(const DiffLine& line, std::ostream* out) {
  // Indexed by the value of the kind, so the names must keep the enum's order and cover each of
  // its values.
  static constexpr const char* kinds[] = {"Hunk", "Context", "Added", "Removed", "NoNewline"};
  *out << kinds[static_cast<int>(line.kind)] << "(" << (line.old_line ? std::to_string(*line.old_line) : "-") << ","
       << (line.new_line ? std::to_string(*line.new_line) : "-") << ") \"" << line.text << "\"";
}

// The final else takes whatever form is left, so a form added to Diff needs a branch of its own or
// it prints as TooLarge.
inline void PrintTo(const Diff& diff, std::ostream* out) {
  if (const auto* lines = std::get_if<Diff::Lines>(&diff.form)) {
    *out << "Lines{";
    for (const DiffLine& line : lines->lines) {
      *out << "\n  ";
      PrintTo(line, out);
    }
    *out << "}";
  } else if (const auto* note = std::get_if<Diff::Note>(&diff.form)) {
    *out << "Note \"" << note->text << "\"";
  } else if (std::holds_alternative<Diff::Binary>(diff.form)) {
    *out << "Binary";
  } else {
    *out << "TooLarge";
  }
}

}  // namespace engine::git
