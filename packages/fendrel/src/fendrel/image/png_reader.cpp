// PNG through libpng, decoded straight into BGRA.
//
// libpng reports errors by longjmp. The function that calls setjmp keeps its
// state in a struct owned by its caller and has only trivially destructible
// locals, so a jump never skips a destructor.
#include "fendrel/image/decoders.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

namespace fendrel::image_detail {

namespace {

// One PNG decode. libpng's own allocations go through `allocate`, which keeps
// them within what the decode bound leaves once the picture is counted.
struct PngRead {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t offset = 0;
  std::uint64_t in_use = 0;
  std::uint64_t allowance = k_max_decode_bytes;
  png_structp png = nullptr;
  png_infop info = nullptr;
  char message[160] = {};
  bool header_read = false;
  bool too_large = false;
  Picture* picture = nullptr;
  std::vector<png_bytep>* rows = nullptr;
};

// Each block starts with its size so that the release can account for it.
constexpr std::size_t k_block_header = alignof(std::max_align_t);

png_voidp allocate(png_structp png, png_alloc_size_t size) {
  auto* read = static_cast<PngRead*>(png_get_mem_ptr(png));
  if (read->in_use > read->allowance || size > read->allowance - read->in_use)
    return nullptr;
  void* block = std::malloc(k_block_header + size);
  if (block == nullptr)
    return nullptr;
  const std::size_t length = size;
  std::memcpy(block, &length, sizeof length);
  read->in_use += size;
  return static_cast<unsigned char*>(block) + k_block_header;
}

void release(png_structp png, png_voidp pointer) {
  if (pointer == nullptr)
    return;
  auto* read = static_cast<PngRead*>(png_get_mem_ptr(png));
  unsigned char* block = static_cast<unsigned char*>(pointer) - k_block_header;
  std::size_t length = 0;
  std::memcpy(&length, block, sizeof length);
  read->in_use -= length;
  std::free(block);
}

[[noreturn]] void fail(png_structp png, png_const_charp message) {
  auto* read = static_cast<PngRead*>(png_get_error_ptr(png));
  std::snprintf(read->message, sizeof read->message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings are the decoder's business; nothing reaches standard error.
void quiet(png_structp /*png*/, png_const_charp /*message*/) {}

void source(png_structp png, png_bytep out, std::size_t length) {
  auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
  if (length > read->size - read->offset)
    png_error(png, "unexpected end of file");
  std::memcpy(out, read->data + read->offset, length);
  read->offset += length;
}

bool decode(PngRead* read) {
  read->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, read, fail, quiet, read, allocate, release);
  if (read->png == nullptr) {
    std::snprintf(read->message, sizeof read->message, "out of memory");
    return false;
  }
  read->info = png_create_info_struct(read->png);
  if (read->info == nullptr) {
    png_destroy_read_struct(&read->png, nullptr, nullptr);
    std::snprintf(read->message, sizeof read->message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(read->png))) {
    png_destroy_read_struct(&read->png, &read->info, nullptr);
    return false;
  }
  // No cap on the sides beyond the format's own; memory is the bound.
  png_set_user_limits(read->png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_read_fn(read->png, read, source);
  png_read_info(read->png, read->info);
  read->header_read = true;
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
  if (!fits(width, height, 4 + sizeof(png_bytep), read->in_use)) {
    read->too_large = true;
    png_error(read->png, k_too_large.data());
  }
  read->allowance = k_max_decode_bytes - width * height * (4 + sizeof(png_bytep));
  png_bytep exif = nullptr;
  png_uint_32 exif_size = 0;
  if (png_get_eXIf_1(read->png, read->info, &exif_size, &exif) != 0 && exif != nullptr)
    read->picture->orientation = exif_orientation({exif, exif_size});
  read->picture->width = static_cast<std::uint32_t>(width);
  read->picture->height = static_cast<std::uint32_t>(height);
  read->picture->pixels.resize(width * height * 4);
  read->rows->resize(height);
  for (std::uint64_t y = 0; y < height; ++y)
    (*read->rows)[y] = read->picture->pixels.data() + y * width * 4;
  png_read_image(read->png, read->rows->data());
  png_destroy_read_struct(&read->png, &read->info, nullptr);
  return true;
}

}  // namespace

base::Result<Picture> read_png(std::span<const std::uint8_t> bytes) {
  Picture picture;
  std::vector<png_bytep> rows;
  PngRead read;
  read.data = bytes.data();
  read.size = bytes.size();
  read.picture = &picture;
  read.rows = &rows;
  if (!decode(&read))
    return read.header_read && !read.too_large ? decoding_failure(read.message) : creating_failure(read.message);
  return picture;
}

}  // namespace fendrel::image_detail
