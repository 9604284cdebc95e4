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
set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${CMAKE_OBJDUMP})

install(TARGETS orvasuporte orvasuporte_console RUNTIME_DEPENDENCY_SET orva_dlls
  RUNTIME DESTINATION .)
# Windows' own DLLs are left out: only ours and the MinGW runtime's are named.
install(RUNTIME_DEPENDENCY_SET orva_dlls DESTINATION .
  PRE_INCLUDE_REGEXES "^[Qq]t6" "^lib"
  PRE_EXCLUDE_REGEXES ".*"
  DIRECTORIES ${ORVA_WINDOWS_PREFIX}/bin ${ORVA_MINGW_RUNTIME})
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION plugins/platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION plugins/styles)
install(FILES app/instalar/qt.conf ${ORVA_WINDOWS_PREFIX}/bin/7za.exe DESTINATION .)
# The host's translation files are the same for every platform.
if(EXISTS /usr/share/qt6/translations/qtbase_pt_BR.qm)
  install(FILES /usr/share/qt6/translations/qtbase_pt_BR.qm DESTINATION translations)
endif()
