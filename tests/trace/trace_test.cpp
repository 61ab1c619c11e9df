/*
 * Checks where trace lines go and that they arrive whole. NewLogger turns a setting into a
 * printer: a silent one, one on standard error, or one that appends to the file the setting names,
 * with standard error as the fallback. Tests print through the result and read back either the
 * file in a temporary directory or the captured descriptor 2. Further tests cover closing,
 * concurrent printing, the hook that runs before a line is written, and the question whether the
 * destination is a terminal.
 */
#include "trace/trace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/fd_capture.h"
#include "support/temp_dir.h"

namespace {

using testsupport::FdCapture;
using testsupport::TempDir;

// The console for tests that need no hook: beforeWrite is left unset, and printers must work
// without it.
const trace::Console kStandardError{.stream = platform::StandardStream::Error};

// Tells the silent printer by its dynamic type, so a printer that merely happens to write nothing
// does not pass for one.
bool isSilent(const std::shared_ptr<trace::Printer>& p) { return dynamic_cast<trace::NullLogger*>(p.get()) != nullptr; }

// Moves to another working directory for one test and comes back afterwards.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir) {
    char buf[4096];
    if (::getcwd(buf, sizeof buf) != nullptr) old_ = buf;
    EXPECT_EQ(::chdir(dir.c_str()), 0);
  }
  // The working directory belongs to the whole process, so without the way back later tests would
  // run in this one's directory.
  ~ScopedCwd() { EXPECT_EQ(::chdir(old_.c_str()), 0); }

 private:
  std::string old_;
};

// An empty setting and "false" in the tested spellings give a silent printer, never a null
// pointer, so callers can print without checking. "true" gives standard error.
TEST(NewLoggerTest, SettingChoosesThePrinter) {
  struct Case {
    const char* setting;
    bool silent;
  };
  const Case cases[] = {{"", true},      {"false", true}, {"FALSE", true}, {"False", true},
                        {"true", false}, {"TRUE", false}, {"True", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    // The capture starts before the printer is made, so anything written while creating it would
    // show up too.
    FdCapture err(2);
    auto printer = trace::NewLogger(c.setting, kStandardError);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(isSilent(printer), c.silent);
    EXPECT_EQ(printer->enabled(), !c.silent);
    printer->Print("line");
    EXPECT_EQ(err.finish(), c.silent ? "" : "line\n") << "true in any case writes to standard error";
  }
}

TEST(NewLoggerTest, AnyOtherSettingIsAFileNameTakenAsItIs) {
  TempDir dir;
  // Declared after dir and therefore destroyed before it: the process has left the directory by
  // the time TempDir ends.
  ScopedCwd cwd(dir.path());
  // These look like switches or blanks but are file names: "  " is not trimmed, "0" does not mean
  // false, and "true.txt" is more than "true".
  for (const char* setting : {"Trace.LOG", "  ", "true.txt", "0"}) {
    SCOPED_TRACE(std::string("'") + setting + "'");
    {
      FdCapture err(2);
      auto printer = trace::NewLogger(setting, kStandardError);
      EXPECT_FALSE(isSilent(printer));
      printer->Print(setting);
      EXPECT_EQ(err.finish(), "");
    }
    EXPECT_EQ(dir.read(setting), std::string(setting) + "\n");
  }
  EXPECT_FALSE(dir.exists("trace.log")) << "the file name is not lower-cased";
}

// Opening must neither truncate the file nor start at its beginning: the earlier line stays first
// and each printer adds after it. Close gives a false value when nothing went wrong.
TEST(FileLoggerTest, AppendsAcrossPrinters) {
  TempDir dir;
  const std::string path = dir.at("trace.log");
  dir.write("trace.log", "earlier run\n");
  {
    auto first = trace::NewLogger(path, kStandardError);
    first->Print("one");
    EXPECT_FALSE(first->Close());
  }
  {
    auto second = trace::NewLogger(path, kStandardError);
    second->Print("two\n");
  }
  EXPECT_EQ(dir.read("trace.log"), "earlier run\none\ntwo\n");
}

TEST(FileLoggerTest, NewFileFollowsTheUmask) {
  TempDir dir;
  // The mask 027 takes away write access for the group and all access for others, which leaves
  // 0640. It applies to the whole process, so it is put back as soon as the file has been created,
  // before anything can fail.
  mode_t old = ::umask(027);
  auto printer = trace::NewFileLogger(dir.at("new.log"), kStandardError);
  ::umask(old);
  printer->Print("x");
  EXPECT_EQ(dir.mode("new.log"), 0640u);
}

// A line end is added only when the text does not already finish with one. Thus "abc" and "abc\n"
// give the same line, an empty text gives an empty line, and "a\n\n" stays as it is.
TEST(FileLoggerTest, EveryPrintIsExactlyOneLine) {
  struct Case {
    const char* name;
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"without line end", "abc", "abc\n"},
      {"with line end", "abc\n", "abc\n"},
      {"empty", "", "\n"},
      {"inner line end kept", "a\nb", "a\nb\n"},
      {"two line ends kept", "a\n\n", "a\n\n"},
      {"per-cent signs are text", "100% %s %d", "100% %s %d\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The printer is a temporary and is gone at the end of this statement, before the file is
    // read.
    trace::NewFileLogger(dir.at("t.log"), kStandardError)->Print(c.text);
    EXPECT_EQ(dir.read("t.log"), c.want);
  }
}

// The reason and an empty line come first, then the trace itself continues on standard error, so
// no line is lost. Missing parent directories are not created.
TEST(FileLoggerTest, UnopenablePathFallsBackToStandardError) {
  TempDir dir;
  const std::string path = dir.at("no/such/dir/trace.log");
  FdCapture err(2);
  auto printer = trace::NewLogger(path, kStandardError);
  printer->Print("REQUEST: GET /v3/vpns");
  printer->Print("second\n");
  EXPECT_EQ(err.finish(), "An error occurred when creating log file '" + path + "':\nopen " + path +
                              ": no such file or directory\n\nREQUEST: GET /v3/vpns\nsecond\n");
  EXPECT_FALSE(dir.exists("no"));
}

// Close may be called again, and Print after it is silently ignored, so the file keeps only what
// was printed earlier.
TEST(FileLoggerTest, ClosedPrinterWritesNothingMore) {
  TempDir dir;
  auto printer = trace::NewFileLogger(dir.at("t.log"), kStandardError);
  EXPECT_TRUE(printer->closable());
  printer->Print("before");
  EXPECT_FALSE(printer->Close());
  printer->Print("after");
  EXPECT_FALSE(printer->Close()) << "closing twice is harmless";
  EXPECT_EQ(dir.read("t.log"), "before\n");
}

TEST(FileLoggerTest, ConcurrentPrintsStayWholeLines) {
  TempDir dir;
  auto printer = trace::NewFileLogger(dir.at("t.log"), kStandardError);
  // Two texts of one repeated letter each: a line mixed from both threads, or cut short, equals
  // neither of them.
  const std::string a(300, 'a');
  const std::string b(300, 'b');
  std::thread ta([&] {
    for (int i = 0; i < 200; ++i) printer->Print(a);
  });
  std::thread tb([&] {
    for (int i = 0; i < 200; ++i) printer->Print(b);
  });
  ta.join();
  tb.join();
  const std::string text = dir.read("t.log");
  size_t lines = 0;
  // Walks the file line by line. Text without a final line end stops the test, and the count of 2
  // × 200 lines shows that none was lost or split.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    std::string line = text.substr(start, end - start);
    ASSERT_TRUE(line == a || line == b) << "broken line at byte " << start;
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(lines, 400u);
}

// Output of a higher layer that is still buffered when a trace line is written, as
// standard output is: the hook the printer was made with writes it to the trace's own file.
TEST(BeforeWriteTest, HookRunsBeforeEveryTraceLine) {
  TempDir dir;
  const std::string path = dir.at("shared.log");
  std::string pending;
  int sharedFd = -1;
  // The hook captures pending and sharedFd by reference, because the descriptor is opened only
  // afterwards: that open has no O_CREAT and relies on the printer having created the file.
  auto printer = trace::NewFileLogger(
      path, {.stream = platform::StandardStream::Error, .beforeWrite = [&pending, &sharedFd] {
               if (pending.empty()) return;
               EXPECT_EQ(::write(sharedFd, pending.data(), pending.size()), static_cast<ssize_t>(pending.size()));
               // Emptied once written, so the next trace line does not write the same text again.
               pending.clear();
             }});
  // O_APPEND places the hook's text at the current end of the file, behind what the printer has
  // written through its own descriptor.
  sharedFd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(sharedFd, 0);
  pending = "Getting ikes in space dev...\n";
  printer->Print("curl -s -L -X GET");
  pending = "table row\n";
  printer->Print("response dump");
  ::close(sharedFd);
  EXPECT_EQ(dir.read("shared.log"), "Getting ikes in space dev...\ncurl -s -L -X GET\ntable row\nresponse dump\n");
}

// The setting's printers all get the hook: the one on standard error, and the one that
// tells on standard error why the file could not be opened, before that very line.
TEST(BeforeWriteTest, EveryPrinterOfASettingGetsTheHook) {
  TempDir dir;
  int calls = 0;
  const trace::Console count{.stream = platform::StandardStream::Error, .beforeWrite = [&calls] { ++calls; }};
  FdCapture err(2);
  trace::NewLogger("true", count)->Print("to standard error");
  EXPECT_EQ(calls, 1);
  // Nothing is printed here: making the printer already writes the reason to standard error, and
  // that write runs the hook.
  trace::NewLogger(dir.at("no/such/folder/t.log"), count);
  EXPECT_EQ(calls, 2) << "the line on why the file could not be opened";
  // A silent printer writes nothing and so has no reason to run the hook.
  trace::NewLogger("false", count)->Print("nowhere");
  EXPECT_EQ(calls, 2);
  err.finish();
}

// Whether the trace lands on a terminal decides whether a service's control characters
// in it are made visible: a file or a pipe is no terminal, a pseudo-terminal is one.
TEST(LoggerTerminalTest, OnlyATerminalDestinationIsOne) {
  TempDir dir;
  EXPECT_FALSE(trace::NewFileLogger(dir.path() + "/t.log", kStandardError)->isTerminal());
  EXPECT_FALSE(trace::NullLogger().isTerminal());

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The handle takes over the write end, which is why the test itself closes only the read end.
  EXPECT_FALSE(trace::LoggerImpl(platform::OwnedHandle(fds[1]), kStandardError).isTerminal());
  ::close(fds[0]);

  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const char* name = ::ptsname(master);
  ASSERT_NE(name, nullptr);
  // The slave's device path is used as an ordinary file name, so the answer depends on what was
  // opened and not on the setting.
  auto printer = trace::NewFileLogger(name, kStandardError);
  EXPECT_TRUE(printer->isTerminal());
  EXPECT_FALSE(printer->Close());
  EXPECT_FALSE(printer->isTerminal()) << "a closed printer writes nowhere";
  ::close(master);
}

TEST(NullLoggerTest, DiscardsAndHasNothingToClose) {
  trace::NullLogger silent;
  silent.Print("x");
  EXPECT_FALSE(silent.enabled());
  EXPECT_FALSE(silent.closable());
}

}  // namespace
