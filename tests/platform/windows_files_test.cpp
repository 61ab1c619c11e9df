// What only a Windows system shows: owners and access lists, reparse points, devices and
// pipes, the home-folder variables, the locale name, and the crossing between UTF-8 and
// the system's UTF-16.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/locale.h"
#include "platform/paths.h"
#include "platform/scratch_dir.h"
#include "platform/text_windows.h"

namespace {

using platform::FileKind;
using platformtest::ScratchDir;

// Gives the file an access list in the system's text form ("D:P(A;;FA;;;WD)").
void setAccessList(const std::string& path, const wchar_t* text) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // An ASSERT in a helper leaves only the helper: the calling test runs on after a failure here,
  // with the failure recorded.
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &descriptor, nullptr));
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  // The list returned here points into the descriptor and is no copy, so the descriptor may be
  // freed only after the list has been applied.
  ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  // The system call takes a pointer to writable characters, which is why the widened name is held
  // in a variable that is not const.
  std::wstring name = platform::widen(path);
  // The protected flag keeps entries of the parent folder from being inherited, so the file holds
  // the given entries alone. The result is kept and checked only after the descriptor is freed,
  // since a failing ASSERT returns at once.
  DWORD result = ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                         nullptr, dacl, nullptr);
  ::LocalFree(descriptor);
  ASSERT_EQ(result, static_cast<DWORD>(ERROR_SUCCESS)) << path;
}

// The access list of the file in the system's text form.
std::wstring accessListOf(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  if (::GetNamedSecurityInfoW(platform::widen(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    // This text holds no entry of the form ";WD)", so a search for a SID finds nothing in it, just
    // as in a list that lost the entry.
    return L"(unreadable)";
  }
  wchar_t* text = nullptr;
  std::wstring out;
  // The system allocates the text. It is copied into the string before it is freed, and a failed
  // conversion leaves the result empty.
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &text, nullptr)) {
    out = text;
    ::LocalFree(text);
  }
  ::LocalFree(descriptor);
  return out;
}

TEST(WindowsText, Utf8AndUtf16RoundTripAndDamageShowsAsReplacement) {
  const std::string text = "passerelle-été-東京-\xF0\x9F\x94\x91";
  const std::wstring wide = platform::widen(text);
  // Counted in UTF-16 units: 10 letters, a hyphen, 3 letters, a hyphen, 2 characters, a hyphen and
  // 2 units for the key, 20 in all.
  EXPECT_EQ(wide.size(), 20u);  // the key is a surrogate pair
  EXPECT_EQ(platform::narrow(wide), text);
  // Empty text is a case of its own, because the system's conversion functions report a length of
  // zero as a failure.
  EXPECT_EQ(platform::widen(""), L"");
  EXPECT_EQ(platform::narrow(L""), "");
  // A cut sequence and a lone surrogate are replaced, and the text around them kept.
  EXPECT_EQ(platform::widen("a\xC3"
                            "b"),
            L"a\xFFFD"
            L"b");
  // EF BF BD is U+FFFD in UTF-8. The literals are split before the b because it is a hex digit and
  // would otherwise be read as part of the escape.
  EXPECT_EQ(platform::narrow(std::wstring(L"a") + wchar_t(0xD800) + L"b"),
            "a\xEF\xBF\xBD"
            "b");
}

// A code is worded as the nearest errno value is on POSIX, so that messages are the same
// everywhere; a code without one (EIO) keeps the system's own message.
TEST(WindowsErrors, SystemCodesReadAsTheirNearestErrnoValues) {
  // Several codes may share one errno value. Two of the values also steer the checks below: ENOENT
  // selects the cause NotFound, and EIO marks a code whose text is compared with the system's
  // message instead of strerror.
  const std::map<DWORD, int> cases = {{ERROR_FILE_NOT_FOUND, ENOENT},
                                      {ERROR_PATH_NOT_FOUND, ENOENT},
                                      {ERROR_ACCESS_DENIED, EACCES},
                                      {ERROR_SHARING_VIOLATION, EACCES},
                                      {ERROR_ALREADY_EXISTS, EEXIST},
                                      {ERROR_FILE_EXISTS, EEXIST},
                                      {ERROR_DISK_FULL, ENOSPC},
                                      {ERROR_HANDLE_DISK_FULL, ENOSPC},
                                      {ERROR_BROKEN_PIPE, EPIPE},
                                      {ERROR_INVALID_HANDLE, EBADF},
                                      {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
                                      {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
                                      {ERROR_CRC, EIO}};
  for (const auto& [code, expected] : cases) {
    const std::string reason = platform::windowsReason(code);
    if (expected == EIO) {
      EXPECT_EQ(reason, platform::systemMessage(code)) << code;
    } else {
      EXPECT_EQ(reason, std::strerror(expected)) << code;
    }
    // The system ends its own messages with a line break, which has to be gone before the reason
    // becomes part of a one-line error.
    EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << code << ": " << reason;
    EXPECT_EQ(platform::windowsCause(code), expected == ENOENT ? util::Cause::NotFound : util::Cause::Other) << code;
  }
  util::Error missing = platform::windowsError("open", ERROR_FILE_NOT_FOUND, "C:\\x");
  EXPECT_EQ(missing.text(), "open C:\\x: no such file or directory");
  EXPECT_EQ(missing.cause(), util::Cause::NotFound);
  // Without a path the reason keeps the capital letter of strerror; with one, as above, it reads
  // in lower case like the errors on POSIX.
  EXPECT_EQ(platform::windowsError("pipe", ERROR_FILE_NOT_FOUND).text(), "pipe: No such file or directory");
}

TEST(WindowsFiles, NewFilesAreTheUsersAndNobodyElseCanWriteThem) {
  ScratchDir dir;
  // Neither "new" nor "dir" exists yet, so the call has to make both folders before it can place
  // the file. An error value that tests false means success.
  ASSERT_FALSE(platform::replaceFileAtomically(dir.at("new\\dir\\f.json"), "{}"));
  auto temp = platform::createPrivateTempFile(dir.path(), "cf_trace_tmp");
  ASSERT_FALSE(temp.err) << temp.err.text();
  for (const std::string& path : {dir.at("new\\dir\\f.json"), temp.value}) {
    auto file = platform::ReadableFile::open(path, platform::LinkRule::Refuse);
    ASSERT_FALSE(file.err) << path << ": " << file.err.text();
    EXPECT_EQ(file.value.info().kind, FileKind::Regular) << path;
    EXPECT_TRUE(file.value.info().ownedByCurrentUser) << path;
    EXPECT_FALSE(file.value.info().writableByOthers) << path;
    // The refusal is a text giving the reason, and an empty one means that the file is accepted as
    // private.
    EXPECT_EQ(platform::privateFileRefusal(file.value.info()), "") << path;
  }
}

// Each case puts another access list on the same file, reads it back to see what was kept, and
// then compares the answer drawn from the open file. Reading rights, and full access for the
// system and the administrators, must not count as writable by others; appending, deleting and
// changing the list must.
TEST(WindowsFiles, AWriteRightOfAnotherSidIsSeenOnTheOpenFile) {
  ScratchDir dir;
  dir.write("f", "{}");
  struct Case {
    const char* name;
    const wchar_t* accessList;
    const wchar_t* other;  // the SID the last entry names, as the text form writes it
    bool writableByOthers;
  };
  // An entry reads (type;flags;rights;;;SID), so the same letters can mean two things: WD in the
  // last place is everyone, but in the third it is the right to change the access list. The search
  // below looks for ";BG)" with its closing bracket and so matches the last place only.
  const Case cases[] = {
      {"owner only", L"D:P(A;;FA;;;OW)", L"OW", false},
      {"everyone reads", L"D:P(A;;FA;;;OW)(A;;FR;;;WD)", L"WD", false},
      {"system and administrators", L"D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;FA;;;BA)", L"BA", false},
      {"everyone writes", L"D:P(A;;FA;;;OW)(A;;FW;;;WD)", L"WD", true},
      {"users may append", L"D:P(A;;FA;;;OW)(A;;0x4;;;BU)", L"BU", true},
      {"authenticated users may delete", L"D:P(A;;FA;;;OW)(A;;SD;;;AU)", L"AU", true},
      {"guests may change the access list", L"D:P(A;;FA;;;OW)(A;;WD;;;BG)", L"BG", true},
  };
  int weighed = 0;
  for (const auto& c : cases) {
    setAccessList(dir.at("f"), c.accessList);
    // A file system that keeps only mode bits (wine's) may drop an entry: only what the
    // file really holds can be weighed.
    if (accessListOf(dir.at("f")).find(std::wstring(L";") + c.other + L")") == std::wstring::npos) continue;
    ++weighed;
    auto file = platform::ReadableFile::open(dir.at("f"));
    ASSERT_FALSE(file.err) << c.name << ": " << file.err.text();
    EXPECT_EQ(file.value.info().writableByOthers, c.writableByOthers) << c.name;
  }
  // Without this bound the test would pass even if each case had been skipped.
  EXPECT_GE(weighed, 2) << "the file system kept almost no access list";
}

TEST(WindowsFiles, AReplacedFileKeepsItsAccessList) {
  ScratchDir dir;
  dir.write("shared.json", "old");
  // Everyone gets an explicit read entry and inheritance is off, so a replacement that merely took
  // the defaults of the folder would show a different list.
  setAccessList(dir.at("shared.json"), L"D:P(A;;FA;;;OW)(A;;FR;;;WD)");
  // The list is read back instead of compared with the text above, since the system may spell the
  // same rights in another way.
  const std::wstring before = accessListOf(dir.at("shared.json"));
  ASSERT_FALSE(platform::replaceFileAtomically(dir.at("shared.json"), "new"));
  EXPECT_EQ(dir.read("shared.json"), "new");
  EXPECT_EQ(accessListOf(dir.at("shared.json")), before);
}

TEST(WindowsFiles, AReadOnlyFileIsReplacedAndStaysReadOnly) {
  ScratchDir dir;
  dir.write("locked.json", "old");
  const std::wstring name = platform::widen(dir.at("locked.json"));
  // Windows does not let a file with this mark be overwritten by a plain rename, so the
  // replacement has to deal with the mark and then restore it.
  ASSERT_TRUE(::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_FALSE(platform::replaceFileAtomically(dir.at("locked.json"), "new"));
  EXPECT_EQ(dir.read("locked.json"), "new");
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
  // The scratch folder can only be removed with the mark off.
  ::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
  // Listing the folder shows whether the replacement left a temporary file beside the real one.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"locked.json"});
}

TEST(WindowsFiles, AReparsePointIsRefusedOnlyWhenAsked) {
  ScratchDir dir;
  dir.write("target", "{}");
  const std::wstring link = platform::widen(dir.at("link"));
  const BOOL made = ::CreateSymbolicLinkW(link.c_str(), platform::widen(dir.at("target")).c_str(),
                                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  // This call reports on the link itself and not on its target, so the reparse mark is visible
  // here.
  const DWORD attributes = ::GetFileAttributesW(link.c_str());
  // Without developer mode an account may not make links; wine answers yes and makes none.
  if (!made || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "no symbolic link could be made here";
  }
  auto followed = platform::ReadableFile::open(dir.at("link"));
  ASSERT_FALSE(followed.err) << followed.err.text();
  // Info about a followed link describes the target, hence a regular file.
  EXPECT_EQ(followed.value.info().kind, FileKind::Regular);
  auto refused = platform::ReadableFile::open(dir.at("link"), platform::LinkRule::Refuse);
  EXPECT_EQ(refused.err.cause(), util::Cause::LinkRefused);
  // A save through the link replaces the file it leads to and leaves the link.
  ASSERT_FALSE(platform::replaceFileAtomically(dir.at("link"), "{\"saved\":1}"));
  EXPECT_EQ(dir.read("target"), "{\"saved\":1}");
  // The check does not follow the link, so it fails if the save put a regular file in the link's
  // place.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.at("link")));
}

TEST(WindowsFiles, TheTraceTakesTheNullDeviceButNotAPipe) {
  auto device = platform::openForAppend("NUL");
  EXPECT_FALSE(device.err) << device.err.text();
  EXPECT_TRUE(platform::writeAll(device.value.get(), "x\n", 2));

  // The process id keeps two runs at the same time from using one pipe name.
  const std::wstring pipeName = L"\\\\.\\pipe\\cirrane-platform-test-" + std::to_wstring(::GetCurrentProcessId());
  HANDLE server =
      ::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  // Whether an instance is free (a pipe opened, then refused) or taken (busy at once),
  // the answer is the same and comes without waiting.
  for (int time = 0; time < 2; ++time) {
    // The server allows one instance and never disconnects its client. The first round therefore
    // opens the pipe and uses it up, and the second finds it busy.
    auto pipe = platform::openForAppend(platform::narrow(pipeName));
    EXPECT_EQ(pipe.err.cause(), util::Cause::NotRegularFile) << time;
    EXPECT_EQ(pipe.err.text(), "open " + platform::narrow(pipeName) + ": not a regular file or device") << time;
  }
  ::CloseHandle(server);
}

TEST(WindowsPaths, HomeIsTheHomeDriveAndPathElseTheProfile) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> variables;
    const char* home;
  };
  // A HOMEPATH that is set wins over the profile, with HOMEDRIVE put in front as it is: "D:" and
  // "\Users\ana" give "D:\Users\ana", and no drive gives "\Users\ana". HOME is never a source, as
  // the last two rows show.
  const Case cases[] = {
      {"drive and path",
       {{"HOMEDRIVE", "D:"}, {"HOMEPATH", "\\Users\\ana"}, {"USERPROFILE", "C:\\p"}},
       "D:\\Users\\ana"},
      {"path alone still counts", {{"HOMEPATH", "\\Users\\ana"}, {"USERPROFILE", "C:\\p"}}, "\\Users\\ana"},
      {"neither: the profile", {{"USERPROFILE", "C:\\Users\\ana"}, {"HOME", "/home/ana"}}, "C:\\Users\\ana"},
      {"nothing at all", {{"HOME", "/home/ana"}}, ""},
  };
  for (const auto& c : cases) {
    auto lookup = [&](std::string_view name) {
      auto found = c.variables.find(std::string(name));
      // An unset variable reads as empty text, so the code under test cannot tell the two apart.
      return found == c.variables.end() ? std::string() : found->second;
    };
    EXPECT_EQ(platform::homeDirectory(lookup), c.home) << c.name;
  }
}

TEST(WindowsLocale, TheSystemNameWithItsHyphenAndNoVariableConsulted) {
  // The lookup answers every name with a POSIX locale, so consulting any variable would bring
  // "de_DE" into the result.
  const std::string name = platform::systemLocaleName([](std::string_view) { return std::string("de_DE.UTF-8"); });
  EXPECT_NE(name, "de_DE");
  // An empty name is accepted. Otherwise the system's form is expected, such as "de-DE", with
  // neither an underscore nor an encoding after a dot.
  if (!name.empty()) {
    EXPECT_EQ(name.find_first_of("_."), std::string::npos) << name;
  }
}

}  // namespace
