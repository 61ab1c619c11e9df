/*
 * Builds a throwaway home and `bin` directory, runs the executable in an environment that points
 * at them, then searches what the run left behind for secrets. run and runBounded both end in
 * runVia, which merges the environments, starts the process and gathers the texts to search. Each
 * text is searched as written, with its JSON escapes read and with its percent escapes read. A hit
 * is a non-fatal test failure, so the caller still gets the result.
 */
#include "support/plugin_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>
#include <vector>

#include "support/emulator.h"

namespace testsupport {

PluginEnv::PluginEnv() {
  root = makeTempDir();
  home = root + "/home";
  bin = root + "/bin";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(bin);
  // Only `oauth-token` succeeds; any other subcommand ends with status 1.
  writeCf(std::string("if [ \"$1\" = oauth-token ]; then echo \"bearer ") + kToken + "\"; exit 0; fi\nexit 1\n");
  writeSession("space-guid-1", "dev");
  env = {
      {"PATH", bin + ":/usr/bin:/bin"}, {"HOME", home}, {"CIRRANE_HOME", home}, {"CF_HOME", home}, {"LANG", "C"},
  };
  // Registered without the `bearer ` prefix, so the token is found with or without it.
  secrets_.push_back(kToken);
}

PluginEnv::~PluginEnv() {
  // With an error code, a failed removal is ignored; an exception leaving a destructor would end
  // the test program.
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

// The `>` truncates the record, so it holds one run only. An unset variable and an empty one look
// alike in it.
void PluginEnv::writeCf(const std::string& scriptBody) {
  // Records what the child saw, then runs the given body.
  std::string script = "#!/bin/sh\nprintf 'CF_TRACE=%s\\nCF_COLOR=%s\\n' \"$CF_TRACE\" \"$CF_COLOR\" > '" + root +
                       "/cf-env.txt'\n" + scriptBody;
  writeFile(bin + "/cf", script, 0755);
}

std::string PluginEnv::cfEnvironment() const { return readFile(root + "/cf-env.txt"); }

// The arguments go into the JSON unescaped, so a quote or backslash in them changes its structure.
void PluginEnv::writeSession(const std::string& spaceGuid, const std::string& spaceName, const std::string& target,
                             int version) {
  // The stored token must differ from kToken: runVia searches this file too, and would report
  // kToken here after every run.
  std::string json = "{\n  \"ConfigVersion\": " + std::to_string(version) + ",\n  \"Target\": \"" + target +
                     "\",\n  \"ApiVersion\": \"2.75.0\",\n  \"AccessToken\": \"bearer stored.token.value\",\n"
                     "  \"OrganizationFields\": {\"Guid\": \"org-guid\", \"Name\": \"org\"},\n"
                     "  \"SpaceFields\": {\"Guid\": \"" +
                     spaceGuid + "\", \"Name\": \"" + spaceName + "\", \"AllowSSH\": true}\n}";
  writeFile(home + "/.cf/config.json", json);
}

namespace {

// The pre-shared keys given on a command line ("-k VALUE", "--k=VALUE", ...).
std::vector<std::string> keysInArguments(const std::vector<std::string>& args) {
  std::vector<std::string> keys;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A trailing `-k` with no value after it gives no key.
    if ((a == "-k" || a == "--k") && i + 1 < args.size()) {
      keys.push_back(args[i + 1]);
    } else if (a.rfind("-k=", 0) == 0 || a.rfind("--k=", 0) == 0) {
      // Cut at the first `=`, so `--k=ab=cd` gives `ab=cd`.
      keys.push_back(a.substr(a.find('=') + 1));
    }
  }
  // An empty or one-letter value would match anywhere and proves nothing.
  std::erase_if(keys, [](const std::string& k) { return k.size() < 4; });
  return keys;
}

// Writes one to four bytes by the size of `cp`: 0xE9 becomes C3 A9. Surrogates are not rejected; a
// lone one takes the three-byte form.
void appendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The four hex digits at text[i] as a number, or -1.
long hex4At(const std::string& text, size_t i) {
  // Tested first because callers pass positions that may lie past the end.
  if (i + 4 > text.size()) return -1;
  // Checked digit by digit because stol would also take a sign, leading spaces or `0x`. Four
  // digits give at most 0xFFFF, so -1 stays distinct from any value read.
  for (size_t k = i; k < i + 4; ++k) {
    if (!std::isxdigit(static_cast<unsigned char>(text[k]))) return -1;
  }
  return std::stol(text.substr(i, 4), nullptr, 16);
}

// The text as a JSON reader would take its escapes, so a secret that a service repeats
// with some of its characters escaped is found too.
std::string withJsonEscapesRead(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char e = text[i + 1];
    // The two strings pair up by position: `n` is at index 5 in the first, and a newline is at
    // index 5 in the second.
    const std::string shortForms = "\"\\/bfnrt";
    const std::string meanings = "\"\\/\b\f\n\r\t";
    if (size_t which = shortForms.find(e); which != std::string::npos) {
      out += meanings[which];
      ++i;
      continue;
    }
    long unit = e == 'u' ? hex4At(text, i + 2) : -1;
    // For an unknown or malformed escape only the backslash is copied; the next character is
    // handled on its own turn.
    if (unit < 0) {
      out += text[i];
      continue;
    }
    // A valid `unit` proves that four digits follow, so `i + 6` is at most the text's size and
    // compare cannot throw.
    long low = text.compare(i + 6, 2, "\\u") == 0 ? hex4At(text, i + 8) : -1;
    // A high and a low surrogate make one character: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
    // 0x1F600. The pair is twelve characters long, eleven skipped here and one by the loop.
    if (unit >= 0xD800 && unit < 0xDC00 && low >= 0xDC00 && low < 0xE000) {
      appendUtf8(out, static_cast<unsigned>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
      i += 11;
    } else {
      appendUtf8(out, static_cast<unsigned>(unit));
      i += 5;
    }
  }
  return out;
}

// The text with its %XX escapes read, as a URL or a header value would be.
std::string withPercentEscapesRead(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A `%` without two hex digits is copied as it stands. Decoding is a single pass: `%2541`
    // becomes `%41`, not `A`.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Where the trace goes when the setting names a file.
std::string traceFile(const std::map<std::string, std::string>& env, const std::string& cwdHint) {
  auto it = env.find("CIRRANE_TRACE");
  if (it == env.end() || it->second.empty()) return "";
  std::string lower;
  for (char c : it->second) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // These two values, in any letter case, switch tracing without naming a file.
  if (lower == "true" || lower == "false") return "";
  return it->second[0] == '/' ? it->second : cwdHint + "/" + it->second;
}

}  // namespace

ProcessResult PluginEnv::run(const std::vector<std::string>& args, const std::map<std::string, std::string>& extraEnv,
                             const ProcessControl& control) {
  // With an empty launcher the plug-in itself is the program started.
  return runVia({}, args, extraEnv, control);
}

ProcessResult PluginEnv::runBounded(const std::vector<std::string>& args,
                                    const std::map<std::string, std::string>& extraEnv, unsigned long long addressSpace,
                                    const ProcessControl& control) {
  // `timeout` comes first and `prlimit` second, so the address-space cap applies to the plug-in
  // and not to `timeout`. The `--` keeps `prlimit` from reading the plug-in's arguments as its
  // own.
  std::vector<std::string> launcher = {"/usr/bin/timeout", "-s", "KILL", "120"};
  // Under an emulator the cap leaves room for the emulator's own mappings on top.
  if (!kUnderAddressSanitizer)
    launcher.insert(
        launcher.end(),
        {"/usr/bin/prlimit", "--as=" + std::to_string(addressSpace + emulatorAddressSpace(addressSpace)), "--"});
  return runVia(launcher, args, extraEnv, control);
}

ProcessResult PluginEnv::runVia(const std::vector<std::string>& launcher, const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& extraEnv, const ProcessControl& control) {
  // Merged into a copy, where extraEnv wins; `env` stays unchanged for later runs.
  std::map<std::string, std::string> all = env;
  for (const auto& [k, v] : extraEnv) all[k] = v;
  std::vector<std::string> command = launcher;
  command.push_back(CIRRANE_VPN_EXE);
  command.insert(command.end(), args.begin(), args.end());
  ProcessResult r = runProcess(command.front(), {command.begin() + 1, command.end()}, all, "", control);

  // A copy again, so keys from this command line are not searched for in later runs. Keys in
  // `launcher` are not picked up.
  std::vector<std::string> secrets = secrets_;
  for (auto& key : keysInArguments(args)) secrets.push_back(std::move(key));
  // Every place a run can write to: its outputs, a trace file, and the settings files in
  // its home.
  std::vector<std::pair<std::string, std::string>> written = {{"stdout", r.out}, {"stderr", r.err}};
  std::error_code ec;
  const std::string trace = traceFile(all, std::filesystem::current_path(ec).string());
  // The trace may never have been created, or may name something other than a regular file.
  if (!trace.empty() && std::filesystem::is_regular_file(trace, ec)) written.emplace_back(trace, readFile(trace));
  // Files from earlier runs are searched too. The `cf` script, which holds the token, lies outside
  // `home` and so is not.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home, ec)) {
    if (entry.is_regular_file(ec)) written.emplace_back(entry.path().string(), readFile(entry.path().string()));
  }
  for (const auto& secret : secrets) {
    for (const auto& [where, text] : written) {
      // Skips all three searches, but for standard output only. Allowing a text does not register
      // it as a secret.
      if (where == "stdout" &&
          std::find(allowedOnStdout_.begin(), allowedOnStdout_.end(), secret) != allowedOnStdout_.end()) {
        continue;
      }
      // An empty secret would match at position 0 of every text and so fail each check.
      EXPECT_EQ(text.find(secret), std::string::npos) << "secret in " << where << ": " << secret;
      EXPECT_EQ(withJsonEscapesRead(text).find(secret), std::string::npos)
          << "secret as JSON escapes in " << where << ": " << secret;
      EXPECT_EQ(withPercentEscapesRead(text).find(secret), std::string::npos)
          << "secret percent-encoded in " << where << ": " << secret;
    }
  }
  return r;
}

}  // namespace testsupport
