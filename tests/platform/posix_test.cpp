// What only a POSIX system shows: modes and owners, links, FIFOs and sockets, the password
// database, the locale variables, process groups and signals, the shared-library name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "platform/files.h"
#include "platform/library.h"
#include "platform/locale.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/scratch_dir.h"

namespace {

using platformtest::ScratchDir;

// Checks behaviour that needs POSIX calls to set up or to observe. The file cases prepare modes,
// links, FIFOs and sockets directly and then go through the platform functions; the home and
// locale cases pass in a lookup over a map, so the real environment has no part in them. The
// process cases run short scripts through shell and runToEnd. This helper gives a file's
// permission bits and records a failure when the file cannot be examined.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(PosixFiles, InformationComesFromTheOpenFile) {
  ScratchDir dir;
  dir.write("f", "x");
  struct Case {
    mode_t mode;
    bool writableByOthers;
  };
  // Write permission for the group or for others counts, as in 0620 and 0602. Read permission does
  // not, so 0644 passes as not writable by others.
  for (const Case& c : {Case{0600, false}, Case{0644, false}, Case{0620, true}, Case{0602, true}}) {
    ASSERT_EQ(::chmod(dir.at("f").c_str(), c.mode), 0);
    auto file = platform::ReadableFile::open(dir.at("f"));
    ASSERT_FALSE(file.err);
    EXPECT_EQ(file.value.info().writableByOthers, c.writableByOthers) << std::oct << c.mode;
    EXPECT_TRUE(file.value.info().ownedByCurrentUser);
  }
  // A device opens without an error and is told apart by its kind, so refusing it is left to the
  // caller.
  auto device = platform::ReadableFile::open("/dev/null");
  ASSERT_FALSE(device.err);
  EXPECT_EQ(device.value.info().kind, platform::FileKind::CharacterDevice);
}

TEST(PosixFiles, ALinkIsRefusedOnlyWhenAsked) {
  ScratchDir dir;
  dir.write("target", "{}");
  ASSERT_EQ(::symlink(dir.at("target").c_str(), dir.at("link").c_str()), 0);
  // Without a rule the link is followed, and the kind reported is that of its target.
  auto followed = platform::ReadableFile::open(dir.at("link"));
  EXPECT_FALSE(followed.err);
  EXPECT_EQ(followed.value.info().kind, platform::FileKind::Regular);
  auto refused = platform::ReadableFile::open(dir.at("link"), platform::LinkRule::Refuse);
  EXPECT_EQ(refused.err.cause(), util::Cause::LinkRefused);
}

// Opening never waits, whatever the path names: a FIFO without a writer is opened and
// found to be a FIFO.
TEST(PosixFiles, OpeningAFifoForReadingDoesNotWait) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo(dir.at("fifo").c_str(), 0600), 0);
  auto file = platform::ReadableFile::open(dir.at("fifo"));
  ASSERT_FALSE(file.err);
  EXPECT_EQ(file.value.info().kind, platform::FileKind::Fifo);
}

TEST(PosixFiles, OpenForAppendTakesFilesAndDevicesOnly) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo(dir.at("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.at("read-fifo").c_str(), 0600), 0);
  // Opened without blocking, because a plain open for reading would wait for a writer. With this
  // reader in place the system would let the FIFO be opened for writing, so the refusal has to
  // come from the file's type.
  int reader = ::open(dir.at("read-fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir.at("sock");
  // The address holds the path in a fixed array. Strictly smaller leaves room for the terminating
  // zero that the copy below includes.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(sock, 1), 0);

  struct Case {
    std::string name;
    std::string path;
    bool refused;
  };
  // The three refused rows must give the same cause and text, although the system itself treats
  // opening them for writing in different ways.
  const Case cases[] = {
      {"fifo without reader", dir.at("fifo"), true},
      {"fifo with reader", dir.at("read-fifo"), true},
      {"socket", socketPath, true},
      {"null device", "/dev/null", false},
  };
  for (const auto& c : cases) {
    auto file = platform::openForAppend(c.path);
    if (c.refused) {
      EXPECT_EQ(file.err.cause(), util::Cause::NotRegularFile) << c.name;
      EXPECT_EQ(file.err.text(), "open " + c.path + ": not a regular file or device") << c.name;
    } else {
      EXPECT_FALSE(file.err) << c.name << ": " << file.err.text();
    }
  }
  ::close(reader);
  ::close(sock);
}

TEST(PosixFiles, ReplacedFilesKeepTheirModeAndNewOnesArePrivate) {
  ScratchDir dir;
  ASSERT_FALSE(platform::replaceFileAtomically(dir.at("new/dir/f.json"), "{}"));
  // The file and both folders made on the way are closed to group and others.
  EXPECT_EQ(modeOf(dir.at("new/dir/f.json")), 0600);
  EXPECT_EQ(modeOf(dir.at("new/dir")), 0700);
  EXPECT_EQ(modeOf(dir.at("new")), 0700);
  dir.write("shared.json", "old");
  // 0644 differs from the 0600 that a new file gets, so the check below can tell a kept mode from
  // a fresh one.
  ASSERT_EQ(::chmod(dir.at("shared.json").c_str(), 0644), 0);
  ASSERT_FALSE(platform::replaceFileAtomically(dir.at("shared.json"), "new"));
  EXPECT_EQ(modeOf(dir.at("shared.json")), 0644);
  EXPECT_EQ(dir.read("shared.json"), "new");
}

TEST(PosixFiles, ALinkedFileIsReplacedWhereItLies) {
  ScratchDir dir;
  dir.write("real.json", "old");
  // The target is relative, so it counts from the folder of the link and not from the working
  // directory.
  ASSERT_EQ(::symlink("real.json", dir.at("link.json").c_str()), 0);
  ASSERT_FALSE(platform::replaceFileAtomically(dir.at("link.json"), "new"));
  // Renaming a new file onto the link's own path would turn the link into a regular file and leave
  // real.json with its old text. This check and the next one rule that out.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.at("link.json")));
  EXPECT_EQ(dir.read("real.json"), "new");
}

TEST(PosixFiles, TemporaryFilesAreTheOwnersAlone) {
  ScratchDir dir;
  auto file = platform::createPrivateTempFile(dir.path(), "p");
  ASSERT_FALSE(file.err);
  EXPECT_EQ(modeOf(file.value), 0600);
}

TEST(PosixHome, HomeFirstThenThePasswordDatabase) {
  std::string fromDatabase;
  // getpwuid gives null when the user has no entry. The expected folder then stays empty.
  if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir) fromDatabase = entry->pw_dir;
  std::map<std::string, std::string> variables;
  // The map is captured by reference, so changes made to it later are seen by the next call. A
  // missing name gives an empty text, the same as an empty value.
  auto lookup = [&](std::string_view name) {
    auto it = variables.find(std::string(name));
    return it == variables.end() ? std::string() : it->second;
  };
  variables["HOME"] = "/home/u";
  // The Windows variables are set as well, to show that they do not win over HOME here.
  variables["HOMEDRIVE"] = "C:";
  variables["USERPROFILE"] = "C:\\users\\u";
  EXPECT_EQ(platform::homeDirectory(lookup), "/home/u");
  // An empty HOME counts as not set.
  variables["HOME"] = "";
  EXPECT_EQ(platform::homeDirectory(lookup), fromDatabase);
}

TEST(PosixLocale, TheFirstNonEmptyVariableWithoutCodesetAndModifier) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> variables;
    const char* locale;
  };
  // LC_ALL goes before LC_MESSAGES, and that before LANG. The value is cut at the first dot or at
  // sign, so en_GB.ISO-8859-1@x gives en_GB. A value of C ends the search with an empty name:
  // LC_ALL=C hides LANG=de_DE, while an empty LC_ALL is passed over.
  const Case cases[] = {
      {"nothing set", {}, ""},
      {"LANG alone", {{"LANG", "de_DE.UTF-8"}}, "de_DE"},
      {"LC_MESSAGES before LANG", {{"LANG", "de_DE"}, {"LC_MESSAGES", "fr_FR@euro"}}, "fr_FR"},
      {"LC_ALL before all", {{"LANG", "de_DE"}, {"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "en_GB.ISO-8859-1@x"}}, "en_GB"},
      {"empty is skipped", {{"LC_ALL", ""}, {"LANG", "pt_BR"}}, "pt_BR"},
      {"C is no locale", {{"LC_ALL", "C"}, {"LANG", "de_DE"}}, ""},
      {"POSIX is no locale", {{"LANG", "POSIX"}}, ""},
      {"C.UTF-8 is no locale", {{"LANG", "C.UTF-8"}}, ""},
  };
  for (const auto& c : cases) {
    auto lookup = [&](std::string_view name) {
      auto it = c.variables.find(std::string(name));
      return it == c.variables.end() ? std::string() : it->second;
    };
    EXPECT_EQ(platform::systemLocaleName(lookup), c.locale) << c.name;
  }
}

TEST(PosixLibrary, TheHttpLibraryLoadsUnderItsVersionedName) {
  // The version number stands before the suffix on macOS and after it elsewhere.
  const std::string name = platform::sharedLibraryFileName("curl", 4);
#ifdef __APPLE__
  EXPECT_EQ(name, "libcurl.4.dylib");
#else
  EXPECT_EQ(name, "libcurl.so.4");
#endif
  // This case needs version 4 of the curl library on the machine that runs it.
  auto library = platform::SharedLibrary::load(name);
  ASSERT_FALSE(library.err) << library.err.text();
  EXPECT_NE(library.value.function("curl_easy_init"), nullptr);
  // An unknown function gives null and leaves the library usable; it is no loading error.
  EXPECT_EQ(library.value.function("no_such_function_here"), nullptr);
  auto missing = platform::SharedLibrary::load("libno-such-library.so.9");
  EXPECT_EQ(missing.err.cause(), util::Cause::NotFound);
  EXPECT_NE(missing.err.text().find("libno-such-library.so.9"), std::string::npos) << missing.err.text();
}

// Describes a run of /bin/sh with the script as its -c argument. Inside the script $$ is the
// process number of that shell, which is the child itself. PATH is the one variable passed.
platform::SpawnOptions shell(const std::string& script) {
  platform::SpawnOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", script};
  options.environment = {{"PATH", "/usr/bin:/bin"}};
  return options;
}

// Runs the child to its end and drops its output. The guard lives just as long as this call, which
// the signal state case below relies on. A failed run is recorded as a failure, but the function
// still returns, so the case goes on.
platform::ChildExit runToEnd(const platform::SpawnOptions& options) {
  platform::InterruptGuard guard;
  std::string out;
  platform::TailBuffer err(256);
  auto exit = platform::runCapturing(options, out, err, guard);
  EXPECT_FALSE(exit.err) << exit.err.text();
  return exit.value;
}

TEST(PosixProcess, ASignalThatEndsTheChildIsReported) {
  auto exit = runToEnd(shell("kill -TERM $$"));
  EXPECT_EQ(exit.signal, SIGTERM);
  // The code follows the custom of shells, 128 plus the signal number: 143 for SIGTERM, which is
  // 15.
  EXPECT_EQ(exit.code, 128 + SIGTERM);
}

// `kill -0 -PID` succeeds only when a process group of that number exists.
TEST(PosixProcess, AnOwnProcessGroupOnlyWhenAsked) {
  auto options = shell("kill -0 -$$ 2>/dev/null");
  EXPECT_NE(runToEnd(options).code, 0);
  // The script is the same as before and just this flag differs. The child now leads a group with
  // its own number, so the signal check finds it.
  options.ownProcessGroup = true;
  EXPECT_EQ(runToEnd(options).code, 0);
}

// The guard puts back every disposition it changed, and the mask.
TEST(PosixProcess, TheGuardLeavesTheSignalStateAsItFoundIt) {
  struct sigaction before[3];
  const int signals[3] = {SIGUSR1, SIGQUIT, SIGCHLD};
  // With no new action given, sigaction just reads the present one.
  for (int i = 0; i < 3; ++i) ::sigaction(signals[i], nullptr, &before[i]);
  sigset_t maskBefore;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore);
  // The guard is created and destroyed inside this call, so what follows sees the state after it
  // was put back.
  runToEnd(shell("exit 0"));
  for (int i = 0; i < 3; ++i) {
    struct sigaction after {};
    ::sigaction(signals[i], nullptr, &after);
    EXPECT_EQ(after.sa_handler, before[i].sa_handler) << "signal " << signals[i];
  }
  sigset_t maskAfter;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &maskAfter);
  // POSIX has no call that compares two signal sets, so membership is compared signal by signal.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1}) {
    EXPECT_EQ(sigismember(&maskAfter, sig), sigismember(&maskBefore, sig)) << "signal " << sig;
  }
}

}  // namespace
