// The gallery's highlight check of one file in one catalogue language.
#include "highlight_file.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "base/bounded_file.h"
#include "base/json/writer.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_component/highlighter/highlighter.h"
#include "fendrel_component/highlighter/theme.h"

namespace fendrel_component::tools {

namespace {

// tree-sitter reads at most 4 GiB; far less is any source file.
constexpr std::uint64_t k_highlight_file_limit = 256ull * 1024 * 1024;

// `bytes` with every byte that starts no valid UTF-8 sequence replaced by
// U+FFFD.
std::string highlight_repair_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    // The lead byte alone gives the length to try; the bytes after it are checked below, together
    // with it.
    const std::size_t length = fendrel_base::input::utf8::sequence_length(static_cast<unsigned char>(bytes[at]));
    // The length test comes first, so a sequence cut off by the end of the text is not taken as
    // whole: with length 2 at the last of 5 bytes, 4 + 2 > 5 and the byte is replaced.
    if (at + length <= bytes.size() && base::json::valid_utf8(bytes.substr(at, length))) {
      out.append(bytes.substr(at, length));
      at += length;
    } else {
      // These three bytes are U+FFFD in UTF-8. Stepping on by one byte, not by `length`, gives the
      // next byte its own try, so a stray lead byte does not swallow the good character after it.
      out.append("\xEF\xBF\xBD");
      ++at;
    }
  }
  return out;
}

// Eight hex digits in the order red, green, blue, alpha. A channel of 0.5 gives 127.5, which
// lround takes to 128, written as 80; the clamp keeps each channel to two digits.
std::string highlight_hex(const fendrel::Hsla& color) {
  const fendrel::Rgba rgba = color.to_rgba();
  const auto channel = [](float value) {
    return static_cast<unsigned>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
  };
  return fmt::format("#{:02x}{:02x}{:02x}{:02x}", channel(rgba.r), channel(rgba.g), channel(rgba.b), channel(rgba.a));
}

}  // namespace

int highlight_file_main(std::string_view language, std::string_view path, std::ostream& out, std::ostream& err) {
  highlighter::LanguageRegistry& registry = highlighter::LanguageRegistry::singleton();
  const std::optional<highlighter::registry::LanguageConfig> config = registry.language(language);
  // Compared on the name in the config, not on the argument, so an alias gives the same answer. An
  // unknown language has no config, leaves this false and gets its message from the parser lookup
  // below.
  const bool lines_only = config && (config->name.view() == "diff" || config->name.view() == "text");
  if (!lines_only) {
    // Asked for its error alone: the highlighter further down is created from the language name
    // and does not take this parser.
    base::Result<highlighter::ParserAndGrammar> made = registry.parser(language);
    if (!made) {
      err << "fendrel-component-gallery: " << made.error().message << "\n";
      return 1;
    }
  }
  const std::string file(path);
  const base::Result<std::string> bytes = base::read_whole_file(std::filesystem::path(file), k_highlight_file_limit);
  if (!bytes) {
    err << file << ": " << bytes.error().message << "\n";
    return 1;
  }
  // One replaced byte becomes three, so each one moves the offsets after it two further on than in
  // the file.
  const fendrel_base::input::Rope text(highlight_repair_utf8(*bytes));
  highlighter::SyntaxHighlighter highlighter = highlighter::SyntaxHighlighter::create(language);
  if (!highlighter.update_edits({}, text)) {
    err << file << ": the parse stopped\n";
    return 1;
  }
  const highlighter::HighlightThemeResolver resolver(highlighter::HighlightTheme::default_light());
  // The range spans the whole repaired text. The JSON is put together by hand, which needs no
  // escaping because the colour holds nothing but # and hex digits.
  for (const fendrel::HighlightedRange& segment : highlighter.styles({0, text.len()}, resolver)) {
    out << "{\"start\":" << segment.range.start << ",\"end\":" << segment.range.end << ",\"color\":"
        << (segment.style.color ? "\"" + highlight_hex(*segment.style.color) + "\"" : std::string("null")) << "}\n";
  }
  return 0;
}

}  // namespace fendrel_component::tools
