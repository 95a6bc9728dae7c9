# Configures and generates the whole project as for a Mac, with this machine's clang standing in
# for Xcode's and nothing compiled, so that the macOS build's own CMake files (platform/macos,
# tests/macos), which no build here reads, are read: a source renamed but not in its list, or a
# target misnamed, fails here before a Mac sees it. The sources the build fetches on a Mac come
# from this machine (GoogleTest's, as Debian ships them) or stand empty (utf8proc's one file).
# Usage: cmake -DSOURCE_DIR=<root> -DWORK_DIR=<folder> -DGENERATOR=<generator> -DCLANG=<clang>
#   -DCLANGXX=<clang++> -P configure_as_mac.cmake
cmake_minimum_required(VERSION 3.25)
foreach(variable SOURCE_DIR WORK_DIR GENERATOR CLANG CLANGXX)
  if(NOT ${variable})
    message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<root> -DWORK_DIR=<folder> -DGENERATOR=<generator> -DCLANG=<clang> -DCLANGXX=<clang++> -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
endforeach()
set(googletest /usr/src/googletest)
if(NOT EXISTS ${googletest}/CMakeLists.txt)
  message(FATAL_ERROR "no GoogleTest sources in ${googletest} (Debian's libgtest-dev has them)")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(WRITE ${WORK_DIR}/utf8proc/utf8proc.c "")
file(WRITE ${WORK_DIR}/utf8proc/LICENSE.md "")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_SYSTEM_NAME=Darwin
    -DCMAKE_C_COMPILER=${CLANG} -DCMAKE_CXX_COMPILER=${CLANGXX} -DCMAKE_OBJCXX_COMPILER=${CLANGXX}
    -DCMAKE_INSTALL_NAME_TOOL=${CMAKE_COMMAND}
    -DFETCHCONTENT_FULLY_DISCONNECTED=ON
    -DFETCHCONTENT_SOURCE_DIR_UTF8PROC=${WORK_DIR}/utf8proc
    -DFETCHCONTENT_SOURCE_DIR_GOOGLETEST=${googletest}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the project does not configure as for a Mac")
endif()
# The build chose the macOS backend and its tests, and left the stand-in's out.
foreach(folder platform/macos tests/macos)
  if(NOT IS_DIRECTORY ${WORK_DIR}/build/${folder})
    message(FATAL_ERROR "configured as for a Mac, but without ${folder}")
  endif()
endforeach()
foreach(folder platform/posix tests/posix tests/macos/syntax)
  if(IS_DIRECTORY ${WORK_DIR}/build/${folder})
    message(FATAL_ERROR "configured as for a Mac, but with ${folder}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
