// A PNG read by libpng from bytes in memory, with libpng's own allocations
// kept within a budget and its errors turned into a jump back to the caller,
// the same for the engine's attachment checks and the UI framework's decoder.
// Include from .cpp files only: it brings in libpng's header.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>

namespace base::image {

// One decode's state. The caller owns it (or a struct that holds it) and
// calls setjmp(png_jmpbuf(read.png)) after `open_png_read` and before any
// libpng call that can fail; every function that does so keeps only trivially
// destructible locals, so a jump never skips a destructor. Single-sequence.
struct PngMemoryRead {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t offset = 0;
  // libpng's allocations fail once they would pass `allowance`; the caller
  // lowers it by the picture's own size once the header is known.
  std::uint64_t in_use = 0;
  std::uint64_t allowance = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  // libpng's text of the failure after a jump, or "out of memory" when
  // `open_png_read` fails.
  char message[160] = {};
};

// Creates `read.png` and `read.info`, reading from `read.data` through
// `read.size`; warnings are dropped, and reading past the end is an error
// ("unexpected end of file"). False, with both null, when libpng cannot
// allocate them. Release with png_destroy_read_struct(&read.png, &read.info, nullptr).
bool open_png_read(PngMemoryRead& read);

}  // namespace base::image
