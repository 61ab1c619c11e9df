#include "vpn/cf_runner.h"

#include "platform/files.h"
#include "platform/process.h"
#include "terminal/color.h"
#include "trace/trace.h"
#include "util/format.h"
#include "util/strings.h"

namespace vpn {
namespace {

// Deletes the child's trace file whatever happens, after copying it to `trace`.
class ChildTraceFile {
 public:
  explicit ChildTraceFile(trace::Printer& trace) : trace_(trace) {}
  ~ChildTraceFile() {
    if (path_.empty()) return;
    auto content = platform::readWholeFile(path_);
    if (content.err) {
      trace_.Print("\n\nAn error occurred when dumping cf logs.\n\n");
    } else {
      trace_.Print(content.value);
    }
    platform::removeFile(path_);
  }
  // Creates the file in `folder` ("" for the system's temporary folder), with a unique
  // name, never over an existing entry, and readable by its owner only.
  util::Error create(const std::string& folder) {
    auto made = platform::createPrivateTempFile(folder, "cf_trace_tmp");
    if (made.err) return made.err;
    path_ = made.value;
    return {};
  }
  const std::string& path() const { return path_; }

 private:
  trace::Printer& trace_;
  std::string path_;
};

}  // namespace

std::string traceSetting(const util::Environment& environment) { return environment.get("CIRRANE_TRACE"); }

util::Error InvokeCF(const std::vector<std::string>& arguments, std::string& stdoutSink, std::string& stderrSink,
                     const std::function<void()>& whileRunning, const util::Environment& environment,
                     const terminal::ColorSupport& colors, trace::Printer& childTrace) {
  // Made first so that it outlives the trace file: an interrupt that arrives before the
  // file is deleted waits until it is gone.
  platform::InterruptGuard guard;
  ChildTraceFile traceFile(childTrace);
  platform::SpawnOptions options;
  options.environment = environment.variables();
  std::string trace = util::toLowerAscii(traceSetting(environment));
  if (!trace.empty() && trace != "true" && trace != "false") {
    if (util::Error err = traceFile.create(environment.get("TMPDIR"))) return err;
    guard.removeOnInterrupt(traceFile.path());
    options.environment["CF_TRACE"] = traceFile.path();
  } else {
    options.environment["CF_TRACE"] = trace;
  }
  options.environment["CF_COLOR"] = colors.ColorsEnabled(environment) ? "true" : "false";

  const std::string program = "cf";
  auto found = platform::findProgram(program, [&environment](std::string_view name) { return environment.get(name); });
  if (found.err) return util::Error(util::Sprintf("exec: %q: %s", {program, found.err.text()}));
  options.program = found.value;
  options.arguments = arguments;
  platform::TailBuffer errorTail(kCfErrorTailBytes);
  auto result = platform::runCapturing(options, stdoutSink, errorTail, guard, whileRunning);
  stderrSink += errorTail.text();
  if (result.err) {
    // A failed step other than the start is worded by the platform layer already.
    if (result.err.cause() != util::Cause::CannotStart) return result.err;
    return util::Error(util::Sprintf("exec: %q: %s", {program, result.err.text()}));
  }
  if (result.value.code != 0) return util::Error(util::Sprintf("exit status %d", {result.value.code}));
  return {};
}

util::Result<std::string> CfTokenSource::oauthToken(const std::function<void()>& whileWaiting) {
  std::string out;
  std::string err;
  if (util::Error failure = InvokeCF({"oauth-token"}, out, err, whileWaiting, environment_, colors_, childTrace_))
    return {{}, failure};
  return {std::move(out), {}};
}

}  // namespace vpn
