#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/system_error.h"
#include "platform/text_windows.h"
#include "platform/windows_api.h"

namespace platform {
namespace {

// How the default console handling ends a process on Ctrl-C, Ctrl-Break or a closed
// console; an interrupted run ends this process the same way.
constexpr DWORD kInterruptedExit = 0xC000013A;

NativeHandle toNative(HANDLE handle) { return reinterpret_cast<NativeHandle>(handle); }

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool endsWithIgnoringCase(std::string_view text, std::string_view end) {
  if (end.size() > text.size()) return false;
  text = text.substr(text.size() - end.size());
  for (std::size_t i = 0; i < end.size(); ++i) {
    if (upperAscii(text[i]) != upperAscii(end[i])) return false;
  }
  return true;
}

std::vector<std::string> splitList(std::string_view list) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view item = list.substr(start, end - start);
    // A folder with a ";" in its name is written in quotes, and some installers quote
    // every folder they add.
    if (item.size() >= 2 && item.front() == '"' && item.back() == '"') item = item.substr(1, item.size() - 2);
    if (!item.empty()) items.emplace_back(item);
    start = end + 1;
  }
  return items;
}

bool isPlainFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool isBatchFile(std::string_view program) {
  return endsWithIgnoringCase(program, ".bat") || endsWithIgnoringCase(program, ".cmd");
}

// The C runtime reads the program name up to the next quote, with no escapes, and a
// path cannot hold a quote: quoting it whole keeps a folder with a space in one piece.
std::wstring quoteProgram(std::string_view program) { return L"\"" + widen(program) + L"\""; }

// Quotes one argument so that the C runtime's splitting gives it back exactly: inside
// quotes, backslashes are literal except before a quote, where each pair means one
// backslash and an odd one escapes the quote. So backslashes before a quote, and those
// before the closing quote, are doubled.
std::wstring quoteArgument(std::string_view argument) {
  const std::wstring text = widen(argument);
  if (!text.empty() && text.find_first_of(L" \t\n\v\"") == std::wstring::npos) return text;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : text) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    quoted += c;
    backslashes = 0;
  }
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

// Windows wants the block sorted by name, without regard to case or locale, each entry
// ended by a NUL and the whole by one more. A name that is empty or holds "=" cannot be
// written there and is left out.
std::wstring environmentBlock(const std::map<std::string, std::string>& variables) {
  std::vector<std::pair<std::wstring, std::wstring>> entries;
  for (const auto& [name, value] : variables) {
    if (name.empty() || name.find('=') != std::string::npos) continue;
    entries.emplace_back(widen(name), widen(value));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return ::CompareStringOrdinal(a.first.c_str(), static_cast<int>(a.first.size()), b.first.c_str(),
                                  static_cast<int>(b.first.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const auto& [name, value] : entries) {
    block += name;
    block += L'=';
    block += value;
    block += L'\0';
  }
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

// The job every child is put in. Closing its last handle ends every process in it, and
// that handle is this process's own and is closed by the system when this process ends,
// however it ends: a child never outlives the plug-in.
HANDLE childJob() {
  static HANDLE job = [] {
    HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
    if (made != nullptr) {
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
      limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
      ::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    return made;
  }();
  return job;
}

// Copies of the child's standard handles that can be inherited, made only for the start
// and closed right after it, so that no other child can ever inherit them.
class InheritableCopies {
 public:
  InheritableCopies() = default;
  InheritableCopies(const InheritableCopies&) = delete;
  InheritableCopies& operator=(const InheritableCopies&) = delete;
  ~InheritableCopies() {
    for (HANDLE copy : copies_) ::CloseHandle(copy);
  }

  // The copy of `handle`, or NULL when there is nothing to copy (a missing stream).
  util::Result<HANDLE> add(NativeHandle handle) {
    if (handle == kNoHandle || handle == 0) return {nullptr, {}};
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), toHandle(handle), ::GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS)) {
      return {nullptr, lastWindowsError("dup2")};
    }
    copies_.push_back(copy);
    return {copy, {}};
  }
  std::vector<HANDLE>& handles() { return copies_; }

 private:
  std::vector<HANDLE> copies_;
};

// A batch file is run by the command interpreter, which reads its command line by rules of
// its own: these characters would be taken as commands or variables there, however the
// argument is quoted.
bool safeForBatch(const std::vector<std::string>& arguments) {
  for (const auto& argument : arguments) {
    if (argument.find_first_of("\"%!^&|<>\r\n") != std::string::npos) return false;
  }
  return true;
}

}  // namespace

util::Result<std::string> findProgram(std::string_view name, const VariableLookup& variable) {
  const std::string program(name);
  if (program.find_first_of("/\\") != std::string::npos || (program.size() >= 2 && program[1] == ':')) {
    return {program, {}};
  }
  std::vector<std::string> extensions = splitList(variable("PATHEXT"));
  if (extensions.empty()) extensions = {".COM", ".EXE", ".BAT", ".CMD"};
  const bool hasExtension = std::any_of(extensions.begin(), extensions.end(),
                                        [&](const std::string& ext) { return endsWithIgnoringCase(program, ext); });
  // Only the folders of PATH: the current folder is not searched first, as the command
  // interpreter would, so that a "cf.exe" left in whatever folder the user stands in is
  // not run in place of the real one.
  for (const std::string& folder : splitList(variable("PATH"))) {
    const char last = folder.back();
    const std::string base = folder + (last == '\\' || last == '/' ? "" : "\\") + program;
    if (hasExtension) {
      if (isPlainFile(base)) return {base, {}};
      continue;
    }
    for (const std::string& ext : extensions) {
      if (isPlainFile(base + ext)) return {base + ext, {}};
    }
  }
  return {{}, util::Error(errnoText(ENOENT), util::Cause::CannotStart)};
}

Child::~Child() {
  if (process_ != kNoHandle) ::CloseHandle(toHandle(process_));
}

Child::Child(Child&& other) noexcept
    : id_(std::exchange(other.id_, -1)), process_(std::exchange(other.process_, kNoHandle)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    if (process_ != kNoHandle) ::CloseHandle(toHandle(process_));
    id_ = std::exchange(other.id_, -1);
    process_ = std::exchange(other.process_, kNoHandle);
  }
  return *this;
}

util::Result<Child> Child::start(const SpawnOptions& options) {
  util::Result<Child> result;
  if (isBatchFile(options.program) && !safeForBatch(options.arguments)) {
    result.err = util::Error(errnoText(EINVAL), util::Cause::CannotStart);
    return result;
  }
  std::wstring commandLine = quoteProgram(options.program);
  for (const auto& argument : options.arguments) commandLine += L" " + quoteArgument(argument);
  std::wstring environment = environmentBlock(options.environment);
  const std::wstring program = widen(options.program);
  const std::wstring folder = widen(options.workingDirectory);
  // The start itself would report a missing folder as a missing program.
  if (!folder.empty()) {
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      result.err = lastWindowsError("chdir");
      return result;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      result.err = stepFailure("chdir", ENOTDIR);
      return result;
    }
  }

  InheritableCopies copies;
  HANDLE streams[3] = {};
  const NativeHandle given[3] = {options.input, options.output, options.error};
  const StandardStream own[3] = {StandardStream::Input, StandardStream::Output, StandardStream::Error};
  for (int i = 0; i < 3; ++i) {
    auto copy = copies.add(given[i] != kNoHandle ? given[i] : standardHandle(own[i]));
    if (copy.err) {
      result.err = copy.err;
      return result;
    }
    streams[i] = copy.value;
  }

  // Only the three copies are inherited, even when something else of this process was
  // made inheritable.
  SIZE_T listSize = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<char> listMemory(listSize);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
  bool listMade = listSize > 0 && ::InitializeProcThreadAttributeList(list, 1, 0, &listSize);
  if (listMade && !copies.handles().empty() &&
      !::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, copies.handles().data(),
                                   copies.handles().size() * sizeof(HANDLE), nullptr, nullptr)) {
    const DWORD code = ::GetLastError();
    result.err = util::Error(windowsReason(code), util::Cause::CannotStart);
    ::DeleteProcThreadAttributeList(list);
    return result;
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = streams[0];
  startup.StartupInfo.hStdOutput = streams[1];
  startup.StartupInfo.hStdError = streams[2];
  if (listMade) startup.lpAttributeList = list;

  // Suspended until it is in the job, so that nothing it starts escapes the job.
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | (listMade ? EXTENDED_STARTUPINFO_PRESENT : 0);
  if (options.ownProcessGroup) flags |= CREATE_NEW_PROCESS_GROUP;
  if (options.defaultInterrupts && !options.ownProcessGroup) {
    // A child inherits whether Ctrl-C is ignored. Windows cannot tell whether this process
    // ignores it, so it cannot be put back afterwards: from here on this process takes
    // Ctrl-C as well. (A child in a group of its own has Ctrl-C off whatever is done
    // here; it reaches such a group only as Ctrl-Break anyway.)
    ::SetConsoleCtrlHandler(nullptr, FALSE);
  }
  PROCESS_INFORMATION started{};
  const BOOL ok = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr,
                                   copies.handles().empty() ? FALSE : TRUE, flags, environment.data(),
                                   folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &started);
  const DWORD startError = ::GetLastError();
  if (listMade) ::DeleteProcThreadAttributeList(list);
  if (!ok) {
    result.err = startError == ERROR_DIRECTORY ? windowsError("chdir", startError)
                                               : util::Error(windowsReason(startError), util::Cause::CannotStart);
    return result;
  }
  // A system that allows no job inside the one this process is in already (before
  // Windows 8) leaves the child outside: it still runs, without that tie.
  if (HANDLE job = childJob()) ::AssignProcessToJobObject(job, started.hProcess);
  ::ResumeThread(started.hThread);
  ::CloseHandle(started.hThread);
  result.value.id_ = static_cast<int>(started.dwProcessId);
  result.value.process_ = toNative(started.hProcess);
  return result;
}

util::Result<ChildExit> Child::wait() {
  if (process_ == kNoHandle) return {{}, windowsError("wait", ERROR_INVALID_HANDLE)};
  if (::WaitForSingleObject(toHandle(process_), INFINITE) == WAIT_FAILED) return {{}, lastWindowsError("wait")};
  DWORD code = 0;
  if (!::GetExitCodeProcess(toHandle(process_), &code)) return {{}, lastWindowsError("wait")};
  ChildExit exit;
  exit.code = static_cast<int>(code);
  return {exit, {}};
}

void Child::kill() {
  if (process_ != kNoHandle) ::TerminateProcess(toHandle(process_), 1);
}

namespace {

// What the console handler and the guard share. One guard at a time.
struct Requests {
  std::mutex lock;
  bool guardActive = false;
  bool requested = false;
  // Set by the handler, for the code that waits on the child; manual-reset, and never
  // closed, so that a handler running late never sets a handle that was given away.
  HANDLE wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

Requests& requests() {
  static Requests* shared = new Requests;  // lives until the process ends
  return *shared;
}

// Runs on a thread of its own that the system starts for each request.
BOOL WINAPI takeRequest(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  Requests& shared = requests();
  {
    std::lock_guard<std::mutex> hold(shared.lock);
    // The guard is going away: the handlers that were there before it answer.
    if (!shared.guardActive) return FALSE;
    shared.requested = true;
    ::SetEvent(shared.wake);
  }
  // After a closed console, a logoff or a shutdown the system ends the process as soon
  // as this returns: the main thread removes the file and ends the process first.
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) ::Sleep(INFINITE);
  return TRUE;
}

// Ends this process as the default console handling would have, after the child is gone
// (Windows deletes no file that a running process holds open) and the file with it.
[[noreturn]] void endByInterrupt(const InterruptGuard::State& guard, HANDLE child);

}  // namespace

struct InterruptGuard::State {
  util::Error setupError;
  bool installed = false;
  std::string removeOnInterrupt;
};

InterruptGuard::InterruptGuard() : state_(new State) {
  Requests& shared = requests();
  if (shared.wake == nullptr) {
    state_->setupError = stepFailure("signal", ENOMEM);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(shared.lock);
    shared.requested = false;
    shared.guardActive = true;
    ::ResetEvent(shared.wake);
  }
  state_->installed = ::SetConsoleCtrlHandler(takeRequest, TRUE) != 0;
  if (!state_->installed) {
    state_->setupError = lastWindowsError("signal");
    std::lock_guard<std::mutex> hold(shared.lock);
    shared.guardActive = false;
  }
}

InterruptGuard::~InterruptGuard() {
  if (state_->installed) {
    ::SetConsoleCtrlHandler(takeRequest, FALSE);
    Requests& shared = requests();
    bool requested = false;
    {
      std::lock_guard<std::mutex> hold(shared.lock);
      shared.guardActive = false;
      requested = shared.requested;
    }
    // A request that came while no child ran, answered now that the caller has removed
    // the file itself.
    if (requested) ::ExitProcess(kInterruptedExit);
  }
  delete state_;
}

void InterruptGuard::removeOnInterrupt(std::string path) { state_->removeOnInterrupt = std::move(path); }

const util::Error& InterruptGuard::setupError() const { return state_->setupError; }

namespace {

void endByInterrupt(const InterruptGuard::State& guard, HANDLE child) {
  ::TerminateProcess(child, kInterruptedExit);
  // Ending is quick; the bound only keeps a child stuck in the system from holding this
  // process, which a closed console ends a few seconds later anyway.
  ::WaitForSingleObject(child, 5000);
  if (!guard.removeOnInterrupt.empty()) removeFile(guard.removeOnInterrupt);
  ::ExitProcess(kInterruptedExit);
}

// One end of the capture: a pipe read with overlapped calls, so that the waiting code
// learns of new bytes, of the child's end and of an interrupt from one wait. It stays
// where it was made while a read is under way: the system writes into it.
struct Capture {
  OwnedHandle pipe;
  OwnedHandle done;  // the event of the read under way
  OVERLAPPED overlapped{};
  char buffer[8192];
  bool pending = false;
  bool open = false;

  Capture() = default;
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  ~Capture() { stop(); }

  // Starts the next read; a closed pipe or a failure ends the capture, as on POSIX.
  void readNext() {
    overlapped = OVERLAPPED{};
    overlapped.hEvent = toHandle(done.get());
    if (::ReadFile(toHandle(pipe.get()), buffer, sizeof buffer, nullptr, &overlapped) ||
        ::GetLastError() == ERROR_IO_PENDING) {
      // Even a read done at once sets the event; the wait takes it from there.
      pending = true;
    } else {
      open = false;
    }
  }

  // The bytes of the read that finished, or 0 when the pipe closed.
  template <typename Sink>
  void finish(Sink&& sink, bool waitForIt) {
    DWORD count = 0;
    const bool got = ::GetOverlappedResult(toHandle(pipe.get()), &overlapped, &count, waitForIt ? TRUE : FALSE);
    if (!got && ::GetLastError() == ERROR_IO_INCOMPLETE) return;
    pending = false;
    if (got && count > 0) {
      sink(buffer, count);
    } else if (!got && ::GetLastError() != ERROR_OPERATION_ABORTED) {
      open = false;
    }
  }

  // Gives up the read under way; what it got before is kept.
  template <typename Sink>
  void cancel(Sink&& sink) {
    if (!pending) return;
    ::CancelIoEx(toHandle(pipe.get()), &overlapped);
    finish(sink, true);
  }

  void stop() {
    cancel([](const char*, std::size_t) {});
  }

  // Takes what is in the pipe at this moment and no more: once the child has ended
  // nothing of its own can follow, and whatever it left running may keep the pipe open
  // for ever.
  template <typename Sink>
  void readWhatIsThere(Sink&& sink) {
    cancel(sink);
    DWORD available = 0;
    if (!open || !::PeekNamedPipe(toHandle(pipe.get()), nullptr, 0, nullptr, &available, nullptr)) return;
    while (available > 0 && open) {
      overlapped = OVERLAPPED{};
      overlapped.hEvent = toHandle(done.get());
      const DWORD size = std::min<DWORD>(available, sizeof buffer);
      DWORD count = 0;
      if (!::ReadFile(toHandle(pipe.get()), buffer, size, nullptr, &overlapped) &&
          ::GetLastError() != ERROR_IO_PENDING) {
        return;
      }
      // The bytes are there already: this wait ends at once.
      if (!::GetOverlappedResult(toHandle(pipe.get()), &overlapped, &count, TRUE) || count == 0) return;
      sink(buffer, count);
      available -= std::min(available, count);
    }
  }
};

// Makes the pipe of one capture: this process's end reads with overlapped calls, the
// child's end (returned) writes as an ordinary handle. Anonymous pipes know no overlapped
// reading, so this is a named pipe that only one client can ever open, and that client is
// this process itself, at once.
util::Result<OwnedHandle> makeCapturePipe(Capture& capture) {
  static std::atomic<unsigned> serial{0};
  util::Result<OwnedHandle> result;
  HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) {
    result.err = lastWindowsError("pipe");
    return result;
  }
  capture.done = OwnedHandle(toNative(event));
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::wstring name = L"\\\\.\\pipe\\cirrane-vpn-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(serial.fetch_add(1)) + L"-" + std::to_wstring(::GetTickCount64());
    HANDLE server = ::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 64 * 1024, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE) {
      // Another pipe of that name (left by something else): the next name.
      if (::GetLastError() == ERROR_ACCESS_DENIED || ::GetLastError() == ERROR_PIPE_BUSY) continue;
      result.err = lastWindowsError("pipe");
      return result;
    }
    capture.pipe = OwnedHandle(toNative(server));
    HANDLE client = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (client == INVALID_HANDLE_VALUE) {
      result.err = lastWindowsError("pipe");
      capture.pipe = OwnedHandle();
      return result;
    }
    capture.open = true;
    result.value = OwnedHandle(toNative(client));
    return result;
  }
  result.err = windowsError("pipe", ERROR_PIPE_BUSY);
  return result;
}

}  // namespace

util::Result<ChildExit> runCapturing(const SpawnOptions& options, std::string& output, TailBuffer& errorTail,
                                     InterruptGuard& guard, const std::function<void()>& whileRunning) {
  util::Result<ChildExit> result;
  const InterruptGuard::State& held = guard.state();
  if (held.setupError) {
    result.err = held.setupError;
    return result;
  }
  Capture out;
  Capture err;
  auto outWrite = makeCapturePipe(out);
  if (outWrite.err) {
    result.err = outWrite.err;
    return result;
  }
  auto errWrite = makeCapturePipe(err);
  if (errWrite.err) {
    result.err = errWrite.err;
    return result;
  }
  SpawnOptions captured = options;
  captured.output = outWrite.value.get();
  captured.error = errWrite.value.get();
  auto started = Child::start(captured);
  if (started.err) {
    result.err = started.err;
    return result;
  }
  // Only the child holds the writing ends now: the pipes close when it and whatever it
  // started are done.
  outWrite.value.close();
  errWrite.value.close();
  // A handle of this function's own to the child, for the wait: the Child keeps the
  // process (and so its id) alive meanwhile.
  OwnedHandle process(toNative(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                             static_cast<DWORD>(started.value.id()))));
  if (process.get() == 0) {
    process.release();
    result.err = lastWindowsError("wait");
    started.value.kill();
    started.value.wait();
    return result;
  }
  // The child runs on its own meanwhile; what it writes waits in the pipes, an interrupt
  // in the guard's event.
  if (whileRunning) whileRunning();

  auto toOutput = [&output](const char* bytes, std::size_t size) { output.append(bytes, size); };
  auto toError = [&errorTail](const char* bytes, std::size_t size) { errorTail.append(bytes, size); };
  out.readNext();
  err.readNext();
  // An interrupt first, then the child's end, then its output: a child that is done is
  // noticed even while what it left running keeps writing.
  const HANDLE wake = requests().wake;
  bool ended = false;
  while (!ended) {
    HANDLE waitFor[4] = {wake, toHandle(process.get())};
    Capture* reader[4] = {nullptr, nullptr};
    DWORD count = 2;
    for (Capture* capture : {&out, &err}) {
      if (!capture->pending) continue;
      waitFor[count] = toHandle(capture->done.get());
      reader[count++] = capture;
    }
    const DWORD which = ::WaitForMultipleObjects(count, waitFor, FALSE, INFINITE);
    if (which == WAIT_OBJECT_0) endByInterrupt(held, toHandle(process.get()));
    if (which == WAIT_OBJECT_0 + 1) {
      ended = true;
    } else if (which >= WAIT_OBJECT_0 + 2 && which < WAIT_OBJECT_0 + count) {
      Capture& capture = *reader[which - WAIT_OBJECT_0];
      if (&capture == &out) {
        capture.finish(toOutput, false);
      } else {
        capture.finish(toError, false);
      }
      if (capture.open && !capture.pending) capture.readNext();
    } else {
      result.err = lastWindowsError("poll");
      break;
    }
  }
  if (!ended) {
    // Nothing reads any more: giving the pipes up keeps the child from stalling on a full
    // one while it is waited for.
    out.stop();
    err.stop();
    out.pipe = OwnedHandle();
    err.pipe = OwnedHandle();
    ::WaitForSingleObject(toHandle(process.get()), INFINITE);
    return result;
  }
  out.readWhatIsThere(toOutput);
  err.readWhatIsThere(toError);
  DWORD code = 0;
  if (!::GetExitCodeProcess(toHandle(process.get()), &code)) {
    result.err = lastWindowsError("wait");
    return result;
  }
  result.value.code = static_cast<int>(code);
  return result;
}

}  // namespace platform
