/*
 * Turns the address of a document image into something the renderer can load, and prepares
 * highlight ranges for drawing. ImageNode::source sorts the address with classify_image_address: a
 * local path is checked on disk, a remote one gives nothing, and a data URL goes to
 * image_from_data_url. That function settles the picture format first and only then has
 * process_data_url decode the body, through percent decoding and, when marked,
 * forgiving_base64_decode. The parsers report failure as an empty optional, and only the node's
 * image cell keeps anything between calls.
 */
#include "fendrel_base/text/utils.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "base/json/reader.h"
#include "fendrel/asset_cache/image_source.h"
#include "fendrel_base/text/document.h"

namespace fendrel_base::text {

namespace {

char utils_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is lowered, so `prefix` must already be lower case; an upper-case letter in it would
// never match.
bool utils_starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (utils_lower(text[i]) != prefix[i])
      return false;
  return true;
}

bool utils_is_ascii_whitespace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool utils_is_http_whitespace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The result is a view into the same characters, so the string behind `text` must outlive it.
std::string_view utils_strip(std::string_view text, bool (*strip)(char)) {
  while (!text.empty() && strip(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && strip(text.back()))
    text.remove_suffix(1);
  return text;
}

bool utils_is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool utils_is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool utils_is_token(std::string_view text) { return !text.empty() && std::ranges::all_of(text, utils_is_token_char); }

// A "%" without two hex digits after it stays as it is, so "100%" comes back unchanged. Decoded
// bytes are not scanned again: "%2541" becomes "%41", not "A".
std::string utils_percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && base::json::hex_value(text[i + 1]) >= 0 &&
        base::json::hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(base::json::hex_value(text[i + 1]) * 16 + base::json::hex_value(text[i + 2])));
      i += 2;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// The essence of a MIME type, or none when it does not parse.
std::optional<std::string> utils_mime_essence(std::string_view text) {
  text = utils_strip(text, utils_is_http_whitespace);
  // The first slash may lie inside a parameter, as in "text;a=b/c". The type is then "text;a=b",
  // which the token check below rejects because of the ";" and "=".
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos)
    return std::nullopt;
  const std::string_view type = text.substr(0, slash);
  std::string_view subtype = text.substr(slash + 1);
  subtype = subtype.substr(0, subtype.find(';'));
  while (!subtype.empty() && utils_is_http_whitespace(subtype.back()))
    subtype.remove_suffix(1);
  if (!utils_is_token(type) || !utils_is_token(subtype))
    return std::nullopt;
  std::string out;
  for (char c : type)
    out.push_back(utils_lower(c));
  out.push_back('/');
  for (char c : subtype)
    out.push_back(utils_lower(c));
  return out;
}

// Padding gets -1 like any foreign character, so "=" has to be removed before the digits are read.
int utils_base64_value(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

// The URL as URL parsing leaves it for the data URL reader: leading and
// trailing C0 controls and spaces gone, tabs and line breaks removed, and
// the fragment cut off.
std::string utils_url_for_data(std::string_view url) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
  // stripped as if they were controls.
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20)
    url.remove_prefix(1);
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20)
    url.remove_suffix(1);
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    // This runs before percent decoding, so an escaped "%23" stays in the body while a bare "#"
    // ends the URL.
    if (c == '#')
      break;
    if (c != '\t' && c != '\n' && c != '\r')
      out.push_back(c);
  }
  return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> forgiving_base64_decode(std::string_view text) {
  std::string data;
  data.reserve(text.size());
  for (char c : text)
    if (!utils_is_ascii_whitespace(c))
      data.push_back(c);
  // Padding is taken off only when it completes a group of four. "QQ=" has three characters, keeps
  // its "=", and fails in the loop below.
  if (data.size() % 4 == 0) {
    if (data.ends_with("=="))
      data.resize(data.size() - 2);
    else if (data.ends_with("="))
      data.resize(data.size() - 1);
  }
  // One character left over carries six bits, too few for a byte.
  if (data.size() % 4 == 1)
    return std::nullopt;
  std::vector<std::uint8_t> out;
  // An upper bound: two or three characters after the last full group add one or two bytes.
  out.reserve(data.size() / 4 * 3 + 2);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : data) {
    const int value = utils_base64_value(c);
    if (value < 0)
      return std::nullopt;
    // `bits` counts the low bits of `buffer` not yet written; older ones may shift out at the top
    // unharmed. For "QQ==", both Q are 16, so the buffer is 16 * 64 + 16 = 1040 with 12 bits.
    // Shifting by 4 gives 65, the byte "A", and the last 4 bits are dropped.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xff));
    }
  }
  return out;
}

std::optional<DataUrl> process_data_url(std::string_view url_text) {
  const std::string url = utils_url_for_data(url_text);
  if (!utils_starts_with_ignoring_case(url, "data:"))
    return std::nullopt;
  // `input` points into `url`, which therefore has to stay alive and unchanged until the body is
  // copied out.
  std::string_view input = utils_strip(std::string_view(url).substr(5), utils_is_ascii_whitespace);
  const std::size_t comma = input.find(',');
  if (comma == std::string_view::npos)
    return std::nullopt;
  std::string mime(utils_strip(input.substr(0, comma), utils_is_ascii_whitespace));
  // Percent decoding comes before base64, so padding written as "%3D" counts as "=".
  std::string body = utils_percent_decode(input.substr(comma + 1));

  DataUrl out;
  // ";base64" closes the type, with any spaces before the word.
  bool base64 = false;
  // The length check keeps the subtraction from wrapping. In "image/png; base64" the word starts
  // at 11, the space moves `at` to 10, and the ";" at 9 confirms the marker, leaving "image/png".
  // Without a ";" the word is no marker and the body stays as percent-decoded.
  if (mime.size() >= 6) {
    std::string tail = mime.substr(mime.size() - 6);
    std::ranges::transform(tail, tail.begin(), utils_lower);
    if (tail == "base64") {
      std::size_t at = mime.size() - 6;
      while (at > 0 && mime[at - 1] == ' ')
        --at;
      if (at > 0 && mime[at - 1] == ';') {
        base64 = true;
        mime.resize(at - 1);
      }
    }
  }
  if (base64) {
    std::optional<std::vector<std::uint8_t>> decoded = forgiving_base64_decode(body);
    if (!decoded)
      return std::nullopt;
    out.body = std::move(*decoded);
  } else {
    out.body.assign(body.begin(), body.end());
  }
  if (mime.starts_with(';'))
    mime = "text/plain" + mime;
  out.mime_type = utils_mime_essence(mime).value_or("text/plain");
  return out;
}

std::optional<fendrel::Image> image_from_data_url(std::string_view url_text) {
  // The type is read first so that a body of an unsupported type is never
  // decoded.
  const std::string url = utils_url_for_data(url_text);
  if (!utils_starts_with_ignoring_case(url, "data:"))
    return std::nullopt;
  std::string_view input = utils_strip(std::string_view(url).substr(5), utils_is_ascii_whitespace);
  const std::size_t comma = input.find(',');
  if (comma == std::string_view::npos)
    return std::nullopt;
  std::string_view mime = utils_strip(input.substr(0, comma), utils_is_ascii_whitespace);
  const std::optional<std::string> essence = utils_mime_essence(mime);
  if (!essence)
    return std::nullopt;
  const std::optional<fendrel::ImageFormat> format = fendrel::image_format_from_mime_type(*essence);
  if (!format)
    return std::nullopt;
  std::optional<DataUrl> data = process_data_url(url);
  // process_data_url falls back to text/plain for a type it cannot parse, so its answer must agree
  // with the essence that chose the format.
  if (!data || data->mime_type != *essence)
    return std::nullopt;
  return fendrel::Image(*format, std::move(data->body));
}

ImageAddress classify_image_address(std::string_view url) {
  if (utils_starts_with_ignoring_case(utils_strip(url, utils_is_ascii_whitespace), "data:"))
    return {ImageAddressKind::Data, {}};
  // Checked before the scheme search, which would find no scheme here and take the address for a
  // local path.
  if (url.starts_with("//") || url.starts_with("\\\\"))
    return {ImageAddressKind::Remote, {}};
  // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  std::size_t scheme_end = 0;
  // `scheme_end` stays 0 when no scheme is found; a real one ends at 1 or later because it needs a
  // letter first. "a/b:c.png" stops at the slash and is a path, while "C:/a.png" reads as scheme
  // "C" and is remote.
  if (!url.empty() && ((url[0] >= 'a' && url[0] <= 'z') || (url[0] >= 'A' && url[0] <= 'Z'))) {
    std::size_t i = 1;
    while (i < url.size() && utils_is_scheme_char(url[i]))
      ++i;
    if (i < url.size() && url[i] == ':')
      scheme_end = i;
  }
  if (scheme_end == 0)
    return {ImageAddressKind::Local, std::string(url)};
  if (!utils_starts_with_ignoring_case(url, "file:"))
    return {ImageAddressKind::Remote, {}};
  std::string_view rest = url.substr(5);
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    // The length test makes this an exact match, so a longer host that merely begins with
    // "localhost" stays remote.
    if (!host.empty() && !(host.size() == 9 && utils_starts_with_ignoring_case(host, "localhost")))
      return {ImageAddressKind::Remote, {}};
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (rest.empty())
    return {ImageAddressKind::Remote, {}};
  return {ImageAddressKind::Local, utils_percent_decode(rest)};
}

bool is_regular_file(const std::string& path) {
  // c_str() would end at an embedded NUL, which "%00" in a file: URL can produce, and stat would
  // then examine a different, shorter path.
  if (path.empty() || path.find('\0') != std::string::npos)
    return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// For the line [5, 10), an entry at [2, 8) becomes [0, 3).
std::vector<HighlightEntry> cell_line_highlights(const std::vector<HighlightEntry>& entries, std::size_t start,
                                                 std::size_t end) {
  return slice_ranges(entries, start, end);
}

std::vector<HighlightEntry> code_highlights(std::vector<fendrel::HighlightedRange> runs) {
  std::vector<HighlightEntry> out;
  out.reserve(runs.size());
  // `runs` is taken by value, so each style can be moved out rather than copied.
  for (fendrel::HighlightedRange& run : runs)
    out.emplace_back(run.range, InlineHighlight{std::move(run.style), std::nullopt, std::nullopt});
  return out;
}

std::optional<fendrel::ImageSource> ImageNode::source() const {
  const ImageAddress address = classify_image_address(url.view());
  switch (address.kind) {
    case ImageAddressKind::Data: {
      using SharedImage = std::shared_ptr<const fendrel::Image>;
      // A body that cannot be used yields a null pointer, turned into an empty result below.
      SharedImage decoded = image->get_or_init([&]() -> SharedImage {
        std::optional<fendrel::Image> made = image_from_data_url(url.view());
        if (!made)
          return nullptr;
        return std::make_shared<const fendrel::Image>(std::move(*made));
      });
      if (!decoded)
        return std::nullopt;
      return fendrel::ImageSource(std::move(decoded));
    }
    case ImageAddressKind::Local:
      // Asked on every call: a file written after the document was read
      // shows once it exists.
      if (!is_regular_file(address.path))
        return std::nullopt;
      return fendrel::ImageSource(fendrel::Resource::path(address.path));
    case ImageAddressKind::Remote:
      return std::nullopt;
  }
  // Reached only if `kind` holds a value outside the enumerators.
  return std::nullopt;
}

}  // namespace fendrel_base::text
