// conversations-dump: prints what a conversations database holds, for trying
// the storage by hand. Opens the file read-only and never upgrades it.
//
//   conversations-dump DATABASE                   projects, revisions and
//                                                 each thread's message count
//   conversations-dump DATABASE PROJECT THREAD [COUNT]
//                                                 the thread's last COUNT
//                                                 messages (20 by default)
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "desktop/ai/storage/database.h"

namespace {

using namespace desktop::ai::storage;

// A file: URI of `path`, read-only, its special characters escaped.
std::string dump_uri(std::string_view path) {
  // SQLite decodes %HH in a file: URI, starts the parameters at '?' and ends the path at '#', so
  // these three are written as hex: "a?b.db" becomes "file:a%3Fb.db?mode=ro".
  std::string uri = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      uri += escaped;
    } else {
      uri += c;
    }
  }
  // Added after the loop so that its own '?' is not escaped. With mode=ro a missing file is an
  // error instead of a new, empty database.
  return uri + "?mode=ro";
}

std::string dump_line(std::string_view text) {
  std::string out(text.substr(0, text.find('\n')));
  // The limit counts bytes and leaves out the ellipsis: a line of 100 bytes stays whole, and one
  // of 101 loses its last byte.
  if (out.size() > 100)
    out = out.substr(0, 100) + "…";
  return out;
}

int dump_projects(sqlite::Connection& connection) {
  auto projects = connection.prepare("SELECT project, revision, snapshot FROM conversations ORDER BY project");
  if (!projects) {
    std::fprintf(stderr, "conversations-dump: %s\n", projects.error().message.c_str());
    return 1;
  }
  for (;;) {
    auto row = projects->step();
    if (!row) {
      std::fprintf(stderr, "conversations-dump: %s\n", row.error().message.c_str());
      return 1;
    }
    if (!*row)
      return 0;
    // The copy gives printf a null-terminated string, and it is bound again in each thread's count
    // query below.
    const std::string project(projects->column_text(0));
    std::printf("project %s revision %lld\n", project.c_str(), static_cast<long long>(projects->column_int64(1)));
    auto snapshot = database::decode<Snapshot>(projects->column_text(2));
    // A snapshot that does not decode is reported under its project and the loop goes on, while a
    // failed step ends the dump with status 1.
    if (!snapshot) {
      std::printf("  %s\n", snapshot.error().message.c_str());
      continue;
    }
    for (const SavedThread& thread : snapshot->threads) {
      auto count = connection.prepare(
          "SELECT COUNT(*) FROM conversation_messages WHERE project=?1 AND thread=?2");
      // Printed as -1 when the count query cannot be prepared, bound or stepped; a thread without
      // stored messages shows 0.
      std::int64_t messages = -1;
      if (count && count->bind(1, std::string_view(project)) &&
          count->bind(2, static_cast<std::int64_t>(thread.id)) && count->step().value_or(false))
        messages = count->column_int64(0);
      std::printf("  thread %llu \"%s\": %lld messages\n", static_cast<unsigned long long>(thread.id),
                  thread.title.c_str(), static_cast<long long>(messages));
    }
  }
}

// Takes the newest rows by sorting downwards under the LIMIT, then prints them in reverse, so the
// output reads from oldest to newest. A count of 0 prints nothing and succeeds.
int dump_page(sqlite::Connection& connection, std::string_view project, std::int64_t thread, std::int64_t count) {
  auto page = connection.prepare(
      "SELECT position, payload FROM conversation_messages WHERE project=?1 AND thread=?2 ORDER BY position DESC "
      "LIMIT ?3");
  // The message comes from the connection because a failed prepare and a failed bind share this
  // branch.
  if (!page || !page->bind(1, project) || !page->bind(2, thread) || !page->bind(3, count)) {
    std::fprintf(stderr, "conversations-dump: %s\n", sqlite::error(connection.raw()).c_str());
    return 1;
  }
  std::vector<std::string> lines;
  for (;;) {
    auto row = page->step();
    if (!row) {
      std::fprintf(stderr, "conversations-dump: %s\n", row.error().message.c_str());
      return 1;
    }
    if (!*row)
      break;
    const long long position = page->column_int64(0);
    auto message = database::decode<SavedMessage>(page->column_text(1));
    // A payload that does not decode still takes its line, with the error after the position.
    if (!message) {
      lines.push_back(std::to_string(position) + " " + message.error().message);
      continue;
    }
    lines.push_back(std::to_string(position) + " " +
                    std::string(base::json::Codec<desktop::ai::Role>::text(message->role)) + ": " +
                    dump_line(message->body.view()));
  }
  for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    std::printf("%s\n", line->c_str());
  return 0;
}

// The whole text must be digits: "12x", "+5" and an empty string fail, as does a number too large
// for 64 bits. "-1" parses but is refused by the range test. `out` may be changed even when the
// result is false.
bool dump_number(std::string_view text, std::int64_t& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  // argc counts the program name, so 3 would be a project without a thread. Status 2 means bad
  // arguments, 1 a database failure.
  if (argc != 2 && argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: conversations-dump DATABASE [PROJECT THREAD [COUNT]]\n");
    return 2;
  }
  auto connection = sqlite::Connection::open(dump_uri(argv[1]));
  if (!connection) {
    std::fprintf(stderr, "conversations-dump: %s\n", connection.error().message.c_str());
    return 1;
  }
  if (argc == 2)
    return dump_projects(*connection);
  std::int64_t thread = 0;
  std::int64_t count = 20;
  // argv[4] is read only when it was given; otherwise the count stays 20.
  if (!dump_number(argv[3], thread) || (argc == 5 && !dump_number(argv[4], count))) {
    std::fprintf(stderr, "conversations-dump: THREAD and COUNT are whole numbers\n");
    return 2;
  }
  return dump_page(*connection, database::project_key(argv[2]), thread, count);
}
