#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/build_paths.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace testsupport {

// A world for running the plug-in as the host would: a temporary home holding the
// host's and the cloud CLI's settings, a stand-in `cf` first on PATH that hands out a
// token, and a controlled environment. Every run is checked for leaked secrets: neither
// the token, nor a pre-shared key given on its command line, nor a registered secret may
// appear on standard output or standard error, in a trace file or in a file of the home.
class PluginEnv {
 public:
  static constexpr const char* kToken = "tok-e2e-5f3a9c1d7b";

  PluginEnv();
  ~PluginEnv();
  PluginEnv(const PluginEnv&) = delete;
  PluginEnv& operator=(const PluginEnv&) = delete;

  // Runs the plug-in executable with these arguments.
  ProcessResult run(const std::vector<std::string>& args, const std::map<std::string, std::string>& extraEnv = {},
                    const ProcessControl& control = {});
  // The same, for a run that might hang or grow without bound when the plug-in is at
  // fault: it is killed after a generous while (status 137, which no test accepts) and,
  // in builds without the address checker (which needs a vast address space of its
  // own), its address space is capped so that an unbounded allocation ends as a failure
  // instead of swapping.
  ProcessResult runBounded(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& extraEnv = {},
                           unsigned long long addressSpace = 2ull << 30);

  // Runs the plug-in through `launcher` (a command line that ends where the plug-in's
  // own begins, such as a shell that closes a stream first) and checks every place it
  // wrote to for secrets.
  ProcessResult runVia(const std::vector<std::string>& launcher, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& extraEnv = {}, const ProcessControl& control = {});
  // The session: targeted API, space, format version.
  void writeSession(const std::string& spaceGuid, const std::string& spaceName,
                    const std::string& target = "https://api.example.test", int version = 3);
  // Replaces the stand-in `cf` with a shell script body.
  void writeCf(const std::string& scriptBody);
  // What the stand-in `cf` saw in its environment on its last run (CF_TRACE, CF_COLOR).
  std::string cfEnvironment() const;

  // Texts that must never show in any output (the token is always among them).
  void addSecret(const std::string& secret) { secrets_.push_back(secret); }
  // A secret that may show on standard output only: a service's own message that repeats
  // a key given on the command line is printed as the service wrote it. Every other
  // output is still checked for it.
  void allowOnStandardOutput(const std::string& secret) { allowedOnStdout_.push_back(secret); }

  std::map<std::string, std::string> env;
  std::string root;
  std::string home;
  std::string bin;

 private:
  std::vector<std::string> secrets_;
  std::vector<std::string> allowedOnStdout_;
};

}  // namespace testsupport
