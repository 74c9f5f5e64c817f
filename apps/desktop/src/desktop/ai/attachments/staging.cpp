// Staging: paths, picked or dropped, become attachments of a thread's draft.
// A folder is kept by its real path; a file is read once, bounded, and
// copied into the attachments folder, so that the agent receives exactly
// what was attached. Reads and copies run on the background executor; the
// results come back to the thread they were meant for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "base/json/writer.h"
#include "base/system.h"
#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/attachments/attachments.h"
#include "desktop/files/fs/text.h"
#include "engine/attachments/clipboard.h"
#include "engine/attachments/image_check.h"
#include "fendrel/app/async_context.h"
#include "fendrel/platform/path_prompt.h"
#include "fendrel/window/window.h"

namespace desktop::ai {

namespace protocol = engine::protocol;

namespace attachments {

namespace {

// Compared with lower_extension(), so entries must be lower case and have no dot. A file with one
// of these extensions must also pass the check of its bytes in stage_path().
constexpr std::string_view k_image_extensions[] = {"png", "jpg",  "jpeg", "gif", "webp", "bmp",
                                                   "tif", "tiff", "heic", "avif", "svg"};

std::string error_text(int number) { return std::strerror(number); }

// Each missing folder made 0700: the copies are the user's own files.
base::Result<void> make_private_folders(const std::filesystem::path& folder) {
  std::filesystem::path built;
  for (const std::filesystem::path& part : folder) {
    built /= part;
    // Tries each level from the top down and passes over those that exist, leaving their mode
    // alone. mkdir() reports EEXIST for a plain file as well, so the stat() below has to settle
    // whether the last level is a folder.
    if (::mkdir(built.c_str(), 0700) == 0 || errno == EEXIST)
      continue;
    return base::failure("Could not create " + files::fs::lossy(built) + ": " + error_text(errno));
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0)
    return base::failure("Could not create " + files::fs::lossy(folder) + ": " + error_text(errno));
  if (!S_ISDIR(info.st_mode))
    return base::failure(files::fs::lossy(folder) + " is not a folder.");
  return {};
}

// Six characters to make name clashes rare. Uniqueness does not rest on them: persist_bytes()
// creates the file exclusively and tries again when the name is taken.
std::string random_letters() {
  static constexpr std::string_view k_alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::array<std::byte, 6> noise{};
  // Without system randomness the bytes are mixed from the process id, the position and rand(); a
  // repeated name then only costs another attempt.
  if (!base::system::getrandom(noise))
    for (std::size_t i = 0; i < noise.size(); ++i)
      noise[i] = static_cast<std::byte>(::getpid() * 31 + static_cast<int>(i) * 7 + std::rand());
  std::string letters;
  // The remainder picks one of 36 characters: byte 37 gives 1, which is "b".
  for (std::byte b : noise)
    letters += k_alphabet[static_cast<unsigned char>(b) % k_alphabet.size()];
  return letters;
}

// The extension of the last component, lower-cased; none for ".." or a
// name whose only "." is its first character.
std::string lower_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  // "archive.TAR.GZ" gives "gz", while ".png" gives nothing and so is not treated as an image.
  if (name == ".." || dot == std::string::npos || dot == 0)
    return {};
  return files::fs::lower(name.substr(dot + 1));
}

}  // namespace

// Writes `bytes` to a new file such as "context-k3x9ab-notes.txt" and returns its real path once
// the data is flushed. `name` is joined as it stands, so it must be a single path component.
base::Result<std::filesystem::path> persist_bytes(const std::filesystem::path& folder, std::string_view name,
                                                  std::string_view bytes) {
  if (folder.empty())
    return base::failure("The attachments folder cannot be named.");
  if (base::Result<void> made = make_private_folders(folder); !made)
    return std::unexpected(made.error());
  std::filesystem::path path;
  int fd = -1;
  // Only a taken name is tried again, with new letters and at most 64 times. Any other error from
  // open() returns at once, as another name would not help.
  for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
    path = folder / ("context-" + random_letters() + "-" + std::string(name));
    // O_EXCL with O_CREAT fails if the name exists, even as a link, so no file already there is
    // overwritten. Mode 0600 leaves the copy to the user alone.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST)
      return base::failure("Could not create " + files::fs::lossy(path) + ": " + error_text(errno));
  }
  if (fd < 0)
    return base::failure("Could not find a free name in " + files::fs::lossy(folder) + ".");
  // Owns the descriptor from here on, so the error returns below need not close it.
  base::system::Fd file(fd);
  if (base::Result<void> written = base::system::write_all(file.get(), bytes); !written)
    return base::failure(written.error().message + " at path \"" + files::fs::lossy(path) + "\"");
  // A signal can interrupt fsync(), which is then simply repeated; any other error means the data
  // may not be on disk and fails the call.
  while (::fsync(file.get()) != 0) {
    if (errno != EINTR)
      return base::failure("Could not flush " + files::fs::lossy(path) + ": " + error_text(errno));
  }
  file.reset();
  std::error_code error;
  // canonical() needs an existing file, so the path can be resolved only after the file has been
  // created.
  std::filesystem::path real = std::filesystem::canonical(path, error);
  if (error)
    return base::failure(error.message());
  return real;
}

// Returns the message to show, or nothing if the path may be attached. An empty path passes, so
// add_context() can also ask this for pasted text, which has no path.
std::optional<std::string> path_refusal(const std::filesystem::path& path) {
  if (base::json::valid_utf8(path.native()))
    return std::nullopt;
  return files::fs::lossy(path) + " cannot be attached: its path is not valid UTF-8.";
}

// Gives either an attachment or the message that says why there is none. As failures are part of
// the result, one bad path does not stop the others in a batch. It reads and writes the disk, so
// staging_job() calls it in the background.
Staged stage_path(const std::filesystem::path& folder, const std::filesystem::path& path) {
  if (std::optional<std::string> refused = path_refusal(path))
    return std::move(*refused);
  std::error_code error;
  // Fails for a path that does not exist. From here on the target of a link is dealt with, so the
  // attachment shows the target's name, not the link's.
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (error)
    return error.message();
  // A link may lead to a name that is not UTF-8; the copy would carry it.
  if (std::optional<std::string> refused = path_refusal(resolved))
    return std::move(*refused);
  const std::string name = files::fs::lossy(resolved.filename());
  // An error here counts as "not a folder"; the read below then reports what is wrong.
  if (std::filesystem::is_directory(resolved, error)) {
    protocol::Attachment attachment;
    attachment.kind = protocol::AttachmentKind::Folder;
    attachment.name = name;
    attachment.path = resolved;
    return attachment;
  }
  // The bytes are kept in memory for both the image check and the copy, so what is checked is
  // exactly what gets stored, even if the source file changes meanwhile.
  base::Result<std::string> bytes = engine::attachments::read_bounded(resolved, k_max_file_bytes);
  if (!bytes)
    return bytes.error().message;
  const std::string extension = lower_extension(resolved);
  // The extension only decides whether the file is treated as an image. Its type then comes from
  // the bytes, and a file named like an image that fails the check is refused, not attached as a
  // plain file.
  const bool image = std::find(std::begin(k_image_extensions), std::end(k_image_extensions), extension) !=
                     std::end(k_image_extensions);
  std::string stored = resolved.filename().string();
  protocol::AttachmentKind kind = protocol::AttachmentKind::File;
  if (image) {
    base::Result<std::string> type = engine::attachments::image_type(*bytes);
    if (!type)
      return type.error().message;
    // The extension for the detected type is added behind the old one, even if both agree, so the
    // stored name ends in what the bytes are. The shown name stays as it was.
    stored += "." + std::string(engine::attachments::image_extension(*type));
    kind = protocol::AttachmentKind::Image;
  }
  base::Result<std::filesystem::path> copy = persist_bytes(folder, stored, *bytes);
  if (!copy)
    return copy.error().message;
  protocol::Attachment attachment;
  attachment.kind = kind;
  attachment.name = name;
  attachment.path = std::move(*copy);
  return attachment;
}

// `bytes` is moved into clipboard_image(), so the copy has to be written from the image it
// returns. Pictures with the same extension share one shown name; the random letters in the stored
// name keep their files apart.
Staged stage_image(const std::filesystem::path& folder, std::string bytes) {
  base::Result<engine::attachments::ClipboardImage> image = engine::attachments::clipboard_image(std::move(bytes));
  if (!image)
    return image.error().message;
  const std::string name = "Screenshot." + image->extension;
  base::Result<std::filesystem::path> copy = persist_bytes(folder, name, image->bytes);
  if (!copy)
    return copy.error().message;
  protocol::Attachment attachment;
  attachment.kind = protocol::AttachmentKind::Image;
  attachment.name = name;
  attachment.path = std::move(*copy);
  return attachment;
}

}  // namespace attachments

namespace {

// Stages one batch, path by path and in the given order, and reports it with a single call of
// staged(). The thread travels as its id, since its index may change while the job runs.
fendrel::Task<void> staging_job(fendrel::WeakEntity<Ai> panel, fendrel::AsyncApp async, std::uint64_t thread,
                                std::vector<std::filesystem::path> paths, std::filesystem::path folder) {
  fendrel::Task<std::vector<attachments::Staged>> job = async.background_executor().spawn(
      [paths = std::move(paths), folder = std::move(folder)]() -> fendrel::Task<std::vector<attachments::Staged>> {
        std::vector<attachments::Staged> results;
        results.reserve(paths.size());
        for (const std::filesystem::path& path : paths)
          results.push_back(attachments::stage_path(folder, path));
        co_return results;
      });
  std::vector<attachments::Staged> results = co_await std::move(job);
  static_cast<void>(async.update_entity(
      panel, [&](Ai& ai, Ai::Cx& cx) { ai.staged(thread, std::move(results), cx); }));
}

// Does for one picture what staging_job() does for paths. The inner lambda is mutable so that the
// bytes can be moved on instead of copied, and the result is wrapped in a vector because staged()
// takes a batch.
fendrel::Task<void> image_job(fendrel::WeakEntity<Ai> panel, fendrel::AsyncApp async, std::uint64_t thread,
                              std::string bytes, std::filesystem::path folder) {
  fendrel::Task<attachments::Staged> job = async.background_executor().spawn(
      [bytes = std::move(bytes), folder = std::move(folder)]() mutable -> fendrel::Task<attachments::Staged> {
        co_return attachments::stage_image(folder, std::move(bytes));
      });
  attachments::Staged result = co_await std::move(job);
  std::vector<attachments::Staged> results;
  results.push_back(std::move(result));
  static_cast<void>(async.update_entity(
      panel, [&](Ai& ai, Ai::Cx& cx) { ai.staged(thread, std::move(results), cx); }));
}

// Waits for the chooser and hands its paths to stage_paths(), which checks the thread and the
// limit afresh, since both may have changed while the chooser was open.
fendrel::Task<void> chooser_job(fendrel::WeakEntity<Ai> panel, fendrel::AsyncWindowContext async, std::uint64_t thread,
                                fendrel::OneshotReceiver<fendrel::PathPromptAnswer> answer) {
  std::optional<fendrel::PathPromptAnswer> chosen = co_await answer;
  static_cast<void>(async.app().update_in(panel, [&](Ai& ai, fendrel::Window& window, Ai::Cx& cx) {
    // No answer, or a chooser that could not be shown.
    if (!chosen || !*chosen) {
      if (const std::optional<std::size_t> index = ai.thread_index(thread)) {
        ai.threads[*index].error = std::string(attachments::k_picker_failed);
        cx.notify();
      }
      return;
    }
    // The answer has three layers: whether one arrived, whether the chooser worked, and whether
    // paths were picked. If only the last is empty, nothing was picked, and no error is shown.
    if (const std::optional<std::vector<std::filesystem::path>>& paths = **chosen; paths && !paths->empty())
      ai.stage_paths(thread, *paths, window, cx);
  }));
}

}  // namespace

// Starts a background job for the batch and returns without waiting; the attachments appear once
// staged() has run.
void Ai::stage_paths(std::uint64_t thread, std::vector<std::filesystem::path> paths, fendrel::Window&, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(thread);
  if (!index || threads[*index].creating_worktree || paths.empty())
    return;
  Thread& target = threads[*index];
  // A batch is taken whole or not at all: with three places left, four paths are all refused.
  // Batches still under way are not counted here, so add_context() tests the limit again for each
  // result.
  if (paths.size() + target.attachments.size() > attachments::k_max_attachments) {
    target.error = std::string(attachments::k_too_many);
    cx.notify();
    return;
  }
  // Counts the batches under way for this thread. Each increment is matched by one decrement in
  // staged(), so a job must report back even when all its paths failed.
  ++target.staging;
  // Finished jobs are cleared whenever one is added, which keeps the list from growing with every
  // attachment.
  std::erase_if(attachment_jobs, [](const fendrel::Task<void>& job) { return job.is_ready(); });
  attachment_jobs.push_back(cx.spawn([thread, paths = std::move(paths),
                                      folder = attachments_dir](fendrel::WeakEntity<Ai> weak,
                                                                fendrel::AsyncApp async) mutable {
    return staging_job(std::move(weak), std::move(async), thread, std::move(paths), std::move(folder));
  }));
  cx.notify();
}

// Leaves the limit to others: paste_context() tests it before the call, and add_context() when the
// result arrives.
void Ai::stage_image(std::uint64_t thread, std::string bytes, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(thread);
  if (!index)
    return;
  Thread& target = threads[*index];
  ++target.staging;
  std::erase_if(attachment_jobs, [](const fendrel::Task<void>& job) { return job.is_ready(); });
  attachment_jobs.push_back(cx.spawn([thread, bytes = std::move(bytes),
                                      folder = attachments_dir](fendrel::WeakEntity<Ai> weak,
                                                                fendrel::AsyncApp async) mutable {
    return image_job(std::move(weak), std::move(async), thread, std::move(bytes), std::move(folder));
  }));
  cx.notify();
}

void Ai::staged(std::uint64_t thread, std::vector<attachments::Staged> results, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(thread);
  // A thread deleted meanwhile takes nothing; its copies stay in the folder.
  if (!index)
    return;
  Thread& target = threads[*index];
  // Lowered once per batch and before the results are looked at, so failed paths do not leave the
  // thread marked as staging. The test keeps the count from going below zero.
  if (target.staging > 0)
    --target.staging;
  // A draft sent or cleared meanwhile still gets what was staged for it,
  // with its error lines: nothing the user attached goes missing unsaid.
  std::string errors;
  // Messages are gathered one per line, while attachments go through add_context(), which may
  // still refuse them.
  for (attachments::Staged& result : results) {
    if (std::string* message = std::get_if<std::string>(&result)) {
      if (!errors.empty())
        errors += "\n";
      errors += *message;
    } else {
      add_context(thread, std::move(std::get<protocol::Attachment>(result)), cx);
    }
  }
  // The index is looked up again because add_context() has run in between. Set after the loop,
  // these lines are what the thread shows even if add_context() set an error of its own.
  if (!errors.empty())
    if (const std::optional<std::size_t> again = thread_index(thread))
      threads[*again].error = std::move(errors);
  cx.notify();
}

// Adds one attachment to the draft if it passes the checks on path, content size and count, in
// that order. The first check that fails sets the thread's error and leaves the list as it was.
void Ai::add_context(std::uint64_t thread, protocol::Attachment attachment, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(thread);
  if (!index)
    return;
  Thread& target = threads[*index];
  // A repeated attachment is passed over without an error. As this comes before the limit,
  // attaching something again to a full draft does not report too many.
  if (target.creating_worktree || protocol::contains(target.attachments, attachment))
    return;
  if (std::optional<std::string> refused = attachments::path_refusal(attachment.path)) {
    target.error = std::move(*refused);
    cx.notify();
    return;
  }
  // Content is optional, and an attachment without it skips this check. A text of exactly
  // k_max_content_bytes still fits.
  if (attachment.content && attachment.content->size() > attachments::k_max_content_bytes) {
    target.error = std::string(attachments::k_too_long);
    cx.notify();
    return;
  }
  if (target.attachments.size() >= attachments::k_max_attachments) {
    target.error = std::string(attachments::k_too_many);
    cx.notify();
    return;
  }
  target.attachments.push_back(std::move(attachment));
  target.details_scroll.scroll_to_bottom();
  cx.notify();
}

// Goes through the overload above, so a selection from the files view meets the same checks as any
// other attachment.
void Ai::add_context(const files::AttachSelection& selection, fendrel::Window&, Cx& cx) {
  if (selected < threads.size())
    add_context(threads[selected].id, selection.attachment, cx);
}

// Opens the platform's chooser and returns at once; chooser_job() takes up the answer. The thread
// id is noted now, so the paths go to the thread that was selected at this point, even if the user
// switches meanwhile.
void Ai::pick_attachments(bool folders, fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size() || threads[selected].creating_worktree)
    return;
  const std::uint64_t thread = threads[selected].id;
  // The first two options are opposites, so one chooser offers either files or folders, not both.
  fendrel::OneshotReceiver<fendrel::PathPromptAnswer> answer = cx.app().platform()->prompt_for_paths(
      fendrel::PathPromptOptions{!folders, folders, true, std::string(folders ? "Attach folders" : "Attach files")});
  std::erase_if(attachment_jobs, [](const fendrel::Task<void>& job) { return job.is_ready(); });
  attachment_jobs.push_back(cx.spawn_in(
      window, [thread, answer = std::move(answer)](fendrel::WeakEntity<Ai> weak, fendrel::AsyncWindowContext async) mutable {
        return chooser_job(std::move(weak), std::move(async), thread, std::move(answer));
      }));
}

}  // namespace desktop::ai
