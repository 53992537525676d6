# Fails when the library needs an X library (libX11, libXcursor, libxcb,
# libxkbcommon and their parts), libdbus-1 or a text library of the desktop
# (fontconfig, FreeType, FriBidi, HarfBuzz): the plug-in opens them at run
# time, so it loads without them.
execute_process(COMMAND readelf -d ${LIBRARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
foreach(entry IN LISTS needed)
  if(entry MATCHES "lib(X11|Xcursor|xcb|xkbcommon|Xext|Xtst)")
    message(FATAL_ERROR "${LIBRARY} needs an X library: ${entry}")
  endif()
  if(entry MATCHES "libdbus")
    message(FATAL_ERROR "${LIBRARY} needs libdbus-1: ${entry}")
  endif()
  if(entry MATCHES "lib(fontconfig|freetype|fribidi|harfbuzz)")
    message(FATAL_ERROR "${LIBRARY} needs a text library: ${entry}")
  endif()
endforeach()
message(STATUS "needed: ${needed}")
