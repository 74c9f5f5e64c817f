// GIF through giflib: frames composed onto the logical screen one record at a
// time, so that a broken frame can be skipped and the memory of all frames
// together is counted before each one is kept.
#include "fendrel/image/decoders.h"

#include "base/image/gif_memory_read.h"

#include <fmt/format.h>

#include <algorithm>

namespace fendrel {

namespace {

using namespace image_detail;

std::string gif_error_text(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? text : fmt::format("GIF error {}", code);
}

// Row order of an interlaced frame: four passes over every 8th, 8th, 4th and 2nd row.
std::vector<std::uint32_t> row_order(std::uint32_t height, bool interlaced) {
  std::vector<std::uint32_t> rows;
  rows.reserve(height);
  if (!interlaced) {
    for (std::uint32_t y = 0; y < height; ++y)
      rows.push_back(y);
    return rows;
  }
  constexpr std::uint32_t starts[] = {0, 4, 2, 1};
  constexpr std::uint32_t steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (std::uint32_t y = starts[pass]; y < height; y += steps[pass])
      rows.push_back(y);
  return rows;
}

// Walks a GIF's records, composing each frame onto the canvas and keeping a
// copy of each composed picture; stops after the first frame when
// `first_only`. Single-sequence; one walk per decode.
class GifWalk {
 public:
  explicit GifWalk(const AnimationLimits& limits) : m_limits(limits) {}

  base::Result<AnimationFrames> run(std::span<const std::uint8_t> bytes, bool first_only) {
    base::image::GifMemorySource source{bytes.data(), bytes.size(), 0};
    int error = 0;
    const base::image::GifFile gif = base::image::open_gif_read(source, error);
    if (!gif)
      return base::failure(gif_error_text(error));
    const auto width = static_cast<std::uint64_t>(std::max(gif->SWidth, 0));
    const auto height = static_cast<std::uint64_t>(std::max(gif->SHeight, 0));
    if (width == 0 || height == 0)
      return base::failure("GIF has an empty logical screen");
    // The canvas and the saved canvas of "restore to previous" are the
    // walk's own memory.
    if (!fits(width, height, 8, 0, m_limits.max_bytes))
      return decoding_failure(k_too_large);
    m_width = static_cast<std::uint32_t>(width);
    m_height = static_cast<std::uint32_t>(height);
    m_canvas.assign(width * height * 4, 0);
    AnimationFrames out;
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
        // A file cut after a complete frame only lacks its trailer.
        if (source.offset < source.size || out.frames.empty())
          out.skipped.push_back(gif_error_text(gif->Error));
        break;
      }
      if (type == TERMINATE_RECORD_TYPE)
        break;
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* extension = nullptr;
        if (DGifGetExtension(gif.get(), &code, &extension) == GIF_ERROR) {
          out.skipped.push_back(gif_error_text(gif->Error));
          break;
        }
        if (code == GRAPHICS_EXT_FUNC_CODE && extension != nullptr)
          DGifExtensionToGCB(extension[0], extension + 1, &control);
        while (extension != nullptr) {
          if (DGifGetExtensionNext(gif.get(), &extension) == GIF_ERROR)
            break;
        }
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE) {
        out.skipped.push_back("unexpected record");
        break;
      }
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
        out.skipped.push_back(gif_error_text(gif->Error));
        break;
      }
      auto composed = compose_frame(gif.get(), control);
      const GraphicsControlBlock frame_control = control;
      control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
      if (!composed) {
        out.skipped.push_back(std::move(composed.error().message));
        // Data that cannot be followed leaves the stream at an unknown place.
        if (!m_stream_intact)
          break;
        continue;
      }
      // Counted before the copy, so the bound holds for what is handed out.
      if (out.frames.size() >= m_limits.max_frames)
        return decoding_failure(fmt::format("the animation has more than {} frames", m_limits.max_frames));
      if (m_canvas.size() > m_limits.max_bytes - m_kept_bytes)
        return decoding_failure(
            fmt::format("the frames of the animation need more than {} bytes of memory", m_limits.max_bytes));
      m_kept_bytes += m_canvas.size();
      out.frames.push_back(ImageFrame{.width = m_width,
                                      .height = m_height,
                                      .pixels = m_canvas,
                                      .delay = {static_cast<std::uint32_t>(std::max(frame_control.DelayTime, 0)) * 10, 1},
                                      .left = 0,
                                      .top = 0});
      dispose(gif->Image, frame_control);
      if (first_only)
        break;
    }
    return out;
  }

 private:
  // Reads the frame's rows one at a time and draws each onto the canvas as
  // it comes, so no frame-sized buffer is needed however large the frame
  // claims to be. A frame without colours is read (to keep the stream in
  // step) but not drawn.
  base::Result<void> compose_frame(GifFileType* gif, const GraphicsControlBlock& control) {
    const GifImageDesc& desc = gif->Image;
    const auto fw = static_cast<std::uint32_t>(std::max(desc.Width, 0));
    const auto fh = static_cast<std::uint32_t>(std::max(desc.Height, 0));
    m_stream_intact = true;
    if (fw == 0 || fh == 0) {
      m_stream_intact = false;
      return base::failure("frame size out of range");
    }
    const ColorMapObject* colors = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (colors != nullptr && control.DisposalMode == DISPOSE_PREVIOUS)
      m_previous = m_canvas;
    const std::int64_t left = desc.Left;
    const std::int64_t top = desc.Top;
    m_line.resize(fw);
    for (std::uint32_t y : row_order(fh, desc.Interlace)) {
      if (DGifGetLine(gif, m_line.data(), static_cast<int>(fw)) == GIF_ERROR) {
        m_stream_intact = false;
        return base::failure(gif_error_text(gif->Error));
      }
      const std::int64_t cy = top + y;
      if (colors == nullptr || cy >= m_height)
        continue;
      for (std::uint32_t x = 0; x < fw && left + x < m_width; ++x) {
        const int index = m_line[x];
        if (index == control.TransparentColor || index >= colors->ColorCount)
          continue;
        const GifColorType& color = colors->Colors[index];
        std::uint8_t* pixel =
            m_canvas.data() + (static_cast<std::size_t>(cy) * m_width + static_cast<std::size_t>(left + x)) * 4;
        pixel[0] = color.Blue;
        pixel[1] = color.Green;
        pixel[2] = color.Red;
        pixel[3] = 255;
      }
    }
    if (colors == nullptr)
      return base::failure("frame has no colour table");
    return {};
  }

  // What the frame asked to leave behind for the next one.
  void dispose(const GifImageDesc& desc, const GraphicsControlBlock& control) {
    const std::int64_t left = desc.Left;
    const std::int64_t top = desc.Top;
    const auto fw = static_cast<std::uint32_t>(std::max(desc.Width, 0));
    const auto fh = static_cast<std::uint32_t>(std::max(desc.Height, 0));
    if (control.DisposalMode == DISPOSE_BACKGROUND) {
      for (std::uint32_t y = 0; y < fh && top + y < m_height; ++y) {
        const std::size_t row = static_cast<std::size_t>(top + y) * m_width;
        const std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(left), m_width);
        const std::size_t to = std::min<std::size_t>(static_cast<std::size_t>(left) + fw, m_width);
        std::fill(m_canvas.begin() + static_cast<std::ptrdiff_t>((row + from) * 4),
                  m_canvas.begin() + static_cast<std::ptrdiff_t>((row + to) * 4), 0);
      }
    } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
      m_canvas = std::move(m_previous);
      m_previous.clear();
    }
  }

  AnimationLimits m_limits;
  std::uint32_t m_width = 0;
  std::uint32_t m_height = 0;
  std::vector<std::uint8_t> m_canvas;
  std::vector<std::uint8_t> m_previous;
  std::vector<GifByteType> m_line;
  std::uint64_t m_kept_bytes = 0;
  bool m_stream_intact = true;
};

}  // namespace

base::Result<AnimationFrames> decode_gif_frames(std::span<const std::uint8_t> bytes, const AnimationLimits& limits) {
  return GifWalk(limits).run(bytes, false);
}

namespace image_detail {

base::Result<Picture> read_gif(std::span<const std::uint8_t> bytes) {
  auto walk = GifWalk(AnimationLimits{}).run(bytes, true);
  // Bounds are already worded as decoding failures; giflib's header errors
  // are not yet.
  if (!walk && walk.error().message.starts_with("decoding image: "))
    return std::unexpected(std::move(walk.error()));
  if (!walk)
    return creating_failure(walk.error().message);
  if (walk->frames.empty())
    return decoding_failure(walk->skipped.empty() ? "no frame" : walk->skipped.front());
  ImageFrame& frame = walk->frames.front();
  return Picture{frame.width, frame.height, std::move(frame.pixels), 1};
}

}  // namespace image_detail

}  // namespace fendrel
