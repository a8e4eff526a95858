# Starts and stops the one wine server the Windows tests share. A wine program
# that starts while an idle server is shutting down loses its connection and
# fails before it runs ("recvmsg: Connection reset by peer"); a server that
# stays up for the whole run, with wine's own services, leaves no such moment.
#   cmake -DACTION=start -DWINE=... -DWINESERVER=... -DPREFIX=... -DWORK=... -P wine_server.cmake
#   cmake -DACTION=stop -DWINESERVER=... -DPREFIX=... -DWORK=... -P wine_server.cmake
# WINEPREFIX (which must be PREFIX), WINEARCH and WINEDEBUG come from the
# test's environment.
#
# CTest and execute_process wait until every process holding a test's output
# pipe has closed it. The server and the services a wine program brings up
# stay running and keep what they were given, so they are given no pipe:
# standard input and output are /dev/null, standard error a file in WORK.
cmake_policy(VERSION 3.25)

foreach(variable ACTION WINESERVER PREFIX WORK)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "${variable} is not given")
  endif()
endforeach()
if(NOT "$ENV{WINEPREFIX}" STREQUAL "${PREFIX}")
  message(FATAL_ERROR "WINEPREFIX is '$ENV{WINEPREFIX}', not the tests' prefix ${PREFIX}")
endif()
file(MAKE_DIRECTORY "${WORK}")

# run_detached(STATUS NAME COMMAND...): runs COMMAND with no pipe of ours;
# its standard error goes to WORK/NAME.err, whose text is set as NAME_err.
function(run_detached status name)
  execute_process(COMMAND ${ARGN} INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE "${WORK}/${name}.err"
                  RESULT_VARIABLE result)
  file(READ "${WORK}/${name}.err" err)
  set(${status} "${result}" PARENT_SCOPE)
  set(${name}_err "${err}" PARENT_SCOPE)
endfunction()

# wine_processes(OUT): the processes of this prefix (those whose environment
# holds WINEPREFIX=PREFIX), as "pid command line" lines, this script aside.
# Without /proc the list is empty.
function(wine_processes out)
  set(found "")
  if(EXISTS /proc/self/stat)
    file(READ /proc/self/stat self)
    string(REGEX MATCH "^[0-9]+" self "${self}")
    file(GLOB environments /proc/[0-9]*/environ)
    # Other users' environments cannot be read: -s keeps grep quiet of them.
    execute_process(COMMAND grep -l -s -z -x -F -e "WINEPREFIX=${PREFIX}" ${environments} OUTPUT_VARIABLE listed)
    string(REGEX MATCHALL "/proc/[0-9]+/environ" listed "${listed}")
    string(REGEX REPLACE "/proc/([0-9]+)/environ" "\\1" pids "${listed}")
    list(REMOVE_ITEM pids "${self}")
    if(pids)
      # ps leaves out those that have ended meanwhile.
      string(JOIN "," pids ${pids})
      execute_process(COMMAND ps -o pid=,args= -p ${pids} OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
      string(REGEX REPLACE " *\n *" ";" found "${found}")
      string(STRIP "${found}" found)
    endif()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# process_ids(OUT PROCESSES): the pids of wine_processes' lines.
function(process_ids out processes)
  set(pids "")
  foreach(process IN LISTS processes)
    string(REGEX MATCH "^[0-9]+" pid "${process}")
    list(APPEND pids ${pid})
  endforeach()
  set(${out} "${pids}" PARENT_SCOPE)
endfunction()

if(ACTION STREQUAL "start")
  if(NOT DEFINED WINE OR "${WINE}" STREQUAL "")
    message(FATAL_ERROR "WINE is not given")
  endif()
  # -p: the server stays up when idle, until it is stopped. It exits with 2
  # when a server is up in the prefix already: one left by a run that was cut
  # short, which is kept, or one a wine program started, which ends as soon as
  # it is idle and is waited for, so that this run has a server of its own.
  run_detached(status wineserver "${WINESERVER}" -p)
  if(status EQUAL 2)
    execute_process(COMMAND "${WINESERVER}" -w INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null
                    TIMEOUT 5 RESULT_VARIABLE waited)
    if(waited STREQUAL "0")
      run_detached(status wineserver "${WINESERVER}" -p)
    else()
      message(STATUS "a wine server is up in ${PREFIX} already: the tests share it")
      set(status 0)
    endif()
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "wineserver -p could not start the wine server of ${PREFIX} (${status}):\n${wineserver_err}")
  endif()
  # A trivial program brings wine's services up now, with no pipe of a test.
  run_detached(status services "${WINE}" cmd /c exit)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "wine cmd /c exit failed (${status}) in ${PREFIX}:\n${services_err}")
  endif()
elseif(ACTION STREQUAL "stop")
  wine_processes(running)
  process_ids(before "${running}")
  # -k ends the server and every program of the prefix; it fails when no
  # server is up, as after a prefix that could not be made.
  run_detached(status wineserver "${WINESERVER}" -k)
  execute_process(COMMAND "${WINESERVER}" -w INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
  # The programs end with their server; give them, and whoever reaps them, a
  # moment to be gone.
  foreach(attempt RANGE 50)
    wine_processes(left)
    set(gone TRUE)
    foreach(pid IN LISTS before)
      if(EXISTS "/proc/${pid}")
        set(gone FALSE)
      endif()
    endforeach()
    if(NOT left AND gone)
      break()
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 0.2)
  endforeach()
  # One not yet reaped has ended all the same; one still running has not.
  if(left)
    process_ids(pids "${left}")
    execute_process(COMMAND kill -KILL ${pids} ERROR_QUIET)
    string(JOIN "\n  " left ${left})
    message(FATAL_ERROR "wine processes of ${PREFIX} outlived its server, and were killed:\n  ${left}")
  endif()
else()
  message(FATAL_ERROR "ACTION is '${ACTION}', neither start nor stop")
endif()
