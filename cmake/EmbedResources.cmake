# Compresses files with gzip at build time and embeds them in a generated C++ source as
# byte arrays, keyed by PREFIX + file name. gzip -9n leaves out the name and time stamp,
# so the same inputs always give the same bytes.
find_program(GZIP_EXECUTABLE gzip REQUIRED)

function(embed_resources out_var)
  cmake_parse_arguments(ARG "" "PREFIX;OUTPUT" "FILES" ${ARGN})
  set(gz_files "")
  set(names "")
  foreach(f IN LISTS ARG_FILES)
    get_filename_component(base ${f} NAME)
    set(gz ${CMAKE_CURRENT_BINARY_DIR}/generated/gz/${base}.gz)
    add_custom_command(OUTPUT ${gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated/gz
      COMMAND ${GZIP_EXECUTABLE} -9nc ${f} > ${gz}
      DEPENDS ${f}
      VERBATIM)
    list(APPEND gz_files ${gz})
    list(APPEND names "${ARG_PREFIX}${base}")
  endforeach()
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${ARG_OUTPUT} "-DNAMES=${names}" "-DFILES=${gz_files}"
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_resources_script.cmake
    DEPENDS ${gz_files} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_resources_script.cmake
    VERBATIM)
  set(${out_var} ${ARG_OUTPUT} PARENT_SCOPE)
endfunction()
