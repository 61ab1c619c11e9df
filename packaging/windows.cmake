# The Windows package: cirrane-vpn_<version>_windows_amd64.zip (`cpack` in the Windows
# build directory), holding the executable, the README and the copyright text in one
# folder of that name. The executable needs no DLL beside the system's own.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_SOURCE_DIR}/copyright DESTINATION .)

set(CPACK_GENERATOR "ZIP")
set(CPACK_PACKAGE_NAME "cirrane-vpn")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "cirrane-vpn_${PROJECT_VERSION}_windows_amd64")
set(CPACK_STRIP_FILES TRUE)
include(CPack)
