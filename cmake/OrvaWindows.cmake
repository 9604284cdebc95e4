# What the Windows install holds, all in one folder: the program and its console twin, every DLL
# they load (found by reading their imports, as Windows would), Qt's platform and style plugins,
# Qt's Portuguese texts and 7-Zip's console program.

# The MinGW runtime (libstdc++, libgcc_s, winpthread) as the compiler finds it.
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE caminho OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(pasta "${caminho}" DIRECTORY)
  list(APPEND ORVA_MINGW_RUNTIME "${pasta}")
endforeach()
install(TARGETS orvasuporte orvasuporte_console RUNTIME DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION plugins/platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION plugins/styles)
# CMake's own search lowercases the names and so misses them on a Linux file system.
install(CODE "
  include(${PROJECT_SOURCE_DIR}/cmake/OrvaDlls.cmake)
  orva_dlls_copiar(\"\${CMAKE_INSTALL_PREFIX}\" \"${CMAKE_OBJDUMP}\"
    \"${ORVA_WINDOWS_PREFIX}/bin;${ORVA_MINGW_RUNTIME}\"
    \"$<TARGET_FILE:orvasuporte>\" \"$<TARGET_FILE:orvasuporte_console>\"
    \"$<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>\"
    \"$<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>\")")
install(FILES app/instalar/qt.conf ${ORVA_WINDOWS_PREFIX}/bin/7za.exe DESTINATION .)
# The host's translation files are the same for every platform.
if(EXISTS /usr/share/qt6/translations/qtbase_pt_BR.qm)
  install(FILES /usr/share/qt6/translations/qtbase_pt_BR.qm DESTINATION translations)
endif()
