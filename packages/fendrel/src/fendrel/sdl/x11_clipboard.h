// Pictures on the X clipboard. SDL 2 reads only text from a selection, so the
// shell asks the clipboard's owner for an image target over an X connection
// of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fendrel/platform/image.h"

namespace fendrel::sdl {

// Of the targets a selection owner offers (MIME types and X atom names), the
// image format to ask for: the first of the nine formats, in `ImageFormat`'s
// order, that is offered; none when no image type is.
std::optional<ImageFormat> pick_image_target(const std::vector<std::string>& targets);

// Limits of one clipboard read. A picture larger than `max_bytes` is not
// read at all, and an owner that leaves more than `timeout` between two of
// its answers (the targets, the picture, each piece of a large one), or
// takes longer than `total` for all of them, gives nothing; the window is
// never held longer than that.
struct X11ClipboardLimits {
  std::chrono::milliseconds timeout{1000};
  std::chrono::milliseconds total{10000};
  std::size_t max_bytes = 64u << 20;
};

// What the clipboard's owner offers: whether it has text (true when that is
// not known: no owner could be asked), the text itself when it was offered
// as UTF-8 and could be read, and its picture.
struct X11ClipboardOffer {
  bool text = true;
  std::optional<std::string> string;
  std::optional<Image> image;
};

// One connection to the X server, opened on the first read and kept, with a
// hidden window that receives the owner's answers.
//
// Threading: one thread at a time (the shell uses it on the main thread).
class X11Clipboard {
 public:
  // `display_name` is a DISPLAY value; empty for the environment's.
  explicit X11Clipboard(std::string display_name, X11ClipboardLimits limits = {});
  ~X11Clipboard();
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  // What the CLIPBOARD selection's owner offers, with its picture; no
  // picture when it offers none, its owner is `own_owner` (a window of this
  // program, which would have to answer from the thread that is waiting), no
  // server answers, or the owner fails or is too slow. UTF-8 text is read as
  // well, whole, also when the owner hands a large text over in pieces
  // (SDL 2 reads only a text that comes in one piece, and gives nothing for
  // a larger one).
  X11ClipboardOffer read();

  // The X window that owns CLIPBOARD now; 0 when none does or no server
  // answers. Read right after this program wrote the clipboard, it names
  // the window `read_image` must not ask.
  unsigned long clipboard_owner();
  void set_own_owner(unsigned long window) { m_own_owner = window; }

 private:
  struct Connection;

  bool connect();

  std::string m_display_name;
  X11ClipboardLimits m_limits;
  std::unique_ptr<Connection> m_connection;
  bool m_failed = false;
  unsigned long m_own_owner = 0;
};

}  // namespace fendrel::sdl
