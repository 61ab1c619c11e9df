// Path rules of both styles, tested on every system: they are text work.
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::PathStyle;

// Checks cleaning and joining of paths as pure text, with no file looked up. The style is passed
// in, so Windows rules are tested on POSIX and the other way round; just the last case relies on
// the system's own style. A CleanCase is one row of the cleaning table, and its name is printed
// when the row fails.
struct CleanCase {
  const char* name;
  PathStyle style;
  const char* path;
  const char* cleaned;
};

TEST(CleanPath, FollowsItsStyle) {
  // A dot-dot removes the element before it, or stays when there is none and the path is relative.
  // In C:a\..\..\b the first one cancels a, the second is kept because the path starts at the
  // drive's current folder, and the result is C:..\b. After a root or a network share there is
  // nothing to climb to, so it is dropped.
  const CleanCase cases[] = {
      {"posix empty stays empty", PathStyle::Posix, "", ""},
      {"posix repeated separators and dots", PathStyle::Posix, "a//b/./c/..", "a/b"},
      {"posix nothing above the root", PathStyle::Posix, "/..", "/"},
      {"posix leading dot-dots kept", PathStyle::Posix, "../../a", "../../a"},
      {"posix up past the start", PathStyle::Posix, "a/../..", ".."},
      {"posix nothing left", PathStyle::Posix, "a/..", "."},
      {"posix root", PathStyle::Posix, "/", "/"},
      {"posix backslash is a plain character", PathStyle::Posix, "a\\b/c", "a\\b/c"},
      {"windows slashes become backslashes", PathStyle::Windows, "C:/Users//root/./x", "C:\\Users\\root\\x"},
      {"windows mixed separators", PathStyle::Windows, "a\\b/c\\..", "a\\b"},
      {"windows drive root stays", PathStyle::Windows, "C:\\..", "C:\\"},
      {"windows drive-relative path keeps its drive", PathStyle::Windows, "C:a\\..\\..\\b", "C:..\\b"},
      {"windows drive alone", PathStyle::Windows, "C:", "C:."},
      {"windows rooted without drive", PathStyle::Windows, "\\users\\root\\..", "\\users"},
      {"windows network share kept whole", PathStyle::Windows, "\\\\server\\share\\a\\..\\..", "\\\\server\\share\\"},
      {"windows nothing left", PathStyle::Windows, "a\\..", "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::cleanPath(c.path, c.style), c.cleaned) << c.name;
  }
}

TEST(JoinPath, SkipsEmptyElementsAndCleans) {
  EXPECT_EQ(platform::joinPath({"", ".cirrane"}, PathStyle::Posix), ".cirrane");
  // Joining nothing but empty elements gives an empty path, not a dot.
  EXPECT_EQ(platform::joinPath({"", ""}, PathStyle::Posix), "");
  // A later element that starts with a separator does not start again at the root, unlike with the
  // / operator of std::filesystem::path.
  EXPECT_EQ(platform::joinPath({"/a/", "/b", "c/"}, PathStyle::Posix), "/a/b/c");
  // Cleaning comes after joining: /a/../b becomes /b.
  EXPECT_EQ(platform::joinPath({"/a", "..", "b"}, PathStyle::Posix), "/b");
  EXPECT_EQ(platform::joinPath({"C:\\users\\root", ".cirrane", "config.json"}, PathStyle::Windows),
            "C:\\users\\root\\.cirrane\\config.json");
  EXPECT_EQ(platform::joinPath({"C:/users/root/", ".cf"}, PathStyle::Windows), "C:\\users\\root\\.cf");
  // A drive alone stays relative to that drive's current folder.
  EXPECT_EQ(platform::joinPath({"C:", ".cirrane"}, PathStyle::Windows), "C:.cirrane");
  EXPECT_EQ(platform::joinPath({"", ".cirrane"}, PathStyle::Windows), ".cirrane");
}

TEST(JoinPath, UsesTheSystemsStyleByDefault) {
  const bool windows = platform::nativePathStyle() == PathStyle::Windows;
  EXPECT_EQ(platform::joinPath({"a", "b"}), windows ? "a\\b" : "a/b");
}

}  // namespace
