// Error texts, lossy UTF-8 and ICU's full lower-casing.
#include "desktop/files/fs/text.h"

#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <unicode/ucasemap.h>

#include "base/json/writer.h"

namespace desktop::files::fs {

std::string os_error(int error_number) {
  return fmt::format("{} (os error {})", std::strerror(error_number), error_number);
}

std::string os_error(const base::Error& error) {
  const std::string_view message = error.message;
  // Only the part after the first ": " is compared. On Linux "open: Permission denied" leaves
  // "Permission denied", which matches number 13 and gives "Permission denied (os error 13)".
  const auto colon = message.find(": ");
  if (colon == std::string_view::npos) return error.message;
  const std::string_view description = message.substr(colon + 2);
  // The layer writes strerror's text; the number is found back from it.
  for (int number = 1; number < 256; ++number)
    if (description == std::strerror(number)) return os_error(number);
  // No number below 256 has this description, so the whole message is kept, prefix included.
  return error.message;
}

std::string lossy(std::string_view bytes) {
  return base::json::valid_utf8(bytes) ? std::string(bytes) : base::json::lossy_utf8(bytes);
}

std::string lossy(const std::filesystem::path& path) { return lossy(std::string_view(path.native())); }

namespace {

struct CaseMapCloser {
  void operator()(UCaseMap* map) const noexcept { ucasemap_close(map); }
};

}  // namespace

std::string lower(std::string_view text) {
  bool ascii = true;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  // One map per thread: opening one costs more than lower-casing a name.
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
  if (!map) return std::string(text);
  const std::string valid = lossy(text);
  // Lower-casing can lengthen text: "İ" takes two bytes and "i̇" three. The 8 spare bytes absorb a
  // few such cases without a second call.
  std::string out(valid.size() + 8, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // ICU does nothing when it is handed a failed status, so the overflow of the first attempt has
    // to be cleared.
    status = U_ZERO_ERROR;
    const int32_t length = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), valid.data(),
                                                static_cast<int32_t>(valid.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU returns the length it needs, so the second attempt gets a buffer of
      // exactly that size.
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) return valid;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return valid;
}

}  // namespace desktop::files::fs
