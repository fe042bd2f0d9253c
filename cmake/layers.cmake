# The layers of the code: a library sees its own folder and, through its link
# dependencies, the folders of the libraries it links, and nothing else, so
# that an include across the layers fails to build. Each folder gets a root
# in the build tree that holds only a link to it, and a library gives its
# folder's root as its include directory; the sources keep including by
# folder ("rng/ranmar.h"). What a library may use is its link line.
function(ewma_layer target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# A test that a source of the library finds the header (SEES), or that it
# does not (BLIND): the compiler is run on a file that includes only that
# header, with the include directories a source of the library is built with.
function(ewma_layer_test name target header expect)
  set(probe ${PROJECT_BINARY_DIR}/layers/${name}.cpp)
  file(WRITE ${probe} "#include \"${header}\"\n")
  add_test(NAME Layer.${name}
           COMMAND ${CMAKE_CXX_COMPILER} ${CMAKE_CXX20_STANDARD_COMPILE_OPTION} -fsyntax-only
                   "-I$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,;-I>" ${probe}
           COMMAND_EXPAND_LISTS)
  if(expect STREQUAL "BLIND")
    # The missing header by name, as GCC and clang report it; any other
    # failure, or a clean compile, fails the test.
    string(REPLACE "." "\\." quoted "${header}")
    set_tests_properties(Layer.${name} PROPERTIES
      PASS_REGULAR_EXPRESSION "${quoted}: No such file|'${quoted}' file not found")
  endif()
endfunction()
