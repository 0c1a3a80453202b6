// Where the trace looks for a stripped module's separate debug file: by its
// build id under /usr/lib/debug/.build-id/, then by its .gnu_debuglink name.
// The build ids are given by a reader of the test's. The lookups by build id
// run in a child with a private, empty /usr/lib/debug of its own, where the
// files it needs are made.
#include "trace/libdw_abi.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

namespace dw = tavik::trace::dw;

// The build id the reader reports: its length (negative: none) and bytes.
int id_length = -1;
unsigned char id_bytes[80];

int read_test_build_id(dw::Dwfl_Module*, unsigned char const** bits, dw::Dwarf_Addr* where) {
  *bits = id_length < 0 ? nullptr : id_bytes;
  *where = 0;
  return id_length;
}

// The contents of every debug file here, and its CRC-32 as .gnu_debuglink
// stores it: the check value of that CRC.
char const debug_contents[] = "123456789";
dw::GElf_Word const debug_crc = 0xCBF43926u;

void write_file(std::string const& path, char const* contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// The lookup's answer: the file it opened, by the name it gives libdw, or
// "" when it found none. The descriptor must be a new one.
std::string look_up(char const* file_name, char const* debuglink) {
  char* name = nullptr;
  int const fd = dw::find_local_debuginfo(nullptr, nullptr, "module", 0, file_name, debuglink,
                                          debug_crc, &name);
  std::string found = fd < 0 ? "" : name ? name : "(no name)";
  if (fd >= 0 && fd <= STDERR_FILENO) found = "(a standard descriptor)";
  if (fd > STDERR_FILENO) ::close(fd);
  std::free(name);
  return found;
}

class LocalDebuginfo : public testing::Test {
 protected:
  static void SetUpTestSuite() { dw::use_build_id_reader(read_test_build_id); }
  void SetUp() override {
    char name[] = "/tmp/vexlo_debuginfo_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    directory = name;
    write_file(directory + "/module.so", "not the debug file");
    write_file(directory + "/module.debug", debug_contents);
    id_length = -1;
  }
  void TearDown() override {
    std::remove((directory + "/module.so").c_str());
    std::remove((directory + "/module.debug").c_str());
    ::rmdir(directory.c_str());
  }
  std::string directory;
};

// Without a build id the name in .gnu_debuglink is looked for beside the
// module, whose name may have no directory at all.
TEST_F(LocalDebuginfo, WithoutABuildIdTheDebuglinkBesideTheModuleIsFound) {
  std::string const module = directory + "/module.so";
  EXPECT_EQ(look_up(module.c_str(), "module.debug"), directory + "/module.debug");

  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(::chdir(directory.c_str()), 0);
  std::string const found = look_up("module.so", "module.debug");
  ASSERT_EQ(::chdir(here), 0);
  EXPECT_EQ(found, "./module.debug");
}

// A candidate that is the module itself, or a folder, is passed over for
// the next one, even with the contents the CRC asks for.
TEST_F(LocalDebuginfo, TheModuleItselfAndAFolderAreNoDebugFile) {
  std::string const module = directory + "/module.so";
  write_file(module, debug_contents);
  EXPECT_EQ(look_up(module.c_str(), "module.so"), "");

  std::string const folder = directory + "/folder.debug";
  std::string const hidden = directory + "/.debug";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(hidden.c_str(), 0700), 0);
  write_file(hidden + "/folder.debug", debug_contents);
  EXPECT_EQ(look_up(module.c_str(), "folder.debug"), hidden + "/folder.debug");
  std::remove((hidden + "/folder.debug").c_str());
  ::rmdir(hidden.c_str());
  ::rmdir(folder.c_str());
}

// A folder under `base` whose path is `length` characters long, made.
std::string folder_of_length(std::string const& base, std::size_t length) {
  std::string path = base;
  while (path.size() < length) {
    std::size_t const left = length - path.size() - 1;
    path += "/" + std::string(std::min<std::size_t>(left > 300 ? 200 : left, 200), 'd');
    if (::mkdir(path.c_str(), 0700) != 0) return "";
  }
  return path;
}

// The longest path the kernel opens has 4095 characters: a candidate of
// that length is looked at, one of 4096 is not, even where its first 4095
// name the debug file.
TEST_F(LocalDebuginfo, ACandidateOfTheLongestPathIsLookedAtAndOneLongerIsNot) {
  std::string const name = "module.debug";
  std::string const deep = folder_of_length(directory, 4095 - 1 - name.size());
  ASSERT_EQ(deep.size() + 1 + name.size(), 4095u);
  std::string const file = deep + "/" + name;
  write_file(file, debug_contents);
  std::string const module = deep + "/module.so";
  EXPECT_EQ(look_up(module.c_str(), name.c_str()), file);
  EXPECT_EQ(look_up(module.c_str(), (name + "x").c_str()), "");
  std::remove(file.c_str());
  for (std::string path = deep; path.size() > directory.size(); path.erase(path.rfind('/')))
    ::rmdir(path.c_str());
}

struct build_id_case {
  int length;
  bool found;  // by its build id: ids of 2 to 64 bytes are looked up
};

// Runs in a child with a private, empty /usr/lib/debug: makes the file that
// each id names, looks it up, and answers the number of the first case that
// went wrong (0: none; 100 and up: the mount was refused).
int check_build_ids(build_id_case const* cases, int count) {
  bool const root = ::geteuid() == 0;
  if (::unshare(root ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) return 100;
  // A change of propagation ignores the source and type; named anyway, as
  // memcheck checks them as strings.
  if (::mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0) return 101;
  if (::mount("none", "/usr/lib/debug", "tmpfs", 0, nullptr) != 0) return 102;
  for (int i = 0; i < count; ++i) {
    id_length = cases[i].length;
    std::string rest;
    for (int byte = 0; byte < id_length; ++byte) {
      id_bytes[byte] = static_cast<unsigned char>(0xA0 + byte);
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", id_bytes[byte]);
      if (byte > 0) rest += hex;
    }
    std::string const folder = "/usr/lib/debug/.build-id/a0";
    ::mkdir("/usr/lib/debug/.build-id", 0755);
    ::mkdir(folder.c_str(), 0755);
    std::string const file = folder + "/" + rest + ".debug";
    write_file(file, debug_contents);
    std::string const found = look_up("/nowhere/module.so", nullptr);
    std::remove(file.c_str());
    if (found != (cases[i].found ? file : "")) return i + 1;
  }
  // A program that closed its standard input gets descriptor 0 for the
  // file, which is still a file found.
  std::string const file = "/usr/lib/debug/.build-id/a0/a1.debug";
  id_length = 2;
  write_file(file, debug_contents);
  ::close(STDIN_FILENO);
  if (look_up("/nowhere/module.so", nullptr) != "(a standard descriptor)") return count + 1;
  return 0;
}

TEST_F(LocalDebuginfo, ABuildIdOfTwoToSixtyFourBytesNamesTheFile) {
  build_id_case const cases[] = {{1, false}, {2, true},  {20, true},
                                 {63, true}, {64, true}, {65, false}};
  pid_t const child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(check_build_ids(cases, sizeof cases / sizeof cases[0]));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) >= 100) GTEST_SKIP() << "no private mount of /usr/lib/debug";
  int const failed = WEXITSTATUS(status);
  int const count = sizeof cases / sizeof cases[0];
  EXPECT_EQ(failed, 0) << (failed > count
                               ? std::string("with standard input closed")
                               : "the id of " +
                                     std::to_string(cases[failed > 0 ? failed - 1 : 0].length) +
                                     " bytes");
}

// A module without a build id falls back to its debuglink; one with an id
// whose file is not there does too.
TEST_F(LocalDebuginfo, AnIdWithoutItsFileFallsBackToTheDebuglink) {
  std::string const module = directory + "/module.so";
  for (int length : {-1, 0, 1, 20}) {
    SCOPED_TRACE(length);
    id_length = length;
    for (int byte = 0; byte < 20; ++byte) id_bytes[byte] = static_cast<unsigned char>(0xF0 ^ byte);
    EXPECT_EQ(look_up(module.c_str(), "module.debug"), directory + "/module.debug");
  }
}

}  // namespace
