# The parts of the build that differ when cross-building for Windows (see
# mingw-w64-x86_64.cmake): no Qt, no benchmarks, and the test and header-only libraries taken
# from the build machine's Debian packages without letting its /usr/include into the compile.

set(CALSTATION_GUI OFF CACHE BOOL "" FORCE)
set(CALSTATION_BENCH OFF CACHE BOOL "" FORCE)

# Header-only libraries: only their own folders, through a directory of links, so that the
# host's C library headers never shadow mingw's.
set(calstation_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${calstation_host_headers})
foreach(entry nlohmann CLI SimpleIni.h)
  if(NOT EXISTS ${calstation_host_headers}/${entry})
    file(CREATE_LINK /usr/include/${entry} ${calstation_host_headers}/${entry} SYMBOLIC)
  endif()
endforeach()
target_include_directories(calstation_options SYSTEM INTERFACE ${calstation_host_headers})

add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${calstation_host_headers})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

# GoogleTest from the sources Debian ships with libgtest-dev, built with the cross compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
# Its project defines the GTest:: names the tests link.
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Windows 7 and later; min/max stay the standard library's.
target_compile_definitions(calstation_options INTERFACE _WIN32_WINNT=0x0601 NOMINMAX
  WIN32_LEAN_AND_MEAN)

# Test sources that drive pseudo-terminals or child programs, or test the Linux way of finding
# a PDF viewer (PATH and execute bits); their test programs run without them under Wine.
set(CALSTATION_POSIX_ONLY_TEST_SOURCES
  cli_analysis_test.cpp port_opening_test.cpp manual_screenshots_test.cpp)
