# Run as `cmake -DSOURCE_DIR=<src> -P system_headers.cmake`: fails when a source outside
# the platform folder includes a header of the operating system, since every call of the
# system belongs behind the platform layer's interfaces.
file(GLOB_RECURSE sources ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
set(system_header
    "#[ \t]*include[ \t]*<(unistd|fcntl|signal|csignal|termios|dlfcn|pwd|grp|spawn|poll|pthread|dirent|pty|"
    "windows|winhttp|io|direct|process|shlobj|userenv|sddl|aclapi)\\.?h?>|#[ \t]*include[ \t]*<(sys|arpa|netinet)/")
string(CONCAT system_header ${system_header})
set(offenders "")
foreach(source IN LISTS sources)
  file(RELATIVE_PATH relative ${SOURCE_DIR} ${source})
  if(relative MATCHES "^platform/")
    continue()
  endif()
  file(STRINGS ${source} lines REGEX "#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "${system_header}")
      list(APPEND offenders "${relative}: ${line}")
    endif()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "System headers outside src/platform/:\n  ${text}")
endif()
message(STATUS "no system header outside src/platform/")
