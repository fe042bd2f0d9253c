# The .deb: the layout Debian's policy asks for (EWMA_DEBIAN_LAYOUT: gzipped
# pages, the licence as copyright, a changelog), the libraries it needs found
# by dpkg-shlibdeps, gnuplot recommended for the picture scripts.
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnuplot-nox | gnuplot")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The arm64 package of the aarch64 cross build: CPack would take the host's
# architecture, and dpkg-shlibdeps cannot find the target's libraries without
# an arm64 dpkg database, so its Depends are written here. They are the
# newest symbol versions the four programs ask for
# (aarch64-linux-gnu-objdump -T build-package-aarch64/ewma-* | grep -o
# 'G[A-Z]*_[0-9.]*' | sort -uV): GLIBC_2.34, GCC_3.0 and GLIBCXX_3.4.29,
# which libstdc++6 has from GCC 11; libm is libc6's.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11)")
endif()

if(EWMA_DEBIAN_LAYOUT)
  ewma_gzipped(${CMAKE_CURRENT_LIST_DIR}/changelog changelog ${CMAKE_INSTALL_DOCDIR})
endif()
