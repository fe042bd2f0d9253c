# What is installed, and under which name. The install rules below, and so
# the packages, come from this list alone, and doc/install_test.cpp holds the
# README's install section and a scratch-prefix install to it.
#
#   PROGRAM target               in bin/ (NAME.exe in the Windows zip)
#   SCRIPT file AS name          in bin/ under its installed name (not on Windows)
#   PAGE file [ALSO name...]     in share/man/man1/, the other names as links
#                                (plain text in the Windows zip)
#   DOC file                     in share/doc/ewma-arl/
set(EWMA_INSTALLED
  "PROGRAM ewma-arl"
  "PROGRAM ewma-arl-check"
  "PROGRAM ewma-arl-design"
  "PROGRAM ewma-chart"
  "SCRIPT tools/plot-result AS ewma-arl-plot-result"
  "SCRIPT tools/plot-design AS ewma-arl-plot-design"
  "SCRIPT tools/plot-chart AS ewma-chart-plot"
  "PAGE doc/ewma-arl.1"
  "PAGE doc/ewma-arl-check.1"
  "PAGE doc/ewma-arl-design.1"
  "PAGE doc/ewma-chart.1"
  "PAGE doc/ewma-arl-plot.1 ALSO ewma-arl-plot-result ewma-arl-plot-design ewma-chart-plot"
  "DOC README.md"
  "DOC LICENSE")

include(GNUInstallDirs)
# The Debian package wants its pages gzipped and the licence named copyright
# (the package preset turns this on); the Windows zip keeps everything
# in one folder, the pages as text a console or an editor shows.
option(EWMA_DEBIAN_LAYOUT "Install the pages and the docs as a Debian package lays them out" OFF)
if(WIN32)
  set(EWMA_BINDIR .)
else()
  set(EWMA_BINDIR ${CMAKE_INSTALL_BINDIR})
endif()
set(EWMA_PAGES ${PROJECT_BINARY_DIR}/pages)
file(MAKE_DIRECTORY ${EWMA_PAGES})

# ewma_gzipped(SOURCE NAME DESTINATION): installs SOURCE gzipped as Debian
# wants it (-9n: no name or time, so the same bytes every build) as NAME.gz.
function(ewma_gzipped source name destination)
  add_custom_command(OUTPUT ${EWMA_PAGES}/${name}.gz
    COMMAND sh -c "gzip -9n <\"$1\" >\"$2\"" sh ${source} ${EWMA_PAGES}/${name}.gz
    DEPENDS ${source} VERBATIM)
  add_custom_target(gzip-${name} ALL DEPENDS ${EWMA_PAGES}/${name}.gz)
  install(FILES ${EWMA_PAGES}/${name}.gz DESTINATION ${destination})
endfunction()

# ewma_windows_text(SOURCE NAME): installs the text file SOURCE in the zip's
# top folder as NAME, with the CR LF line ends of Windows' editors.
function(ewma_windows_text source name)
  file(READ ${source} text)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${EWMA_PAGES}/${name} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  install(FILES ${EWMA_PAGES}/${name} DESTINATION .)
endfunction()

foreach(entry IN LISTS EWMA_INSTALLED)
  string(REPLACE " " ";" words "${entry}")
  list(POP_FRONT words kind file)
  get_filename_component(base ${file} NAME)
  get_filename_component(stem ${file} NAME_WE)
  set(source ${PROJECT_SOURCE_DIR}/${file})
  if(kind STREQUAL "PROGRAM")
    install(TARGETS ${file} RUNTIME DESTINATION ${EWMA_BINDIR})
  elseif(kind STREQUAL "SCRIPT")
    list(GET words 1 name)
    if(NOT WIN32)
      install(PROGRAMS ${source} DESTINATION ${EWMA_BINDIR} RENAME ${name})
    endif()
  elseif(kind STREQUAL "PAGE")
    list(POP_FRONT words)  # ALSO
    if(WIN32)
      # Only the programs are in the zip, so only their pages: a page whose
      # other names are the scripts' is left out with them.
      if(NOT words)
        # Latin-1 has every character of the pages (ASCII lacks the accents),
        # turned into UTF-8; CR LF for the editors of Windows.
        find_program(EWMA_GROFF groff REQUIRED)
        add_custom_command(OUTPUT ${EWMA_PAGES}/${stem}.txt
          COMMAND sh -c "${EWMA_GROFF} -t -mandoc -Tlatin1 -rLL=78n -P-cbou \"$1\" | iconv -f ISO-8859-1 -t UTF-8 | sed 's/$/\\r/' >\"$2\""
                  sh ${source} ${EWMA_PAGES}/${stem}.txt
          DEPENDS ${source} VERBATIM)
        add_custom_target(page-${stem} ALL DEPENDS ${EWMA_PAGES}/${stem}.txt)
        install(FILES ${EWMA_PAGES}/${stem}.txt DESTINATION man)
      endif()
    elseif(EWMA_DEBIAN_LAYOUT)
      ewma_gzipped(${source} ${base} ${CMAKE_INSTALL_MANDIR}/man1)
      foreach(name IN LISTS words)
        file(CREATE_LINK ${base}.gz ${EWMA_PAGES}/${name}.1.gz SYMBOLIC)
        install(FILES ${EWMA_PAGES}/${name}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
      endforeach()
    else()
      install(FILES ${source} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
      foreach(name IN LISTS words)
        file(CREATE_LINK ${base} ${EWMA_PAGES}/${name}.1 SYMBOLIC)
        install(FILES ${EWMA_PAGES}/${name}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
      endforeach()
    endif()
  elseif(kind STREQUAL "DOC")
    if(WIN32)
      # The README of the zip is packaging/README-windows.txt.
      if(base STREQUAL "LICENSE")
        ewma_windows_text(${source} LICENSE.txt)
      endif()
    elseif(EWMA_DEBIAN_LAYOUT AND base STREQUAL "LICENSE")
      install(FILES ${source} DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
    else()
      install(FILES ${source} DESTINATION ${CMAKE_INSTALL_DOCDIR})
    endif()
  else()
    message(FATAL_ERROR "cmake/installed.cmake: ${entry}: not PROGRAM, SCRIPT, PAGE or DOC")
  endif()
endforeach()
