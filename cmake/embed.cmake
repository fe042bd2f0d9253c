# Files compiled into a test program byte for byte, so that it finds them on
# any platform and under any emulator, wherever it runs from.
#   ewma_embed(target name file): the bytes of `file` as
#   `extern const std::string_view ewma::testdata::name`.
function(ewma_embed target name file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embed_${name}.cpp")
  file(CONFIGURE OUTPUT "${out}" CONTENT [[
#include <string_view>
namespace ewma::testdata {
namespace {
constexpr char BYTES[] = {@bytes@ 0};
}  // namespace
extern const std::string_view @name@;
const std::string_view @name@(BYTES, @size@);
}  // namespace ewma::testdata
]] @ONLY)
  target_sources(${target} PRIVATE "${out}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
endfunction()
