# Writes the build stamp of the version badge into OUTPUT: seven hexadecimal
# digits of the source revision of SOURCE_DIR ("0000000" when there is none),
# a blank and the time of the build as hh:mm in UTC. CMake takes the time
# from SOURCE_DATE_EPOCH when that is set. The file is rewritten only when
# the stamp changes.
#   cmake -DSOURCE_DIR=<dir> -DOUTPUT=<file.cpp> -P build_stamp.cmake
cmake_minimum_required(VERSION 3.25)
set(revision "0000000")
find_program(GIT_COMMAND git)
if(GIT_COMMAND)
  execute_process(COMMAND ${GIT_COMMAND} -C "${SOURCE_DIR}" rev-parse HEAD
                  OUTPUT_VARIABLE head RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(status EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
    string(SUBSTRING "${head}" 0 7 revision)
  endif()
endif()
string(TIMESTAMP time "%H:%M" UTC)
set(BUILD_STAMP "${revision} ${time}")
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "// Written by cmake/build_stamp.cmake at build time.
namespace loomwright_clap::shell {
const char* build_stamp() noexcept { return \"@BUILD_STAMP@\"; }
}  // namespace loomwright_clap::shell
" @ONLY)
