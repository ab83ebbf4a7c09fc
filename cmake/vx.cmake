# Helpers shared by the folders' CMake files.

# vx_library(NAME [SUBDIRS DIR...]): a static library of every .cpp in this folder except main.cpp
# and of every .cpp in the stage subfolders named, so that one library per top folder gathers all
# of its stages.
function(vx_library name)
  cmake_parse_arguments(L "" "" "SUBDIRS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  foreach(sub ${L_SUBDIRS})
    file(GLOB sub_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    if(NOT sub_srcs)
      message(FATAL_ERROR "${name}: no sources in ${sub}/")
    endif()
    list(APPEND srcs ${sub_srcs})
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  # The code generator's folders call each other both ways; let the linker revisit them.
  set_property(TARGET ${name} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
endfunction()

# vx_program(NAME MAIN LIBS...): one of the programs users run, built into bin/ and installed into
# bin/ of the prefix, beside the dvs/ and lib/ folders it finds from its own directory.
function(vx_program name main)
  if(VX_FUZZ_BUILD)
    return()
  endif()
  add_executable(${name} ${main})
  target_link_libraries(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VX_BIN_DIR})
  install(TARGETS ${name} RUNTIME DESTINATION bin)
endfunction()

# vx_test_compile_options(NAME): in the optimised tree the libraries under test are optimised, the
# test sources themselves need not be; -O0 halves their compile time.
function(vx_test_compile_options name)
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${name} PRIVATE -O0)
  endif()
endfunction()

# vx_unit_tests(NAME LIBS... [SUBDIRS DIR...] [FILTER F]): a GoogleTest executable of every .cpp in
# this folder and in the subfolders named, which mirror the stages of the code under test; FILTER
# is the GoogleTest filter of its default shards, when some cases are registered apart.
function(vx_unit_tests name)
  if(VX_FUZZ_BUILD)
    return()
  endif()
  cmake_parse_arguments(U "" "FILTER" "SUBDIRS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub ${U_SUBDIRS})
    file(GLOB sub_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND srcs ${sub_srcs})
  endforeach()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${U_UNPARSED_ARGUMENTS} vx_test_support GTest::gtest GTest::gtest_main)
  vx_test_compile_options(${name})
  # The test sources share one heavy header; compiled in batches it is parsed once per batch.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # A batch includes the sources, so GCC takes a fixture in an anonymous namespace for a header's.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  target_compile_definitions(${name} PRIVATE
    VX_BUILD_DIR="${CMAKE_BINARY_DIR}" VX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VX_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}")
  if(U_FILTER)
    vx_gtest(${name} FILTER "${U_FILTER}")
  else()
    vx_gtest(${name})
  endif()
endfunction()

# vx_gtest(TARGET [NAME N] [FILTER F] [SHARDS N] [TIMEOUT S] [LABELS L...]): a GoogleTest
# executable as N CTest tests, each running one shard of its cases in one process. A sanitizer
# build pays a large start-up per process, so one process per case would cost more than most
# cases themselves. NAME (default TARGET) begins the CTest names, NAME/0 and up; FILTER is the
# GoogleTest filter of those shards, so one program can be registered once per group of cases.
function(vx_gtest target)
  cmake_parse_arguments(G "" "NAME;FILTER;SHARDS;TIMEOUT" "LABELS;ENV" ${ARGN})
  if(NOT G_NAME)
    set(G_NAME ${target})
  endif()
  if(NOT G_SHARDS)
    set(G_SHARDS 4)
  endif()
  if(NOT G_TIMEOUT)
    set(G_TIMEOUT 900)
  endif()
  math(EXPR last "${G_SHARDS} - 1")
  foreach(i RANGE ${last})
    set(env "GTEST_TOTAL_SHARDS=${G_SHARDS};GTEST_SHARD_INDEX=${i}")
    if(G_FILTER)
      list(APPEND env "GTEST_FILTER=${G_FILTER}")
    endif()
    list(APPEND env ${G_ENV})
    add_test(NAME ${G_NAME}/${i} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${G_NAME}/${i} PROPERTIES TIMEOUT ${G_TIMEOUT} ENVIRONMENT "${env}")
    if(G_LABELS)
      set_tests_properties(${G_NAME}/${i} PROPERTIES LABELS "${G_LABELS}")
    endif()
  endforeach()
endfunction()

# vx_run_group(TARGET NAME ... [vx_gtest arguments]): one group of a run table. Linking with
# the static C library and running under qemu-ppc cost the same in both trees, so the optimised
# tree, where the compiler itself is fast, runs the groups in `make test`; the sanitizer tree
# keeps them under the label matrix and, in `make test`, compiles and assembles each fixture of
# the table's own group instead (vx_run_compile_group), which is where a memory fault of the
# compiler would show.
function(vx_run_group target)
  cmake_parse_arguments(R "" "" "LABELS" ${ARGN})
  if(VX_SANITIZE)
    list(APPEND R_LABELS matrix)
  else()
    list(APPEND R_LABELS opt-tree)
    add_dependencies(opt-tree-tests ${target})
  endif()
  vx_gtest(${target} ${R_UNPARSED_ARGUMENTS} LABELS ${R_LABELS})
endfunction()

# vx_run_compile_group(TARGET NAME FILTER LABEL): in the sanitizer tree only, the cases FILTER
# selects, each compiled by vxcgen and assembled by vxcasm and not linked or run; a fixture's own
# variants one per fixture in turn, and every one of them in NAME_all under the label matrix.
function(vx_run_compile_group target name filter label)
  if(VX_SANITIZE)
    vx_gtest(${target} NAME ${name} SHARDS 2 FILTER "${filter}" ENV VX_RUN_COMPILE_ONLY=1 VX_RUN_COMPILE_ONE=1
             LABELS "${label}")
    vx_gtest(${target} NAME ${name}_all SHARDS 2 FILTER "${filter}" ENV VX_RUN_COMPILE_ONLY=1 LABELS "${label};matrix")
  endif()
endfunction()

# vx_fixture_list(OUT GLOB): the folders holding a file of their own name that GLOB matches, as
# a list of C strings written to OUT in this folder's binary folder. A run driver compiles the
# list in, so a new fixture folder rebuilds it and its tests are discovered again.
function(vx_fixture_list out pattern)
  file(GLOB files CONFIGURE_DEPENDS ${pattern})
  set(list "")
  foreach(f ${files})
    get_filename_component(name ${f} NAME_WE)
    get_filename_component(folder ${f} DIRECTORY)
    get_filename_component(folder ${folder} NAME)
    if(name STREQUAL folder)
      string(APPEND list "\"${name}\",\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${out} CONTENT "${list}")
endfunction()

# vx_run_table(TARGET [DEFINITIONS...]): the code generator's run driver (tests/codegen/run)
# built once more over the run fixtures of this folder (fixtures/NAME holding NAME.ir, twin.c,
# harness.c and what else the driver reads), without its controls groups; a run that fails
# keeps its files under failed/ of this folder. DEFINITIONS are further compile definitions of
# the driver (its standard variants, its groups of settings). The caller registers the tests.
function(vx_run_table target)
  set(run_dir ${CMAKE_SOURCE_DIR}/tests/codegen/run)
  vx_fixture_list(run_fixture_list.inc ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/*/*.ir)
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/run_irb_fixture_list.inc CONTENT "")
  file(RELATIVE_PATH here ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  add_executable(${target} ${run_dir}/codegen_run_test.cpp ${run_dir}/run_build.cpp ${run_dir}/run_config.cpp
                           ${run_dir}/run_objects.cpp ${run_dir}/run_save_check.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${target} PRIVATE vx_codegen vx_core vx_test_support GTest::gtest GTest::gtest_main)
  vx_test_compile_options(${target})
  target_compile_definitions(${target} PRIVATE VX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VX_RUN_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures" VX_RUN_FAILED_DIR="/${here}/failed/"
    VX_RUN_NO_CONTROLS=1 ${ARGN})
  add_dependencies(${target} vxcgen vxcasm mkir)
endfunction()

# vx_fuzz_target(NAME SOURCE LIBS...): a libFuzzer target. A clang configuration builds it: the
# fuzz-only tree of the long runs, or a test tree with VX_FUZZ_TARGETS; the test configuration
# runs it (its own, or VX_FUZZ_DIR's) for a bounded number of inputs from the corpus NAME_corpus/
# kept beside the source.
function(vx_fuzz_target name source)
  if(VX_FUZZ_BUILD OR VX_FUZZ_TARGETS)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${ARGN})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(fuzzers ${name})
  endif()
  if(VX_FUZZ_BUILD)
    return()
  endif()
  set(fuzz_dir ${VX_FUZZ_DIR})
  if(VX_FUZZ_TARGETS)
    set(fuzz_dir ${CMAKE_BINARY_DIR})
  endif()
  if(fuzz_dir)
    add_test(NAME fuzz_${name}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/support/run_fuzz.sh ${fuzz_dir}/fuzz/${name}
              ${CMAKE_CURRENT_SOURCE_DIR}/${name}_corpus)
    set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT 300)
  endif()
endfunction()

# vx_data_files(DEST FILES...): copy files into the install-like tree (dvs/ or lib/).
function(vx_data_files dest)
  foreach(f ${ARGN})
    get_filename_component(n ${f} NAME)
    configure_file(${f} ${dest}/${n} COPYONLY)
  endforeach()
endfunction()
