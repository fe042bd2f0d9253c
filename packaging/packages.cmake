# The packages, made by CPack from the install rules of cmake/installed.cmake:
# a .deb on Linux, a zip of the cross build on Windows. The workflow presets
# package and package-windows make each in one command.
set(CPACK_PACKAGE_NAME ewma-arl)
set(CPACK_PACKAGE_VENDOR "the ewma-arl developers")
set(CPACK_PACKAGE_CONTACT "ewma-arl developers <ewma-arl@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "EWMA control charts with exact limits: run lengths and design")
set(CPACK_PACKAGE_DESCRIPTION
"ewma-arl simulates the run lengths of an EWMA control chart whose limits
widen with each step to their asymptote, and ewma-arl-check holds a run's
figures to run lengths computed by quadrature. ewma-arl-design finds the
limit L for a target in-control average run length and the best lambda for
a shift, also for charts whose mean and sigma come from a Phase I sample;
ewma-chart runs a designed chart on your own data. Scripts draw their
figures with gnuplot.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
  ewma_windows_text(${CMAKE_CURRENT_LIST_DIR}/README-windows.txt README.txt)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
endif()

include(CPack)
