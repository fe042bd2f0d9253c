# The program as a Windows user runs it: answers ending in CR LF, as typed at
# a console there, are read without warnings, and the console's lines follow
# the platform's text convention while the result file keeps its bytes.
#   cmake -DPROGRAM=... -DRUNNER="words|of|the|emulator" -DDIR=scratch -P console_test.cmake
string(REPLACE "|" ";" runner "${RUNNER}")
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
file(WRITE "${DIR}/answers" "1\r\n-1\r\nresult.txt\r\n")
execute_process(COMMAND ${runner} "${PROGRAM}" WORKING_DIRECTORY "${DIR}"
                INPUT_FILE "${DIR}/answers" OUTPUT_FILE "${DIR}/out" ERROR_VARIABLE err
                RESULT_VARIABLE status)

set(faults "")
if(NOT status STREQUAL "0")
  string(APPEND faults "exit status ${status}, not 0\n")
endif()
if(NOT err STREQUAL "")
  string(APPEND faults "diagnostics: ${err}\n")
endif()

# Every console line ends in CR LF; bytes read with their line ends as written.
file(READ "${DIR}/out" out HEX)
string(REGEX MATCHALL "0d0a" crlf "${out}")
string(REGEX MATCHALL "0a" lf "${out}")
list(LENGTH crlf ncrlf)
list(LENGTH lf nlf)
if(NOT ncrlf EQUAL 67 OR NOT nlf EQUAL 67)
  string(APPEND faults "console: ${nlf} line ends, ${ncrlf} of them CR LF; 67 CR LF expected\n")
endif()

# The name was read without its CR, and the file holds the blank line and 63
# lines of 78 characters, each ending in one CR LF.
if(NOT EXISTS "${DIR}/result.txt")
  string(APPEND faults "no file result.txt\n")
else()
  file(READ "${DIR}/result.txt" result HEX)
  string(LENGTH "${result}" digits)
  string(FIND "${result}" "0d0d" crcr)
  if(NOT digits EQUAL 10086 OR NOT crcr EQUAL -1 OR NOT result MATCHES "^200d0a")
    math(EXPR bytes "${digits} / 2")
    string(APPEND faults "result.txt: ${bytes} bytes, not the 5043 of 64 lines ending in CR LF\n")
  endif()
endif()

if(faults)
  message(FATAL_ERROR "${faults}")
endif()
