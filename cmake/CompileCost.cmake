# What keeps a build of Kestro cheap: precompiled headers, sources compiled
# in groups, and a fast linker. scripts/compile-cost measures the effect.
#
# Each option can be switched off for a build that wants every source file
# compiled on its own (an include-hygiene check, a packager's build).

option(KESTRO_PRECOMPILED_HEADERS "Precompile the library headers most files include" ON)
option(KESTRO_UNITY_BUILD "Compile the sources of each target in groups" ON)
set(KESTRO_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per group when KESTRO_UNITY_BUILD is on (test programs: below)")

if(KESTRO_UNITY_BUILD)
  # Files grouped together share their file-local names; scripts/check-unity
  # (ctest UnityGroups) reports two files of one group that define the same.
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${KESTRO_UNITY_BATCH_SIZE})
  # Inside a group every source file but the first reads to the compiler as
  # a header, whose classes must not hold a file's anonymous types.
  list(APPEND KESTRO_WARNINGS -Wno-subobject-linkage)
endif()

# lld links the many test and benchmark programs in a fraction of the time
# the default linker takes (scripts/install-deps installs it).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KESTRO_HAVE_LLD)
if(KESTRO_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The compiler cache takes a compile that uses a precompiled header only with
# these allowances: the header's macros and its time stamps are part of the
# precompiled file it hashes.
if(CCACHE_PROGRAM AND KESTRO_PRECOMPILED_HEADERS)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${KESTRO_CCACHE_ENV}
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${CCACHE_PROGRAM})
endif()

# Debug information: line tables and function names (-g1) are what a
# backtrace or a profile needs, and cost a third of the compile time and
# half the object size of full information, which every test program's link
# reads again. A build for stepping through locals asks for it:
# -DKESTRO_DEBUG_INFO=-g
set(KESTRO_DEBUG_INFO "-g1" CACHE STRING "Debug information of a RelWithDebInfo build")
add_compile_options($<$<CONFIG:RelWithDebInfo>:${KESTRO_DEBUG_INFO}>)

# Test programs are most of the build's compile time and run little code of
# their own: they compile without optimisation and without debug info
# unless asked (-DKESTRO_TEST_FLAGS="-Og -g" to debug a test). The code they
# test is in the libraries, built as everything else is.
set(KESTRO_TEST_FLAGS "-O0 -g0" CACHE STRING "Compile options of the test programs and their support code")
separate_arguments(KESTRO_TEST_OPTIONS UNIX_COMMAND "${KESTRO_TEST_FLAGS}")

# Unoptimised, a test program's compile goes mostly to what every group
# repeats: loading the precompiled header, instantiating the same templates
# of Qt, GoogleTest and the project, emitting their code again. A test
# program therefore compiles in as few groups as this allows, of even sizes
# (34 files: two groups of 17, not four of 8 and one of 2).
set(KESTRO_TEST_UNITY_BATCH_SIZE 20 CACHE STRING "Most source files per group of a test program")

# kestro_test_flags(TARGETS...): TARGETS compile as test code. Call it
# once their sources are given.
function(kestro_test_flags)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE ${KESTRO_TEST_OPTIONS})
    if(KESTRO_UNITY_BUILD)
      get_target_property(sources ${target} SOURCES)
      list(FILTER sources INCLUDE REGEX "\\.cpp$")
      list(LENGTH sources count)
      if(count GREATER 0)
        math(EXPR groups "(${count} + ${KESTRO_TEST_UNITY_BATCH_SIZE} - 1) / ${KESTRO_TEST_UNITY_BATCH_SIZE}")
        math(EXPR size "(${count} + ${groups} - 1) / ${groups}")
        set_property(TARGET ${target} PROPERTY UNITY_BUILD_BATCH_SIZE ${size})
      endif()
    endif()
    # The meta-object code of a test program is almost always empty (its
    # files include their own): loading the precompiled header for it
    # costs seconds for nothing.
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc AND KESTRO_PRECOMPILED_HEADERS)
      get_target_property(binary_dir ${target} BINARY_DIR)
      set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# The headers to precompile, by family of targets. A precompiled header is
# only used by a compile with the same macros and code model as the one that
# made it, so each family has one: the model library, the UI library, and
# for the programs (which are position-independent executables, not library
# code) one owner each that the others of its family reuse.
set(KESTRO_PCH_MODELS
  <algorithm> <array> <chrono> <cmath> <functional> <memory> <optional>
  <utility> <variant> <vector>
  <QByteArray> <QColor> <QCoreApplication> <QDateTime> <QDir> <QFile>
  <QFileInfo> <QHash> <QImage> <QJsonArray> <QJsonDocument> <QJsonObject>
  <QJsonValue> <QList> <QMap> <QObject> <QPainter> <QPointer> <QProcess>
  <QRegularExpression> <QSet> <QString> <QStringList> <QTimer> <QUrl>
  <QUuid> <QVariant>)
set(KESTRO_PCH_UI ${KESTRO_PCH_MODELS}
  <QApplication> <QEvent> <QFontDatabase> <QFontMetricsF> <QHBoxLayout>
  <QKeyEvent> <QLabel> <QMenu> <QMouseEvent> <QPainterPath> <QVBoxLayout>
  <QWidget>)
set(KESTRO_PCH_TESTING <QElapsedTimer> <QSignalSpy> <QTemporaryDir> <QTest>
  <gtest/gtest.h>)
set(KESTRO_PCH_BENCH <QElapsedTimer> <QTemporaryDir> <benchmark/benchmark.h>)

# kestro_precompile(TARGET HEADERS...): TARGET precompiles HEADERS.
function(kestro_precompile target)
  if(KESTRO_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# kestro_precompile_owner(NAME LIBRARIES... HEADERS headers...): a program
# of its own, built only to make the precompiled header that the programs
# linking LIBRARIES (with their macros) reuse through kestro_reuse_pch.
function(kestro_precompile_owner name)
  if(NOT KESTRO_PRECOMPILED_HEADERS)
    return()
  endif()
  cmake_parse_arguments(O "" "" "HEADERS" ${ARGN})
  add_executable(${name} ${PROJECT_SOURCE_DIR}/cmake/PrecompiledOwner.cpp)
  target_compile_options(${name} PRIVATE ${KESTRO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${O_UNPARSED_ARGUMENTS})
  target_precompile_headers(${name} PRIVATE ${O_HEADERS})
endfunction()

# kestro_reuse_pch(TARGET OWNER): TARGET compiles with OWNER's precompiled
# header. Its macros must be OWNER's (it may add its own that the headers do
# not test); with -Winvalid-pch a mismatch fails the build instead of
# quietly compiling without the header.
function(kestro_reuse_pch target owner)
  if(KESTRO_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()

# moc without the compiler's own include directories (see cmake/moc-lean.in):
# the same output for a tenth of the time. Every target that runs moc gets
# it, once all of them are defined.
option(KESTRO_LEAN_MOC "Run moc without the standard library's include directories" ON)
if(KESTRO_LEAN_MOC)
  get_target_property(KESTRO_MOC Qt6::moc LOCATION)
  list(JOIN CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES " " KESTRO_MOC_SKIP)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/moc-lean.in ${CMAKE_BINARY_DIR}/moc-lean
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
    @ONLY)
  function(kestro_lean_moc directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(automoc ${target} AUTOMOC)
      if(automoc)
        set_property(TARGET ${target} PROPERTY AUTOMOC_EXECUTABLE ${CMAKE_BINARY_DIR}/moc-lean)
      endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory ${subdirectories})
      kestro_lean_moc(${subdirectory})
    endforeach()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kestro_lean_moc ${CMAKE_SOURCE_DIR})
endif()
