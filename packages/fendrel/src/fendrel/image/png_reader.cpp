// PNG through libpng, decoded straight into BGRA.
//
// libpng reports errors by longjmp. The function that calls setjmp keeps its
// state in a struct owned by its caller and has only trivially destructible
// locals, so a jump never skips a destructor.
#include "fendrel/image/decoders.h"

#include <string>

#include "base/image/png_memory_read.h"

namespace fendrel::image_detail {

namespace {

// One PNG decode. libpng's own allocations stay within what the decode bound
// leaves once the picture is counted.
struct PngRead {
  base::image::PngMemoryRead memory;
  bool header_read = false;
  bool too_large = false;
  // Why the eXIf chunk could not be read, when it could not.
  bool orientation_unreadable = false;
  std::string orientation_cause;
  Picture* picture = nullptr;
  std::vector<png_bytep>* rows = nullptr;
};

bool decode(PngRead* state) {
  base::image::PngMemoryRead* read = &state->memory;
  if (!base::image::open_png_read(*read))
    return false;
  if (setjmp(png_jmpbuf(read->png))) {
    png_destroy_read_struct(&read->png, &read->info, nullptr);
    return false;
  }
  // No cap on the sides beyond the format's own; memory is the bound.
  png_set_user_limits(read->png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(read->png, read->info);
  state->header_read = true;
  const png_byte color = png_get_color_type(read->png, read->info);
  const png_byte depth = png_get_bit_depth(read->png, read->info);
  // Palettes, small depths and tRNS become 8-bit channels with alpha; 16-bit
  // channels are scaled with rounding; grey becomes RGB; no alpha gets an
  // opaque one; the result comes out blue first.
  png_set_expand(read->png);
  if (depth == 16)
    png_set_scale_16(read->png);
  if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(read->png);
  png_set_add_alpha(read->png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(read->png);
  png_set_interlace_handling(read->png);
  png_read_update_info(read->png, read->info);
  const std::uint64_t width = png_get_image_width(read->png, read->info);
  const std::uint64_t height = png_get_image_height(read->png, read->info);
  if (png_get_rowbytes(read->png, read->info) != width * 4)
    png_error(read->png, "unexpected row layout");
  png_bytep exif = nullptr;
  png_uint_32 exif_size = 0;
  if (png_get_eXIf_1(read->png, read->info, &exif_size, &exif) != 0 && exif != nullptr) {
    std::expected<std::uint16_t, std::string> orientation = exif_orientation({exif, exif_size});
    if (orientation) {
      state->picture->orientation = *orientation;
    } else {
      // Kept in the caller's state: the jump below must leave no string
      // of this frame behind.
      state->orientation_unreadable = true;
      state->orientation_cause = std::move(orientation.error());
    }
  }
  if (state->orientation_unreadable)
    png_error(read->png, "unreadable orientation");
  const std::uint64_t turning = turn_bytes(state->picture->orientation, width, height);
  if (!fits(width, height, 4 + sizeof(png_bytep), read->in_use + turning)) {
    state->too_large = true;
    png_error(read->png, k_too_large.data());
  }
  read->allowance = k_max_decode_bytes - width * height * (4 + sizeof(png_bytep)) - turning;
  state->picture->width = static_cast<std::uint32_t>(width);
  state->picture->height = static_cast<std::uint32_t>(height);
  state->picture->pixels.resize(width * height * 4);
  state->rows->resize(height);
  for (std::uint64_t y = 0; y < height; ++y)
    (*state->rows)[y] = state->picture->pixels.data() + y * width * 4;
  png_read_image(read->png, state->rows->data());
  png_destroy_read_struct(&read->png, &read->info, nullptr);
  return true;
}

}  // namespace

base::Result<Picture> read_png(std::span<const std::uint8_t> bytes) {
  Picture picture;
  std::vector<png_bytep> rows;
  PngRead read;
  read.memory.data = bytes.data();
  read.memory.size = bytes.size();
  read.memory.allowance = k_max_decode_bytes;
  read.picture = &picture;
  read.rows = &rows;
  if (!decode(&read)) {
    if (read.orientation_unreadable)
      return orientation_failure(read.orientation_cause);
    const char* message = read.memory.message;
    return read.header_read && !read.too_large ? decoding_failure(message) : creating_failure(message);
  }
  return picture;
}

}  // namespace fendrel::image_detail
