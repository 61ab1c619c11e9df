// Child processes on every system, with a child program of the tests' own
// (child_program.cpp) so that the same cases run wherever they are built.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/scratch_dir.h"
#include "platform/startup.h"

namespace {

// Checks running child processes, from passing arguments and environment to collecting output and
// exit status. Most run cases describe a start with child, pass it to capture and read the
// Captured that comes back. The ChildStart case wires the pipes itself instead, and the TailBuffer
// case starts no process. The path of the child program is set when the tests are built.
const std::string kChild = PLATFORM_TEST_CHILD;

// This process's variables that a program needs to start at all (Windows: SystemRoot).
std::map<std::string, std::string> baseEnvironment() {
  std::map<std::string, std::string> variables;
  for (const auto& [name, value] : platform::processEnvironment()) {
    if (name == "SystemRoot" || name == "PATH" || name == "WINEPREFIX") variables.emplace(name, value);
  }
  return variables;
}

// What one run left behind. exit holds the child's end or the error that prevented the run, so its
// error is to be tested before its value is used. Standard output is kept whole, standard error
// just up to the limit given to capture.
struct Captured {
  util::Result<platform::ChildExit> exit;
  std::string out;
  std::string errTail;
  bool errTruncated = false;
};

// Runs the child under a guard of its own and gathers the results. The tail buffer ends with this
// call, so its text and its flag are stored in the result first.
Captured capture(platform::SpawnOptions options, std::size_t errLimit = 1024) {
  platform::InterruptGuard guard;
  Captured result;
  platform::TailBuffer err(errLimit);
  result.exit = platform::runCapturing(options, result.out, err, guard);
  result.errTail = err.text();
  result.errTruncated = err.truncated();
  return result;
}

// Describes a start of the test child, with the first argument as its command. The environment
// begins with the few variables from baseEnvironment, and a case may add to it or change other
// options before running it.
platform::SpawnOptions child(std::vector<std::string> arguments) {
  platform::SpawnOptions options;
  options.program = kChild;
  options.arguments = std::move(arguments);
  options.environment = baseEnvironment();
  return options;
}

TEST(TailBuffer, KeepsTheLastBytes) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string kept;
    bool truncated;
  };
  // The limit is 8 bytes. Exactly 8 is not yet truncated; abcdefghij loses its first two. The
  // small pieces make 18 letters, of which k to r remain, and one piece longer than the limit
  // pushes out what came before it.
  const Case cases[] = {
      {"nothing", {}, "", false},
      {"below the limit", {"ab", "cd"}, "abcd", false},
      {"exactly the limit", {"abcdefgh"}, "abcdefgh", false},
      {"one piece over", {"abcdefghij"}, "cdefghij", true},
      {"many small pieces over", {"abc", "def", "ghi", "jkl", "mno", "pqr"}, "klmnopqr", true},
      {"a large piece after small ones", {"ab", std::string(100, 'x') + "12345678"}, "12345678", true},
  };
  for (const auto& c : cases) {
    platform::TailBuffer tail(8);
    for (const auto& piece : c.pieces) tail.append(piece.data(), piece.size());
    EXPECT_EQ(tail.text(), c.kept) << c.name;
    EXPECT_EQ(tail.truncated(), c.truncated) << c.name;
  }
}

TEST(RunCapturing, ArgumentsArriveExactly) {
  // These need care where arguments are joined into one command line, as on Windows: an empty one,
  // blanks, quotes, backslashes before a quote or at the end, and text beyond ASCII. The child
  // puts brackets around each, so an empty argument still shows as [].
  const std::vector<std::string> arguments = {"plain",         "",
                                              "two words",     "quote\"inside",
                                              "back\\slash\\", "\\\"both\"\\",
                                              "tab\there",     "caf\xc3\xa9 \xe2\x9c\x93"};
  std::vector<std::string> all = {"args"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  auto r = capture(child(all));
  ASSERT_FALSE(r.exit.err) << r.exit.err.text();
  EXPECT_EQ(r.exit.value.code, 0);
  std::string expected;
  for (const auto& a : arguments) expected += "[" + a + "]\n";
  EXPECT_EQ(r.out, expected);
}

TEST(RunCapturing, TheEnvironmentIsExactlyTheOneGiven) {
  auto options = child({"env"});
  options.environment["PLATFORM_TEST_A"] = "1";
  // The value holds an equals sign, so a name must end at the first one.
  options.environment["PLATFORM_TEST_B"] = "x=y \xc3\xa9";
  options.environment["PLATFORM_TEST_EMPTY"] = "";
  auto r = capture(options);
  ASSERT_FALSE(r.exit.err) << r.exit.err.text();
  EXPECT_NE(r.out.find("PLATFORM_TEST_A=1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("PLATFORM_TEST_B=x=y \xc3\xa9\n"), std::string::npos) << r.out;
  // Nothing of this process's own beyond what was given. Under wine every process also
  // gets wine's own WINE... variables and SystemDrive, which wine adds, not the caller.
  for (const auto& [name, value] : platform::processEnvironment()) {
    const bool addedByWine = name.rfind("WINE", 0) == 0 || name == "SystemDrive";
    if (options.environment.count(name) == 0 && !addedByWine) {
      // The line break in front makes the name match from the start of a line, so HOME is not
      // found inside a longer name that ends in HOME.
      EXPECT_EQ(r.out.find("\n" + name + "="), std::string::npos) << name;
    }
  }
}

TEST(RunCapturing, ExitStatusIsSeen) {
  for (int status : {0, 1, 3, 77}) {
    auto r = capture(child({"exit", std::to_string(status)}));
    ASSERT_FALSE(r.exit.err);
    EXPECT_EQ(r.exit.value.code, status);
    // Signal 0 means that the child ended by itself.
    EXPECT_EQ(r.exit.value.signal, 0);
  }
}

TEST(RunCapturing, OnlyTheEndOfStandardErrorIsKept) {
  // This is more than a pipe usually holds, so the child gets to its final done only if standard
  // error is read while it runs. Of the 300000 bytes the last 1000 stay.
  auto r = capture(child({"stderr", "300000"}), 1000);
  ASSERT_FALSE(r.exit.err);
  EXPECT_EQ(r.out, "done\n");
  EXPECT_EQ(r.errTail, std::string(1000, 'e'));
  EXPECT_TRUE(r.errTruncated);
}

TEST(RunCapturing, WorkingDirectoryIsTheOneGiven) {
  platformtest::ScratchDir dir;
  auto options = child({"cwd"});
  options.workingDirectory = dir.path();
  auto r = capture(options);
  ASSERT_FALSE(r.exit.err) << r.exit.err.text();
  // An empty output would make the length minus one below wrap around.
  ASSERT_FALSE(r.out.empty());
  // The line break at the end is cut off. The folders are compared by identity and not as text,
  // because a temporary folder may be reached through a link and then have two names.
  EXPECT_TRUE(std::filesystem::equivalent(r.out.substr(0, r.out.size() - 1), dir.path())) << r.out;
}

TEST(RunCapturing, WorkWhileTheChildRunsIsDoneOnce) {
  int calls = 0;
  platform::InterruptGuard guard;
  std::string out;
  platform::TailBuffer err(16);
  // The last argument is the work to be done during the run. The counter shows that it was called,
  // and not repeated.
  auto exit = platform::runCapturing(child({"args", "x"}), out, err, guard, [&] { ++calls; });
  ASSERT_FALSE(exit.err);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(out, "[x]\n");
}

TEST(RunCapturing, AMissingProgramCannotStart) {
  platformtest::ScratchDir dir;
  auto options = child({});
  options.program = dir.at("no-such-program");
  auto r = capture(options);
  // A program that is not there has a cause of its own here, not the NotFound that opening a
  // missing file gives.
  EXPECT_EQ(r.exit.err.cause(), util::Cause::CannotStart);
  EXPECT_EQ(r.exit.err.text(), "No such file or directory");
}

TEST(ChildStart, StandardStreamsGoWhereTheyAreSent) {
  auto input = platform::makePipe();
  auto output = platform::makePipe();
  ASSERT_FALSE(input.err);
  ASSERT_FALSE(output.err);
  auto options = child({"echo"});
  options.input = input.value.read.get();
  options.output = output.value.write.get();
  auto started = platform::Child::start(options);
  ASSERT_FALSE(started.err) << started.err.text();
  // The child has its own ends by now, so these copies must go, and not before the start. Were the
  // write end of the output still open here, the loop below would never see the end.
  input.value.read.close();
  output.value.write.close();
  const std::string text = "line one\nline two\n";
  // The whole text is written before anything is read. That works because it is short; a text
  // larger than the pipes can hold could leave both sides waiting.
  ASSERT_TRUE(platform::writeAll(input.value.write.get(), text.data(), text.size()));
  // This tells the child that its input has ended. Without it the child would go on reading and
  // the loop below would wait for its output to end.
  input.value.write.close();
  std::string seen;
  char buffer[256];
  while (true) {
    auto n = platform::readSome(output.value.read.get(), buffer, sizeof buffer);
    ASSERT_FALSE(n.err);
    if (n.value == 0) break;
    seen.append(buffer, n.value);
  }
  auto exit = started.value.wait();
  ASSERT_FALSE(exit.err);
  EXPECT_EQ(exit.value.code, 0);
  EXPECT_EQ(seen, text);
  // The process number can still be asked for after wait.
  EXPECT_GT(started.value.id(), 0);
}

TEST(FindProgram, LooksThroughTheFoldersOfPath) {
  const std::filesystem::path child(kChild);
  const std::string folder = child.parent_path().string();
  // The stem drops an extension, so where the child has one, findProgram must add it to find the
  // file.
  const std::string stem = child.stem().string();
  platformtest::ScratchDir empty;
  const char separator = platform::nativePathStyle() == platform::PathStyle::Windows ? ';' : ':';
  // The empty folder comes first, so the search has to go on past a folder that lacks the program.
  const std::string path = empty.path() + separator + folder;
  auto lookup = [&](std::string_view name) { return name == "PATH" ? path : std::string(); };

  auto found = platform::findProgram(stem, lookup);
  ASSERT_FALSE(found.err) << found.err.text();
  EXPECT_TRUE(std::filesystem::equivalent(found.value, child)) << found.value;

  auto missing = platform::findProgram("no-such-program-anywhere", lookup);
  EXPECT_EQ(missing.err.cause(), util::Cause::CannotStart);
  EXPECT_EQ(missing.err.text(), "No such file or directory");
}

}  // namespace
