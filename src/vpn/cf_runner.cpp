#include "vpn/cf_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include "terminal/color.h"
#include "trace/trace.h"
#include "util/files.h"
#include "util/format.h"
#include "util/strings.h"

namespace vpn {
namespace {

// Deletes the child's trace file whatever happens, after copying it to the trace.
class ChildTraceFile {
 public:
  ~ChildTraceFile() {
    if (path_.empty()) return;
    auto content = util::readWholeFile(path_);
    if (content.err) {
      trace::Logger()->Print("\n\nAn error occurred when dumping cf logs.\n\n");
    } else {
      trace::Logger()->Print(content.value);
    }
    ::unlink(path_.c_str());
  }
  // Creates the file in `folder` ("" for /tmp).
  util::Error create(const std::string& folder) {
    std::string tmpl = (folder.empty() ? std::string("/tmp") : folder) + "/cf_trace_tmpXXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    // mkstemp makes a unique name, refuses to follow an existing entry, and creates the
    // file readable by its owner only.
    int fd = ::mkstemp(name.data());
    if (fd < 0) return util::pathError("open", tmpl, errno);
    ::close(fd);
    path_ = name.data();
    return {};
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

std::string traceSetting(const util::Environment& environment) { return environment.get("CIRRANE_TRACE"); }

util::Error InvokeCF(const std::vector<std::string>& arguments, std::string& stdoutSink, std::string& stderrSink,
                     const std::function<void()>& whileRunning, const util::Environment& environment) {
  // Declared first so that it outlives the trace file: a signal that arrives before the
  // file is deleted waits until it is gone.
  ChildSignals signals;
  ChildTraceFile traceFile;
  std::string trace = util::toLowerAscii(traceSetting(environment));
  if (!trace.empty() && trace != "true" && trace != "false") {
    if (util::Error err = traceFile.create(environment.get("TMPDIR"))) return err;
    signals.removeOnSignal(traceFile.path());
    ::setenv("CF_TRACE", traceFile.path().c_str(), 1);
  } else {
    ::setenv("CF_TRACE", trace.c_str(), 1);
  }
  ::setenv("CF_COLOR", terminal::ColorsEnabled() ? "true" : "false", 1);

  ChildResult result = runChild("cf", arguments, stdoutSink, stderrSink, signals, whileRunning);
  if (result.err) return result.err;
  if (result.exitStatus != 0) return util::Error(util::Sprintf("exit status %d", {result.exitStatus}));
  return {};
}

util::Result<std::string> CfTokenSource::oauthToken(const std::function<void()>& whileWaiting) {
  std::string out;
  std::string err;
  if (util::Error failure = InvokeCF({"oauth-token"}, out, err, whileWaiting, environment_)) return {{}, failure};
  return {std::move(out), {}};
}

}  // namespace vpn
