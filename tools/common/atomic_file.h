#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

// Replaces the file at `target` with `content` so that a reader sees either the old or
// the new content, never a part of it: the bytes go to a temporary file in the same
// folder, which is then renamed over the target. An existing file keeps its permission
// bits; a new one gets 0600, and missing folders are created with 0700. A symbolic link
// at `target` stays in place and the file it points to is replaced.
// Returns the reason on failure.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& target,
                                               std::string_view content);

// Reads a whole file. Returns nothing when it cannot be opened or read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace tools
