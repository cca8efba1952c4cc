# Include paths follow the layering: a library is reached only through what
# it exports, and nothing exports the project root.
#
# - A host library (host/<family>/) keeps its headers private and exports
#   host/include alone.
# - A system library (base/, settings/, ...) exports itself as
#   "<folder>/File.h" from a directory of the build tree that holds that
#   folder and nothing else, so that linking a library is the only way to
#   include it and host/ cannot be reached.
# - Host tests, fuzz targets and benchmarks that look inside a host family
#   link its <name>_private target, which exports that family's folder as
#   "host/<family>/File.h".

# hx_include_root(OUT NAME FOLDER...): a directory of the build tree from
# which exactly the given source folders can be included, by their paths
# relative to the project root.
function(hx_include_root out name)
  set(root ${PROJECT_BINARY_DIR}/hx-include/${name})
  foreach(folder ${ARGN})
    set(link ${root}/${folder})
    set(target ${PROJECT_SOURCE_DIR}/${folder})
    set(current "")
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} current)
    endif()
    if(NOT current STREQUAL target)
      get_filename_component(parent ${link} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(REMOVE ${link})
      file(CREATE_LINK ${target} ${link} SYMBOLIC)
    endif()
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# hx_library(NAME DEPS dep... [EXCLUDE src...])
# One static library per folder, made of every .cpp in that folder but the
# ones excluded (the parts of a backend the build leaves out).
function(hx_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(src ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${src})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder MATCHES "^host/")
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/host/include)
    hx_include_root(private_root ${name}_private ${folder})
    add_library(${name}_private INTERFACE)
    target_include_directories(${name}_private INTERFACE ${private_root})
    target_link_libraries(${name}_private INTERFACE ${name})
  else()
    hx_include_root(root ${name} ${folder})
    target_include_directories(${name} PUBLIC ${root})
  endif()
endfunction()

# The tests' own tree ("tests/..." helpers shared between test folders),
# for tests, fuzz targets and benchmarks.
hx_include_root(HX_TESTS_INCLUDE tests tests)

# hx_test(NAME SOURCES src... LIBS lib... [LABELS label...])
# One GoogleTest executable, registered with CTest as one test. Threaded
# tests carry the label "threads" so that the ThreadSanitizer job runs them
# (and builds them: hx_threads_tests_target()).
function(hx_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if("threads" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY HX_THREADS_TESTS ${name})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} hx_test_support GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${HX_TESTS_INCLUDE} ${PROJECT_SOURCE_DIR}/host/include)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "HX_BUILD_DIR=${PROJECT_BINARY_DIR};HX_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT 300)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# hx_require_targets(GLOB WHAT [LEFT_OUT name...])
# Stops the configuration when a source the glob finds has no target of its
# name (NAME.cpp gives NAME): a program listed nowhere would silently not be
# built. LEFT_OUT names the ones a build option leaves out.
function(hx_require_targets pattern what)
  cmake_parse_arguments(ARG "" "" "LEFT_OUT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${pattern})
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    if(NOT TARGET ${name} AND NOT name IN_LIST ARG_LEFT_OUT)
      file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${src})
      message(FATAL_ERROR "${shown} has no target: it needs ${what}")
    endif()
  endforeach()
endfunction()

# hx_threads_tests_target(NAME): a target that builds the tests labelled
# "threads" and what they depend on (the programs and helpers each names
# with add_dependencies), nothing else: the ThreadSanitizer job runs only
# them. Called last, when every test exists. A test given the label another
# way than through hx_test() is not in the list: ctest then finds its
# executable missing and fails it ("Not Run"), never passes over it.
function(hx_threads_tests_target target)
  get_property(tests GLOBAL PROPERTY HX_THREADS_TESTS)
  add_custom_target(${target})
  add_dependencies(${target} ${tests})
endfunction()
