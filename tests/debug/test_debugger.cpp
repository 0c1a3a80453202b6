// A small just-in-time debugger for the Windows attach tests:
//   vexlo_test_debugger PID EVENT LOG [--no-signal | --detach]
// attaches to PID, signals the event whose handle value is EVENT, then
// continues every debug event, writing the breakpoints it sees to LOG, until
// the process ends (lines end in a bare line feed). Its first line is how it
// was started (STARTUPINFO's dwFlags and wShowWindow). With --no-signal it only
// says so in LOG and ends; with --detach it lets go of the process as soon
// as it has signalled.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// However the debuggee fares, this program ends: it lets go of the process
// after this long without its end.
constexpr DWORD give_up_after_ms = 90 * 1000;

void log_line(std::FILE* log, char const* format, unsigned long value) {
  std::fprintf(log, format, value);
  std::fflush(log);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s PID EVENT LOG [--no-signal | --detach]\n", argv[0]);
    return 2;
  }
  DWORD const pid = std::strtoul(argv[1], nullptr, 10);
  HANDLE const event = reinterpret_cast<HANDLE>(std::strtoul(argv[2], nullptr, 10));
  std::FILE* const log = std::fopen(argv[3], "wb");
  if (!log) return 3;
  char const* const mode = argc > 4 ? argv[4] : "";
  // How it was started: whether its window is shown, and how.
  STARTUPINFOA startup;
  GetStartupInfoA(&startup);
  std::fprintf(log, "startup flags=%lu show=%u\n", startup.dwFlags, startup.wShowWindow);
  std::fflush(log);
  if (std::strcmp(mode, "--no-signal") == 0) {
    log_line(log, "ended without signalling %lu\n", pid);
    std::fclose(log);
    return 0;
  }

  if (!DebugActiveProcess(pid)) {
    log_line(log, "attach failed: error %lu\n", GetLastError());
    return 1;
  }
  // Ending early must not take the debuggee with it.
  DebugSetProcessKillOnExit(FALSE);
  log_line(log, "attached %lu\n", pid);
  if (!SetEvent(event)) log_line(log, "signal failed: error %lu\n", GetLastError());
  CloseHandle(event);
  if (std::strcmp(mode, "--detach") == 0) {
    if (!DebugActiveProcessStop(pid)) log_line(log, "detach failed: error %lu\n", GetLastError());
    log_line(log, "detached %lu\n", pid);
    log_line(log, "done %lu\n", pid);
    std::fclose(log);
    return 0;
  }

  DWORD const start = GetTickCount();
  bool ended = false;
  while (!ended) {
    DEBUG_EVENT seen;
    if (!WaitForDebugEvent(&seen, 1000)) {
      if (GetTickCount() - start > give_up_after_ms) {
        log_line(log, "gave up after %lu ms\n", give_up_after_ms);
        DebugActiveProcessStop(pid);
        break;
      }
      continue;
    }
    DWORD how = DBG_CONTINUE;
    switch (seen.dwDebugEventCode) {
      case EXCEPTION_DEBUG_EVENT:
        if (seen.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT) {
          log_line(log, "breakpoint thread=%lu\n", seen.dwThreadId);
        } else {
          how = DBG_EXCEPTION_NOT_HANDLED;  // not ours: the process handles it
        }
        break;
      case CREATE_PROCESS_DEBUG_EVENT:
        if (seen.u.CreateProcessInfo.hFile) CloseHandle(seen.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (seen.u.LoadDll.hFile) CloseHandle(seen.u.LoadDll.hFile);
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        log_line(log, "process ended with %lu\n", seen.u.ExitProcess.dwExitCode);
        ended = true;
        break;
      default:
        break;
    }
    ContinueDebugEvent(seen.dwProcessId, seen.dwThreadId, how);
  }
  log_line(log, "done %lu\n", pid);
  std::fclose(log);
  return 0;
}
