#include "platform/windows_api.h"
// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/files.h"
#include "platform/system_error.h"
#include "platform/text_windows.h"

namespace platform {
namespace {

NativeHandle toNative(HANDLE handle) { return reinterpret_cast<NativeHandle>(handle); }

constexpr const char* kNotFileOrDevice = "not a regular file or device";

// Memory the security calls hand out with LocalAlloc.
struct LocalFreer {
  void operator()(void* memory) const { ::LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalFreer>;

// The SID of the user this process runs as (the token's user, not its default owner: an
// elevated administrator's files belong to the Administrators group by default, and that
// group is not "the current user").
std::vector<unsigned char> currentUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD needed = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
  std::vector<unsigned char> buffer(needed);
  std::vector<unsigned char> sid;
  if (needed > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), needed, &needed)) {
    PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const DWORD length = ::GetLengthSid(user);
    sid.resize(length);
    ::CopySid(length, sid.data(), user);
  }
  ::CloseHandle(token);
  return sid;
}

// Whether `sid` is the SID with this authority (its last byte: 3 for the creator SIDs, 5
// for the system's) and these relative ids.
bool isSid(PSID sid, BYTE authority, std::initializer_list<DWORD> rids) {
  if (!::IsValidSid(sid)) return false;
  const SID_IDENTIFIER_AUTHORITY* found = ::GetSidIdentifierAuthority(sid);
  for (int i = 0; i < 5; ++i) {
    if (found->Value[i] != 0) return false;
  }
  if (found->Value[5] != authority || *::GetSidSubAuthorityCount(sid) != rids.size()) return false;
  DWORD index = 0;
  for (DWORD rid : rids) {
    if (*::GetSidSubAuthority(sid, index++) != rid) return false;
  }
  return true;
}

// SIDs that do not count as another user: the owner itself ("OWNER RIGHTS", whose
// entry applies to whoever owns the file, and the owner is checked on its own), the local
// system account and the machine's administrators, to whom every file grants full control
// by inheritance and who can take any file anyway, as root can on POSIX.
bool isOwnerOrMachine(PSID sid) { return isSid(sid, 3, {4}) || isSid(sid, 5, {18}) || isSid(sid, 5, {32, 544}); }

// Every right that changes the file, its attributes, its access list or its owner, or
// removes it.
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA |
                                     DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Whether the access list lets anyone but `user` (and those isOwnerOrMachine names) change
// the file. A missing access list grants everything to everyone. Denying entries are not weighed against allowing
// ones: a write right allowed to another SID is enough to refuse, which can only refuse
// more, never accept more.
bool grantsWriteToOthers(PACL dacl, PSID user) {
  if (dacl == nullptr) return true;
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* entry = nullptr;
    if (!::GetAce(dacl, index, &entry)) return true;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    // An entry only passed on to the folder's children does not apply to this file.
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    switch (header->AceType) {
      case ACCESS_ALLOWED_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
        // The callback form shares the layout of the plain one up to the SID.
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & kWriteRights) == 0) continue;
        PSID sid = &allowed->SidStart;
        if (user != nullptr && ::EqualSid(sid, user)) continue;
        if (isOwnerOrMachine(sid)) continue;
        return true;
      }
      case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
        // Not used on files; whoever they name, a write right in one is counted.
        if ((reinterpret_cast<ACCESS_ALLOWED_OBJECT_ACE*>(entry)->Mask & kWriteRights) != 0) return true;
        continue;
      default:
        continue;
    }
  }
  return false;
}

// Fills the owner and access-list part of `info` from the open file. A file system that
// keeps no security information (FAT) gives neither, so such a file is not the user's.
void describeSecurity(HANDLE file, FileInfo& info) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    info.writableByOthers = true;
    return;
  }
  LocalMemory keep(descriptor);
  std::vector<unsigned char> user = currentUserSid();
  PSID userSid = user.empty() ? nullptr : user.data();
  info.ownedByCurrentUser = owner != nullptr && userSid != nullptr && ::EqualSid(owner, userSid);
  info.writableByOthers = grantsWriteToOthers(dacl, userSid);
}

// What the open handle is. Only a file on a disk has attributes, a size and an owner.
util::Error describe(HANDLE file, const std::string& path, FileInfo& info) {
  info = FileInfo{};
  const DWORD type = ::GetFileType(file);
  if (type == FILE_TYPE_CHAR) {
    info.kind = FileKind::CharacterDevice;
    return {};
  }
  if (type == FILE_TYPE_PIPE) {
    info.kind = FileKind::Fifo;
    return {};
  }
  if (type != FILE_TYPE_DISK) {
    const DWORD code = ::GetLastError();
    if (type == FILE_TYPE_UNKNOWN && code != NO_ERROR) return windowsError("stat", code, path);
    return {};
  }
  BY_HANDLE_FILE_INFORMATION attributes{};
  if (!::GetFileInformationByHandle(file, &attributes)) return lastWindowsError("stat", path);
  if ((attributes.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    info.kind = FileKind::SymbolicLink;
  } else if ((attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    info.kind = FileKind::Directory;
  } else {
    info.kind = FileKind::Regular;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) return lastWindowsError("stat", path);
    info.size = size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
  }
  describeSecurity(file, info);
  return {};
}

bool isDirectory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether `file` is the very pipe this process's standard output or standard error writes
// to. Only Windows 10 and later can tell, so the call is looked up; without it the pipe is
// refused.
bool isOwnOutput(HANDLE file) {
  using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
  HMODULE kernel = ::GetModuleHandleW(L"kernelbase.dll");
  if (kernel == nullptr) return false;
  FARPROC found = ::GetProcAddress(kernel, "CompareObjectHandles");
  if (found == nullptr) return false;
  Compare compare = nullptr;
  static_assert(sizeof(compare) == sizeof(found), "function pointers differ in size");
  std::memcpy(&compare, &found, sizeof(compare));
  for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE own = ::GetStdHandle(which);
    if (own != nullptr && own != INVALID_HANDLE_VALUE && compare(own, file)) return true;
  }
  return false;
}

}  // namespace

util::Result<ReadableFile> ReadableFile::open(const std::string& path, LinkRule links) {
  util::Result<ReadableFile> result;
  // Backup semantics open a folder as well, so that it is found to be one, as on POSIX.
  // No security attributes: the handle is not inherited. Opening a pipe by name never
  // waits: with no free instance it fails at once.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (links == LinkRule::Refuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE file = ::CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    result.err = lastWindowsError("open", path);
    return result;
  }
  result.value.handle_ = OwnedHandle(toNative(file));
  result.value.path_ = path;
  if (util::Error failure = describe(file, path, result.value.info_)) {
    result.err = failure;
    return result;
  }
  // Opened as itself, a reparse point (a symbolic link, a junction, a mount point) is what
  // a refused link is on POSIX.
  if (links == LinkRule::Refuse && result.value.info_.kind == FileKind::SymbolicLink) {
    result.value = ReadableFile{};
    // The C library of Windows has no text of its own for ELOOP.
    result.err = pathFailure("open", path, "Too many levels of symbolic links", util::Cause::LinkRefused);
  }
  return result;
}

util::Result<std::size_t> ReadableFile::readAt(std::uint64_t offset, char* buffer, std::size_t size) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
  DWORD read = 0;
  if (::ReadFile(toHandle(handle_.get()), buffer, chunk, &read, &at)) return {read, {}};
  const DWORD code = ::GetLastError();
  // Reading at or past the end with an offset says so with an error.
  if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return {0, {}};
  return {0, windowsError("read", code, path_)};
}

util::Result<OwnedHandle> openForAppend(const std::string& path) {
  util::Result<OwnedHandle> result;
  const std::wstring name = widen(path);
  // Append access alone: every write goes to the end, whoever else writes to the file.
  HANDLE file = ::CreateFileW(name.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_ACCESS_DENIED && isDirectory(name)) {
      result.err = pathFailure("open", path, EISDIR);
    } else if (code == ERROR_PIPE_BUSY) {
      // A pipe with no free instance: a pipe all the same, and never waited for.
      result.err = pathFailure("open", path, kNotFileOrDevice, util::Cause::NotRegularFile);
    } else {
      result.err = windowsError("open", code, path);
    }
    return result;
  }
  result.value = OwnedHandle(toNative(file));
  const DWORD type = ::GetFileType(file);
  if (type == FILE_TYPE_CHAR) {
    // A console takes writes only on a handle opened for writing as a whole; a device has
    // no end to append at anyway.
    HANDLE device = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
      result.value = OwnedHandle();
      result.err = lastWindowsError("open", path);
      return result;
    }
    result.value = OwnedHandle(toNative(device));
    return result;
  }
  if (type == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION attributes{};
    if (::GetFileInformationByHandle(file, &attributes) &&
        (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      result.value = OwnedHandle();
      result.err = pathFailure("open", path, EISDIR);
    }
    return result;
  }
  if (type == FILE_TYPE_PIPE && isOwnOutput(file)) return result;
  result.value = OwnedHandle();
  result.err = pathFailure("open", path, kNotFileOrDevice, util::Cause::NotRegularFile);
  return result;
}

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The folder part of `path`, keeping a drive and a root: "C:\a\b" gives "C:\a", "C:\a"
// gives "C:\", "C:a" gives "C:", "a" gives ".".
std::string parentDir(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  const bool drive = path.size() >= 2 && path[1] == ':';
  if (cut == std::string::npos) return drive ? path.substr(0, 2) : ".";
  // Several separators in a row count as one.
  size_t end = cut;
  while (end > 0 && isSeparator(path[end - 1])) --end;
  if (end == 0) return path.substr(0, 1);
  if (drive && end == 2) return path.substr(0, 3);
  return path.substr(0, end);
}

// A security descriptor whose access list grants the current user alone full control,
// handed on to what is made inside a folder, and shielded from the parent folder's own
// entries: what POSIX modes 0600 and 0700 say.
class PrivateSecurity {
 public:
  PrivateSecurity() {
    user_ = currentUserSid();
    if (user_.empty()) return;
    const DWORD aclSize = static_cast<DWORD>(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + user_.size());
    acl_.resize(aclSize);
    auto* acl = reinterpret_cast<PACL>(acl_.data());
    if (!::InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, GENERIC_ALL,
                                 user_.data()) ||
        !::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    // Not inherited by child processes.
    attributes_.bInheritHandle = FALSE;
    ready_ = true;
  }
  PrivateSecurity(const PrivateSecurity&) = delete;
  PrivateSecurity& operator=(const PrivateSecurity&) = delete;

  // Null when the user's SID could not be read: what is made then gets the folder's
  // inherited access list, as any file the user makes does.
  SECURITY_ATTRIBUTES* attributes() { return ready_ ? &attributes_ : nullptr; }

 private:
  std::vector<unsigned char> user_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ready_ = false;
};

bool isRootOrDrive(const std::string& dir) {
  if (dir.empty() || dir == "." || dir == "\\" || dir == "/") return true;
  if (dir.size() == 2 && dir[1] == ':') return true;
  if (dir.size() == 3 && dir[1] == ':' && isSeparator(dir[2])) return true;
  // "\\server\share" and anything shorter cannot be made.
  if (dir.size() >= 2 && isSeparator(dir[0]) && isSeparator(dir[1])) {
    return std::count_if(dir.begin() + 2, dir.end(), isSeparator) <= 1;
  }
  return false;
}

// Creates `dir` and every missing ancestor, private to the user.
util::Error makeDirs(const std::string& dir, PrivateSecurity& security) {
  if (isRootOrDrive(dir)) return {};
  const std::wstring name = widen(dir);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    return pathFailure("mkdir", dir, ENOTDIR);
  }
  const std::string parent = parentDir(dir);
  if (parent != dir) {
    if (util::Error failure = makeDirs(parent, security)) return failure;
  }
  if (!::CreateDirectoryW(name.c_str(), security.attributes())) {
    const DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS) return windowsError("mkdir", code, dir);
  }
  return {};
}

// The file a save must replace: when `path` is a symbolic link (any reparse point that
// leads to a file), the file it leads to; otherwise, and for a dangling link, `path`.
std::string resolveTarget(const std::string& path) {
  const std::wstring name = widen(path);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
  HANDLE file = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  std::wstring final(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), 0);
  if (length >= final.size()) {
    final.resize(length + 1);
    length = ::GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), 0);
  }
  ::CloseHandle(file);
  if (length == 0 || length >= final.size()) return path;
  final.resize(length);
  // The answer is in the long form ("\\?\C:\...", "\\?\UNC\server\..."): the usual
  // spelling reads better in messages and names the same file.
  if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    final = L"\\\\" + final.substr(8);
  } else if (final.rfind(L"\\\\?\\", 0) == 0) {
    final = final.substr(4);
  }
  return narrow(final);
}

// Part of a new file's name that no other file in the folder has yet (the open refuses an
// existing one, and the caller tries again): the process, the time and a count.
std::string uniquePart() {
  static std::atomic<unsigned> counter{0};
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  unsigned long long mixed = static_cast<unsigned long long>(now.QuadPart) * 0x9E3779B97F4A7C15ull;
  mixed ^= (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^ counter.fetch_add(1);
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string part;
  for (int i = 0; i < 8; ++i) {
    part += digits[mixed % 36];
    mixed /= 36;
  }
  return part;
}

// Creates a new file `stem` + a unique part, private to the user, never opening an
// existing entry (a link of that name included). Returns its handle and sets `name`.
util::Result<OwnedHandle> makeUniqueFile(const std::string& stem, std::string& name, PrivateSecurity& security,
                                         const std::string& errorPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = stem + uniquePart();
    HANDLE file = ::CreateFileW(widen(candidate).c_str(), GENERIC_READ | GENERIC_WRITE | WRITE_DAC | DELETE, 0,
                                security.attributes(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      name = candidate;
      return {OwnedHandle(toNative(file)), {}};
    }
    const DWORD code = ::GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return {{}, windowsError("open", code, errorPath)};
  }
  return {{}, windowsError("open", ERROR_FILE_EXISTS, errorPath)};
}

// Gives the new file the access list of the file it replaces: a rename carries the new
// file's own, and a file shared on purpose would otherwise turn private at its next save.
// Whether that list was shielded from the folder's entries is kept as well.
util::Error copyAccessList(const std::string& from, HANDLE to, const std::string& target) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = ::GetNamedSecurityInfoW(widen(from).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                             nullptr, &dacl, nullptr, &descriptor);
  if (read != ERROR_SUCCESS) return windowsError("chmod", read, target);
  LocalMemory keep(descriptor);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                      : UNPROTECTED_DACL_SECURITY_INFORMATION);
  const DWORD written = ::SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
  if (written != ERROR_SUCCESS) return windowsError("chmod", written, target);
  return {};
}

}  // namespace

util::Error replaceFileAtomically(const std::string& path, std::string_view content) {
  const std::string target = resolveTarget(path);
  PrivateSecurity security;
  const DWORD existing = ::GetFileAttributesW(widen(target).c_str());
  const bool replacing = existing != INVALID_FILE_ATTRIBUTES;
  const std::string dir = parentDir(target);
  if (!replacing) {
    if (util::Error failure = makeDirs(dir, security)) return failure;
  }
  size_t cut = target.find_last_of("\\/:");
  const std::string base = target.substr(cut == std::string::npos ? 0 : cut + 1);
  const bool dirEndsInSeparator = !dir.empty() && (isSeparator(dir.back()) || dir.back() == ':');
  const std::string stem = dir + (dirEndsInSeparator ? "" : "\\") + "." + base + ".tmp-";
  std::string tmpPath;
  auto made = makeUniqueFile(stem, tmpPath, security, stem + "XXXXXXXX");
  if (made.err) return made.err;
  OwnedHandle file = std::move(made.value);
  auto fail = [&](util::Error failure) {
    file = OwnedHandle();
    ::DeleteFileW(widen(tmpPath).c_str());
    return failure;
  };
  if (replacing) {
    if (util::Error failure = copyAccessList(target, toHandle(file.get()), target)) return fail(failure);
  }
  if (!writeAll(file.get(), content.data(), content.size())) return fail(lastWindowsError("write", target));
  if (!::FlushFileBuffers(toHandle(file.get()))) return fail(lastWindowsError("sync", target));
  if (!::CloseHandle(toHandle(file.release()))) return fail(lastWindowsError("close", target));
  // A read-only or hidden file stays so, as its mode stays on POSIX. Windows refuses to
  // replace a read-only file, which a POSIX rename does: the mark comes off the old file
  // just before the rename and is back on the new one as it takes its place.
  const std::wstring wideTarget = widen(target);
  const std::wstring wideTemp = widen(tmpPath);
  const DWORD kept = replacing ? existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN) : 0;
  if (kept != 0 && !::SetFileAttributesW(wideTemp.c_str(), kept)) return fail(lastWindowsError("chmod", target));
  const bool readOnly = (kept & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly) ::SetFileAttributesW(wideTarget.c_str(), existing & ~DWORD{FILE_ATTRIBUTE_READONLY});
  // Write-through: the rename is on the disk when the call returns, as the content is.
  if (!::MoveFileExW(wideTemp.c_str(), wideTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    util::Error failure = lastWindowsError("rename", target);
    if (readOnly) ::SetFileAttributesW(wideTarget.c_str(), existing);
    // The temporary file may be read-only by now.
    ::SetFileAttributesW(wideTemp.c_str(), FILE_ATTRIBUTE_NORMAL);
    return fail(failure);
  }
  return {};
}

util::Result<std::string> createPrivateTempFile(const std::string& folder, std::string_view namePrefix) {
  std::string dir = folder;
  if (dir.empty()) {
    wchar_t buffer[MAX_PATH + 2] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
    if (length == 0 || length > MAX_PATH + 1) {
      return {{}, lastWindowsError("open", std::string(namePrefix) + "XXXXXXXX")};
    }
    dir = narrow(std::wstring_view(buffer, length));
  }
  const bool endsInSeparator = !dir.empty() && (isSeparator(dir.back()) || dir.back() == ':');
  const std::string stem = dir + (endsInSeparator ? "" : "\\") + std::string(namePrefix);
  PrivateSecurity security;
  std::string name;
  auto made = makeUniqueFile(stem, name, security, stem + "XXXXXXXX");
  if (made.err) return {{}, made.err};
  return {name, {}};
}

bool removeFile(const std::string& path) { return ::DeleteFileW(widen(path).c_str()) != FALSE; }

}  // namespace platform
