# Fails unless the members of a static library that are compiled for AVX2 as a
# whole (named by MEMBERS, a regular expression) define no weak symbol and
# nothing that runs at load time. A weak definition there (an inline function
# or a template instance from a header, not inlined) is AVX2 code that the
# linker may take in place of the other objects' copies for the whole program,
# on processors without AVX2 too; a load-time initialiser would run there
# before any choice of form.
#   cmake -DNM=<nm> -DLIBRARY=<archive> -DMEMBERS=<regex> -P check_avx2_objects.cmake
execute_process(COMMAND ${NM} -A -C --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(members "")
set(weak "")
set(initialisers "")
foreach(line IN LISTS lines)
  # <archive>:<member>:<value> <type> <name>
  if(NOT line MATCHES "^[^:]*:([^:]+):[0-9a-fA-F]* ([A-Za-z]) (.*)$")
    continue()
  endif()
  set(member ${CMAKE_MATCH_1})
  set(type ${CMAKE_MATCH_2})
  set(name "${CMAKE_MATCH_3}")
  if(NOT member MATCHES "${MEMBERS}")
    continue()
  endif()
  list(APPEND members ${member})
  # Weak code and data (W, w, V, v), unique global (u) and indirect (i)
  # symbols; but for the word that points to the C++ runtime's personality
  # routine, data that every object with exception tables holds alike.
  if(type MATCHES "^[WwVvui]$" AND NOT name MATCHES "^DW\\.ref\\.__gxx_personality_v0$")
    string(APPEND weak "  ${member}: ${type} ${name}\n")
  endif()
  if(name MATCHES "^_GLOBAL__sub_I")
    string(APPEND initialisers "  ${member}: ${name}\n")
  endif()
endforeach()
list(REMOVE_DUPLICATES members)
if(NOT members)
  message(FATAL_ERROR "${LIBRARY} has no member matching ${MEMBERS}")
endif()
if(weak)
  message(FATAL_ERROR "the AVX2 objects of ${LIBRARY} define weak symbols:\n${weak}")
endif()
if(initialisers)
  message(FATAL_ERROR "the AVX2 objects of ${LIBRARY} run code at load time:\n${initialisers}")
endif()
message(STATUS "checked: ${members}")
