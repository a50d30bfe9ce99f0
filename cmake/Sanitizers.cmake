# A build with the sanitizers (scripts/sanitize-build), for hunting memory,
# undefined-behaviour and threading faults.
#
#   KESTRO_SANITIZE          the -fsanitize= list: address,undefined or thread
#   KESTRO_SANITIZE_SOURCES  a regular expression over the sources' paths
#                            from the checkout (src/vt/Parser.cpp); only the
#                            sources it matches are instrumented. Empty: all.
#
# Every program links the sanitizer runtimes, so a bad free is caught even in
# code that is not instrumented. A build of the whole tree keeps its grouped
# compiles and precompiled headers (the flags are the same everywhere). A
# build of a few sources compiles the rest exactly as the normal build does
# (so the compiler cache serves them from it); the picked sources of a
# library, when they are many, compile in groups of their own with a
# precompiled header made with the sanitizers (a header precompiled without
# them does not serve a compile with them); other picked sources compile each
# on its own, without one. Every grouped file stays with the files it is
# grouped with in the normal build (kestro_pin_groups).

set(KESTRO_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined or thread); empty: none")
set(KESTRO_SANITIZE_SOURCES "" CACHE STRING "Regular expression of the source paths to instrument; empty: all")
set(KESTRO_SANITIZE_FLAGS)
if(KESTRO_SANITIZE)
  # -O1 keeps the instrumented code quick without optimising away what the
  # sanitizers look for; it comes after the build's own -O2. The
  # instrumentation can bring warnings of its own: they stay warnings.
  set(KESTRO_SANITIZE_FLAGS -fsanitize=${KESTRO_SANITIZE} -fno-omit-frame-pointer -O1 -Wno-error)
  add_link_options(-fsanitize=${KESTRO_SANITIZE})
  if(NOT KESTRO_SANITIZE_SOURCES)
    add_compile_options(${KESTRO_SANITIZE_FLAGS})
  endif()
endif()

# Instruments the picked sources of every target under DIR (called once,
# for the top folder, after all targets are made).
function(kestro_sanitize_sources dir)
  if(NOT KESTRO_SANITIZE OR NOT KESTRO_SANITIZE_SOURCES)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(picked)
    foreach(source ${sources})
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
      if(path MATCHES "\\.cpp$" AND relative MATCHES "${KESTRO_SANITIZE_SOURCES}")
        list(APPEND picked ${path})
      endif()
    endforeach()
    if(NOT picked)
      continue()
    endif()
    kestro_pin_groups(${target})
    list(LENGTH picked count)
    if(type STREQUAL "STATIC_LIBRARY" AND count GREATER_EQUAL KESTRO_UNITY_BATCH_SIZE
        AND (KESTRO_UNITY_BUILD OR KESTRO_PRECOMPILED_HEADERS))
      kestro_sanitize_apart(${target} "${picked}")
    else()
      set_source_files_properties(${picked} TARGET_DIRECTORY ${target} PROPERTIES
        COMPILE_OPTIONS "${KESTRO_SANITIZE_FLAGS}"
        SKIP_UNITY_BUILD_INCLUSION ON
        SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    kestro_sanitize_sources(${subdir})
  endforeach()
endfunction()

# A library's picked sources move to an object library of their own, with
# the library's settings and the sanitizers, that compiles them in groups
# with a precompiled header of its own; the library takes in its objects.
# Each picked source's header goes with it, so that its meta-object code is
# generated once.
function(kestro_sanitize_apart target picked)
  set(apart ${target}_sanitized)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(moved ${picked})
  foreach(source ${picked})
    string(REGEX REPLACE "\\.cpp$" ".h" header ${source})
    if(EXISTS ${header})
      list(APPEND moved ${header})
    endif()
  endforeach()
  set(kept)
  foreach(source ${sources})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    if(NOT path IN_LIST moved)
      list(APPEND kept ${source})
    endif()
  endforeach()
  add_library(${apart} OBJECT ${moved})
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES
      PRECOMPILE_HEADERS POSITION_INDEPENDENT_CODE)
    get_target_property(value ${target} ${property})
    if(value)
      set_property(TARGET ${apart} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  target_compile_options(${apart} PRIVATE ${KESTRO_SANITIZE_FLAGS})
  # Each file keeps its group (or stays out of the groups) as in its folder.
  set_property(TARGET ${apart} PROPERTY UNITY_BUILD_MODE GROUP)
  foreach(source ${picked})
    foreach(property SKIP_UNITY_BUILD_INCLUSION UNITY_GROUP)
      get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
      if(NOT value STREQUAL "NOTFOUND")
        set_source_files_properties(${source} PROPERTIES ${property} ${value})
      endif()
    endforeach()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} $<TARGET_OBJECTS:${apart}>)
endfunction()

# Pins each grouped source of TARGET to the group it has in the normal build,
# so that the files taken out for the sanitizers leave smaller groups behind
# instead of moving the others into new company: the groups' check of the
# normal build then holds here too.
function(kestro_pin_groups target)
  if(NOT KESTRO_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(batch ${target} UNITY_BUILD_BATCH_SIZE)
  set(index 0)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_source_file_property(skip ${source} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      continue()
    endif()
    math(EXPR group "${index} / ${batch}")
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
    math(EXPR index "${index} + 1")
  endforeach()
  set_property(TARGET ${target} PROPERTY UNITY_BUILD_MODE GROUP)
endfunction()
