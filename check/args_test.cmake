# The check and the design as a Windows user runs them, with an argument
# outside the system's code page: each reads it whole, in UTF-8, and the
# check opens the file of that name, where the narrow arguments would have
# given "??.txt". wine takes the words from a UTF-8 locale.
#   cmake -DCHECK=... -DDESIGN=... -DRUNNER="words|of|the|emulator" -DRESULTFILE=...
#         -DDIR=scratch -P args_test.cmake
string(REPLACE "|" ";" runner "${RUNNER}")
set(name "日本.txt")
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
file(COPY_FILE "${RESULTFILE}" "${DIR}/${name}")
set(faults "")

execute_process(COMMAND env LC_ALL=C.UTF-8 ${runner} "${CHECK}" "${name}"
                WORKING_DIRECTORY "${DIR}" OUTPUT_VARIABLE out ERROR_VARIABLE err
                RESULT_VARIABLE status)
if(NOT status STREQUAL "0" OR NOT out MATCHES "63 cells; .*; consistent with the computed")
  string(APPEND faults "the check of ${name}: status ${status}, ${err}\n")
endif()

# The design names a value it cannot take as it was given.
execute_process(COMMAND env LC_ALL=C.UTF-8 ${runner} "${DESIGN}" --arl0 "${name}"
                WORKING_DIRECTORY "${DIR}" OUTPUT_VARIABLE out ERROR_VARIABLE err
                RESULT_VARIABLE status)
if(status STREQUAL "0" OR NOT (err MATCHES "${name}" OR err MATCHES "\\\\xE6\\\\x97\\\\xA5"))
  string(APPEND faults "the design's --arl0 ${name}: status ${status}, ${err}\n")
endif()

if(faults)
  message(FATAL_ERROR "${faults}")
endif()
