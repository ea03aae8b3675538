# Shared compile options for every target of the project.
add_library(vireo_options INTERFACE)
target_compile_options(vireo_options INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion
  $<$<BOOL:${VIREO_WERROR}>:-Werror>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports false -Wrestrict positives inside std::string concatenation.
  target_compile_options(vireo_options INTERFACE -Wshadow=local -Wno-restrict)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Clang warns about our deliberate PascalCase member names shadowing types.
  target_compile_options(vireo_options INTERFACE -Wno-shadow-field-in-constructor)
endif()
if(VIREO_SANITIZE)
  target_compile_options(vireo_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(vireo_options INTERFACE -fsanitize=address,undefined)
endif()
if(VIREO_CHECKED_ARITHMETIC)
  # Everything that includes the fixed-point headers must see the same
  # definition, so it is global; the trap names the caller's file and line
  # through GCC's own libbacktrace, which needs the debug information.
  add_compile_definitions(VIREO_CHECKED_ARITHMETIC)
  add_compile_options(-g)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libbacktrace.a
    OUTPUT_VARIABLE VIREO_LIBBACKTRACE OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${VIREO_LIBBACKTRACE}" OR NOT EXISTS "${VIREO_LIBBACKTRACE}")
    message(FATAL_ERROR "VIREO_CHECKED_ARITHMETIC needs the compiler's libbacktrace.a (GCC)")
  endif()
endif()

# vireo_library(name SOURCES ... DEPS ...): one library target per folder.
# Headers are included by their path from the source root, which an
# installation mirrors under include/ (cmake/Install.cmake). The headers need
# C++20, so the targets require it of whoever uses them.
function(vireo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(includes $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<INSTALL_INTERFACE:include>)
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${includes})
    target_compile_features(${name} PUBLIC cxx_std_20)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE $<BUILD_INTERFACE:vireo_options>)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${includes})
    target_compile_features(${name} INTERFACE cxx_std_20)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# vireo_test(name SOURCES ... DEPS ... [LABELS ...]): one GoogleTest program run by CTest.
function(vireo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vireo_options GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
