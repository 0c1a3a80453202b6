// The separate debug file of a stripped module, looked for among local
// files only: by build id under /usr/lib/debug/.build-id/, then by the name
// in its .gnu_debuglink beside it, in its .debug/ folder and under
// /usr/lib/debug/. Never a server: a report must not wait on the network,
// and what the environment names must not make a privileged program fetch
// or read files it would not read otherwise.
#include "trace/libdw_abi.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tavik::trace::dw {
namespace {

constexpr char debug_root[] = "/usr/lib/debug";

build_id_function read_build_id = nullptr;

// Paths are built in fixed storage: libdw calls this from C, which no
// exception of a refused heap may cross.
struct path {
  char text[4096];
  bool fits;
};

path path_of(char const* format, ...) __attribute__((format(printf, 1, 2)));
path path_of(char const* format, ...) {
  path made;
  std::va_list arguments;
  va_start(arguments, format);
  int const length = std::vsnprintf(made.text, sizeof made.text, format, arguments);
  va_end(arguments);
  made.fits = length > 0 && static_cast<std::size_t>(length) < sizeof made.text;
  return made;
}

int open_file(path const& file) { return file.fits ? ::open(file.text, O_RDONLY | O_CLOEXEC) : -1; }

// The CRC-32 of .gnu_debuglink (zlib's), over the whole file.
std::uint32_t crc_of(int fd) {
  static std::uint32_t const* const table = [] {
    static std::uint32_t entries[256];
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
    return entries;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  unsigned char block[8192];
  for (;;) {
    ssize_t const got = ::read(fd, block, sizeof block);
    if (got < 0) return 0;  // matches a stored CRC by chance only
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) crc = table[(crc ^ block[i]) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

bool same_file(int fd, char const* other) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::stat(other, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// libdw takes the name and frees it; without one it works as well.
int found(int fd, path const& file, char** debuginfo_file_name) {
  *debuginfo_file_name = ::strdup(file.text);
  return fd;
}

int by_build_id(Dwfl_Module* module, char** debuginfo_file_name) {
  unsigned char const* bits = nullptr;
  Dwarf_Addr where = 0;
  int const length = read_build_id ? read_build_id(module, &bits, &where) : 0;
  if (length < 2 || length > 64) return -1;
  char rest[129];
  for (int i = 1; i < length; ++i)
    std::snprintf(rest + 2 * (i - 1), 3, "%02x", static_cast<unsigned>(bits[i]));
  path const file =
      path_of("%s/.build-id/%02x/%s.debug", debug_root, static_cast<unsigned>(bits[0]), rest);
  int const fd = open_file(file);
  return fd < 0 ? -1 : found(fd, file, debuginfo_file_name);
}

int by_debuglink(char const* file_name, char const* debuglink, GElf_Word crc,
                 char** debuginfo_file_name) {
  if (!file_name || !debuglink || !*debuglink || std::strchr(debuglink, '/')) return -1;
  char const* const slash = std::strrchr(file_name, '/');
  int const directory_length = slash ? static_cast<int>(slash - file_name) : 1;
  char const* const directory = slash ? file_name : ".";
  path const candidates[] = {
      path_of("%.*s/%s", directory_length, directory, debuglink),
      path_of("%.*s/.debug/%s", directory_length, directory, debuglink),
      path_of("%s%.*s/%s", debug_root, slash ? directory_length : 0, directory, debuglink),
  };
  for (path const& file : candidates) {
    int const fd = open_file(file);
    if (fd < 0) continue;
    if (!same_file(fd, file_name) && crc_of(fd) == crc && ::lseek(fd, 0, SEEK_SET) == 0)
      return found(fd, file, debuginfo_file_name);
    ::close(fd);
  }
  return -1;
}

}  // namespace

void use_build_id_reader(build_id_function build_id) { read_build_id = build_id; }

int find_local_debuginfo(Dwfl_Module* module, void**, char const*, Dwarf_Addr,
                         char const* file_name, char const* debuglink_file, GElf_Word debuglink_crc,
                         char** debuginfo_file_name) {
  int const fd = by_build_id(module, debuginfo_file_name);
  if (fd >= 0) return fd;
  return by_debuglink(file_name, debuglink_file, debuglink_crc, debuginfo_file_name);
}

}  // namespace tavik::trace::dw
