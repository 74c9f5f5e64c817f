// libjpeg's errors and damaging warnings turned into a jump to the caller.
#include "base/image/jpeg_error_trap.h"

#include <jerror.h>

namespace base::image {

namespace {

JpegErrorTrap& trap_of(j_common_ptr common) {
  // The manager is the first member of a standard-layout struct.
  return *reinterpret_cast<JpegErrorTrap*>(common->err);
}

// Warnings that mean pixels are missing or damaged fail the image; libjpeg
// would fill the gap with grey and call the picture complete.
void warn(j_common_ptr common, int level) {
  if (level >= 0)
    return;
  switch (common->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
      fail_jpeg(common);
    default:
      return;
  }
}

void quiet(j_common_ptr /*common*/) {}

void count_scans(j_common_ptr common) {
  if (!common->is_decompressor)
    return;
  if (reinterpret_cast<j_decompress_ptr>(common)->input_scan_number > k_max_jpeg_scans) {
    // Not libjpeg's failure: its last message would name something else.
    JpegErrorTrap& trap = trap_of(common);
    std::snprintf(trap.message, sizeof trap.message, "more than %d scans", k_max_jpeg_scans);
    std::longjmp(trap.jump, 1);
  }
}

}  // namespace

void install_jpeg_error_trap(jpeg_decompress_struct& info, JpegErrorTrap& trap) {
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = fail_jpeg;
  trap.manager.emit_message = warn;
  trap.manager.output_message = quiet;
  trap.message[0] = '\0';
}

void watch_jpeg_scans(jpeg_decompress_struct& info, JpegErrorTrap& trap) {
  trap.progress.progress_monitor = count_scans;
  info.progress = &trap.progress;
}

void fail_jpeg(j_common_ptr common) {
  JpegErrorTrap& trap = trap_of(common);
  (*common->err->format_message)(common, trap.message);
  std::longjmp(trap.jump, 1);
}

}  // namespace base::image
