// giflib's input callback for a read from memory.
#include "base/image/gif_memory_read.h"

#include <algorithm>
#include <cstring>

namespace base::image {

namespace {

// Lets giflib pull its input from a GifMemorySource, which travels as the file's user data and
// whose offset moves on with each read.
int gif_source(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<GifMemorySource*>(gif->UserData);
  // A negative length counts as 0, and near the end the count shrinks to the bytes left.
  const std::size_t count = std::min(static_cast<std::size_t>(std::max(length, 0)), source->size - source->offset);
  std::memcpy(out, source->data + source->offset, count);
  source->offset += count;
  return static_cast<int>(count);
}

}  // namespace

void GifClose::operator()(GifFileType* gif) const {
  int error = 0;
  DGifCloseFile(gif, &error);
}

GifFile open_gif_read(GifMemorySource& source, int& error) {
  return GifFile(DGifOpen(&source, gif_source, &error));
}

}  // namespace base::image
