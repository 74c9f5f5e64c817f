// A GIF read by giflib from bytes in memory, the same for the engine's
// attachment checks and the UI framework's decoder.
// Include from .cpp files only: it brings in giflib's header.
#pragma once

#include <gif_lib.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace base::image {

// The bytes giflib reads from; `offset` is how far it has read.
struct GifMemorySource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t offset;
};

struct GifClose {
  void operator()(GifFileType* gif) const;
};

using GifFile = std::unique_ptr<GifFileType, GifClose>;

// Opens `source` and reads the logical screen's description; null, with
// giflib's error code in `error`, when that fails. `source` must outlive the
// file.
GifFile open_gif_read(GifMemorySource& source, int& error);

}  // namespace base::image
