// Child processes, the console and the start-up on Windows: the cases that only mean
// something there (PATHEXT, the command-line quoting, exit codes beyond a byte, the NUL
// device).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/scratch_dir.h"
#include "platform/startup.h"

namespace {

// The helper program's path is set by the build. Its first argument chooses what it does, such as
// "args", "env", "exit" or "echo".
const std::string kChild = PLATFORM_TEST_CHILD;

// The child gets a short list of variables instead of the whole environment, so whatever else a
// test needs must be added to the options. SystemRoot is passed on because system libraries rely
// on it.
platform::SpawnOptions child(std::vector<std::string> arguments) {
  platform::SpawnOptions options;
  options.program = kChild;
  options.arguments = std::move(arguments);
  for (const auto& [name, value] : platform::processEnvironment()) {
    if (name == "SystemRoot" || name == "PATH" || name == "WINEPREFIX") options.environment.emplace(name, value);
  }
  return options;
}

// Runs the child to its end and returns its standard output. Only a failure to run it is reported
// here; its exit code goes to `exit` when the caller asks, and a code other than zero is no error.
std::string runForOutput(const platform::SpawnOptions& options, platform::ChildExit* exit = nullptr) {
  platform::InterruptGuard guard;
  std::string out;
  platform::TailBuffer err(1024);
  auto result = platform::runCapturing(options, out, err, guard);
  EXPECT_FALSE(result.err) << result.err.text();
  if (exit) *exit = result.value;
  return out;
}

TEST(WindowsFindProgram, PathextDecidesWhatIsFound) {
  platformtest::ScratchDir first;
  platformtest::ScratchDir second;
  first.write("tool.bat", "");
  first.write("tool.exe", "");
  second.write("tool.com", "");
  second.write("other.cmd", "");
  second.write("plain", "");
  // The name carries a listed extension, so only the check that it is a folder can keep it from
  // being found.
  std::filesystem::create_directory(second.at("folder.exe"));
  // A quoted folder and empty elements, as installers leave them.
  const std::string path = ";\"" + first.path() + "\";;" + second.path() + "\\";
  struct Case {
    const char* name;
    const char* program;
    const char* pathext;
    std::string found;  // "" when nothing is
  };
  // In the first row "tool" matches tool.exe and tool.bat in the first folder and tool.com in the
  // second. The earlier folder wins although .COM leads the default list, and within it .EXE comes
  // before .BAT. An empty PATHEXT stands for that default list.
  const Case cases[] = {
      {"the folders first, then the extensions in each", "tool", "", first.at("tool.exe")},
      {"PATHEXT's own order", "tool", ".BAT;.EXE", first.at("tool.bat")},
      {"a later folder", "tool", ".COM", second.at("tool.com")},
      {"the default list ends with .CMD", "other", "", second.at("other.cmd")},
      {"a name ending in an extension as it is", "tool.exe", "", first.at("tool.exe")},
      {"extensions without regard to case", "TOOL.EXE", ".exe", first.at("TOOL.EXE")},
      {"a name without one of the extensions is not taken as it is", "plain", "", ""},
      {"an extension PATHEXT does not list", "other", ".EXE", ""},
      {"a folder is no program", "folder", ".EXE", ""},
      {"nothing of that name", "missing", "", ""},
  };
  for (const auto& c : cases) {
    auto lookup = [&](std::string_view name) {
      if (name == "PATH") return path;
      return name == "PATHEXT" ? std::string(c.pathext) : std::string();
    };
    auto result = platform::findProgram(c.program, lookup);
    if (c.found.empty()) {
      EXPECT_EQ(result.err.cause(), util::Cause::CannotStart) << c.name << ": " << result.value;
    } else {
      ASSERT_FALSE(result.err) << c.name;
      // The files are compared, not the spellings, because the result may carry the extension in
      // the letter case of PATHEXT or of the request.
      EXPECT_TRUE(std::filesystem::equivalent(result.value, c.found)) << c.name << ": " << result.value;
    }
  }
}

// A separator or a drive turns the search off. The last name does not exist and still gives no
// error, so a missing file shows only when the program is started.
TEST(WindowsFindProgram, ANameWithAFolderOrDriveIsUsedAsItIs) {
  auto noPath = [](std::string_view) { return std::string(); };
  for (const char* name : {"bin\\cf", "bin/cf", "C:cf", "C:\\no\\such\\cf.exe"}) {
    auto result = platform::findProgram(name, noPath);
    EXPECT_FALSE(result.err) << name;
    EXPECT_EQ(result.value, name);
  }
}

TEST(WindowsChild, EveryArgumentArrivesWhole) {
  // The cases where backslashes and quotes meet, which a naive quoting gets wrong.
  const std::vector<std::string> arguments = {
      "\\",    "\\\\",       "a\\",         "a\\\\",  "\\\"",     "a\\\\\"b", "\"",
      "\"\"",  "\"quoted\"", " leading",    "trail ", "  ",       "a\"b\"c",  "C:\\Program Files\\",
      "x\\ y", "\n",         "line\nbreak", "%PATH%", "a&b|c<d>", "^caret^",  "\t\\\t",
  };
  // The whole command line is one string on Windows, and a backslash is special only before a
  // quote. "C:\Program Files\" needs quotes for its space, so its last backslash must be doubled,
  // or it would escape the closing quote.
  std::vector<std::string> all = {"args"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::string expected;
  // The brackets make leading and trailing blanks visible, and the comparison is exact to the
  // byte, line breaks included.
  for (const auto& a : arguments) expected += "[" + a + "]\n";
  EXPECT_EQ(runForOutput(child(all)), expected);
}

TEST(WindowsChild, TheGivenVariablesArriveWithTheirCaseAndValue) {
  auto options = child({"env"});
  // Out of the order Windows wants, and names that differ from it only in case.
  options.environment["zz_last"] = "z";
  // The value is UTF-8 and must come back unchanged after passing through the system's UTF-16
  // environment.
  options.environment["Aa_First"] = "caf\xc3\xa9";
  // Only the first equals sign divides name from value; the later one belongs to the value.
  options.environment["mIxEd"] = "a=b;c";
  options.environment["EMPTY_VALUE"] = "";
  const std::string out = runForOutput(options);
  for (const char* line : {"zz_last=z\n", "Aa_First=caf\xc3\xa9\n", "mIxEd=a=b;c\n", "EMPTY_VALUE=\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
  }
}

TEST(WindowsChild, ExitCodesBeyondAByteArriveWhole) {
  for (unsigned long code : {0ul, 256ul, 0xC000013Aul, 0xFFFFFFFFul}) {
    platform::ChildExit exit;
    // The code travels as a signed decimal: 0xC000013A is passed as -1073741510. Cut to a byte,
    // 256 would come back as 0.
    runForOutput(child({"exit", std::to_string(static_cast<int>(code))}), &exit);
    EXPECT_EQ(exit.code, static_cast<int>(code)) << code;
    // Windows has no end by signal, so even a code that stands for an interrupt is reported as a
    // plain code.
    EXPECT_EQ(exit.signal, 0);
  }
}

TEST(WindowsChild, AKilledChildEndsWithCodeOne) {
  // The write end stays open in this variable until the test is over. If it closed earlier, the
  // child could see the end of its input and leave with a code of its own before the kill.
  auto input = platform::makePipe();
  ASSERT_FALSE(input.err);
  auto options = child({"echo"});
  // It waits for its input, which never ends while this end is open.
  options.input = input.value.read.get();
  auto started = platform::Child::start(options);
  ASSERT_FALSE(started.err) << started.err.text();
  started.value.kill();
  auto exit = started.value.wait();
  ASSERT_FALSE(exit.err);
  EXPECT_EQ(exit.value.code, 1);
}

TEST(WindowsChild, AMissingWorkingFolderIsNamed) {
  platformtest::ScratchDir dir;
  auto options = child({"cwd"});
  options.workingDirectory = dir.at("gone");
  auto started = platform::Child::start(options);
  EXPECT_EQ(started.err.cause(), util::Cause::NotFound);
  // Only the start of the text is checked. It names the step that failed, so that a missing folder
  // is not taken for a missing program.
  EXPECT_EQ(started.err.text().rfind("chdir: ", 0), 0u) << started.err.text();
}

TEST(WindowsConsole, TheNulDeviceAndFilesAreNoTerminal) {
  platformtest::ScratchDir dir;
  dir.write("file", "x");
  // The null device is a character device like a console, so the type of the handle alone cannot
  // tell them apart.
  for (const std::wstring& path : {std::wstring(L"NUL"), std::filesystem::path(dir.at("file")).wstring()}) {
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    const auto native = reinterpret_cast<platform::NativeHandle>(handle);
    EXPECT_FALSE(platform::isTerminal(native));
    platform::EchoSwitch echo(native);
    EXPECT_FALSE(echo.isTerminal());
    EXPECT_FALSE(echo.turnOff());
    ::CloseHandle(handle);
  }
  EXPECT_FALSE(platform::isTerminal(platform::kNoHandle));
  EXPECT_FALSE(platform::consoleUnderstandsEscapes());
}

TEST(WindowsStartup, TheEnvironmentHasNoHiddenEntries) {
  // Such an entry is there in every process started by the command interpreter.
  ::SetEnvironmentVariableW(L"=Z:", L"Z:\\");
  ::SetEnvironmentVariableW(L"PLATFORM_TEST_WIDE", L"\u00e9\u2713");
  bool seen = false;
  for (const auto& [name, value] : platform::processEnvironment()) {
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name.front(), '=') << name;
    // U+00E9 and U+2713 become the bytes C3 A9 and E2 9C 93, which shows that the wide environment
    // was read and not the one in the system's code page.
    if (name == "PLATFORM_TEST_WIDE") seen = value == "\xc3\xa9\xe2\x9c\x93";
  }
  EXPECT_TRUE(seen);
  ::SetEnvironmentVariableW(L"PLATFORM_TEST_WIDE", nullptr);
}

// Run only as the child of the case below: waits in runCapturing, with the file to remove
// named by the parent, until an interrupt ends this process.
TEST(WindowsInterrupt, HelperWaitsForAnInterrupt) {
  const char* file = std::getenv("PLATFORM_TEST_INTERRUPT_FILE");
  // In an ordinary run of all tests the variable is unset, and the case must not wait for an
  // interrupt that nobody sends.
  if (file == nullptr) GTEST_SKIP() << "a part of CtrlBreakWhileTheChildRuns, run by it";
  platform::InterruptGuard guard;
  // The file is registered before the child starts, so by the time "ready" is printed an interrupt
  // already finds it.
  guard.removeOnInterrupt(file);
  std::string out;
  platform::TailBuffer err(16);
  // The echo child waits on this process's input, which the parent keeps open.
  platform::runCapturing(child({"echo"}), out, err, guard,
                         [] { platform::writeStandard(platform::StandardStream::Output, "\nready\n"); });
  ADD_FAILURE() << "the run ended without the interrupt";
}

TEST(WindowsInterrupt, CtrlBreakWhileTheChildRunsRemovesTheFileAndEndsAsTheConsoleWould) {
  platformtest::ScratchDir dir;
  dir.write("trace", "token");
  wchar_t self[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  // The test program starts itself again, limited to the helper case. It has to be another
  // process, because the interrupt ends the one that receives it.
  auto options = child({"--gtest_filter=WindowsInterrupt.HelperWaitsForAnInterrupt"});
  options.program = std::filesystem::path(self).string();
  options.environment["PLATFORM_TEST_INTERRUPT_FILE"] = dir.at("trace");
  // Ctrl-Break reaches a process group: the helper leads one, so that it does not reach
  // this process.
  options.ownProcessGroup = true;
  auto input = platform::makePipe();
  auto output = platform::makePipe();
  ASSERT_FALSE(input.err);
  ASSERT_FALSE(output.err);
  options.input = input.value.read.get();
  options.output = output.value.write.get();
  auto started = platform::Child::start(options);
  ASSERT_FALSE(started.err) << started.err.text();
  // The helper holds its own copies of these ends. Were the write end of the output left open
  // here, the loop below would never see the end of the output if the helper died early. The write
  // end of the input stays open on purpose, to keep the echo child waiting.
  input.value.read.close();
  output.value.write.close();
  std::string seen;
  char buffer[512];
  // A read may return any part of the output, so the marker is searched for in all that has
  // arrived. Its leading line break sets it apart from the test framework's own lines.
  while (seen.find("\nready\n") == std::string::npos) {
    auto n = platform::readSome(output.value.read.get(), buffer, sizeof buffer);
    ASSERT_FALSE(n.err);
    ASSERT_GT(n.value, 0u) << "the helper ended before it was ready:\n" << seen;
    seen.append(buffer, n.value);
  }
  // The id of a process that leads a group is also the id of the group. The event is sent only
  // after "ready", when the guard and the child are in place.
  if (!::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(started.value.id()))) {
    started.value.kill();
    started.value.wait();
    GTEST_SKIP() << "no console to send Ctrl-Break in";
  }
  auto exit = started.value.wait();
  ASSERT_FALSE(exit.err);
  // This is the code the console's default handler ends a process with. A helper that merely
  // failed its test would return 1.
  EXPECT_EQ(exit.value.code, static_cast<int>(0xC000013A));
  EXPECT_FALSE(std::filesystem::exists(dir.at("trace")));
}

}  // namespace
