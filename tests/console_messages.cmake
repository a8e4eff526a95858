# The console front end prints every line for the user through say()
# (console/messages.cpp), which shows control characters as their pictures:
# no other file of console/ writes to the terminal itself.
#   cmake -DSOURCE=<project root> -P console_messages.cmake
file(GLOB sources ${SOURCE}/console/*.h ${SOURCE}/console/*.cpp)
set(found "")
foreach(source IN LISTS sources)
  get_filename_component(name ${source} NAME)
  # program_guard.cpp writes its line by hand only when memory has run out.
  if(name MATCHES "^(messages|program_guard)\\.(h|cpp)$")
    continue()
  endif()
  file(STRINGS ${source} lines REGEX "(^|[^A-Za-z_])(f?printf|fputs|puts|putchar|fwrite)\\(|std::(cout|cerr|clog)")
  foreach(line IN LISTS lines)
    list(APPEND found "console/${name}: ${line}")
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " shown)
  message(FATAL_ERROR "console/ prints other than through say():\n  ${shown}")
endif()
message(STATUS "console/ prints only through say()")
