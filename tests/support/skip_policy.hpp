// The skips the suite allows, and where. A GoogleTest program of the suite
// (through test_main.cpp) fails when it skips a test that is not listed here
// for the target it runs on, or for another reason than the one listed, or
// when a listed condition does not hold: otherwise a skip counts as a pass,
// and a test that stopped running would go unnoticed. This is the one place
// that says which skips are expected.
#ifndef VEXLO_TESTS_SUPPORT_SKIP_POLICY_HPP
#define VEXLO_TESTS_SUPPORT_SKIP_POLICY_HPP

namespace vexlo_test {

// True when a debugger (any tracer) is attached, asked of the system
// directly rather than of the library under test.
bool traced();

// True when this kernel refuses a process a new pid namespace (a container
// that forbids it, or a kernel built without them), asked in a child.
bool pid_namespace_refused();

// True when a process may not mount a private, empty /usr/lib/debug of its
// own (no mount namespace, or no such folder), asked in a child.
bool private_mount_refused();

// True when the suite runs as another user than root, who alone can make a
// set-user-ID root program.
bool not_root();

// True when this system refuses a child process that signals nothing to
// its parent as it ends, as the debugger's start makes one (qemu-user
// refuses every clone whose end signal is not SIGCHLD), asked with one.
bool signalless_child_refused();

// True when this system maps nothing new where a mapping just removed lay
// (qemu-user places each new mapping past the last), asked with two.
bool freed_place_not_reused();

// True when a program of this build cannot start another one (qemu-user
// runs none that an emulated program execs), asked by starting this one.
bool program_start_refused();

// True when libdw.so.1 reports this process's modules once in a session
// but refuses a second report (its armhf build under qemu-arm does),
// asked of libdw itself.
bool second_module_report_refused();

// True when the system's unwinder is ARM's own (EHABI, 32-bit ARM): from
// inside the handler search its walk ends at its own entry, which has no
// table entry, short of the thrower's frames.
bool search_walk_stops_short();

struct allowed_skip {
  char const* test;     // "Suite.Name", or "Suite.*" for every test of a suite
  char const* targets;  // blank-separated target names (VEXLO_TEST_TARGET), or "*"
  char const* reason;   // the skip's message, in full
  bool (*only_if)();    // null, or what must hold for the skip to be right
};

char const being_debugged[] = "this run is being debugged";
char const start_refused[] = "the system refuses the start's child that signals nothing at its end";
char const place_not_reused[] = "the system maps no module where a closed one lay";
char const start_of_a_program_refused[] = "a program of the build cannot start another one here";
char const no_second_report[] = "libdw refuses a second report of the process's modules";
char const no_thrower_frames[] = "the unwinder walks none of the thrower's frames from the search";

allowed_skip const skip_policy[] = {
    // Run by hand under a debugger, these tests of a run without one do not
    // apply; under the gates no debugger is attached, so they must run.
    {"DebuggerFlag.WithoutADebuggerExecuteLeavesTheFlag", "*", being_debugged, traced},
    {"Query.*", "linux-libstdc++ linux-libc++ linux-aarch64 linux-armhf", being_debugged, traced},
    {"WindowsPlatform.EventThatCannotBeMadeAnswersFalse", "win32 win64", being_debugged, traced},
    // Registered a second time with the variable inherited empty, where it
    // must run; the plain run cannot set an empty value on Windows.
    {"entry_environment.EmptyValueInheritedFromParent", "*",
     "needs TAVIK_TEST_CATCH_SYSTEM_ERRORS set to \"\"", nullptr},
    {"OutOfMemory.BadAllocFromTheCallableIsStillReported", "linux-libc++",
     "libc++abi's emergency pool hands out exceptions misaligned for its unwinder", nullptr},
    {"EntryOutOfMemory.MessageCopyRefusedPassesTheFailureOn", "linux-libc++",
     "libc++abi's emergency pool hands out exceptions misaligned for its unwinder", nullptr},
    {"SlotPoolRefused.ABlockRefusedLeavesTheRecordItsBuiltInMessageOrAFreeSlot", "linux-libc++",
     "libc++abi's emergency pool hands out exceptions misaligned for its unwinder", nullptr},
    {"TerminateOutOfMemory.BadAllocFromAWorkerIsReportedWhole", "linux-libc++",
     "libc++abi's emergency pool hands out exceptions misaligned for its unwinder", nullptr},
    {"AttachThreads.*", "linux-libstdc++ linux-libc++ linux-aarch64 linux-armhf", being_debugged,
     traced},
    // Debian's libc++ unwinds with LLVM's libunwind, which the C library's
    // cancellation does not call.
    {"AttachThreads.ThreadCancelledWhileItWaitsLeavesNothingOpen", "linux-libc++",
     "this C++ runtime cannot cancel a thread with C++ frames (any thread)", nullptr},
    // Linux: the start in the first process of a pid namespace needs one.
    {"Adoption.FirstProcessOfAPidNamespace",
     "linux-libstdc++ linux-libc++ linux-aarch64 linux-armhf",
     "the kernel refuses a new pid namespace", pid_namespace_refused},
    // Linux: the lookup by build id needs a /usr/lib/debug of its own.
    {"LocalDebuginfo.ABuildIdOfTwoToSixtyFourBytesNamesTheFile",
     "linux-libstdc++ linux-libc++ linux-aarch64 linux-armhf", "no private mount of /usr/lib/debug",
     private_mount_refused},
    // Linux on ARM, tested under qemu-user: the emulator refuses the clone
    // of the debugger's start (no end signal), gives a closed module's
    // place to no later one, and runs no program of the target that an
    // emulated one starts; on a real ARM machine these run.
    {"Started.*", "linux-aarch64 linux-armhf", start_refused, signalless_child_refused},
    {"StartFaults.*", "linux-aarch64 linux-armhf", start_refused, signalless_child_refused},
    {"StutteringPipes.*", "linux-aarch64 linux-armhf", start_refused, signalless_child_refused},
    {"Adoption.*", "linux-aarch64 linux-armhf", start_refused, signalless_child_refused},
    {"AttachThreads.*", "linux-aarch64 linux-armhf", start_refused, signalless_child_refused},
    {"ReloadedModule.APluginWhereAClosedOneWasIsDescribedByItsOwnTables",
     "linux-aarch64 linux-armhf", place_not_reused, freed_place_not_reused},
    {"ReloadedModule.AnInlinedCallWhereAClosedPluginsWasIsNamedByTheNewOne",
     "linux-aarch64 linux-armhf", place_not_reused, freed_place_not_reused},
    {"LocalDebugInfo.TheTraceAsksNoServerWhateverTheEnvironmentNames", "linux-aarch64 linux-armhf",
     start_of_a_program_refused, program_start_refused},
    {"ProgramName.AnEmptyArgvZeroNamesTheProgramByItsFile", "linux-aarch64 linux-armhf",
     start_of_a_program_refused, program_start_refused},
    {"AttachAtThrow.GdbStopsOnceInTheThrower", "linux-aarch64 linux-armhf", start_refused,
     signalless_child_refused},
    {"AttachAtThrow.SecureExecutionStartsNoDebugger", "linux-aarch64 linux-armhf",
     start_of_a_program_refused, program_start_refused},
    // 32-bit ARM: the throw site keeps no frames there (its type and its
    // causes it keeps); the tests that need the frames do not apply.
    {"ThrowSite.ARecordKeepsItsFactsAfterItsThreadHasEnded", "linux-armhf", no_thrower_frames,
     search_walk_stops_short},
    {"ThrowSite.AShallowThrowKeepsEveryFrameUncut", "linux-armhf", no_thrower_frames,
     search_walk_stops_short},
    {"ThrowSite.AThrowAHundredFramesDeepIsCutAtThirtyTwo", "linux-armhf", no_thrower_frames,
     search_walk_stops_short},
    {"ThrowSite.StoiThreeCallsDeepShowsTheCallerAmongTheFirstFrames", "linux-armhf",
     no_thrower_frames, search_walk_stops_short},
    {"ThrowSite.TheCaptureFollowsTheSettingFromRunToRun", "linux-armhf", no_thrower_frames,
     search_walk_stops_short},
    {"ThrowSite.ThirtyTwoFramesAreKeptWholeAndTheThirtyThirdIsCut", "linux-armhf",
     no_thrower_frames, search_walk_stops_short},
    // A rethrow is told by the walk, which ends short of the runtime's
    // throw function there.
    {"ThrowSite.ARethrowBelowTheMonitorShowsTheRethrowingFunction", "linux-armhf",
     no_thrower_frames, search_walk_stops_short},
    {"ThrowSite.AHeldExceptionThrownAgainIsARethrow", "linux-armhf", no_thrower_frames,
     search_walk_stops_short},
    {"ThrowSiteThreads.EachThreadReadsTheFactsOfItsOwnThrow", "linux-armhf", no_thrower_frames,
     search_walk_stops_short},
    {"ThrowSiteTypes.AWhatThatRunsMonitoredCodeLeavesTheRecordItsOwn", "linux-armhf",
     no_thrower_frames, search_walk_stops_short},
    {"SearchProbe.EachProbesRecordIsWrittenAndItsPageReadOnlyAgain", "linux-armhf",
     no_thrower_frames, search_walk_stops_short},
    {"SmallStackThread.AConversionWithItsThrowSiteAndACauseFitsTheLeastStack", "linux-armhf",
     no_thrower_frames, search_walk_stops_short},
    {"OutOfMemory.AThreadsFirstConversionTakesItsFactsWithoutTheHeap", "linux-armhf",
     no_thrower_frames, search_walk_stops_short},
    {"EntryOutOfMemory.TraceWithoutHeapStillGivesModuleAndOffset", "linux-armhf", no_thrower_frames,
     search_walk_stops_short},
    {"TerminateOutOfMemory.BadAllocFromAWorkerIsReportedWhole", "linux-armhf", no_thrower_frames,
     search_walk_stops_short},
    // A plugin opened after the first description needs the modules
    // reported again.
    {"ReloadedModule.*", "linux-armhf", no_second_report, second_module_report_refused},
    // A Windows program has no gdb under Wine, nor a set-user-ID mode; its
    // attach at the throw is checked with the test debugger instead.
    {"AttachAtThrow.GdbStopsOnceInTheThrower", "win32 win64",
     "gdb debugs no Windows program under Wine", nullptr},
    {"AttachAtThrow.SecureExecutionStartsNoDebugger", "win32 win64",
     "Windows starts no program with more rights than its starter's environment", nullptr},
    {"AttachAtThrow.SecureExecutionStartsNoDebugger", "linux-libstdc++ linux-libc++",
     "not root: a set-user-ID root copy cannot be made here", not_root},
    // The skip gate's own probe, tests/skip_gate/skip_gate_test.cpp, which
    // tests/skip_gate/check_skip_gate.cmake runs with one filter a case.
    {"SkipGate.AllowedSkip", "*", "allowed by the policy", nullptr},
    {"SkipGate.SkipElsewhere", "no-such-target", "allowed on another target", nullptr},
    {"SkipGate.SkipWhenTraced", "*", being_debugged, traced},
};

}  // namespace vexlo_test

#endif
