# Build-wide options: warnings, sanitizers, relative source paths in __FILE__.

set(TESSARA_SANITIZE "" CACHE STRING "Build with a sanitizer: '', 'thread' or 'address'")
set_property(CACHE TESSARA_SANITIZE PROPERTY STRINGS "" thread address)

add_compile_options(-Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

# The compiler cache.  Configured with CMAKE_<LANG>_COMPILER_LAUNCHER=ccache
# (tools/setup.sh does so when ccache is installed), a build shares its
# results with every other checkout of the project on the machine, at any
# path: ccache takes the folder that holds both the checkout and the build as
# its base, so that the paths under it are hashed, and compiled, relative to
# the build folder ("../src/...").  Debug information names the build folder
# ".", a map that differs between checkouts by that folder alone and so stays
# out of the hash.  A ccache.conf of the user's keeps its other settings.
function(tessara_common_folder out a b)
  set(_common "${a}")
  while(NOT _common STREQUAL "/")
    file(RELATIVE_PATH _rest "${_common}" "${b}")
    if(NOT _rest MATCHES "^\\.\\.(/|$)")
      break()
    endif()
    get_filename_component(_common "${_common}" DIRECTORY)
  endwhile()
  set(${out} "${_common}" PARENT_SCOPE)
endfunction()
set(TESSARA_CCACHE_RELATIVE OFF)
foreach(_lang C CXX)
  if(CMAKE_${_lang}_COMPILER_LAUNCHER MATCHES "(^|/)ccache$")
    tessara_common_folder(_ccache_base "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
    if(NOT _ccache_base STREQUAL "/")
      # With precompiled headers ccache hashes the set itself but cannot see
      # the macros it defines: it caches only when told so.
      set(CMAKE_${_lang}_COMPILER_LAUNCHER env "CCACHE_BASEDIR=${_ccache_base}" "CCACHE_IGNOREOPTIONS=-fdebug-prefix-map=*"
          CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_${_lang}_COMPILER_LAUNCHER})
      if(CMAKE_${_lang}_COMPILER_ID STREQUAL "Clang")
        list(PREPEND CMAKE_${_lang}_COMPILER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/clang_cache_launcher.sh)
      endif()
      set(TESSARA_CCACHE_RELATIVE ON)
    endif()
  endif()
endforeach()

# Log records name their module by the source path relative to the
# repository: __FILE__ without the checkout's folder, or, compiled relative
# through ccache, without the way from the build folder to the checkout (a
# map the same in every checkout, so part of the hash as it should be).
if(TESSARA_CCACHE_RELATIVE)
  file(RELATIVE_PATH _to_source "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}")
  string(REGEX REPLACE "/$" "" _to_source "${_to_source}")
  if(_to_source)
    add_compile_options(-fmacro-prefix-map=${_to_source}/=)
  endif()
  add_compile_options(-fdebug-prefix-map=${CMAKE_BINARY_DIR}=.)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # The name clang's launcher gives the build folder (clang_cache_launcher.sh).
    add_compile_options(-fdebug-prefix-map=/proc/self/cwd=.)
  endif()
else()
  add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
endif()

if(TESSARA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(TESSARA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT TESSARA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TESSARA_SANITIZE must be '', 'thread' or 'address'")
endif()

# The mold linker (in the package list) where it is installed, outside the
# sanitizer builds: it links a test program in a tenth of the time of the
# default linker.  Its packed relocations lack the version mark glibc asks
# for, so it links them unpacked, which costs a normal build's programs little.
include(CheckLinkerFlag)
if(NOT TESSARA_SANITIZE)
  check_linker_flag(CXX "-fuse-ld=mold" TESSARA_LINKER_MOLD)
endif()
if(TESSARA_LINKER_MOLD AND NOT TESSARA_SANITIZE)
  add_link_options(-fuse-ld=mold)
else()
  # Relative relocations packed (DT_RELR, glibc 2.36): a sanitizer build's
  # test program carries some 50 MB of them unpacked.
  check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" TESSARA_LINKER_PACKS_RELOCS)
  if(TESSARA_LINKER_PACKS_RELOCS)
    add_link_options("LINKER:-z,pack-relative-relocs")
  endif()
endif()

# Debug information.  Every test program links the project's static libraries,
# so full DWARF (types and variables) is repeated in each of them: about 95 MB
# a program, 6 GB a build tree.  Compressed line tables keep file and line in
# backtraces, sanitizer reports and a debugger's stepping at a tenth of that.
# Sanitizer builds always carry them, so that their reports name lines.
option(TESSARA_FULL_DEBUG_INFO "Full debug information (variables and types) instead of compressed line tables" OFF)
if(TESSARA_SANITIZE)
  set(_debug_configs 1)
else()
  set(_debug_configs "$<CONFIG:Debug,RelWithDebInfo>")
endif()
if(TESSARA_FULL_DEBUG_INFO)
  add_compile_options("$<${_debug_configs}:-g>")
else()
  add_compile_options("$<${_debug_configs}:-g1;-gz>")
  add_link_options("$<${_debug_configs}:-gz>")
endif()

# Precompiled headers (the libraries' own sets in the top-level
# CMakeLists.txt, the tests' shared ones in TessaraTesting.cmake): the headers
# most sources include, parsed once per set instead of once per source.  Off
# in the fuzzing build.
option(TESSARA_PCH "Precompiled headers for the libraries and the tests" ON)
set(TESSARA_PCH_STD <algorithm> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstdio> <cstdlib>
    <cstring> <functional> <map> <memory> <mutex> <optional> <stdexcept> <string> <thread> <utility> <vector>)
set(TESSARA_PCH_QT_CORE <QByteArray> <QCoreApplication> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QList>
    <QObject> <QRegularExpression> <QString> <QStringList> <QTemporaryDir> <QThread> <QTimer>)
# A set GCC refuses is reported, not quietly read as text.
add_compile_options($<$<BOOL:${TESSARA_PCH}>:-Winvalid-pch>)
# clang's sets hold no file times, so that one made in another checkout (from
# the compiler cache) is taken.
if(TESSARA_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()
set(TESSARA_PCH_QT_WIDGETS <QApplication> <QCheckBox> <QComboBox> <QHeaderView> <QImage> <QLabel> <QLineEdit>
    <QPushButton> <QSpinBox> <QTableWidget> <QTextEdit> <QToolButton> <QWidget>)

# tessara_reaches(<out> <regex> <link items...>): whether a target matching
# the regex (Qt6::Widgets ...), or a compile option matching it (-fPIC ...),
# passes with the usage requirements to one that links these items, through
# the public interfaces of the targets known so far.
function(tessara_reaches out regex)
  set(_todo ${ARGN})
  set(_seen)
  set(_found FALSE)
  while(_todo)
    list(POP_FRONT _todo _item)
    if(_item MATCHES "${regex}")
      set(_found TRUE)
      break()
    endif()
    if(_item MATCHES "^\\$<" OR NOT TARGET "${_item}" OR _item IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_item})
    get_target_property(_options ${_item} INTERFACE_COMPILE_OPTIONS)
    if(_options AND _options MATCHES "${regex}")
      set(_found TRUE)
      break()
    endif()
    get_target_property(_interface ${_item} INTERFACE_LINK_LIBRARIES)
    if(_interface)
      list(APPEND _todo ${_interface})
    endif()
  endwhile()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# tessara_interface_definitions(<out> <link items...>): the compile
# definitions that the targets known so far pass to one linking these items.
function(tessara_interface_definitions out)
  set(_todo ${ARGN})
  set(_seen)
  set(_definitions)
  while(_todo)
    list(POP_FRONT _todo _item)
    if(_item MATCHES "^\\$<" OR NOT TARGET "${_item}" OR _item IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_item})
    get_target_property(_own ${_item} INTERFACE_COMPILE_DEFINITIONS)
    if(_own)
      list(APPEND _definitions ${_own})
    endif()
    get_target_property(_interface ${_item} INTERFACE_LINK_LIBRARIES)
    if(_interface)
      list(APPEND _todo ${_interface})
    endif()
  endwhile()
  set(${out} "${_definitions}" PARENT_SCOPE)
endfunction()

# tessara_precompile_libraries(<folder>...): a precompiled set of its own for
# every library of these folders (and their sub-folders) with at least eight
# sources: the standard headers, and Qt's where the library uses Qt.
function(tessara_precompile_libraries)
  if(NOT TESSARA_PCH)
    return()
  endif()
  set(_folders ${ARGN})
  while(_folders)
    list(POP_FRONT _folders _folder)
    get_property(_subfolders DIRECTORY ${_folder} PROPERTY SUBDIRECTORIES)
    list(APPEND _folders ${_subfolders})
    get_property(_targets DIRECTORY ${_folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_target IN LISTS _targets)
      get_target_property(_type ${_target} TYPE)
      if(NOT _type MATCHES "^(STATIC|OBJECT|SHARED)_LIBRARY$")
        continue()
      endif()
      get_target_property(_sources ${_target} SOURCES)
      list(FILTER _sources INCLUDE REGEX "\\.cpp$")
      list(LENGTH _sources _count)
      if(_count LESS 8)
        continue()
      endif()
      get_target_property(_links ${_target} LINK_LIBRARIES)
      if(NOT _links)
        set(_links)
      endif()
      set(_headers ${TESSARA_PCH_STD})
      tessara_reaches(_qt "^Qt6?::Core$" ${_links})
      if(_qt)
        list(APPEND _headers ${TESSARA_PCH_QT_CORE})
      endif()
      tessara_reaches(_widgets "^Qt6?::Widgets$" ${_links})
      if(_widgets)
        list(APPEND _headers ${TESSARA_PCH_QT_WIDGETS})
      endif()
      # The plot library's header takes in the whole of Qt Widgets and Print
      # Support: 7 s of a compile that reads it.  clang's sets load lazily,
      # so its set holds it for every source of a library that uses it; a
      # GCC set that large costs every source 2.4 s more to load than most
      # of them would save.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        tessara_reaches(_plot "^QCustomPlotQt6::QCustomPlotQt6$" ${_links})
        if(_plot)
          list(APPEND _headers <qcustomplot.h>)
        endif()
      endif()
      target_precompile_headers(${_target} PRIVATE ${_headers})
    endforeach()
  endwhile()
endfunction()

# A fuzzing build (clang only, see tools/fuzz.sh): every library is built with
# libFuzzer's coverage and the address and undefined-behaviour checks, and
# tests/fuzz makes one libFuzzer program per parser (target fuzz_targets).
option(TESSARA_FUZZ "Build the libFuzzer targets of tests/fuzz (clang)" OFF)
if(TESSARA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TESSARA_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  if(TESSARA_SANITIZE)
    message(FATAL_ERROR "TESSARA_FUZZ brings its own sanitizers; leave TESSARA_SANITIZE empty")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
  set(TESSARA_PCH OFF)
endif()

# tessara_glob_sources(<var> <dir>): the .cpp/.h files of one folder (not its
# sub-folders), re-globbed when files are added.
function(tessara_glob_sources var dir)
  file(GLOB _files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  set(${var} ${_files} PARENT_SCOPE)
endfunction()

# tessara_add_subdirectories(<dir>): add every direct sub-folder that has a
# CMakeLists.txt, in name order (tests/ and tools/ grow by adding folders).
function(tessara_add_subdirectories dir)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${dir} CONFIGURE_DEPENDS ${dir}/*)
  list(SORT _children)
  foreach(_child IN LISTS _children)
    if(IS_DIRECTORY ${dir}/${_child} AND EXISTS ${dir}/${_child}/CMakeLists.txt)
      add_subdirectory(${dir}/${_child})
    endif()
  endforeach()
endfunction()
