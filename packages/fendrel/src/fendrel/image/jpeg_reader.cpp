// JPEG through libjpeg-turbo, decoded straight into BGRA (CMYK converted).
//
// libjpeg reports errors by longjmp: the function that calls setjmp keeps its
// state in a struct owned by its caller and has only trivially destructible
// locals, so a jump never skips a destructor.
#include "fendrel/image/decoders.h"

#include "base/image/jpeg_error_trap.h"

#include <cstring>

namespace fendrel::image_detail {

namespace {

struct JpegRead {
  jpeg_decompress_struct info;
  base::image::JpegErrorTrap trap;
  const std::uint8_t* data;
  unsigned long size;
  bool header_read;
  bool too_large;
  // Why the EXIF segment could not be read, when it could not.
  bool orientation_unreadable;
  std::string* orientation_cause;
  Picture* picture;
  std::vector<std::uint8_t>* cmyk_row;
};

std::expected<std::uint16_t, std::string> orientation_of(jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
    if (marker->marker != JPEG_APP0 + 1 || marker->data_length < 6)
      continue;
    if (std::memcmp(marker->data, "Exif\0\0", 6) == 0)
      return exif_orientation({marker->data + 6, marker->data_length - 6});
  }
  return 1;
}

// Whether the header's EXIF segment names an orientation that can be read;
// sets it. A function of its own, so that no string lives in the frame that
// libjpeg's errors jump out of.
bool read_orientation(JpegRead* read) {
  std::expected<std::uint16_t, std::string> orientation = orientation_of(read->info);
  if (!orientation) {
    read->orientation_unreadable = true;
    *read->orientation_cause = std::move(orientation.error());
    return false;
  }
  read->picture->orientation = *orientation;
  return true;
}

bool decode(JpegRead* read) {
  base::image::install_jpeg_error_trap(read->info, read->trap);
  if (setjmp(read->trap.jump)) {
    jpeg_destroy_decompress(&read->info);
    return false;
  }
  jpeg_create_decompress(&read->info);
  base::image::watch_jpeg_scans(read->info, read->trap);
  jpeg_mem_src(&read->info, read->data, read->size);
  jpeg_save_markers(&read->info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&read->info, TRUE);
  read->header_read = true;
  if (!read_orientation(read)) {
    jpeg_destroy_decompress(&read->info);
    return false;
  }
  // Adobe's CMYK and YCCK files come out as CMYK and are converted below;
  // everything else libjpeg-turbo writes as BGRA itself.
  const bool cmyk = read->info.jpeg_color_space == JCS_CMYK || read->info.jpeg_color_space == JCS_YCCK;
  read->info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_calc_output_dimensions(&read->info);
  const std::uint64_t width = read->info.output_width;
  const std::uint64_t height = read->info.output_height;
  const std::uint64_t turning = turn_bytes(read->picture->orientation, width, height);
  if (!fits(width, height, 4, (cmyk ? width * 4 : 0) + turning)) {
    read->too_large = true;
    jpeg_destroy_decompress(&read->info);
    return false;
  }
  // Whole-picture coefficient buffers (progressive files) must fit in what
  // the picture leaves; libjpeg has no backing store and fails instead.
  read->info.mem->max_memory_to_use = static_cast<long>(k_max_decode_bytes - width * height * 4 - turning);
  jpeg_start_decompress(&read->info);
  read->picture->width = static_cast<std::uint32_t>(width);
  read->picture->height = static_cast<std::uint32_t>(height);
  read->picture->pixels.resize(width * height * 4);
  if (cmyk)
    read->cmyk_row->resize(width * 4);
  while (read->info.output_scanline < read->info.output_height) {
    std::uint8_t* out = read->picture->pixels.data() + std::uint64_t{read->info.output_scanline} * width * 4;
    JSAMPROW row = cmyk ? read->cmyk_row->data() : out;
    if (jpeg_read_scanlines(&read->info, &row, 1) != 1) {
      std::snprintf(read->trap.message, sizeof read->trap.message, "no scanline");
      jpeg_destroy_decompress(&read->info);
      return false;
    }
    if (cmyk) {
      // Adobe writes the inks inverted: 255 is no ink.
      const bool inverted = read->info.saw_Adobe_marker;
      for (std::uint64_t x = 0; x < width; ++x) {
        const std::uint8_t* in = read->cmyk_row->data() + x * 4;
        auto ink = [&](int i) { return inverted ? in[i] : 255 - in[i]; };
        const unsigned k = static_cast<unsigned>(ink(3));
        out[x * 4 + 0] = static_cast<std::uint8_t>(static_cast<unsigned>(ink(2)) * k / 255);
        out[x * 4 + 1] = static_cast<std::uint8_t>(static_cast<unsigned>(ink(1)) * k / 255);
        out[x * 4 + 2] = static_cast<std::uint8_t>(static_cast<unsigned>(ink(0)) * k / 255);
        out[x * 4 + 3] = 255;
      }
    }
  }
  jpeg_finish_decompress(&read->info);
  jpeg_destroy_decompress(&read->info);
  return true;
}

}  // namespace

base::Result<Picture> read_jpeg(std::span<const std::uint8_t> bytes) {
  Picture picture;
  std::vector<std::uint8_t> cmyk_row;
  std::string orientation_cause;
  // Zeroed, so that a failure inside jpeg_create_decompress finds no memory
  // manager to release.
  JpegRead read{};
  read.data = bytes.data();
  read.size = static_cast<unsigned long>(bytes.size());
  read.picture = &picture;
  read.cmyk_row = &cmyk_row;
  read.orientation_cause = &orientation_cause;
  if (!decode(&read)) {
    if (read.orientation_unreadable)
      return orientation_failure(orientation_cause);
    if (read.too_large)
      return creating_failure(k_too_large);
    return read.header_read ? decoding_failure(read.trap.message) : creating_failure(read.trap.message);
  }
  return picture;
}

}  // namespace fendrel::image_detail
