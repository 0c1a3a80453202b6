// Runs a program with its standard output on a Windows pipe whose reader has
// already gone, and exits with the program's status. A Windows pipe knows no
// SIGPIPE: every write to it fails, and that is all the program sees.
//   vexlo_closed_pipe PROGRAM.exe [ARGS...]
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vexlo_closed_pipe PROGRAM.exe [ARGS...]\n");
    return 64;
  }
  // The arguments hold no blanks or quotes of their own: quoting is enough.
  std::string command_line;
  for (int i = 1; i < argc; ++i) command_line += std::string(i > 1 ? " \"" : "\"") + argv[i] + "\"";

  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE reader = nullptr, writer = nullptr;
  if (!CreatePipe(&reader, &writer, &inherited, 0)) return 90;
  CloseHandle(reader);

  STARTUPINFOA start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = writer;
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  // Wine, busy with many starts at once, now and then refuses one: the
  // start is tried again, and a refusal is named.
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    started = CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &start, &process) != FALSE;
    if (!started) {
      std::fprintf(stderr, "vexlo_closed_pipe: CreateProcess failed, error %lu\n", GetLastError());
      Sleep(200);
    }
  }
  if (!started) return 91;
  CloseHandle(writer);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 92;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
