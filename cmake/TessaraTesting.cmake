# tessara_add_gtest(<name>
#     SOURCES <files...>
#     LIBS <targets...>
#     LABEL <area>
#     [MAIN core|gui|none]          # test main: QCoreApplication (default), QApplication, or the test's own
#     [SANITIZERS thread address]   # also built and run in those sanitizer builds
#     [ENVIRONMENT VAR=value ...]
#     [FIXTURES name ...]           # CTest fixtures the discovered tests require
#     [TIMEOUT seconds]
#     [RUN_SERIAL]
#     [RESOURCE_LOCK <names...>])  # tests sharing a lock name never run at the same time
#
# A normal build registers every test.  A sanitizer build (TESSARA_SANITIZE set)
# registers and builds (target sanitizer_tests) only the tests that list that
# sanitizer, so it stays small; the others are defined but left out of every
# build, so calls that follow on the target still work.
if(TESSARA_SANITIZE AND NOT TARGET sanitizer_tests)
  add_custom_target(sanitizer_tests)
endif()

# Precompiled headers for the tests.  Most test programs have one or two
# sources, each of which spends a third of its compile on the same Qt and
# GoogleTest headers: every test reuses one of three sets made once per build
# from tests/fixtures/precompiled_test_headers.h.  GCC takes a set only when
# the flags match and every macro the set was made with is defined alike, so
# the sets are made with the Qt module macros alone: none (plain), Qt Core's
# (core), Qt Gui's and Widgets' besides (gui); and the header holds no QtTest
# part (it tests QT_TESTCASE_BUILDDIR).  A test gets the set of the Qt modules
# that reach it through what it links; a set GCC refuses costs time only, as
# the header's Qt parts follow those macros when it is read as text.
if(TESSARA_PCH)
  set(_pch_source ${CMAKE_BINARY_DIR}/tessara_pch.cpp)
  if(NOT EXISTS ${_pch_source})
    file(WRITE ${_pch_source} "// The precompiled header sets are made from this empty source.\n")
  endif()
  # clang takes a set only when the default visibility matches too: the tests
  # of the two shared libraries, which compile with their hidden visibility,
  # get sets of their own there.  With clang the tests that use the plot
  # library get a set that holds its header too (see
  # tessara_precompile_libraries in TessaraOptions.cmake).
  set(_flavours plain core gui)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(APPEND _flavours plain_hidden core_hidden gui_hidden plot)
  endif()
  foreach(_flavour IN LISTS _flavours)
    set(_set tessara_test_pch_${_flavour})
    add_library(${_set} OBJECT ${_pch_source})
    if(_flavour MATCHES "_hidden$")
      target_compile_options(${_set} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
    endif()
    # The tests are executables: their sources compile as position-independent
    # executable code, and so must the set.
    set_target_properties(${_set} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${_set} PRIVATE -fPIE)
    target_link_libraries(${_set} PRIVATE GTest::gtest GTest::gmock)
    if(_flavour STREQUAL "plot")
      target_link_libraries(${_set} PRIVATE QCustomPlotQt6::QCustomPlotQt6)
    elseif(_flavour MATCHES "^gui")
      target_link_libraries(${_set} PRIVATE Qt6::Widgets)
    elseif(_flavour MATCHES "^core")
      target_link_libraries(${_set} PRIVATE Qt6::Core)
    endif()
    # Named as found on the include path, so that the header CMake makes for
    # the set holds no path of the checkout.
    target_include_directories(${_set} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fixtures)
    if(_flavour STREQUAL "plot")
      target_precompile_headers(${_set} PRIVATE [["precompiled_test_headers.h"]] <qcustomplot.h>)
    else()
      target_precompile_headers(${_set} PRIVATE [["precompiled_test_headers.h"]])
    endif()
  endforeach()
endif()

# tessara_path_definitions(<target> <PRIVATE|PUBLIC|INTERFACE> <macro>=<path>...):
# macros that give a program a file or folder of this checkout, <path> being
# in the build tree (a folder, a $<TARGET_FILE:...>) or in the source tree.
# The compile holds only the path relative to its tree: the macro is a call
# (tests/fixtures/checkout_paths.h, which the sources that use one include)
# that puts the tree the program runs from in front, a const char* that lives
# as long as the program.  So a checkout at any path compiles alike, and hits
# the compiler cache of another.
function(tessara_path_definitions target scope)
  foreach(_definition IN LISTS ARGN)
    if(NOT _definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(.+)$")
      message(FATAL_ERROR "tessara_path_definitions(${target}): '${_definition}' is not <macro>=<path>")
    endif()
    set(_macro ${CMAKE_MATCH_1})
    set(_path ${CMAKE_MATCH_2})
    if(_path MATCHES "^\\$<TARGET_FILE:[^>]+>$")
      set(_call "build_path(\"$<PATH:RELATIVE_PATH,${_path},${PROJECT_BINARY_DIR}>\")")
    else()
      file(RELATIVE_PATH _in_build "${PROJECT_BINARY_DIR}" "${_path}")
      file(RELATIVE_PATH _in_source "${PROJECT_SOURCE_DIR}" "${_path}")
      if(NOT IS_ABSOLUTE "${_path}")
        message(FATAL_ERROR "tessara_path_definitions(${target}): ${_macro} is not an absolute path: ${_path}")
      elseif(NOT _in_build MATCHES "^\\.\\.(/|$)")
        set(_call "build_path(\"${_in_build}\")")
      elseif(NOT _in_source MATCHES "^\\.\\.(/|$)")
        set(_call "source_path(\"${_in_source}\")")
      else()
        message(FATAL_ERROR "tessara_path_definitions(${target}): ${_macro} is in neither the build nor the source tree: ${_path}")
      endif()
    endif()
    target_compile_definitions(${target} ${scope} "${_macro}=::tessara::test::${_call}")
  endforeach()
  target_link_libraries(${target} ${scope} tessara_test_checkout)
endfunction()

# tessara_finish_test(<test>), once every target stands: its precompiled set,
# by the Qt modules that reach it.  A package that compiles its users as
# library code (-fPIC) without Qt leaves a test no set it could take.  A test
# that a library it links hands path macros (the Brennock tests) compiles
# without one too: GCC 12 warns falsely (-Warray-bounds) in some of its
# sources with a set.
function(tessara_finish_test name)
  if(NOT TESSARA_PCH)
    return()
  endif()
  get_target_property(_links ${name} LINK_LIBRARIES)
  tessara_interface_definitions(_inherited ${_links})
  list(FILTER _inherited INCLUDE REGEX "=::tessara::test::")
  if(_inherited)
    return()
  endif()
  set(_flavour plain)
  tessara_reaches(_core "^Qt6?::Core$" ${_links})
  if(_core)
    set(_flavour core)
  endif()
  tessara_reaches(_widgets "^Qt6?::Widgets$" ${_links})
  if(_widgets)
    set(_flavour gui)
  endif()
  if(_flavour STREQUAL "plain")
    tessara_reaches(_library_code "^-fPIC$" ${_links})
    if(_library_code)
      return()
    endif()
  endif()
  if(_flavour STREQUAL "gui" AND TARGET tessara_test_pch_plot)
    tessara_reaches(_plot "^QCustomPlotQt6::QCustomPlotQt6$" ${_links})
    if(_plot)
      set(_flavour plot)
    endif()
  endif()
  if(TARGET tessara_test_pch_${_flavour}_hidden)
    tessara_reaches(_hidden "(^|;)-fvisibility=hidden(;|$)" ${_links})
    if(_hidden)
      string(APPEND _flavour _hidden)
    endif()
  endif()
  target_precompile_headers(${name} REUSE_FROM tessara_test_pch_${_flavour})
endfunction()

function(tessara_add_gtest name)
  cmake_parse_arguments(T "RUN_SERIAL" "LABEL;MAIN;TIMEOUT" "SOURCES;LIBS;SANITIZERS;ENVIRONMENT;RESOURCE_LOCK;FIXTURES" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "tessara_add_gtest(${name}): LABEL is required")
  endif()
  set(_skip FALSE)
  if(TESSARA_SANITIZE AND NOT TESSARA_SANITIZE IN_LIST T_SANITIZERS)
    set(_skip TRUE)
  endif()
  if(NOT T_MAIN)
    set(T_MAIN core)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(_skip)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
  else()
    add_executable(${name} ${T_SOURCES})
  endif()
  if(TESSARA_SANITIZE AND NOT _skip)
    add_dependencies(sanitizer_tests ${name})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  # Once every target stands, so that all the test links and is compiled with
  # (also what a folder adds after this call) counts.  (A deferred call reads
  # its arguments when it runs: the name goes in as text.)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL tessara_finish_test [[${name}]])")
  # The shared fixtures' headers (qtry_gtest.h and the like) for every test.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fixtures)
  if(T_MAIN STREQUAL "core")
    target_link_libraries(${name} PRIVATE tessara_gtest_core_main)
  elseif(T_MAIN STREQUAL "gui")
    target_link_libraries(${name} PRIVATE tessara_gtest_gui_main)
  elseif(NOT T_MAIN STREQUAL "none")
    message(FATAL_ERROR "tessara_add_gtest(${name}): MAIN must be core, gui or none")
  endif()
  if(_skip)
    return()
  endif()
  set(_env QT_QPA_PLATFORM=offscreen JACK_NO_START_SERVER=1 ${T_ENVIRONMENT})
  if(TESSARA_SANITIZE STREQUAL "thread")
    list(APPEND _env "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
  elseif(TESSARA_SANITIZE STREQUAL "address")
    list(APPEND _env "ASAN_OPTIONS=detect_leaks=1" "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp" "UBSAN_OPTIONS=print_stacktrace=1 halt_on_error=1")
  endif()
  set(_props LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  if(T_RUN_SERIAL)
    list(APPEND _props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${_props})
  # The environment and the locks are lists, which gtest_discover_tests would
  # flatten so that only their first item arrives: set them on the discovered
  # tests instead.
  set(_env_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  set(_list_props "ENVIRONMENT [==[${_env}]==]")
  if(T_RESOURCE_LOCK)
    string(APPEND _list_props " RESOURCE_LOCK [==[${T_RESOURCE_LOCK}]==]")
  endif()
  if(T_FIXTURES)
    string(APPEND _list_props " FIXTURES_REQUIRED [==[${T_FIXTURES}]==]")
  endif()
  file(WRITE ${_env_script}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ${_list_props})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_env_script})
endfunction()

# tessara_add_xvfb_test(<name>
#     SOURCES <files...>                        # the test, run on a private X server
#     PROGRAM <target> PROGRAM_SOURCES <files...> PROGRAM_LIBS <targets...>
#     DEFINE <macro>)                           # the program's path reaches the test as <macro>
#
# A screenshot test (label xvfb) and the program it shows; the test also gets
# SHOT_DIR, the build folder its pictures go to.
function(tessara_add_xvfb_test name)
  cmake_parse_arguments(X "" "PROGRAM;DEFINE" "SOURCES;PROGRAM_SOURCES;PROGRAM_LIBS" ${ARGN})
  add_executable(${X_PROGRAM} ${X_PROGRAM_SOURCES})
  target_link_libraries(${X_PROGRAM} PRIVATE ${X_PROGRAM_LIBS})
  set_target_properties(${X_PROGRAM} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  tessara_add_gtest(${name} SOURCES ${X_SOURCES} LIBS tessara_test_xvfb LABEL xvfb)
  tessara_path_definitions(${name} PRIVATE ${X_DEFINE}=$<TARGET_FILE:${X_PROGRAM}> SHOT_DIR=${CMAKE_CURRENT_BINARY_DIR})
  add_dependencies(${name} ${X_PROGRAM})
endfunction()
