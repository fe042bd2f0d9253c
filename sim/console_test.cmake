# The program as a Windows user runs it, with answers ending in CR LF as typed
# at a console there: they are read without warnings, the console's lines
# follow the platform's text convention while the result file keeps its
# bytes, and the exit status tells how the run ended, as on Linux.
#   cmake -DPROGRAM=... -DRUNNER="words|of|the|emulator" -DOBJDUMP=... -DDIR=scratch
#         -P console_test.cmake
string(REPLACE "|" ";" runner "${RUNNER}")
set(faults "")

# One program that needs no DLL beside it: it imports from the system's own
# libraries only.
execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
list(TRANSFORM imports REPLACE "DLL Name: " "")
list(REMOVE_ITEM imports KERNEL32.dll msvcrt.dll)
if(NOT rc EQUAL 0 OR imports)
  set(faults "the program needs DLLs beside the system's: ${imports}\n")
endif()

# Runs the program in a fresh ${DIR} on `answers`; sets status, err, and the
# bytes of standard output and of result.txt (empty when there is none) in hex.
function(runprogram answers)
  file(REMOVE_RECURSE "${DIR}")
  file(MAKE_DIRECTORY "${DIR}")
  file(WRITE "${DIR}/answers" "${answers}")
  execute_process(COMMAND ${runner} "${PROGRAM}" WORKING_DIRECTORY "${DIR}"
                  INPUT_FILE "${DIR}/answers" OUTPUT_FILE "${DIR}/out" ERROR_VARIABLE err
                  RESULT_VARIABLE status)
  file(READ "${DIR}/out" out HEX)
  set(result "")
  if(EXISTS "${DIR}/result.txt")
    file(READ "${DIR}/result.txt" result HEX)
  endif()
  foreach(var status err out result)
    set(${var} "${${var}}" PARENT_SCOPE)
  endforeach()
endfunction()

function(fault text)
  set(faults "${faults}${text}\n" PARENT_SCOPE)
endfunction()

# The number of CR LF and of all line ends in hex `bytes`, and whether some
# CR comes twice.
function(lineends bytes)
  string(REGEX MATCHALL "0d0a" crlf "${bytes}")
  string(REGEX MATCHALL "0a" lf "${bytes}")
  list(LENGTH crlf ncrlf)
  list(LENGTH lf nlf)
  string(FIND "${bytes}" "0d0d" crcr)
  set(ncrlf ${ncrlf} PARENT_SCOPE)
  set(nlf ${nlf} PARENT_SCOPE)
  set(crcr ${crcr} PARENT_SCOPE)
endfunction()

# A whole run: status 0, no diagnostics, 67 console lines and a result file
# of the blank line and 63 lines of 78 characters, each ending in one CR LF.
# The name was read without its CR.
runprogram("1\r\n-1\r\nresult.txt\r\n")
if(NOT status STREQUAL "0" OR NOT err STREQUAL "")
  fault("whole run: exit status ${status}, not 0; diagnostics: ${err}")
endif()
lineends("${out}")
if(NOT ncrlf EQUAL 67 OR NOT nlf EQUAL 67)
  fault("whole run: console with ${nlf} line ends, ${ncrlf} of them CR LF; 67 CR LF expected")
endif()
string(LENGTH "${result}" digits)
lineends("${result}")
if(NOT digits EQUAL 10086 OR NOT ncrlf EQUAL 64 OR NOT nlf EQUAL 64 OR NOT crcr EQUAL -1 OR
   NOT result MATCHES "^200d0a")
  fault("whole run: result.txt is not the 5043 bytes of 64 lines ending in CR LF")
endif()

# End of input at the blank name's question before the second cell's line:
# status 16, and the file holds the blank line and the first cell's line.
runprogram("1\r\n-1\r\n\r\nresult.txt\r\nresult.txt\r\n")
string(LENGTH "${result}" digits)
lineends("${result}")
if(NOT status STREQUAL "16" OR NOT err MATCHES "end of file met in a read at the prompt" OR
   NOT digits EQUAL 166 OR NOT ncrlf EQUAL 2 OR NOT nlf EQUAL 2)
  fault("run cut short: exit status ${status}, not 16, or not the blank line and one whole "
        "line; diagnostics: ${err}")
endif()

# A result file in a missing directory: status 16 and the system's reason.
runprogram("1\r\n-1\r\nmissing/result.txt\r\n")
if(NOT status STREQUAL "16" OR
   NOT err MATCHES "^ewma-arl: error: result file \"missing/result.txt\": open: ")
  fault("missing directory: exit status ${status}, not 16; diagnostics: ${err}")
endif()

# A console whose reader stops after the first line, as `ewma-arl | head -1`:
# the next console line fails to be written, and the run ends with status 16
# and a report, the result file (when already made) holding whole lines only.
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
file(WRITE "${DIR}/answers" "0.1\r\n2\r\nresult.txt\r\n")
execute_process(COMMAND ${runner} "${PROGRAM}" COMMAND head -n 1 WORKING_DIRECTORY "${DIR}"
                INPUT_FILE "${DIR}/answers" OUTPUT_VARIABLE shown ERROR_VARIABLE err
                RESULTS_VARIABLE statuses)
list(GET statuses 0 status)
set(result "")
if(EXISTS "${DIR}/result.txt")
  file(READ "${DIR}/result.txt" result HEX)
endif()
lineends("${result}")
if(NOT status STREQUAL "16" OR
   NOT err MATCHES "ewma-arl: error: the console lines cannot be written to standard output" OR
   NOT ncrlf EQUAL nlf OR (result AND NOT result MATCHES "^200d0a(.*0d0a)?$"))
  fault("console closed early: exit status ${status}, not 16, or a partial line in the result "
        "file; diagnostics: ${err}")
endif()

if(faults)
  message(FATAL_ERROR "${faults}")
endif()
