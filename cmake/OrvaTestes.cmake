# orva_teste(NOME tst_X PASTA backup [GUI] [COFRE] FONTES a.cpp ... LIBS lib ...
#            [SERVIDORES mariadb sshd])
# Builds one Qt Test executable, registers it with CTest under the folder's label (and "gui" for
# the pages' tests; the others are held to the widget-free rule) and makes it wait for the test
# servers it names (CTest fixtures). COFRE runs it in a D-Bus session of its own with a Secret
# Service (tests/fixtures/cofre).
set(ORVA_SERVIDORES_DIR ${CMAKE_BINARY_DIR}/servidores-teste)

function(orva_teste)
  cmake_parse_arguments(T "GUI;COFRE" "NOME;PASTA;TIMEOUT" "FONTES;LIBS;SERVIDORES" ${ARGN})
  add_executable(${T_NOME} ${T_FONTES})
  target_link_libraries(${T_NOME} PRIVATE orva_comum Qt6::Test ${T_LIBS})
  if(T_COFRE)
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
  else()
    # The core's tests run headless: like the core, they may not link widgets.
    orva_sem_widgets(${T_NOME})
  endif()
  set_tests_properties(${T_NOME} PROPERTIES
    LABELS "${rotulos}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVA_SERVIDORES_DIR=${ORVA_SERVIDORES_DIR};LC_ALL=C.UTF-8")
  if(T_SERVIDORES)
    set_tests_properties(${T_NOME} PROPERTIES FIXTURES_REQUIRED "${T_SERVIDORES}")
  endif()
  # The sshd tests share one account's home (backup/, entrega/, dados/temp/): one at a time.
  if("sshd" IN_LIST T_SERVIDORES)
    set_tests_properties(${T_NOME} PROPERTIES RESOURCE_LOCK sshd_home)
  endif()
endfunction()
