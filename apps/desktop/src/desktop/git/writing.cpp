// Commit-message writing: whether the write button may run, and the run
// itself: the chosen changes as one patch, the agent of the current thread
// writing from it, and its reply split into the summary and description.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "desktop/git/git.h"
#include "engine/git/diff.h"
#include "engine/writer/write.h"
#include "fendrel/window/window.h"

namespace desktop::git {

namespace {

// The most of a patch the writer is given.
constexpr std::uint64_t k_patch_budget = 200000;

// Appends the code point as UTF-8 in one to four bytes: the lead byte holds the top bits, each
// further byte six more. 0x178 becomes 0xc5 0xb8.
void writing_encode(std::uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

// One code point's upper case, in full mapping where it differs by more
// than a plain shift ("ß" becomes "SS"); scripts beyond Latin, Greek and
// Cyrillic keep their character.
void writing_upper(std::uint32_t code, std::string& out) {
  // Two letters come from one code point here, so they are appended directly and the single-code
  // path below is skipped.
  if (code == 0xdf) {
    out += "SS";
    return;
  }
  // 0xf7 is the division sign, inside the letter range but without a case. From 0x100 to 0x17f
  // cases sit in pairs, lower case mostly on the odd code (0x11b to 0x11a), but on the even one in
  // the two inner ranges (0x142 to 0x141). The codes excluded by name have no partner just below
  // them, nor does the final sigma 0x3c2, so they stay as they are.
  if ((code >= 'a' && code <= 'z') || (code >= 0xe0 && code <= 0xfe && code != 0xf7))
    code -= 0x20;
  else if (code == 0xff)
    code = 0x178;
  else if (code >= 0x100 && code <= 0x17f && code != 0x131 && code != 0x138 && code != 0x149 && code != 0x17f &&
           ((code >= 0x139 && code <= 0x148) || (code >= 0x179 && code <= 0x17e) ? code % 2 == 0 : code % 2 == 1))
    code -= 1;
  else if (code >= 0x3b1 && code <= 0x3c9 && code != 0x3c2)
    code -= 0x20;
  else if (code >= 0x430 && code <= 0x44f)
    code -= 0x20;
  else if (code >= 0x450 && code <= 0x45f)
    code -= 0x50;
  writing_encode(code, out);
}

}  // namespace

// Splits the name at white space and takes the first letter of the first and last words: "anna van
// berg" gives "AB", "anna" gives "A", and an empty or blank name gives an empty string.
std::string author_initials(std::string_view name) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  std::size_t start = std::string_view::npos;
  while (at < name.size()) {
    const std::optional<base::unicode::CodePoint> point = base::unicode::decode(name, at);
    // A byte that does not decode counts as one non-space character, so the loop still advances
    // and the byte stays part of its word.
    const std::size_t width = point ? point->length : 1;
    const bool space = point && base::unicode::is_white_space(point->value);
    if (space && start != std::string_view::npos) {
      words.push_back(name.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = at;
    }
    at += width;
  }
  // A word that runs to the end of the name has no space after it to close it in the loop.
  if (start != std::string_view::npos)
    words.push_back(name.substr(start));
  std::string out;
  const auto first_of = [&](std::string_view word) {
    const std::optional<base::unicode::CodePoint> point = base::unicode::decode(word, 0);
    // A word that starts with undecodable bytes gets the replacement character as its initial.
    writing_upper(point ? point->value : 0xfffd, out);
  };
  if (!words.empty())
    first_of(words.front());
  // The test for more than one word keeps a single word from giving its initial twice.
  if (words.size() > 1)
    first_of(words.back());
  return out;
}

bool Git::can_write() const {
  if (!writer || busy || !status)
    return false;
  // During an operation the ticked files do not count: a merge can be written for even with none
  // checked, and any other operation refuses.
  if (status->operation)
    return *status->operation == engine::git::Operation::Merge;
  return !checked().empty();
}

void Git::write_message(fendrel::Window& window, Cx& cx) {
  if (!can_write())
    return;
  // The writer and the changes are copied and moved into the job, so it works from what was chosen
  // at the press and reads no member of `Git`.
  Writer chosen = *writer;
  // After `can_write`, an operation here can only be a merge, which takes all the changes and not
  // just the checked ones.
  std::vector<Change> changes = status->operation ? status->changes : checked();
  // False in a repository that has no commit yet, where the patch has no earlier state to compare
  // with.
  const bool head = status->oid.has_value();
  failure.reset();
  run<std::string>(
      "Writing message…",
      [chosen = std::move(chosen), changes = std::move(changes), head](
          const std::filesystem::path& top) -> base::Result<std::string> {
        base::Result<std::string> patch = engine::git::patch(top, changes, head, k_patch_budget);
        // A patch that cannot be made ends the job with its own error, before the agent is asked.
        if (!patch)
          return patch;
        return engine::writer::write(chosen.first, chosen.second, engine::writer::Kind::Message, std::move(*patch));
      },
      [](Git& git, std::string reply, fendrel::Window& window, Cx& cx) {
        auto [summary_text, description_text] = split_reply(reply);
        git.set_message(summary_text, description_text, window, cx);
      },
      window, cx);
}

}  // namespace desktop::git
