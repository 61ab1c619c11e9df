# Run as `cmake -DSCRIPT=<layering.sh> -DTREE=<tree> -DWORK=<scratch folder> [-DPLANT=<file>
# -DLINE=<include line>] [-DGRAPH_FROM=<text> -DGRAPH_TO=<text>] [-DEXPECT=<text>]
# -P planted.cmake`: copies the tree into the scratch folder, plants a file whose third line
# is LINE and/or changes one piece of the copy's CMakeLists.txt, and runs the layering
# script on the copy with POSIX sh. With EXPECT the script must refuse the copy and its
# report must hold EXPECT after the copy's path; without it the copy must pass silently.
file(REMOVE_RECURSE ${WORK})
file(COPY ${TREE}/ DESTINATION ${WORK})
if(DEFINED PLANT)
  file(WRITE ${WORK}/${PLANT} "// Planted by the layering test.\n\n${LINE}\n")
endif()
if(DEFINED GRAPH_FROM)
  file(READ ${WORK}/CMakeLists.txt graph)
  string(FIND "${graph}" "${GRAPH_FROM}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the tree's CMakeLists.txt no longer holds '${GRAPH_FROM}'")
  endif()
  string(REPLACE "${GRAPH_FROM}" "${GRAPH_TO}" graph "${graph}")
  file(WRITE ${WORK}/CMakeLists.txt "${graph}")
endif()

execute_process(COMMAND sh ${SCRIPT} ${WORK}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(DEFINED EXPECT)
  string(FIND "${err}" "${WORK}/${EXPECT}" at)
  if(NOT status EQUAL 1 OR at EQUAL -1)
    message(FATAL_ERROR "expected a refusal with '${EXPECT}', got status ${status}:\n${out}${err}")
  endif()
  message(STATUS "refused as expected:\n${err}")
else()
  if(NOT status EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "expected the tree to pass, got status ${status}:\n${out}${err}")
  endif()
  message(STATUS "${out}")
endif()
