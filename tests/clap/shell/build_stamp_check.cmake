# Writes the build stamp with cmake/build_stamp.cmake and fails unless it is EXPECTED.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/build_stamp.cmake)
file(READ "${OUTPUT}" written)
if(NOT written MATCHES "return \"${EXPECTED}\";")
  message(FATAL_ERROR "the build stamp is not \"${EXPECTED}\":\n${written}")
endif()
