# orva_teste(NOME tst_X PASTA backup [GUI] [COFRE] [GLOBAL] FONTES a.cpp ... LIBS lib ...
#            [SERVIDORES mariadb sshd])
# Builds one Qt Test executable, registers it with CTest under the folder's label (and "gui" for
# the pages' tests; the others are held to the widget-free rule) and makes it wait for the test
# servers it names (CTest fixtures). COFRE runs it in a D-Bus session of its own with a Secret
# Service (tests/fixtures/cofre). GLOBAL: it makes, drops or compares what the whole test MariaDB
# shares (databases, accounts): one such test at a time.
set(ORVA_SERVIDORES_DIR ${CMAKE_BINARY_DIR}/servidores-teste)
set(ORVA_TESTE_AMBIENTE "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")

# The Windows build's tests run under Wine, against the same Linux servers on loopback; the
# servers' folder is read through Wine's Z: drive.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(ORVA_WINE ${PROJECT_SOURCE_DIR}/tests/fixtures/wine/wine-teste.sh)
  set(ORVA_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVA_WINE} executar ${ORVA_WINEPREFIX})
  set(winepath "")
  foreach(pasta ${ORVA_WINDOWS_PREFIX}/bin ${ORVA_MINGW_RUNTIME})
    string(REPLACE "/" "\\" pasta "Z:${pasta}")
    list(APPEND winepath "${pasta}")
  endforeach()
  string(REPLACE ";" "\\;" winepath "${winepath}")
  string(REPLACE "/" "\\" servidores "Z:${ORVA_SERVIDORES_DIR}")
  string(APPEND ORVA_TESTE_AMBIENTE ";ORVA_SERVIDORES_DIR=${servidores};ORVA_WINEPATH=${winepath}")
  add_test(NAME wine_iniciar COMMAND ${ORVA_WINE} iniciar ${ORVA_WINEPREFIX})
  add_test(NAME wine_parar COMMAND ${ORVA_WINE} parar ${ORVA_WINEPREFIX})
  set_tests_properties(wine_iniciar PROPERTIES FIXTURES_SETUP wine TIMEOUT 300 LABELS servidores)
  set_tests_properties(wine_parar PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60 LABELS servidores)
else()
  string(APPEND ORVA_TESTE_AMBIENTE ";ORVA_SERVIDORES_DIR=${ORVA_SERVIDORES_DIR}")
endif()

function(orva_teste)
  cmake_parse_arguments(T "GUI;COFRE;GLOBAL" "NOME;PASTA;TIMEOUT" "FONTES;LIBS;SERVIDORES" ${ARGN})
  add_executable(${T_NOME} ${T_FONTES})
  target_link_libraries(${T_NOME} PRIVATE orva_comum Qt6::Test ${T_LIBS})
  if(T_COFRE AND NOT WIN32)
    add_test(NAME ${T_NOME} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/fixtures/cofre/cofre-teste.sh
             $<TARGET_FILE:${T_NOME}>)
  else()
    add_test(NAME ${T_NOME} COMMAND ${T_NOME})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(rotulos ${T_PASTA})
  if(T_GUI)
    list(APPEND rotulos gui)
    # On Windows the welcome page reads the version from the executable's resource.
    if(WIN32)
      target_sources(${T_NOME} PRIVATE ${CMAKE_BINARY_DIR}/app/orvasuporte.rc)
    endif()
  else()
    # The core's tests run headless: like the core, they may not link widgets.
    orva_sem_widgets(${T_NOME})
  endif()
  set_tests_properties(${T_NOME} PROPERTIES
    LABELS "${rotulos}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${ORVA_TESTE_AMBIENTE}")
  if(ORVA_WINE)
    list(APPEND T_SERVIDORES wine)
  endif()
  if(T_SERVIDORES)
    set_tests_properties(${T_NOME} PROPERTIES FIXTURES_REQUIRED "${T_SERVIDORES}")
  endif()
  # The sshd tests share one account's home (backup/, entrega/, dados/temp/): one at a time.
  if("sshd" IN_LIST T_SERVIDORES)
    set_property(TEST ${T_NOME} APPEND PROPERTY RESOURCE_LOCK sshd_home)
  endif()
  if(T_GLOBAL)
    set_property(TEST ${T_NOME} APPEND PROPERTY RESOURCE_LOCK mariadb_global)
  endif()
endfunction()
