# Registers a GoogleTest executable with CTest.
#
# By default every test is a CTest test of its own, discovered when the suite runs, so a
# failure names the one test and nothing else shares its process. With
# CIRRANE_TEST_SHARDS set to N > 0, the executable is instead run N times, each run taking
# one shard of its tests (GoogleTest's own sharding): the sanitized build does this,
# because starting its instrumented executable once per test costs more than the tests.
set(CIRRANE_TEST_SHARDS 0 CACHE STRING "Run each test executable as this many shards (0: one process per test)")

include(GoogleTest)

function(cirrane_add_gtest target)
  if(CIRRANE_TEST_SHARDS GREATER 0)
    math(EXPR last "${CIRRANE_TEST_SHARDS} - 1")
    foreach(index RANGE ${last})
      set(name "${target}.shard-${index}-of-${CIRRANE_TEST_SHARDS}")
      # The target by its name, not its file: CTest then runs it through the cross build's
      # emulator (CMAKE_CROSSCOMPILING_EMULATOR), as it does for discovered tests.
      add_test(NAME ${name} COMMAND ${target})
      set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${CIRRANE_TEST_SHARDS};GTEST_SHARD_INDEX=${index}")
    endforeach()
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES)
  endif()
endfunction()
