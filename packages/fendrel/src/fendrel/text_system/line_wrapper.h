// Measuring characters of one font at one size, finding where a line breaks
// at a width, and cutting lines that do not fit (truncation.cpp). Characters
// are measured one at a time, so kerning and joining play no part.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "fendrel/geometry/pixels.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel/text_system/truncation.h"

namespace fendrel {

// One part of a line given to `wrap_line`: text, or an inline object that is
// never broken and stands for `len` bytes of the caller's text. Plain value.
struct WrapFragment {
  enum class Kind : std::uint8_t { Text, Inline };

  Kind kind = Kind::Text;
  std::string_view text;
  Pixels width;
  std::size_t len = 0;

  static WrapFragment from_text(std::string_view text) { return {Kind::Text, text, Pixels(0), 0}; }
  static WrapFragment inline_object(Pixels width, std::size_t len) { return {Kind::Inline, {}, width, len}; }
};

// A break found by `wrap_line`: the byte index at which the next line begins
// and the number of space widths (0 to 256) by which it is indented.
// Plain value.
struct Boundary {
  std::size_t index = 0;
  std::uint32_t indent = 0;

  friend bool operator==(const Boundary&, const Boundary&) = default;
};

class LineWrapper;

// The breaks of one line, found lazily, in increasing index order. Borrows
// the wrapper and the fragments until it is dropped; once it has ended it
// yields nothing more.
// Threading: used by the wrapper's holder alone.
class WrapLineSequence {
 public:
  WrapLineSequence(LineWrapper& wrapper, std::span<const WrapFragment> fragments, Pixels wrap_width)
      : m_wrapper(wrapper), m_fragments(fragments), m_wrap_width(wrap_width) {}

  std::optional<Boundary> next();
  // Every remaining boundary.
  std::vector<Boundary> collect();

 private:
  LineWrapper& m_wrapper;
  std::span<const WrapFragment> m_fragments;
  Pixels m_wrap_width;
  // Where the walk stands: the fragment and the byte within it.
  std::size_t m_fragment = 0;
  std::size_t m_offset = 0;
  // The wrapping state.
  Pixels m_width;
  std::size_t m_index = 0;
  std::optional<std::size_t> m_first_non_space;
  std::optional<std::uint32_t> m_indent;
  std::size_t m_last_candidate_index = 0;
  Pixels m_last_candidate_width;
  std::size_t m_last_wrap_index = 0;
  char32_t m_previous = 0;
};

// Threading: one holder at a time (a handle while lent, else the text
// system's pool); its caches need no lock.
class LineWrapper {
 public:
  // `text_system` must outlive the wrapper; the pool and the handles that
  // lend it guarantee that.
  LineWrapper(TextSystem& text_system, FontId font_id, Pixels font_size)
      : m_text_system(&text_system), m_font_id(font_id), m_font_size(font_size) {}

  FontId font_id() const { return m_font_id; }
  Pixels font_size() const { return m_font_size; }

  // Whether a character belongs to a word, so that no line breaks before it
  // when it follows another character. Depends on the character alone.
  static bool is_word_char(char32_t character);

  // The character's width in the wrapper's font and size, measured once.
  Pixels width_for_char(char32_t character);

  // The breaks of a line of fragments at `wrap_width`.
  WrapLineSequence wrap_line(std::span<const WrapFragment> fragments, Pixels wrap_width) {
    return WrapLineSequence(*this, fragments, wrap_width);
  }

  // Truncation (truncation.cpp) ----------------------------------------------

  // `line` cut at `side` so that it and `affix` fit `truncate_width`.
  TruncatedLine truncate_line(SharedString line, Pixels truncate_width, std::string_view affix,
                              std::span<const TextRun> runs, TruncateSide side);
  // Where `End` and `Start` cut; `Middle` answers (false, length) unmeasured.
  TruncationPoint should_truncate_line(std::string_view line, Pixels truncate_width, std::string_view affix,
                                       TruncateSide side);
  // `line` cut so that it fits `line_clamp` lines of `truncate_width`.
  TruncatedLine truncate_wrapped_line(SharedString line, std::size_t line_clamp, std::string_view affix,
                                      Pixels truncate_width, std::span<const TextRun> runs, TruncateSide side);

 private:
  Pixels text_width(std::string_view text);

  TextSystem* m_text_system;
  FontId m_font_id;
  Pixels m_font_size;
  std::array<std::optional<Pixels>, 128> m_ascii_widths{};
  std::unordered_map<char32_t, Pixels> m_other_widths;
};

// A wrapper lent from the text system's pool; dropping the handle returns it.
// Threading: used by its holder alone (may be dropped on any thread).
class LineWrapperHandle {
 public:
  LineWrapperHandle(std::unique_ptr<LineWrapper> wrapper, std::shared_ptr<TextSystem> text_system)
      : m_wrapper(std::move(wrapper)), m_text_system(std::move(text_system)) {}
  LineWrapperHandle(LineWrapperHandle&&) noexcept = default;
  LineWrapperHandle& operator=(LineWrapperHandle&& other) noexcept;
  LineWrapperHandle(const LineWrapperHandle&) = delete;
  LineWrapperHandle& operator=(const LineWrapperHandle&) = delete;
  ~LineWrapperHandle() { give_back(); }

  LineWrapper& operator*() const { return *m_wrapper; }
  LineWrapper* operator->() const { return m_wrapper.get(); }

 private:
  void give_back();

  std::unique_ptr<LineWrapper> m_wrapper;
  std::shared_ptr<TextSystem> m_text_system;
};

}  // namespace fendrel
