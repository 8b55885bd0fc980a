# tarvel_add_library(name SOURCES ... LIBS ...): one library per src/ folder.
function(tarvel_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# tarvel_add_test(name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [BOTH_ENGINES | SERVER_ONLY]): one
# QtTest executable, run headless through CTest. BOTH_ENGINES runs it a second time (name_postgresql)
# against a PostgreSQL server of its own (scripts/with-postgres.sh); SERVER_ONLY runs it there only.
function(tarvel_add_test name)
  cmake_parse_arguments(A "BOTH_ENGINES;SERVER_ONLY" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${A_LIBS})
  target_compile_definitions(${name} PRIVATE
    TARVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TARVEL_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  if(A_SERVER_ONLY)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-postgres.sh $<TARGET_FILE:${name}>)
    list(APPEND A_LABELS postgresql)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${A_TIMEOUT}
    # No test reaches the secret store of the session it runs in; the secret-store tests start their own.
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;DBUS_SESSION_BUS_ADDRESS=disabled:"
    LABELS "${A_LABELS}")
  if(A_BOTH_ENGINES)
    add_test(NAME ${name}_postgresql COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-postgres.sh $<TARGET_FILE:${name}>)
    set_tests_properties(${name}_postgresql PROPERTIES
      TIMEOUT ${A_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;DBUS_SESSION_BUS_ADDRESS=disabled:"
      LABELS "${A_LABELS};postgresql")
  endif()
endfunction()
