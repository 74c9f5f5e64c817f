/*
 * Turns an image address into a source to load, an empty pick or a notice. A data address is
 * answered at once; any other passes the target check, the link lookup, the path check and a stat
 * in turn, and the first to fail gives the empty pick. The stat looks at the resolved path, the
 * same one the source later loads.
 */
#include "desktop/ai/pictures/pictures.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include <string>

#include "base/bounded_file.h"
#include "base/text.h"
#include "desktop/ai/attachments/attachments.h"
#include "desktop/ai/messages/messages.h"
#include "desktop/files/fs/access.h"
#include "fendrel/asset_cache/resource.h"

namespace desktop::ai::pictures {

fendrel_base::text::ImagePick pick(const fendrel_base::text::ImageNode& image, const std::filesystem::path& root) {
  const std::string_view url = image.url.view();
  if (fendrel_base::text::classify_image_address(url).kind == fendrel_base::text::ImageAddressKind::Data)
    return {image.source(), {}};
  if (!messages::safe_target(url))
    return {};
  const std::optional<messages::ProjectLink> link = messages::project_link(url, root);
  if (!link)
    return {};
  const base::Result<std::filesystem::path> resolved = files::fs::checked_path(root, link->path);
  if (!resolved)
    return {};
  struct stat info {};
  if (::stat(resolved->c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return {};
  // The limit itself is allowed: a file of exactly k_max_file_bytes is drawn, one byte more gives
  // the notice.
  if (static_cast<std::uint64_t>(info.st_size) > attachments::k_max_file_bytes)
    return {std::nullopt,
            fendrel::SharedString(fmt::format("[{}: picture not shown, {}]",
                                              base::unicode::lossy(link->path.filename().native()),
                                              base::file_too_large_message(attachments::k_max_file_bytes)))};
  // The read is bounded as well: a file that grew since is refused.
  return {fendrel::ImageSource(fendrel::Resource::path(*resolved, attachments::k_max_file_bytes)), {}};
}

}  // namespace desktop::ai::pictures
