// A small program that the platform tests start as a child, the same on every system. Its
// first argument says what to do:
//   args            each further argument on a line of its own, as "[text]"
//   env             every variable of its environment as "NAME=value" lines, sorted
//   stderr N        N bytes "e" on standard error, then "done" on standard output
//   exit N          ends with status N
//   cwd             its working directory
//   echo            copies standard input to standard output
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/handle.h"
#include "platform/startup.h"

namespace {

void say(const std::string& text) { platform::writeStandard(platform::StandardStream::Output, text); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = platform::commandLineArguments(argc, argv);
  if (args.size() < 2) return 2;
  const std::string& command = args[1];
  if (command == "args") {
    for (size_t i = 2; i < args.size(); ++i) say("[" + args[i] + "]\n");
  } else if (command == "env") {
    std::vector<std::string> lines;
    for (const auto& [name, value] : platform::processEnvironment()) lines.push_back(name + "=" + value + "\n");
    std::sort(lines.begin(), lines.end());
    for (const auto& line : lines) say(line);
  } else if (command == "stderr" && args.size() == 3) {
    size_t left = std::stoul(args[2]);
    const std::string block(65536, 'e');
    while (left > 0) {
      size_t n = std::min(left, block.size());
      if (!platform::writeStandard(platform::StandardStream::Error, std::string_view(block).substr(0, n))) return 3;
      left -= n;
    }
    say("done\n");
  } else if (command == "exit" && args.size() == 3) {
    return std::stoi(args[2]);
  } else if (command == "cwd") {
    say(std::filesystem::current_path().string() + "\n");
  } else if (command == "echo") {
    char buffer[4096];
    platform::NativeHandle input = platform::standardHandle(platform::StandardStream::Input);
    while (true) {
      auto n = platform::readSome(input, buffer, sizeof buffer);
      if (n.err || n.value == 0) break;
      say(std::string(buffer, n.value));
    }
  } else {
    return 2;
  }
  return 0;
}
