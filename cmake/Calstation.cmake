# Warnings and sanitizer switches shared by every target of the project.
add_library(calstation_options INTERFACE)
target_compile_options(calstation_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow
  -Wno-missing-field-initializers)
target_compile_definitions(calstation_options INTERFACE
  CALSTATION_VERSION="${PROJECT_VERSION}")

if(CALSTATION_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(CALSTATION_FUZZ)
  # Coverage for the fuzzers in every library they reach.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(CALSTATION_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# calstation_add_library(name SOURCES ... DEPS ...)
function(calstation_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC calstation_options ${A_DEPS})
endfunction()

# calstation_add_test(name LABELS l1;l2 SOURCES ... DEPS ...)
# One test executable per area; ctest runs it whole and labels it.
function(calstation_add_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(CALSTATION_FUZZ)
    return()
  endif()
  if(WIN32)
    # Under Wine only what runs in one process: no pseudo-terminals, child programs or Qt.
    if(A_LABELS MATCHES "e2e|soak|gui")
      return()
    endif()
    list(REMOVE_ITEM A_SOURCES ${CALSTATION_POSIX_ONLY_TEST_SOURCES})
    set_property(GLOBAL APPEND PROPERTY CALSTATION_WINDOWS_TESTS ${name})
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE calstation_options ${A_DEPS} GTest::gmock GTest::gtest_main
    Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tools)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}"
    ENVIRONMENT "CALSTATION_BIN=${CMAKE_BINARY_DIR}/bin;CALSTATION_SOURCE=${CMAKE_SOURCE_DIR}")
endfunction()

# calstation_add_fuzzer(name SOURCES ... DEPS ...): only in a clang build with CALSTATION_FUZZ.
function(calstation_add_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT CALSTATION_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE calstation_options ${A_DEPS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tools)
  set_property(GLOBAL APPEND PROPERTY CALSTATION_FUZZERS ${name})
endfunction()
