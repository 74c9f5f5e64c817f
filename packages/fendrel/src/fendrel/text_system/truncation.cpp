// Cutting lines that do not fit, measured with the line wrapper's cached
// character widths; nothing is shaped.
#include "fendrel/text_system/truncation.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/text.h"
#include "fendrel/text_system/line_wrapper.h"
#include "fendrel/text_system/utf8_walk.h"

namespace fendrel {

// Two thirds of the room left by the affix goes to the head of a line cut in
// the middle, as the nearest 32-bit float.
static constexpr float k_middle_head_share = 0.6666667f;

static bool is_ascii_punctuation(char32_t c) {
  // The four ranges lie around the digits, the capitals and the small letters, so symbols such as
  // $, + and _ count as well.
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

// `text` without trailing white space and ASCII punctuation.
static std::string_view trim_end_for_affix(std::string_view text) {
  std::size_t end = text.size();
  // Walks back over whole characters, so the cut never splits one: "Hello, " becomes "Hello".
  // Punctuation outside ASCII stops the walk, and a text made only of trimmed characters comes
  // back empty.
  while (end > 0) {
    std::size_t start = utf8::char_start_before(text, end);
    char32_t c = utf8::char_at(text, start).value;
    if (!base::unicode::is_white_space(c) && !is_ascii_punctuation(c))
      break;
    end = start;
  }
  return text.substr(0, end);
}

// The runs of a line cut at its end: the run holding the last kept byte
// takes the affix, later runs go. Copies unchanged when the runs end first.
static std::vector<TextRun> runs_for_kept_head(std::span<const TextRun> runs, std::size_t head, std::size_t affix) {
  std::vector<TextRun> copies(runs.begin(), runs.end());
  for (std::size_t i = 0; i < copies.size(); ++i) {
    if (head >= copies[i].len) {
      head -= copies[i].len;
      continue;
    }
    // With runs of 5, 5 and 5 bytes, a head of 7 and an affix of 3, the first run uses up 5, the
    // second becomes 2 + 3 = 5 and the third is dropped; the total of 10 matches the new text.
    copies[i].len = head + affix;
    copies.resize(i + 1);
    return copies;
  }
  return copies;
}

// The runs of a line cut at its start: the run holding the first kept byte
// takes the affix, earlier runs go.
static std::vector<TextRun> runs_for_kept_tail(std::span<const TextRun> runs, std::size_t tail, std::size_t affix) {
  std::vector<TextRun> copies(runs.begin(), runs.end());
  // Counts from the last run backwards; the decrement inside the test lets the unsigned index stop
  // after 0. With runs of 5, 5 and 5, a tail of 7 and an affix of 3, the last run stays, the
  // middle one becomes 2 + 3 and the first is erased.
  for (std::size_t i = copies.size(); i-- > 0;) {
    if (tail >= copies[i].len) {
      tail -= copies[i].len;
      continue;
    }
    copies[i].len = tail + affix;
    copies.erase(copies.begin(), copies.begin() + static_cast<std::ptrdiff_t>(i));
    return copies;
  }
  return copies;
}

// Builds the runs in two passes, head with affix and then tail. For runs of 4, 4 and 4, a head end
// of 6, a tail start of 10 and an affix of 3, the result is 4, 2 + 3 and 2, which is 11 bytes like
// the new text.
static std::vector<TextRun> runs_for_middle_cut(std::span<const TextRun> runs, std::size_t head_end,
                                                std::size_t tail_start, std::size_t affix) {
  std::vector<TextRun> result;
  std::size_t remaining = head_end;
  bool head_done = false;
  for (const TextRun& run : runs) {
    if (run.len <= remaining) {
      result.push_back(run);
      remaining -= run.len;
      continue;
    }
    result.push_back(run);
    result.back().len = remaining + affix;
    head_done = true;
    break;
  }
  // The runs ended within the head, so no run was split to take the affix; the last one is
  // lengthened instead.
  if (!head_done && !result.empty())
    result.back().len += affix;
  std::size_t start = 0;
  for (const TextRun& run : runs) {
    std::size_t end = start + run.len;
    // A run may appear twice, once shortened for the head and once for the tail, when both cuts
    // fall inside it.
    if (start >= tail_start) {
      result.push_back(run);
    } else if (end > tail_start) {
      result.push_back(run);
      result.back().len = end - tail_start;
    }
    start = end;
  }
  return result;
}

// Storing the span rather than a vector is what makes `is_cut` answer false.
static TruncatedLine uncut(SharedString line, std::span<const TextRun> runs) { return {std::move(line), runs}; }

// ---------------------------------------------------------------------------

TruncationPoint LineWrapper::should_truncate_line(std::string_view line, Pixels truncate_width,
                                                  std::string_view affix, TruncateSide side) {
  if (side == TruncateSide::Middle)
    return {false, line.size()};
  Pixels affix_width = text_width(affix);
  Pixels width;
  if (side == TruncateSide::End) {
    std::size_t cut = 0;
    for (std::size_t ix = 0; ix < line.size();) {
      utf8::Char c = utf8::char_at(line, ix);
      // Remembers the last position where the kept text and the affix still fit, before this
      // character is added. With characters and affix 10 wide and room for 35, the cut stops at 2;
      // the fourth character brings the width to 40, and the answer is to cut at 2.
      if (total_cmp(width + affix_width, truncate_width) < 0)
        cut = ix;
      width += width_for_char(c.value);
      // Rounding down tolerates an excess of less than a pixel: 35.4 still fits in 35. Running out
      // of text first means no cut, whatever index was remembered.
      if (total_cmp(width.floor(), truncate_width) > 0)
        return {true, cut};
      ix += c.length;
    }
    return {false, cut};
  }
  // From the end backwards. Should no position leave room for the affix, the
  // cut stays at the last character, which drops the whole line: the affix
  // alone, as at the end, never a line wider than the room.
  std::size_t cut = line.empty() ? 0 : utf8::char_start_before(line, line.size());
  for (std::size_t end = line.size(); end > 0;) {
    std::size_t ix = utf8::char_start_before(line, end);
    // The mirror image: `ix` is dropped, and only the characters after it, already summed in
    // `width`, are kept beside the affix.
    if (total_cmp(width + affix_width, truncate_width) < 0)
      cut = ix;
    width += width_for_char(utf8::char_at(line, ix).value);
    if (total_cmp(width.floor(), truncate_width) > 0)
      return {true, cut};
    end = ix;
  }
  return {false, cut};
}

TruncatedLine LineWrapper::truncate_line(SharedString line, Pixels truncate_width, std::string_view affix,
                                         std::span<const TextRun> runs, TruncateSide side) {
  const std::string_view text = line.view();
  switch (side) {
    case TruncateSide::End: {
      TruncationPoint point = should_truncate_line(text, truncate_width, affix, side);
      if (!point.cut)
        return uncut(std::move(line), runs);
      std::string result(trim_end_for_affix(text.substr(0, point.index)));
      // Measured after trimming and before the affix is added, because the runs must cover the
      // bytes really kept.
      std::size_t head = result.size();
      result += affix;
      return {SharedString(result), runs_for_kept_head(runs, head, affix.size())};
    }
    case TruncateSide::Start: {
      TruncationPoint point = should_truncate_line(text, truncate_width, affix, side);
      if (!point.cut)
        return uncut(std::move(line), runs);
      // The index names the last dropped character, so the tail begins after all of its bytes.
      std::size_t tail_start = point.index + utf8::char_at(text, point.index).length;
      std::string_view tail = text.substr(std::min(tail_start, text.size()));
      std::string result(affix);
      result += tail;
      return {SharedString(result), runs_for_kept_tail(runs, tail.size(), affix.size())};
    }
    case TruncateSide::Middle: {
      Pixels affix_width = text_width(affix);
      if (total_cmp(text_width(text), truncate_width) <= 0)
        return uncut(std::move(line), runs);
      Pixels available = truncate_width - affix_width;
      std::size_t head_end = 0;
      std::size_t tail_start = text.size();
      // When the affix alone fills the room, or more, head and tail stay empty and the result is
      // just the affix.
      if (total_cmp(available, Pixels(0)) > 0 && !text.empty()) {
        // Room for 110 with an affix of 10 leaves 100: about 66.7 for the head and 33.3 for the
        // tail, so 6 and 3 characters of width 10. Unused head room is not passed on to the tail.
        Pixels head_budget = available * k_middle_head_share;
        Pixels tail_budget = available - head_budget;
        Pixels sum;
        for (std::size_t ix = 0; ix < text.size();) {
          utf8::Char c = utf8::char_at(text, ix);
          sum += width_for_char(c.value);
          if (total_cmp(sum, head_budget) > 0)
            break;
          ix += c.length;
          head_end = ix;
        }
        sum = Pixels(0);
        for (std::size_t end = text.size(); end > 0;) {
          std::size_t ix = utf8::char_start_before(text, end);
          sum += width_for_char(utf8::char_at(text, ix).value);
          if (total_cmp(sum, tail_budget) > 0)
            break;
          tail_start = ix;
          end = ix;
        }
        // Head and tail that meet would drop nothing and still add the affix, so both are given
        // up.
        if (head_end >= tail_start) {
          head_end = 0;
          tail_start = text.size();
        }
      }
      std::string result(text.substr(0, head_end));
      result += affix;
      result += text.substr(tail_start);
      return {SharedString(result), runs_for_middle_cut(runs, head_end, tail_start, affix.size())};
    }
  }
  std::unreachable();
}

TruncatedLine LineWrapper::truncate_wrapped_line(SharedString line, std::size_t line_clamp, std::string_view affix,
                                                 Pixels truncate_width, std::span<const TextRun> runs,
                                                 TruncateSide side) {
  if (line_clamp < 2)
    return truncate_line(std::move(line), truncate_width * static_cast<float>(line_clamp), affix, runs, side);
  if (side == TruncateSide::Middle)
    return truncate_line(std::move(line), truncate_width, affix, runs, side);
  // The room is taken as one long line, 3 lines of 200 giving 600; wrapping is not imitated on
  // this path.
  if (side == TruncateSide::Start)
    return truncate_line(std::move(line), truncate_width * static_cast<float>(line_clamp), affix, runs, side);

  const std::string_view text = line.view();
  if (text.empty())
    return uncut(std::move(line), runs);
  const std::size_t last_line = line_clamp - 1;
  const Pixels affix_width = text_width(affix);
  std::size_t line_number = 0;
  Pixels width;
  std::size_t cut = 0;
  std::size_t last_wrap = 0;
  std::size_t last_candidate = 0;
  Pixels last_candidate_width;
  // Plain flags rather than optionals: g++ 12 at -O2 warns falsely about
  // optionals read in this loop.
  bool has_first_non_space = false;
  std::size_t first_non_space = 0;
  bool has_indent = false;
  std::uint32_t indent = 0;
  char32_t previous = 0;

  // `at` is a byte index into the whole text, so the lines before the last are kept too.
  auto cut_here = [&](std::size_t at) -> TruncatedLine {
    std::string result(trim_end_for_affix(text.substr(0, at)));
    std::size_t head = result.size();
    result += affix;
    return {SharedString(result), runs_for_kept_head(runs, head, affix.size())};
  };
  // Begins the line after a newline at `ix`, one byte long. Indent and break candidate are
  // forgotten because they belong to the paragraph just ended.
  auto start_new_line = [&](std::size_t ix) {
    ++line_number;
    last_wrap = ix + 1;
    cut = ix + 1;
    width = Pixels(0);
    last_candidate = 0;
    last_candidate_width = Pixels(0);
    has_first_non_space = false;
    has_indent = false;
    previous = 0;
  };

  for (std::size_t ix = 0; ix < text.size();) {
    utf8::Char c = utf8::char_at(text, ix);
    const std::size_t next = ix + c.length;
    if (c.value == U'\n') {
      // On the last allowed line, a newline forces a cut only if something other than white space
      // follows it.
      if (line_number < last_line || base::unicode::is_blank(text.substr(next))) {
        start_new_line(ix);
        ix = next;
        continue;
      }
      return cut_here(cut);
    }
    const bool space = c.value == U' ';
    // A word character offers a break only after a space, so words stay whole; other characters
    // except the space offer one before themselves. Leading spaces never do.
    const bool candidate = is_word_char(c.value) ? (previous == U' ' && has_first_non_space)
                                                 : (!space && has_first_non_space);
    if (candidate) {
      last_candidate = ix;
      last_candidate_width = width;
    }
    if (!space && !has_first_non_space) {
      has_first_non_space = true;
      first_non_space = ix;
    }
    const Pixels char_width = width_for_char(c.value);
    width += char_width;

    // The test against `last_wrap` leaves at least one character on each line, even when that
    // character is wider than the line.
    if (line_number < last_line && total_cmp(width, truncate_width) > 0 && ix > last_wrap) {
      if (!has_indent && has_first_non_space) {
        has_indent = true;
        // Only spaces precede the first other character, so this byte distance is their number.
        // Each continuation line of the paragraph is then charged the same indent, at most 256
        // spaces.
        indent = std::min<std::uint32_t>(static_cast<std::uint32_t>(first_non_space - last_wrap), 256);
      }
      std::size_t break_at = ix;
      if (last_candidate > last_wrap) {
        break_at = last_candidate;
        // What remains is the text from the break up to and including this character: with width
        // 60 now and 40 at the candidate, the new line starts at 20.
        width -= last_candidate_width;
        last_candidate = 0;
      } else {
        width = char_width;
      }
      if (has_indent)
        width += width_for_char(U' ') * static_cast<float>(indent);
      ++line_number;
      last_wrap = break_at;
      cut = break_at;
    }
    if (line_number >= last_line) {
      // Example with 2 lines of 50, characters and affix 10 wide and letters as word characters:
      // "aaa bbb cccc" wraps before "bbb", the cut advances to 8, and the second c overflows at
      // 60. Trimming the space then leaves "aaa bbb" and the affix.
      if (total_cmp(affix_width + width, truncate_width) <= 0)
        cut = next;
      if (total_cmp(width, truncate_width) > 0)
        return cut_here(cut);
    }
    previous = c.value;
    ix = next;
  }
  return uncut(std::move(line), runs);
}

}  // namespace fendrel
