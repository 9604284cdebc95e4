# The Windows installer: OrvaSuporte-<versão>-instalar.exe, made by CPack's NSIS generator. It
# installs for all users in Program Files, adds a Start-menu entry and an uninstaller, and
# removes an older install first; "/S" installs silently.
set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME OrvaSuporte)
set(CPACK_PACKAGE_FILE_NAME "OrvaSuporte-${PROJECT_VERSION}-instalar")
set(CPACK_PACKAGE_INSTALL_DIRECTORY OrvaSuporte)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY OrvaSuporte)
set(CPACK_PACKAGE_EXECUTABLES orvasuporte OrvaSuporte)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME OrvaSuporte)
set(CPACK_NSIS_DISPLAY_NAME OrvaSuporte)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/app/instalar/orvasuporte.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/app/instalar/orvasuporte.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME orvasuporte.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# A 64-bit installer for a 64-bit program (Debian's NSIS ships the amd64 stubs and plugins).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
