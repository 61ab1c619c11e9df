#!/bin/sh
# Checks the includes of every .cpp and .h file under src/ (those of every system) against
# the folder graph written in src/CMakeLists.txt, where each cirrane_folder_library call
# names a folder, the folders it USES, its INTERNAL headers and the single HEADERS of a
# folder declared below it that it may include as well. Every folder library
# compiles against src/ itself, so the compiler would find any header: this check is what
# keeps the folders one-way. It refuses, naming file, line and include:
#   - a project header of a folder that is neither the file's own nor in its folder's
#     USES (a folder used only through another one does not count: list it);
#   - ".." anywhere in an include path, quoted or angled;
#   - another folder's INTERNAL header;
#   - an include of any project header in a header that some folder lists in HEADERS
#     (such a header is shared downwards, so it must stand on its own for the graph to
#     stay one-way);
#   - a source in a folder that has no cirrane_folder_library call.
# Files directly in src/ (main.cpp) may include any folder, though not an internal header.
# The graph itself must be one-way: a folder uses only folders declared above it.
#   scripts/layering.sh        checks src/ of this checkout
#   scripts/layering.sh DIR    checks DIR, a tree with a CMakeLists.txt of its own
# Exit status 0 when everything follows the graph, 1 on a fault, 2 on a usage error.
set -eu

if [ "$#" -gt 1 ]; then
  echo "usage: scripts/layering.sh [DIR]" >&2
  exit 2
fi
if [ "$#" -eq 1 ]; then
  shown=${1%/}
  root=$1
else
  shown=src
  root=$(dirname "$0")/../src
fi
if [ ! -s "$root/CMakeLists.txt" ]; then
  echo "layering: $shown/CMakeLists.txt is missing or empty" >&2
  exit 2
fi
cd "$root"

# Names of files hold no line break here, so one per line is enough for the list.
set -f
IFS='
'
# shellcheck disable=SC2046  # the list is split at line ends only, on purpose
set -- $(find . -type f \( -name '*.cpp' -o -name '*.h' \) | sed 's|^\./||' | LC_ALL=C sort)
unset IFS
set +f

exec awk -v shown="$shown" -v sources="$#" '
function fault(where, text) {
  print shown "/" where ": " text > "/dev/stderr"
  faults++
}

function exists(path,    line, status) {
  status = (getline line < path)
  close(path)
  return status >= 0
}

# The graph: one record per cirrane_folder_library call, comments removed first.
function readGraph(    line, text, key, at, rest, end, n, w, k, folder, mode, used) {
  text = ""
  while ((getline line < "CMakeLists.txt") > 0) {
    sub(/\r$/, "", line)
    sub(/^#.*/, "", line)
    sub(/[ \t]#.*/, "", line)
    text = text " " line
  }
  close("CMakeLists.txt")
  key = "cirrane_folder_library("
  while ((at = index(text, key)) > 0) {
    rest = substr(text, at + length(key))
    end = index(rest, ")")
    if (end == 0) {
      fault("CMakeLists.txt", "a cirrane_folder_library call without its closing parenthesis")
      break
    }
    text = substr(rest, end + 1)
    n = split(substr(rest, 1, end - 1), w)
    folder = w[1]
    if (folder in declared) {
      fault("CMakeLists.txt", "folder " folder " is declared twice")
    }
    declared[folder] = 1
    usesOf[folder] = ""
    mode = ""
    for (k = 2; k <= n; k++) {
      if (w[k] == "SOURCES" || w[k] == "USES" || w[k] == "INTERNAL" || w[k] == "HEADERS") {
        mode = w[k]
      } else if (mode == "USES") {
        used = w[k]
        if (!(used in declared) || used == folder) {
          fault("CMakeLists.txt", "folder " folder " uses " used \
                ", which is not a folder declared above it (the graph must be one-way)")
        }
        uses[folder, used] = 1
        usesOf[folder] = usesOf[folder] " " used
      } else if (mode == "INTERNAL") {
        if (index(w[k], folder "/") != 1 || !exists(w[k])) {
          fault("CMakeLists.txt", "folder " folder " lists " w[k] \
                " as internal, which is not a header of that folder")
        }
        internal[w[k]] = folder
      } else if (mode == "HEADERS") {
        if (index(w[k], folder "/") == 1 || index(w[k], "/") == 0 || !exists(w[k])) {
          fault("CMakeLists.txt", "folder " folder " lists " w[k] \
                " in HEADERS, which is not a header of another folder")
        }
        borrowed[folder, w[k]] = 1
        shared[w[k]] = folder
      }
    }
  }
}

BEGIN {
  faults = 0
  readGraph()
}

FNR == 1 {
  slash = index(FILENAME, "/")
  folder = slash ? substr(FILENAME, 1, slash - 1) : ""
  if (folder != "" && !(folder in declared)) {
    fault(FILENAME, "folder " folder " has no cirrane_folder_library call in CMakeLists.txt")
  }
}

/^[ \t]*#[ \t]*include/ {
  sub(/\r$/, "")
  rest = $0
  sub(/^[ \t]*#[ \t]*include[ \t]*/, "", rest)
  open = substr(rest, 1, 1)
  close_ = (open == "\"") ? "\"" : (open == "<") ? ">" : ""
  end = (close_ == "") ? 0 : index(substr(rest, 2), close_)
  if (end == 0) {
    fault(FILENAME ":" FNR, "an include that names no header, which this check cannot follow: " $0)
    next
  }
  path = substr(rest, 2, end - 1)
  shownInclude = open path close_
  if (index(path, "..") > 0) {
    fault(FILENAME ":" FNR, shownInclude ": \"..\" in an include path; name it from its folder down, as \"folder/header.h\"")
    next
  }
  slash = index(path, "/")
  target = slash ? substr(path, 1, slash - 1) : ""
  # An angled name is a system header unless the tree holds it (<net/if.h> is not ours).
  if (!(target in declared) || (open == "<" && !exists(path))) {
    next
  }
  if (FILENAME in shared) {
    fault(FILENAME ":" FNR, shownInclude ": folder " shared[FILENAME] " includes this header (its HEADERS in " \
          "CMakeLists.txt), so it may include no header of the project")
    next
  }
  if (target == folder || (folder, path) in borrowed) {
    next
  }
  if (path in internal) {
    fault(FILENAME ":" FNR, shownInclude ": internal to folder " target \
          " (its INTERNAL list in CMakeLists.txt)")
  } else if (folder != "" && !((folder, target) in uses)) {
    fault(FILENAME ":" FNR, shownInclude ": folder " folder " does not use " target \
          " (USES of " folder " in CMakeLists.txt:" (usesOf[folder] == "" ? " none" : usesOf[folder]) ")")
  }
}

END {
  if (faults > 0) {
    print "layering: " faults " fault(s); the folder graph is the USES lists of " shown \
          "/CMakeLists.txt" > "/dev/stderr"
    exit 1
  }
  print "layering: all " sources " files of " shown "/ follow the folder graph of " shown "/CMakeLists.txt"
}
' "$@" </dev/null
