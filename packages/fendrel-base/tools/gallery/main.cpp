// fendrel-base-gallery: the base controls in named views, in a window or
// headless into a PNG and an accessibility tree, optionally after a script
// of input.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/bounded_file.h"
#include "base/json/writer.h"
#include "base/result.h"
#include "base/text.h"
#include "fendrel/util/number_text.h"
#include "form_view.h"
#include "gallery_shell.h"
#include "gallery_views.h"

namespace {

using namespace fendrel;
using namespace fendrel_base::gallery;

// The program's own part of the command line; the shell reads the rest.
// Plain value.
struct Options {
  std::optional<std::filesystem::path> text;
  // The form view's `--text NAME=FILE` presets and `--focus NAME`.
  std::vector<std::pair<std::string, std::filesystem::path>> form_texts;
  std::optional<std::string> focus;
  std::optional<std::filesystem::path> html;
  std::optional<std::filesystem::path> markdown;
  // The markdown-fixture view in dark colours.
  bool dark = false;
  std::optional<std::string> stream_command;
  // `--stream FILE --piece N --every MS`.
  std::optional<std::filesystem::path> stream;
  std::optional<std::size_t> piece;
  std::optional<std::uint32_t> every_ms;
  // The markdown-select and input-state views' `--find TEXT`.
  std::optional<std::string> find;
  // The form view's `--fake-language-server`.
  bool fake_language_server = false;
};

bool is_form_input(std::string_view name) {
  return std::ranges::find(k_form_inputs, name) != std::end(k_form_inputs);
}

// The views that read `--text`; the error for any other view names them.
constexpr std::string_view k_text_views[] = {"token-lines", "single-line", "text-area", "code-editor"};
constexpr std::string_view k_text_view_names = "token-lines, single-line, text-area and code-editor views";
// A composer's text is a few kilobytes; a file past this is no such text.
constexpr std::uint64_t k_text_limit = 4 << 20;
// An agent's HTML reply or a saved page: a file past this is no such page.
constexpr std::uint64_t k_html_limit = 32 << 20;
// The same bound for a markdown reply, read whole or streamed.
constexpr std::uint64_t k_markdown_limit = 32 << 20;
// Bounds of `--piece` (bytes) and `--every` (milliseconds).
constexpr std::uint64_t k_piece_limit = 1 << 20;
constexpr std::uint64_t k_every_limit = 60'000;

constexpr std::string_view k_usage =
    "usage: fendrel-base-gallery [--view NAME] [--size WxH] [--scale S] [--text FILE | --text NAME=FILE ...] "
    "[--focus NAME] [--html FILE | --markdown FILE | --stream FILE [--piece N] [--every MS]] [--dark] [--stream-command \"PROGRAM ARGS\"] "
    "[--find TEXT] [--fake-language-server] [--reduce-motion] [--headless [--png OUT.png] [--a11y OUT.json] [--script STEPS] | --list]\n"
    "without --headless the view opens in a window, drawn at the desktop's scale or at --scale;\n"
    "--a11y writes the accessibility tree of the last frame and implies --headless;\n"
    "--script runs input before the last frame is taken (headless only);\n"
    "--reduce-motion turns the user's reduced-motion setting on before the first frame;\n"
    "--text shows the file's text in the token-lines view, its @name mentions as chips, or in the empty input\n"
    "of the single-line, text-area and code-editor views, the caret at its end;\n"
    "in the form view --text NAME=FILE presets the input NAME (single, area, editor or masked) and --focus NAME\n"
    "gives it the focus at start, and --fake-language-server gives its code editor stand-in language sources\n"
    "(word completion, ghost text, code actions, hover, definitions in the same text and one web address,\n"
    "colour literals, keyword colours);\n"
    "--html FILE shows the file as the document-outline view reads it, in place of its sample, and --markdown FILE\n"
    "the same for a markdown file (also in the markdown-fixture view, which --dark draws in dark colours);\n"
    "--stream-command \"PROGRAM ARGS\" runs the program (no shell) and feeds each read of its output to the stream\n"
    "view's text view;\n"
    "--stream FILE feeds a markdown file to the document-outline view's text view in pieces of N bytes (16 unless\n"
    "--piece says) every MS milliseconds (20 unless --every says), streaming on until the last piece;\n"
    "--find TEXT highlights every match of TEXT in the markdown-select view's text and scrolls to the first, and\n"
    "its \"Next\" button goes on to the next (an empty TEXT, or one found nowhere, highlights nothing); in the\n"
    "input-state view it presets the find field of the code editor, whose \"Replace\" and \"Replace all\"\n"
    "buttons replace its current match or every match.\n";

// A decimal count without sign or spaces; none past 64 bits.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// One argument of the program's own, with `value` to take its value: false
// when it is none of them.
base::Result<bool> parse_option(Options& options, std::string_view argument,
                                const std::function<base::Result<std::string_view>()>& value) {
  if (argument == "--text") {
    const std::string_view text = TRY(value());
    const std::size_t equals = text.find('=');
    if (equals != std::string_view::npos && is_form_input(text.substr(0, equals)))
      options.form_texts.emplace_back(std::string(text.substr(0, equals)),
                                      std::filesystem::path(std::string(text.substr(equals + 1))));
    else
      options.text = std::filesystem::path(std::string(text));
  } else if (argument == "--focus") {
    const std::string_view name = TRY(value());
    if (!is_form_input(name))
      return base::failure(fmt::format("--focus names single, area, editor or masked, not {}", name));
    options.focus = std::string(name);
  } else if (argument == "--html") {
    options.html = std::filesystem::path(std::string(TRY(value())));
  } else if (argument == "--stream-command") {
    options.stream_command = std::string(TRY(value()));
  } else if (argument == "--find") {
    options.find = std::string(TRY(value()));
  } else if (argument == "--fake-language-server") {
    options.fake_language_server = true;
  } else if (argument == "--dark") {
    options.dark = true;
  } else if (argument == "--markdown") {
    options.markdown = std::filesystem::path(std::string(TRY(value())));
  } else if (argument == "--stream") {
    options.stream = std::filesystem::path(std::string(TRY(value())));
  } else if (argument == "--piece") {
    const std::string_view text = TRY(value());
    const std::optional<std::uint64_t> piece = parse_count(text);
    if (!piece || *piece == 0 || *piece > k_piece_limit)
      return base::failure(fmt::format("--piece wants a count of bytes from 1 to {}, not {}", k_piece_limit, text));
    options.piece = static_cast<std::size_t>(*piece);
  } else if (argument == "--every") {
    const std::string_view text = TRY(value());
    const std::optional<std::uint64_t> every = parse_count(text);
    if (!every || *every > k_every_limit)
      return base::failure(fmt::format("--every wants milliseconds from 0 to {}, not {}", k_every_limit, text));
    options.every_ms = static_cast<std::uint32_t>(*every);
  } else {
    return false;
  }
  return true;
}

base::Result<void> check_options(const Options& options) {
  if ((options.piece || options.every_ms) && !options.stream)
    return base::failure("--piece and --every go with --stream");
  if ((options.html ? 1 : 0) + (options.markdown ? 1 : 0) + (options.stream ? 1 : 0) > 1)
    return base::failure("--html, --markdown and --stream each give the document-outline view its document; give one");
  return {};
}

// The `--text` file as UTF-8, each byte sequence that is not UTF-8 shown as
// U+FFFD and each line break as a line feed; read through the bounded reader, so a FIFO or a device named there
// cannot stall the program.
base::Result<std::string> read_text_file(const std::filesystem::path& path) {
  base::Result<std::string> bytes = base::read_whole_file(path, k_text_limit);
  if (!bytes)
    return base::failure(fmt::format("cannot read the --text file {}: {}",
                                     base::unicode::escape_controls(path.string()), bytes.error().message));
  // Windows and old Mac line breaks end lines as line feeds do, instead of
  // showing as a control character at each line's end.
  const std::string text = base::json::lossy_utf8(*bytes);
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\r') {
      lines.push_back(text[at]);
      continue;
    }
    lines.push_back('\n');
    if (at + 1 < text.size() && text[at + 1] == '\n')
      ++at;
  }
  return lines;
}

base::Result<GalleryInput> read_input(const Options& options, std::string_view view) {
  GalleryInput input;
  if ((!options.form_texts.empty() || options.focus) && view != "form")
    return base::failure(fmt::format("--text NAME=FILE and --focus are read by the form view only, not by {}",
                                     view));
  for (const auto& [name, path] : options.form_texts)
    input.form_texts[name] = TRY(read_text_file(path));
  input.focus = options.focus;
  if (options.fake_language_server && view != "form")
    return base::failure(fmt::format("--fake-language-server is read by the form view only, not by {}", view));
  input.fake_language_server = options.fake_language_server;
  if (options.html) {
    if (view != "document-outline")
      return base::failure(fmt::format("--html is read by the document-outline view only, not by {}", view));
    // The reader takes any bytes: what is not UTF-8 shows as U+FFFD.
    base::Result<std::string> bytes = base::read_whole_file(*options.html, k_html_limit);
    if (!bytes)
      return base::failure(fmt::format("cannot read the --html file {}: {}",
                                       base::unicode::escape_controls(options.html->string()), bytes.error().message));
    input.html = std::move(*bytes);
  }
  if (options.dark && view != "markdown-fixture")
    return base::failure(fmt::format("--dark is read by the markdown-fixture view only, not by {}", view));
  input.dark = options.dark;
  if (options.stream_command && view != "stream")
    return base::failure(fmt::format("--stream-command is read by the stream view only, not by {}", view));
  input.stream_command = options.stream_command;
  if (options.find && view != "markdown-select" && view != "input-state")
    return base::failure(
        fmt::format("--find is read by the markdown-select and input-state views only, not by {}", view));
  input.find = options.find;
  for (const auto& [flag, path] :
       {std::pair{"--markdown", &options.markdown}, std::pair{"--stream", &options.stream}}) {
    if (!*path)
      continue;
    if (path == &options.markdown && view != "document-outline" && view != "markdown-fixture")
      return base::failure(fmt::format("--markdown is read by the document-outline and markdown-fixture views only, "
                                       "not by {}",
                                       view));
    if (path == &options.stream && view != "document-outline")
      return base::failure(fmt::format("{} is read by the document-outline view only, not by {}", flag, view));
    // The reader takes any bytes, as for --html.
    base::Result<std::string> bytes = base::read_whole_file(**path, k_markdown_limit);
    if (!bytes)
      return base::failure(fmt::format("cannot read the {} file {}: {}", flag,
                                       base::unicode::escape_controls((*path)->string()), bytes.error().message));
    if (path == &options.markdown) {
      input.markdown = std::move(*bytes);
    } else {
      GalleryInput::Stream stream;
      stream.text = std::move(*bytes);
      stream.piece = options.piece.value_or(stream.piece);
      stream.every_ms = options.every_ms.value_or(stream.every_ms);
      input.stream = std::move(stream);
    }
  }
  if (!options.text)
    return input;
  if (std::ranges::find(k_text_views, view) == std::end(k_text_views))
    return base::failure(fmt::format("--text is read by the {} only, not by {}", k_text_view_names, view));
  input.text = TRY(read_text_file(*options.text));
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  GalleryInput input;
  GalleryShell shell = base_gallery_shell(input);
  shell.usage = std::string(k_usage);
  shell.parse_option = [&options](std::string_view argument,
                                  const std::function<base::Result<std::string_view>()>& value) {
    return parse_option(options, argument, value);
  };
  shell.check_options = [&options] { return check_options(options); };
  shell.prepare = [&](const GalleryView& view) -> base::Result<void> {
    input = TRY(read_input(options, view.name));
    return {};
  };
  return gallery_main(shell, argc, argv);
}
