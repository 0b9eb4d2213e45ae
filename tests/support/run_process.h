// Runs the catpath binary as a process with given arguments and standard
// input, and collects what it wrote and how it ended.
#pragma once

#include "support/preload_library.h"
#include "support/sanitized.h"

#include <string>
#include <vector>

// reset_connection (POSIX only): the bytes come through a socket whose other
// end is then closed with unread data, so that reading them is followed by a
// read error (connection reset).  direct_file: the bytes in a file opened for
// direct access to its device (O_DIRECT; FILE_FLAG_NO_BUFFERING on Windows),
// which refuses reads that are not aligned to the device's blocks.
enum class InputFrom { bytes, directory, closed, reset_connection, direct_file };

// The input file itself: appended to (`>> file`), opened for reading and
// writing from its start (`1<> file`), or standard input's own open
// description, which is opened for both (`<> file >&0`).
enum class OutputTo {
    capture,
    full_device,
    closed,
    input_appended,
    input_read_write,
    input_description
};

struct Launch {
    std::vector<std::string> args;
    std::string input;
    InputFrom input_from = InputFrom::bytes;
    OutputTo output_to = OutputTo::capture;
    std::vector<std::string> wrapper = {}; // a program that runs the tool (POSIX only)
    long long input_offset = 0;            // where standard input's offset starts
    long long hole_bytes = 0;    // the input file goes on with a hole of this many bytes (a
                                 // sparse file, read as NULs)
    std::string after_hole = {}; // and then with these bytes
    bool one_processor = false;  // the tool may run on one processor only
    // POSIX only: settings of the tests' preload library (NAME=VALUE, see
    // support/preload.c), which is preloaded into the tool when any is given.
    std::vector<std::string> preload = {};
    bool measure_peak = false; // POSIX only: the tool's peak resident memory
    // POSIX only: standard error into a pipe that is first read this long
    // after the start, as by a slow reader.
    int messages_read_after_ms = -1;
};

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;             // exit status, or -1 when ended by a signal
    int signal = 0;              // the signal that ended it, 0 if none
    long long input_offset = -1; // where it left the offset of an input file
    long peak_kib = -1;          // with Launch.measure_peak
    std::string input_after;     // the input file as the run left it, where output went into it
};

Outcome run_catpath(const Launch& launch);

#ifndef _WIN32
#include <sys/types.h>

// POSIX only: the tool started with standard input `in` and standard output
// into a pipe that the test reads when it likes; its messages are dropped.
struct Started {
    pid_t pid = -1;
    int out = -1; // the pipe's reading end
};

// Starts `catpath args`, with `preload` as Launch.preload; `in_child` runs
// in the child first (to join a control group, say).
Started start_into_pipe(int in, const std::vector<std::string>& args,
                        const std::vector<std::string>& preload = {},
                        void (*in_child)(const void*) = nullptr, const void* context = nullptr);

// Waits until the pipe is full: the tool then waits to write.
void wait_until_full(const Started& tool);

// Reads the pipe to its end, then waits for the tool: its exit status, or -1
// when a signal ended it.
int drain_and_wait(const Started& tool);

// Whether files in the tests' temporary folder can be opened for direct
// access to their device (InputFrom::direct_file): tmpfs, for one, refuses.
bool direct_access_works();
#endif

// `text` with every line feed written as the platform's line end.
std::string native_line_breaks(const std::string& text);

// fiu-run preloads interposers of the system's I/O calls; a sanitizer's own
// interceptors cannot live beside them (the tool crashes at start), so
// tests that inject failures with it do not run in a sanitizer build; and a
// tool linked statically loads nothing at all.
#ifdef CATPATH_STATIC_TOOL
constexpr bool static_tool = true;
#else
constexpr bool static_tool = false;
#endif

// Opens a test that injects failures with fiu-run: skips it where fiu-run
// cannot run, fails it where fiu-run is missing.
#define CATPATH_NEED_FIU_RUN()                                                                     \
    do {                                                                                           \
        if (sanitized)                                                                             \
            GTEST_SKIP() << "fiu-run's preloading and the sanitizers exclude each other";          \
        if (static_tool)                                                                           \
            GTEST_SKIP() << "fiu-run cannot preload anything into a tool linked statically";       \
        ASSERT_EQ(std::system("command -v fiu-run >/dev/null"), 0)                                 \
            << "fiu-run not found: install Debian's fiu-utils";                                    \
    } while (false)

// A Launch.wrapper that runs the tool under fiu-run with the failures that
// `injected` names (for example "enable name=posix/io/oc/close,failinfo=5").
inline std::vector<std::string> under_fiu(const std::string& injected) {
    return {"fiu-run", "-x", "-c", injected};
}
