// Text records written to and read from a folder.
#include "fendrel/window/text_record_file.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

#include <fcntl.h>

#include <fmt/format.h>

#include "base/system.h"

namespace fendrel {

namespace {

constexpr std::string_view k_header = "text-record 1";

// Writes x, y, width, height, each with a space before it, so calls can follow a kind word or one
// another directly. `read_bounds` relies on this order.
void put_bounds(std::string& out, const Bounds<ScaledPixels>& b) {
  fmt::format_to(std::back_inserter(out), " {} {} {} {}", b.origin.x.value(), b.origin.y.value(),
                 b.size.width.value(), b.size.height.value());
}

// The words of one line, split at single spaces.
std::vector<std::string_view> words_of(std::string_view line) {
  // The words are views into `line` and last only as long as its text. Two spaces in a row give an
  // empty word between them, while one trailing space adds none.
  std::vector<std::string_view> words;
  while (!line.empty()) {
    const std::size_t space = line.find(' ');
    words.push_back(line.substr(0, space));
    if (space == std::string_view::npos)
      break;
    line.remove_prefix(space + 1);
  }
  return words;
}

template <class T>
bool read_number(std::string_view word, T& value) {
  // The number must fill the whole word: "12px" stops before `end` and fails, as does an empty
  // word, or "-1" for an unsigned `T`.
  const char* end = word.data() + word.size();
  const auto [at, error] = std::from_chars(word.data(), end, value);
  return error == std::errc() && at == end;
}

// Reads four words starting at `from`; `b` is assigned only once all four have parsed.
bool read_bounds(const std::vector<std::string_view>& words, std::size_t from, Bounds<ScaledPixels>& b) {
  float v[4];
  for (std::size_t i = 0; i < 4; ++i)
    if (from + i >= words.size() || !read_number(words[from + i], v[i]))
      return false;
  b = {{ScaledPixels(v[0]), ScaledPixels(v[1])}, {ScaledPixels(v[2]), ScaledPixels(v[3])}};
  return true;
}

}  // namespace

namespace {

std::optional<std::filesystem::path>& record_folder() {
  // The environment is read once, on the first call through either function below; later changes
  // to the variable go unnoticed, and only `set_text_record_folder` replaces the value.
  static std::optional<std::filesystem::path> folder = []() -> std::optional<std::filesystem::path> {
    const char* value = std::getenv("FENDREL_TEXT_RECORD");
    if (value == nullptr || *value == '\0')
      return std::nullopt;
    return std::filesystem::path(value);
  }();
  return folder;
}

}  // namespace

const std::optional<std::filesystem::path>& text_record_folder() { return record_folder(); }

void set_text_record_folder(std::optional<std::filesystem::path> folder) { record_folder() = std::move(folder); }

std::string format_text_record(const TextRecord& r, std::uint64_t frame, float scale, bool at_rest) {
  std::string out;
  out.reserve(64 + (r.glyphs.size() + r.icons.size()) * 96 + r.covers.size() * 48);
  fmt::format_to(std::back_inserter(out), "{}\nframe {}\nscale {}\nrest {}\n", k_header, frame, scale, at_rest ? 1 : 0);
  // The map has no fixed order, so owner lines of equal records may come in different orders.
  for (const auto& [owner, name] : r.owner_names) {
    std::string shown = name;
    // A line break inside a name would end the owner line early and leave the rest to be parsed as
    // a line of its own. Spaces may stay, since the reader takes everything after the number as
    // the name.
    for (char& c : shown)
      if (c == '\n' || c == '\r')
        c = ' ';
    fmt::format_to(std::back_inserter(out), "owner {} {}\n", owner, shown);
  }
  const auto put_glyph = [&](const char* kind, const PaintedGlyph& g) {
    out += kind;
    put_bounds(out, g.bounds);
    put_bounds(out, g.mask);
    put_bounds(out, g.scroll_mask);
    fmt::format_to(std::back_inserter(out), " {} {} {} {}\n", g.scrolled ? 1 : 0, g.owner, g.sequence,
                   static_cast<unsigned>(g.allowance));
  };
  for (const PaintedGlyph& g : r.glyphs)
    put_glyph("glyph", g);
  for (const PaintedGlyph& g : r.icons)
    put_glyph("icon", g);
  for (const PaintedCover& c : r.covers) {
    out += "cover";
    put_bounds(out, c.bounds);
    fmt::format_to(std::back_inserter(out), " {}\n", c.sequence);
  }
  return out;
}

// Only the header has a fixed place; the other lines may come in any order. A repeated frame,
// scale, rest or owner line overrides the earlier one, and an unknown kind fails the whole parse.
base::Result<SavedTextRecord> parse_text_record(std::string_view text) {
  SavedTextRecord saved;
  TextRecord& r = saved.record;
  std::size_t number = 0;
  bool header = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counts from 1 and includes blank lines, so the number in an error matches the line in the
    // file.
    ++number;
    const auto bad = [&] { return base::failure(fmt::format("line {} of the text record cannot be read: {}", number, line)); };
    if (!header) {
      if (line != k_header)
        return bad();
      header = true;
      continue;
    }
    const std::vector<std::string_view> words = words_of(line);
    // Skips blank lines, and also lines that begin with a space, whose first word is empty.
    if (words.empty() || words[0].empty())
      continue;
    if (words[0] == "frame") {
      if (words.size() != 2 || !read_number(words[1], saved.frame))
        return bad();
    } else if (words[0] == "scale") {
      if (words.size() != 2 || !read_number(words[1], saved.scale))
        return bad();
    } else if (words[0] == "rest") {
      unsigned rest = 0;
      if (words.size() != 2 || !read_number(words[1], rest) || rest > 1)
        return bad();
      saved.at_rest = rest == 1;
    } else if (words[0] == "owner") {
      std::uint32_t owner = 0;
      if (words.size() < 2 || !read_number(words[1], owner))
        return bad();
      // The name is cut from the line, not rejoined from words, so its runs of spaces survive. For
      // "owner 12 row 3" the offset is 5 + 1 + 2 + 1 = 9, which gives "row 3"; "owner 12" alone
      // gives an empty name.
      const std::size_t name_at = words[0].size() + 1 + words[1].size() + 1;
      r.owner_names[owner] = std::string(name_at < line.size() ? line.substr(name_at) : std::string_view());
    } else if (words[0] == "glyph" || words[0] == "icon") {
      PaintedGlyph g;
      unsigned scrolled = 0, allowance = 0;
      // Seventeen words: the kind, three bounds of four (from 1, 5 and 9), then four single
      // numbers. The largest allowance is 3, `Clip` and `Overlap` together.
      if (words.size() != 17 || !read_bounds(words, 1, g.bounds) || !read_bounds(words, 5, g.mask) ||
          !read_bounds(words, 9, g.scroll_mask) || !read_number(words[13], scrolled) ||
          !read_number(words[14], g.owner) || !read_number(words[15], g.sequence) ||
          !read_number(words[16], allowance) || scrolled > 1 || allowance > 3)
        return bad();
      g.scrolled = scrolled == 1;
      g.allowance = static_cast<TextAllowance>(allowance);
      (words[0] == "icon" ? r.icons : r.glyphs).push_back(g);
    } else if (words[0] == "cover") {
      PaintedCover c;
      if (words.size() != 6 || !read_bounds(words, 1, c.bounds) || !read_number(words[5], c.sequence))
        return bad();
      r.covers.push_back(c);
    } else {
      return bad();
    }
  }
  if (!header)
    return base::failure("the text record is empty");
  // The next sequence is not stored in the text, so it is set one past the highest one read: 4 and
  // 9 give 10, and no records give 0.
  std::uint32_t next = 0;
  for (const PaintedGlyph& g : r.glyphs)
    next = std::max(next, g.sequence + 1);
  for (const PaintedGlyph& g : r.icons)
    next = std::max(next, g.sequence + 1);
  for (const PaintedCover& c : r.covers)
    next = std::max(next, c.sequence + 1);
  r.next_sequence = next;
  return saved;
}

base::Result<void> write_text_record(const std::filesystem::path& folder, std::uint64_t window,
                                     const TextRecord& record, std::uint64_t frame, float scale,
                                     bool at_rest) {
  const std::filesystem::path file = folder / fmt::format("window-{}.txt", window);
  // Written beside the final file and then renamed over it, so a reader of `window-N.txt` finds
  // the earlier record or the new one, never a half-written one. A failed write returns before the
  // rename and leaves the earlier record in place.
  const std::filesystem::path aside = folder / fmt::format(".window-{}.txt.new", window);
  {
    // `O_TRUNC` clears what an interrupted write may have left under this name.
    base::system::Fd fd = TRY(base::system::open(aside, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    TRY(base::system::write_all(fd.get(), format_text_record(record, frame, scale, at_rest)));
  }
  return base::system::rename(aside, file);
}

}  // namespace fendrel
