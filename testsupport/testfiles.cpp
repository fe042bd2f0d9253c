/*
 * Reads and writes whole files byte for byte and makes scratch directories with random names,
 * throwing std::runtime_error when a file cannot be opened or written or no free name is found.
 */
#include "testsupport/testfiles.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace ewma {

std::string readfile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writefile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  // Buffered data may fail only when flushed, and a failed open still shows here, so this one
  // check covers opening and writing.
  if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

TempDir::TempDir() {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 pick((static_cast<std::uint64_t>(seed()) << 32) | seed());
  constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // create_directory is false for a name that is taken: draw another.
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = "ewma-";
    // sizeof counts the terminating NUL, which must not get into a name.
    for (int i = 0; i < 8; ++i) name += LETTERS[pick() % (sizeof LETTERS - 1)];
    const fs::path dir = base / name;
    if (fs::create_directory(dir)) {
      path_ = dir.string();
      return;
    }
  }
  throw std::runtime_error("no fresh directory in " + base.string());
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code reports a failed removal there instead of throwing out of a
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace ewma
