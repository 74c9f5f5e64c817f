// Small pieces the rich-text renderers share: reading a data URL, deciding
// where a document image may be loaded from, carrying per-range attributes
// into a window of text, and turning syntax colours into inline highlights.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/platform/image.h"
#include "fendrel/style/highlight.h"
#include "fendrel_base/text/inline_runs.h"

namespace fendrel_base::text {

// A data URL taken apart: the MIME type's essence ("image/png", lower case,
// parameters dropped) and the decoded body. Plain value.
struct DataUrl {
  std::string mime_type;
  std::vector<std::uint8_t> body;

  friend bool operator==(const DataUrl&, const DataUrl&) = default;
};

// Processes `url` the way web browsers read data URLs: the "data:" scheme in
// any case, surrounding white space and any fragment dropped, the MIME type
// before the first comma (text/plain when it is missing or malformed), and
// the body percent-decoded, then decoded as forgiving base64 when the type
// ends in ";base64". None for anything else or a body that does not decode.
std::optional<DataUrl> process_data_url(std::string_view url);

// Forgiving base64: ASCII white space is ignored, one or two trailing "="
// may close a group of four, leftover bits are dropped. None for any other
// character or a length that leaves a single character over.
std::optional<std::vector<std::uint8_t>> forgiving_base64_decode(std::string_view text);

// The encoded image a data URL holds when its MIME type names one of the
// picture formats (or the jpg and tif aliases); none otherwise, and the body
// is then not decoded.
std::optional<fendrel::Image> image_from_data_url(std::string_view url);

// Where a document image's address points, for deciding what may load it.
enum class ImageAddressKind : std::uint8_t {
  // "data:" in any case.
  Data,
  // A local path, or a file: URL without a host (or with "localhost").
  Local,
  // Anything naming another host or scheme: never fetched.
  Remote,
};

struct ImageAddress {
  ImageAddressKind kind = ImageAddressKind::Remote;
  // For a local address: the path, percent-decoded from a file: URL.
  std::string path;
};

// Sorts `url` into the three kinds. A scheme (a letter, then letters,
// digits, "+", "-" or "."; a colon) other than data: and file:, a file: URL
// naming a host, and a "//host" address are remote; text without a scheme
// is a path.
ImageAddress classify_image_address(std::string_view url);

// Whether `path` names a regular file (following links), asked with stat
// alone: nothing is opened, so a FIFO or a device cannot block the caller.
bool is_regular_file(const std::string& path);

// `entries` cut to the window [start, end) and moved so the window starts at
// 0: an entry that does not overlap the window by at least one byte (one
// that only touches it, an empty or an inverted one) is dropped; an inverted
// window keeps nothing. The order is kept and each value copied.
template <class T>
std::vector<std::pair<fendrel::ByteRange, T>> slice_ranges(const std::vector<std::pair<fendrel::ByteRange, T>>& entries,
                                                           std::size_t start, std::size_t end) {
  std::vector<std::pair<fendrel::ByteRange, T>> out;
  for (const auto& [range, value] : entries) {
    const std::size_t a = std::max(range.start, start);
    const std::size_t b = std::min(range.end, end);
    if (a < b)
      out.emplace_back(fendrel::ByteRange{a - start, b - start}, value);
  }
  return out;
}

// The highlights of one measured line [start, end) of a table cell's text,
// in the line's own offsets; the same rule as `slice_ranges`.
std::vector<HighlightEntry> cell_line_highlights(const std::vector<HighlightEntry>& entries, std::size_t start,
                                                 std::size_t end);

// A code block's syntax runs as inline highlights: same ranges, same order,
// no size factor and no font family.
std::vector<HighlightEntry> code_highlights(std::vector<fendrel::HighlightedRange> runs);

}  // namespace fendrel_base::text
