// Logs in the data folder: rotation, time stamps, crash records and markers.
#include "engine/logs.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>

#include "base/panic.h"
#include "base/system.h"
#include "engine/base_names.h"
#include "support/child.h"
#include "support/environment.h"
#include "support/temp_folder.h"

namespace engine {

namespace fs = std::filesystem;

namespace {
// One entry of crash.log, taken apart: the stamp, the text from the process
// name to the end of the panic message, and the backtrace's frame lines.
struct CrashRecord {
  // The first 30 characters of the record's first line, exactly as long as stamp_shape.
  std::string stamp;
  // Holds newlines when the report spans lines, as it does whenever the message follows the
  // position on a line of its own.
  std::string head;
  // The index of a line equals its frame number, which parse_crash_log checks while filling the
  // list.
  std::vector<std::string> frames;
};

// Every test works in a data folder of its own.
class LogsTest : public ::testing::Test {
 protected:
  // Only the variable is set here. The folder itself is not created, so a test that writes a file
  // into logs() first has to create that directory.
  void SetUp() override { m_environment.set("TAVROLITH_DATA_DIR", data().native()); }

  fs::path data() const { return m_temp / "data"; }
  fs::path logs() const { return data() / "logs"; }

  // Members are destroyed in reverse order, so the environment object goes first, while the
  // temporary folder object is still alive.
  test::TempFolder m_temp;
  test::ScopedEnvironment m_environment;
};
}  // namespace

static std::string read_file(const fs::path& path) {
  system::Fd fd = MUST(system::open(path, O_RDONLY));
  return MUST(system::read_all(fd.get()));
}

// Replaces earlier content because of O_TRUNC. O_CREAT makes the file but not its parent folder,
// which must already exist.
static void write_file(const fs::path& path, std::string_view content) {
  system::Fd fd = MUST(system::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666));
  MUST(system::write_all(fd.get(), content));
}

// Builds the text a panic at the given place is expected to report, such as "panicked at
// a.cpp:1:2:\nboom". It has no newline at the end, so a caller comparing error output adds one.
static std::string report_at(const std::source_location& where, std::string_view message) {
  return std::string("panicked at ") + where.file_name() + ":" + std::to_string(where.line()) + ":" +
         std::to_string(where.column()) + ":\n" + std::string(message);
}

// The stamp's shape, with '#' for any digit.
static constexpr std::string_view stamp_shape = "####-##-## ##:##:##.### v0.1.0";

static bool has_shape(std::string_view text, std::string_view shape) {
  // Equal lengths are settled first, which keeps text[i] in range in the loop below.
  if (text.size() != shape.size())
    return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    // A '#' accepts any digit, and any other shape character must match exactly, so the version at
    // the end of stamp_shape is compared literally.
    if (shape[i] == '#' ? !digit : text[i] != shape[i])
      return false;
  }
  return true;
}

// The number of a backtrace line "  N: ...", or nothing for any other line.
static std::optional<std::size_t> frame_number(std::string_view line) {
  std::size_t first = line.find_first_not_of(' ');
  std::size_t colon = line.find(": ");
  // For "  12: main" first is 2 and colon is 4, which leaves "12" as the digits. A line starting
  // with ": " has nothing before the colon and is no frame.
  if (first == std::string_view::npos || colon == std::string_view::npos || colon == first)
    return std::nullopt;
  std::string_view digits = line.substr(first, colon - first);
  if (digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return std::stoul(std::string(digits));
}

// Splits crash.log into records, failing the test on any line that is neither
// a record's start, a numbered frame, nor part of a panic message, and on
// frames that are not numbered from 0 in order.
static std::vector<CrashRecord> parse_crash_log(const std::string& text) {
  std::vector<CrashRecord> records;
  // An empty log fails here as well, since it does not end with a newline.
  EXPECT_TRUE(text.ends_with('\n')) << "a record ends with a newline";
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    // Without a final newline the rest of the text is the last line. begin then becomes size + 1,
    // which still ends the loop.
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(begin, end - begin);
    begin = end + 1;
    std::optional<std::size_t> frame;
    // The stamp is tested before the other kinds of line, so a new record can start after a
    // backtrace. The strict size comparison makes the character after the stamp available to the
    // last test.
    if (line.size() > stamp_shape.size() && has_shape(line.substr(0, stamp_shape.size()), stamp_shape) &&
        line[stamp_shape.size()] == ' ') {
      records.push_back({line.substr(0, stamp_shape.size()), line.substr(stamp_shape.size() + 1), {}});
    } else if (records.empty()) {
      ADD_FAILURE() << "text before the first record: " << line;
    } else if ((frame = frame_number(line))) {
      // The count of frames so far is the number expected next, so the first frame has to be 0. A
      // message line of the form "3: text" would be counted as a frame too, so messages in these
      // tests must avoid it.
      EXPECT_EQ(*frame, records.back().frames.size()) << line;
      records.back().frames.push_back(line);
    } else if (records.back().frames.empty()) {
      // Before the first frame, a plain line continues the message. The newline removed by the
      // split is put back, so head can be compared with report_at as a whole.
      records.back().head += "\n" + line;
    } else {
      ADD_FAILURE() << "unexpected line after the backtrace: \"" << line << "\"";
    }
  }
  return records;
}

TEST_F(LogsTest, OpenMovesALogAsideOnlyWhenLongerThanTheLimit) {
  struct Case {
    std::uint64_t size;
    bool rotated;
    const char* why;
  };
  // The two sizes sit on either side of the boundary, so a limit check that is off by one fails
  // one of them.
  const Case cases[] = {
      {logs::rotation_limit, false, "a log of exactly the limit is appended to"},
      {logs::rotation_limit + 1, true, "one byte more and it replaces the old generation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Removes what the previous case left, so its files cannot decide the outcome of this one.
    fs::remove_all(logs());
    MUST(system::create_directories(logs()));
    const std::string content(c.size, 'x');
    write_file(logs() / "engine.log", content);
    // An old generation is already there, so the rotating case has to replace it and the other has
    // to leave it alone.
    write_file(logs() / "engine.old.log", "older generation\n");

    {
      // The enclosing block destroys the File before the two logs are read back.
      Result<logs::File> log = logs::open("engine");
      ASSERT_TRUE(log) << log.error().message;
      ASSERT_TRUE(log->write("next\n"));
    }

    std::string current = read_file(logs() / "engine.log");
    std::string old = read_file(logs() / "engine.old.log");
    if (c.rotated) {
      // EXPECT_TRUE on the comparison keeps a failure from printing the whole content, as
      // EXPECT_EQ would. Only the size is reported.
      EXPECT_TRUE(old == content) << "old generation holds " << old.size() << " bytes";
      EXPECT_EQ(current, "next\n");
    } else {
      EXPECT_EQ(old, "older generation\n");
      // The 5 is the length of "next\n".
      EXPECT_EQ(current.size(), c.size + 5);
      // The x in front shows that the new text directly follows the old content.
      EXPECT_TRUE(current.ends_with("xnext\n"));
    }
  }
}

TEST_F(LogsTest, OpenCreatesTheDataFolderAndLogsInOneGo) {
  fs::path deep = m_temp / "a" / "b" / "data";
  // Replaces the folder chosen in SetUp with one whose parents this test has not created either.
  m_environment.set("TAVROLITH_DATA_DIR", deep.native());
  Result<logs::File> log = logs::open("app");
  ASSERT_TRUE(log) << log.error().message;
  EXPECT_TRUE(fs::is_directory(deep / "logs"));
  // Opening alone leaves an empty file, before anything is written.
  EXPECT_EQ(read_file(deep / "logs" / "app.log"), "");
}

// The handles take turns on one file. If each wrote from an offset of its own, "two\n" would land
// at offset 0 and overwrite "one\n", which has the same length.
TEST_F(LogsTest, WritesOfSeveralHoldersLandAtTheEnd) {
  Result<logs::File> first = logs::open("engine");
  Result<logs::File> second = logs::open("engine");
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->write("one\n"));
  ASSERT_TRUE(second->write("two\n"));
  ASSERT_TRUE(first->write("three\n"));
  EXPECT_EQ(read_file(logs() / "engine.log"), "one\ntwo\nthree\n");
}

TEST_F(LogsTest, OpenSaysWhyALogCannotBeOpened) {
  struct Case {
    // Prepares the failure, either through the environment object passed in or by changing files.
    std::function<void(test::ScopedEnvironment&)> arrange;
    std::string name;
    std::string message_start;
    const char* why;
  };
  const fs::path file = m_temp / "file";
  // A regular file used as a parent folder makes directory creation fail whatever rights the user
  // has, which permission bits would not do for root.
  write_file(file, "");
  const Case cases[] = {
      {[&](test::ScopedEnvironment& environment) {
         environment.set("TAVROLITH_DATA_DIR", (file / "data").native());
       },
       "engine", "The log folder cannot be created: ", "data folder below a regular file"},
      {[&](test::ScopedEnvironment&) { MUST(system::create_directories(logs() / "engine.log")); }, "engine",
       "The log " + (logs() / "engine.log").native() + " cannot be opened: ", "the log is a folder"},
      {[](test::ScopedEnvironment&) {}, "../up", "The log name \"../up\" is not a plain file name.",
       "a name that leaves the logs folder"},
      {[](test::ScopedEnvironment&) {}, "", "The log name \"\" is not a plain file name.", "an empty name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Made anew for each case, so that a data folder set by one case ends with it. The second case
    // relies on this, because its expected message names a path below the fixture's own folder.
    test::ScopedEnvironment environment;
    c.arrange(environment);
    Result<logs::File> log = logs::open(c.name);
    ASSERT_FALSE(log);
    // Only the beginning is compared, which leaves room for a system error text after the colon.
    EXPECT_TRUE(log.error().message.starts_with(c.message_start)) << log.error().message;
  }
  EXPECT_FALSE(fs::exists(m_temp / "up.log"));
}

TEST(LogsStamp, HasTheDocumentedShape) {
  std::string stamp = logs::stamp();
  EXPECT_TRUE(has_shape(stamp, stamp_shape)) << stamp;
}

// Minutes since the epoch of the wall-clock time a stamp shows.
static long stamp_minutes(const std::string& stamp) {
  // Checking the shape first guarantees digits at the offsets read below, so stoi cannot throw.
  // The 0 returned is a placeholder after the failure is recorded.
  if (!has_shape(stamp, stamp_shape)) {
    ADD_FAILURE() << stamp;
    return 0;
  }
  auto field = [&](std::size_t at, std::size_t length) { return std::stoi(stamp.substr(at, length)); };
  using namespace std::chrono;
  // The shown date is counted as if it were UTC, so the result does not depend on the zone in
  // force. A stamp of 1970-01-02 01:30 gives 1440 + 60 + 30 = 1530.
  sys_days date = year(field(0, 4)) / month(field(5, 2)) / day(field(8, 2));
  return duration_cast<minutes>(date.time_since_epoch()).count() + field(11, 2) * 60 + field(14, 2);
}

TEST(LogsStamp, ShowsTheLocalTimeOfTheZoneInForce) {
  test::ScopedEnvironment environment;
  environment.set("TZ", "UTC0");
  long utc = stamp_minutes(logs::stamp());
  // POSIX zone strings count hours west of UTC as positive, so "-14" means 14 hours ahead. The
  // expected difference is 840 minutes, and 830 to 850 is accepted.
  environment.set("TZ", "<+14>-14");
  long ahead = stamp_minutes(logs::stamp());
  // Wide enough for a slow machine between the two stamps, far from both 0
  // (UTC used throughout) and a zone read only once.
  EXPECT_NEAR(ahead - utc, 14 * 60, 10);
}

namespace {
// Selects the thread that raises the panic in the test below. The two workers differ only in
// whether set_thread_name is called first.
enum class PanicOn { MainThread, UnnamedWorker, NamedWorker };
}  // namespace

TEST_F(LogsTest, PanicAppendsACrashRecordAndAMarkerOnlyForTheMainThread) {
  struct Case {
    std::string_view process;
    logs::CrashMarker marker;
    PanicOn on;
    std::string thread;
    bool marker_left;
    const char* why;
  };
  const Case cases[] = {
      {"app", logs::CrashMarker::Leave, PanicOn::MainThread, "main", true, "main thread of a program with a marker"},
      {"app", logs::CrashMarker::Leave, PanicOn::UnnamedWorker, "unnamed", false, "a worker leaves no marker"},
      {"app", logs::CrashMarker::Leave, PanicOn::NamedWorker, "session", false, "a worker's own name"},
      {"engine", logs::CrashMarker::Skip, PanicOn::MainThread, "main", false, "no marker when none was asked for"},
  };
  // One captured location is passed to panic and to report_at, so the expected text is known
  // exactly without writing a line number into the test.
  const std::source_location here = std::source_location::current();
  const std::string report = report_at(here, "broken invariant");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // crash.log is appended to, so without this the second case would find two records instead of
    // one.
    fs::remove_all(data());
    // The panic is raised in a child process, so what record_panics sets up stays out of the test
    // process, and exit status and error output can be checked.
    base::test::ChildEnd end = base::test::run_in_child([&] {
      logs::record_panics(c.process, c.marker);
      auto raise = [&] {
        // Catching the exception lets the child exit with 0. The record is expected all the same,
        // so it has to be made when the panic is raised and not when it escapes.
        try {
          panic("broken invariant", here);
        } catch (const Panic&) {
        }
      };
      if (c.on == PanicOn::MainThread) {
        raise();
        return;
      }
      std::thread worker([&] {
        if (c.on == PanicOn::NamedWorker)
          set_thread_name("session");
        raise();
      });
      // A std::thread destroyed while still joinable calls std::terminate, which would spoil the
      // expected exit status.
      worker.join();
    });
    EXPECT_TRUE(end.exited_with(0)) << end.status;

    std::vector<CrashRecord> records = parse_crash_log(read_file(logs() / "crash.log"));
    ASSERT_EQ(records.size(), 1u);
    // The process name comes before the thread in crash.log, as in "app thread 'main' panicked at
    // ...", while the error output checked below starts with the thread.
    EXPECT_EQ(records[0].head, std::string(c.process) + " thread '" + c.thread + "' " + report);
    EXPECT_FALSE(records[0].frames.empty()) << "the backtrace is always captured";

    fs::path marker = logs() / (std::string(c.process) + ".crashed");
    if (c.marker_left)
      EXPECT_EQ(read_file(marker), report) << "the report alone, no stamp, no newline";
    else
      EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(end.error_output, "thread '" + c.thread + "' " + report + "\n") << "the default report follows";
  }
}

TEST_F(LogsTest, LaterMainThreadPanicKeepsTheFirstMarker) {
  // The two locations are captured on separate lines, so the reports differ in position as well as
  // in message.
  const std::source_location first = std::source_location::current();
  const std::source_location second = std::source_location::current();
  // Two children run one after the other on the same data folder, like two runs of a program with
  // the marker not taken in between.
  for (const auto& [where, message] : {std::pair(first, "first"), std::pair(second, "second")}) {
    base::test::ChildEnd end = base::test::run_in_child([&] {
      logs::record_panics("app", logs::CrashMarker::Leave);
      try {
        panic(message, where);
      } catch (const Panic&) {
      }
    });
    EXPECT_TRUE(end.exited_with(0)) << end.status;
  }

  std::vector<CrashRecord> records = parse_crash_log(read_file(logs() / "crash.log"));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].head, "app thread 'main' " + report_at(first, "first"));
  EXPECT_EQ(records[1].head, "app thread 'main' " + report_at(second, "second"));

  // crash.log has both records by now, but the marker still holds the first report, so the second
  // child did not overwrite it.
  EXPECT_EQ(logs::take_crash("app"), report_at(first, "first"));
  EXPECT_FALSE(fs::exists(logs() / "app.crashed"));
  EXPECT_EQ(logs::take_crash("app"), std::nullopt) << "a marker is taken once";
}

TEST_F(LogsTest, PanicWithoutAUsableDataFolderStillGivesTheDefaultReport) {
  struct Case {
    std::function<void(test::ScopedEnvironment&)> arrange;
    const char* why;
  };
  const fs::path file = m_temp / "file";
  write_file(file, "");
  const Case cases[] = {
      {[&](test::ScopedEnvironment& environment) {
         environment.set("TAVROLITH_DATA_DIR", (file / "data").native());
       },
       "logs/ cannot be created below a regular file"},
  };
  const std::source_location here = std::source_location::current();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::ScopedEnvironment environment;
    c.arrange(environment);
    base::test::ChildEnd end = base::test::run_in_child([&] {
      // The return of this call is not the point: with no folder to write to, the panic below
      // still has to reach the error output.
      logs::record_panics("app", logs::CrashMarker::Leave);
      try {
        panic("no folder", here);
      } catch (const Panic&) {
      }
    });
    EXPECT_TRUE(end.exited_with(0)) << end.status;
    // The whole error output is compared, so an extra complaint about the folder would fail the
    // test too.
    EXPECT_EQ(end.error_output, "thread 'main' " + report_at(here, "no folder") + "\n");
  }
}

TEST_F(LogsTest, ExceptionEscapingAThreadIsRecordedBeforeTheAbort) {
  struct Case {
    // A plain function pointer is enough, because the lambdas below capture nothing.
    void (*body)();
    std::string message;
    const char* why;
  };
  const Case cases[] = {
      {[] { throw std::runtime_error("queue closed"); }, "queue closed", "a standard exception gives its what()"},
      {[] { panic("once"); }, "once", "a panic that escapes is recorded once, when raised"},
      {[] { throw 42; }, "an exception of an unknown type escaped the thread", "an exception of no known type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(data());
    base::test::ChildEnd end = base::test::run_in_child([&] {
      logs::record_panics("engine", logs::CrashMarker::Skip);
      // An exception leaving a thread's function calls std::terminate, so the child dies by
      // SIGABRT and does not get past the join.
      std::thread worker(c.body);
      worker.join();
    });
    EXPECT_TRUE(end.killed_by(SIGABRT)) << end.status;
    std::vector<CrashRecord> records = parse_crash_log(read_file(logs() / "crash.log"));
    // Exactly one record also covers the escaping panic, which passes two points where it could be
    // recorded: the raise and the termination.
    ASSERT_EQ(records.size(), 1u);
    // These cases pass no location, so only the beginning and the end of head are compared and the
    // position in between is left open.
    EXPECT_TRUE(records[0].head.starts_with("engine thread 'unnamed' panicked at ")) << records[0].head;
    EXPECT_TRUE(records[0].head.ends_with(":\n" + c.message)) << records[0].head;
    EXPECT_NE(end.error_output.find(c.message), std::string::npos) << end.error_output;
  }
}

TEST_F(LogsTest, TakeCrashReturnsAReadableMarkerOnce) {
  struct Case {
    // No value means that no file is written, while an empty string means an empty file. The cases
    // keep the two apart.
    std::optional<std::string> marker;
    // An empty string here is a crash with an empty report, and no value means nothing to report.
    std::optional<std::string> taken;
    bool kept;
    const char* why;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, false, "no marker: the last run ended normally"},
      {"panicked at a.cpp:1:2:\nboom", "panicked at a.cpp:1:2:\nboom", false, "a marker is read and deleted"},
      {"", "", false, "an empty marker still tells of a crash"},
      {"panicked \xff\xfe", std::nullopt, true, "a marker that is not UTF-8 stays and is never reported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(logs());
    MUST(system::create_directories(logs()));
    if (c.marker)
      write_file(logs() / "app.crashed", *c.marker);
    EXPECT_EQ(logs::take_crash("app"), c.taken);
    EXPECT_EQ(logs::take_crash("app"), std::nullopt) << "a second take finds nothing to report";
    // Checked after both takes, so an unreadable marker has to survive the second attempt as well
    // as the first.
    EXPECT_EQ(fs::exists(logs() / "app.crashed"), c.kept);
  }
}

}  // namespace engine
