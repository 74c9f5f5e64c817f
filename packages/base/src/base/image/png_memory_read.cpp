// libpng's memory, input and error callbacks for a read from memory.
#include "base/image/png_memory_read.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace base::image {

namespace {

// Each block starts with its size so that the release can account for it.
constexpr std::size_t k_block_header = alignof(std::max_align_t);

// Returning null reports a failed allocation to libpng, whether the budget or malloc ran out.
png_voidp allocate(png_structp png, png_alloc_size_t size) {
  auto* read = static_cast<PngMemoryRead*>(png_get_mem_ptr(png));
  // The first test guards the subtraction: with 120 in use and the allowance lowered to 100, the
  // unsigned difference would wrap to a huge budget.
  if (read->in_use > read->allowance || size > read->allowance - read->in_use)
    return nullptr;
  void* block = std::malloc(k_block_header + size);
  if (block == nullptr)
    return nullptr;
  const std::size_t length = size;
  std::memcpy(block, &length, sizeof length);
  // Only the requested size is charged, not the header; `release` must subtract the same figure.
  read->in_use += size;
  return static_cast<unsigned char*>(block) + k_block_header;
}

void release(png_structp png, png_voidp pointer) {
  if (pointer == nullptr)
    return;
  auto* read = static_cast<PngMemoryRead*>(png_get_mem_ptr(png));
  // Steps back from the pointer libpng holds to the start of the malloc block, where `allocate`
  // stored the size.
  unsigned char* block = static_cast<unsigned char*>(pointer) - k_block_header;
  std::size_t length = 0;
  std::memcpy(&length, block, sizeof length);
  read->in_use -= length;
  std::free(block);
}

[[noreturn]] void fail(png_structp png, png_const_charp message) {
  auto* read = static_cast<PngMemoryRead*>(png_get_error_ptr(png));
  std::snprintf(read->message, sizeof read->message, "%s", message);
  // The text is copied first, because control does not return here after the jump.
  png_longjmp(png, 1);
}

// Warnings are the decoder's business; nothing reaches standard error.
void quiet(png_structp /*png*/, png_const_charp /*message*/) {}

void source(png_structp png, png_bytep out, std::size_t length) {
  auto* read = static_cast<PngMemoryRead*>(png_get_io_ptr(png));
  // Comparing with the bytes left avoids an overflowing sum. png_error does not return, so the
  // copy below runs only when enough bytes remain.
  if (length > read->size - read->offset)
    png_error(png, "unexpected end of file");
  std::memcpy(out, read->data + read->offset, length);
  read->offset += length;
}

}  // namespace

// libpng keeps the address of `read` for its error, memory and input callbacks, so the struct must
// stay in place until the PNG structs are destroyed.
bool open_png_read(PngMemoryRead& read) {
  read.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &read, fail, quiet, &read, allocate, release);
  if (read.png == nullptr) {
    std::snprintf(read.message, sizeof read.message, "out of memory");
    return false;
  }
  read.info = png_create_info_struct(read.png);
  if (read.info == nullptr) {
    // Also sets `read.png` to null, so the caller has nothing to release.
    png_destroy_read_struct(&read.png, nullptr, nullptr);
    std::snprintf(read.message, sizeof read.message, "out of memory");
    return false;
  }
  png_set_read_fn(read.png, &read, source);
  return true;
}

}  // namespace base::image
