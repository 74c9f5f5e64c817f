// Names for the frames of a sanitizer report written without them.
#include "desktop_testing/sanitizer_symbols.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/system.h"
#include "base/text.h"
#include "desktop_testing/desktop_run.h"

// Names a report's frames in two passes over its lines. The first gathers the distinct offsets of
// the unnamed frames by module, so that addr2line runs once per module and not once per frame; the
// second parses each line again and splices in the names found. Both passes use the same parser,
// so the module and offset strings of the first serve as lookup keys in the second. When the
// folder, a file or the child process cannot be had, the names stay empty and the lines pass
// through unchanged.
extern char** environ;

namespace desktop::testing {
namespace {

// A report line "    #3 0x7f12345678  (/usr/lib/libx.so+0x1a2b)": where
// the module's parenthesis opens, the module and its offset.
struct Frame {
  // Index of the space before the parenthesis, which is where the names go in.
  std::size_t open = 0;
  std::string module;
  std::string offset;  // "0x1a2b"
};

std::optional<Frame> unnamed_frame(std::string_view line) {
  std::size_t at = line.find_first_not_of(' ');
  if (at == std::string_view::npos || line[at] != '#')
    return std::nullopt;
  const std::size_t open = line.find(" (", at);
  // A frame that already has a name carries " in " before the parenthesis. Without one, find gives
  // npos, the largest value, so the comparison lets the line through.
  if (open == std::string_view::npos || line.find(" in ", at) < open || !line.ends_with(')'))
    return std::nullopt;
  // Drops " (" and the final ")": for "#3 0x7f (/l.so+0x1a)", open is 7 and the size 20, which
  // leaves the 10 characters "/l.so+0x1a".
  const std::string_view inside = line.substr(open + 2, line.size() - open - 3);
  // Searched from the end, since a path may hold "+0x" itself. Empty parentheses give npos, which
  // ends the test below before front() is called.
  const std::size_t plus = inside.rfind("+0x");
  if (plus == std::string_view::npos || plus == 0 || inside.front() != '/')
    return std::nullopt;
  const std::string_view offset = inside.substr(plus + 1);
  if (offset.size() < 3 || offset.find_first_not_of("0123456789abcdef", 2) != std::string_view::npos)
    return std::nullopt;
  return Frame{open, std::string(inside.substr(0, plus)), std::string(offset)};
}

// addr2line's names for `offsets` in `module`: for each offset, its function
// and source line, then those of the functions it was inlined into.
std::map<std::string, std::vector<std::string>> names_in(const std::string& module,
                                                         const std::vector<std::string>& offsets) {
  std::map<std::string, std::vector<std::string>> names;
  base::Result<std::filesystem::path> folder =
      base::system::mkdtemp(std::filesystem::temp_directory_path() / "tavrolith-symbols-XXXXXX");
  if (!folder)
    return names;
  const std::filesystem::path out_path = *folder / "out";
  std::vector<std::string> words = {"addr2line", "-a", "-C", "-f", "-i", "-e", module};
  words.insert(words.end(), offsets.begin(), offsets.end());
  std::vector<char*> argv;
  // These pointers reach into the strings of `words`, which must not change or go away until the
  // child has started.
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  const char* candidates[] = {"/usr/bin/addr2line", "/bin/addr2line"};
  // Output goes to a file, so the child can be waited for first and read afterwards, with no pipe
  // to fill up and block it.
  base::Result<base::system::Fd> out = base::system::open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  base::Result<base::system::Fd> in = base::system::open("/dev/null", O_RDWR);
  if (out && in) {
    base::system::ChildSetup setup;
    setup.candidates = candidates;
    setup.argv = argv.data();
    setup.envp = environ;
    setup.stdin_fd = in->get();
    setup.stdout_fd = out->get();
    setup.stderr_fd = in->get();
    auto started = base::system::fork_exec(setup);
    if (started) {
      int status = 0;
      ::waitpid(started->pid, &status, 0);
      // Each offset's block starts with the offset, zero-padded, then
      // pairs of lines: function, then file:line.
      const std::string text = read_bytes(out_path);
      std::string current;
      std::vector<std::string_view> pair;
      std::size_t index = 0;
      for (const std::string_view line : base::unicode::lines(text)) {
        if (line.starts_with("0x")) {
          // Blocks are matched by their order, because the printed address is padded and would not
          // equal the key "0x1a2b".
          current = index < offsets.size() ? offsets[index++] : std::string();
          pair.clear();
          continue;
        }
        pair.push_back(line);
        if (pair.size() == 2) {
          // An offset whose function is unknown gets no entry, so its frame is left as it was.
          if (pair[0] != "??")
            names[current].push_back(std::string(pair[0]) + " " + std::string(pair[1]));
          pair.clear();
        }
      }
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(*folder, ignored);
  return names;
}

}  // namespace

std::string with_symbols(std::string_view report) {
  std::vector<std::string_view> lines;
  std::map<std::string, std::vector<std::string>> wanted;
  std::size_t at = 0;
  while (at < report.size()) {
    std::size_t end = report.find('\n', at);
    if (end == std::string_view::npos)
      end = report.size();
    lines.push_back(report.substr(at, end - at));
    if (std::optional<Frame> frame = unnamed_frame(lines.back())) {
      std::vector<std::string>& offsets = wanted[frame->module];
      if (std::find(offsets.begin(), offsets.end(), frame->offset) == offsets.end())
        offsets.push_back(frame->offset);
    }
    at = end + 1;
  }
  if (wanted.empty())
    return std::string(report);
  std::map<std::string, std::map<std::string, std::vector<std::string>>> names;
  for (const auto& [module, offsets] : wanted)
    names[module] = names_in(module, offsets);
  std::string out;
  out.reserve(report.size() * 2);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::optional<Frame> frame = unnamed_frame(line);
    const std::vector<std::string>* found = nullptr;
    if (frame) {
      const auto& in_module = names[frame->module];
      const auto it = in_module.find(frame->offset);
      if (it != in_module.end() && !it->second.empty())
        found = &it->second;
    }
    if (found == nullptr) {
      out += line;
    } else {
      // "#3 0x7f (/l.so+0x1a)" becomes "#3 0x7f in f a.c:5, inlined into g b.c:9 (/l.so+0x1a)".
      out += line.substr(0, frame->open);
      out += " in ";
      out += found->front();
      for (std::size_t inlined = 1; inlined < found->size(); ++inlined)
        out += ", inlined into " + (*found)[inlined];
      out += line.substr(frame->open);
    }
    // The last line gets a line feed only if the report ended with one.
    if (i + 1 < lines.size() || report.ends_with('\n'))
      out += '\n';
  }
  return out;
}

}  // namespace desktop::testing
