// The operating system's side of the standard streams: raw reads and writes
// on the streams 0, 1 and 2, the threads that read a file in pieces, and
// what differs between platforms.  One implementation per platform:
// os_posix.cpp and os_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Whether the platform's text streams end a line with CR LF on output.
#ifdef _WIN32
constexpr bool os_crlf_line_breaks = true;
#else
constexpr bool os_crlf_line_breaks = false;
#endif

// What a run may add, in all, to the pipes on its standard streams beyond
// the size the system gives a pipe when it makes one, where the system
// lets a process choose (Linux): more bytes a system call, and less waiting of
// the writer and the reader on each other, for a small share of the pipe pages
// its user may hold.  Elsewhere a pipe's size is fixed when it is made.
constexpr std::size_t os_pipe_budget_bytes = 1024 * 1024;

// The pages of a pipe as Linux makes it, before anyone sets its size.
constexpr long os_made_pipe_pages = 16;

// Puts the standard streams in binary mode, arranges that a write to a
// closed pipe fails with an error rather than ending the process, and
// widens the pipes on standard input and standard output that are of the
// size the system made them: within os_pipe_budget_bytes together, to the
// widest size a power of two.  A pipe whose size someone set, a pipe on
// standard error and a refusal are left as they are.
void os_prepare_streams();

// True when the stream is a terminal (on Windows: any character device).
bool os_is_terminal(int stream);

// A ReadFunction over the stream whose number `source` points to.  A stream
// that is not ready (left non-blocking by the parent) is waited for.
long os_read(void* source, char* buffer, std::size_t size, int* error);

// A WriteFunction over the stream whose number `sink` points to; waits for
// a stream that is not ready, as os_read does.
bool os_write(void* sink, const char* data, std::size_t size, int* error);

// True when the stream is a regular file (not a pipe, a terminal or a
// device): then `*offset` is where its next read starts and `*size` its size.
bool os_regular_file(int stream, std::int64_t* offset, std::int64_t* size);

// True when both streams are the same file.
bool os_same_file(int stream, int other);

// True when every read of the stream goes to the device, past the system's
// cache (a file opened for direct access): a second read of the same bytes
// costs another read of the device, not a copy.
bool os_reads_past_cache(int stream);

// Reads up to `size` bytes at `offset` of the regular file whose stream
// number `file` points to, from any thread, without moving the stream's
// offset for later reads (on Windows the offset does move: see
// os_set_offset).  Returns the count, 0 at the file's end, or -1 with
// `*error` set.
long os_read_at(void* file, char* buffer, std::size_t size, std::int64_t offset, int* error);

// The size now of the regular file whose stream number `file` points to
// (the largest offset when the system cannot tell).
std::int64_t os_file_size(void* file);

// Where the next read of the stream starts, or -1 when it has no offset.
std::int64_t os_offset(int stream);

// Leaves the stream's offset at `offset`, where reading would have left it.
void os_set_offset(int stream, std::int64_t offset);

// Room for the system's handle of a thread, and what it runs.  The handle's
// type is the system's own (an integer on some, a pointer or a structure on
// others), so it is kept as bytes that only os_posix.cpp or os_windows.cpp
// read and write.
constexpr std::size_t os_thread_handle_bytes = 16;
struct OsThread {
    alignas(8) unsigned char handle[os_thread_handle_bytes];
    void (*run)(void* argument);
    void* argument;
};

// Starts `thread.run(thread.argument)` on a new thread with a stack of
// 1 MiB; `thread` must stay where it is until it is joined.  False, with
// nothing started, when the system refuses a thread.  Nothing here throws.
bool os_start_thread(OsThread& thread);

// Waits for a thread that os_start_thread started to end.
void os_join_thread(OsThread& thread);

// How many processors this process may run on: those of its affinity where
// the system keeps one, else those online; at least 1.
unsigned os_allowed_processors();

// How many processors' worth of CPU time the system allows this process
// (a control group's quota, rounded up), or 0 when it sets no limit.
unsigned os_cpu_quota();

// Closes the stream: 0, or the system's error number.
int os_close(int stream);

// True when `error` says the stream was never open.
bool os_is_not_open(int error);

// True when `error` says the reader of the stream has gone away.
bool os_is_broken_pipe(int error);

// Ends the process the way a filter ends when its reader has gone away.
[[noreturn]] void os_end_for_broken_pipe();

// The system's text for an error number.
std::string_view os_error_text(int error);
