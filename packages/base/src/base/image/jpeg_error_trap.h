// libjpeg's error handling for decoders that must never accept a damaged
// picture: errors jump back to the caller, warnings that mean missing or
// damaged pixels are errors too, and nothing reaches standard error.
// Include from .cpp files only: it brings in libjpeg's header.
#pragma once

#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which needs FILE and size_t declared

#include <jpeglib.h>

namespace base::image {

// More scans than any encoder writes; a file made of thousands of tiny
// progressive scans would otherwise repaint the whole picture each time.
inline constexpr int k_max_jpeg_scans = 1000;

// One decode's error manager and scan counter. The caller owns it beside its
// jpeg_decompress_struct and calls setjmp(trap.jump) before any libjpeg call
// that can fail; every function that does so keeps only trivially
// destructible locals, so a jump never skips a destructor. After a jump,
// `message` holds libjpeg's text of the failure. Single-sequence.
struct JpegErrorTrap {
  jpeg_error_mgr manager;  // first member: libjpeg hands back its address
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Makes `trap` the error manager of `info`. Call before jpeg_create_decompress,
// then `watch_jpeg_scans` after it.
void install_jpeg_error_trap(jpeg_decompress_struct& info, JpegErrorTrap& trap);

// Fails the decode once it passes k_max_jpeg_scans scans. Call after
// jpeg_create_decompress, which clears the progress monitor.
void watch_jpeg_scans(jpeg_decompress_struct& info, JpegErrorTrap& trap);

// Records libjpeg's current message and jumps to the trap of `common`.
[[noreturn]] void fail_jpeg(j_common_ptr common);

}  // namespace base::image
