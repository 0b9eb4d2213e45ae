// The operating system's side of the standard streams: raw reads and writes
// on the streams 0, 1 and 2, and what differs between platforms.  One
// implementation per platform: os_posix.cpp and os_windows.cpp.
#pragma once

#include <cstddef>
#include <string_view>

// Whether the platform's text streams end a line with CR LF on output.
#ifdef _WIN32
constexpr bool os_crlf_line_ends = true;
#else
constexpr bool os_crlf_line_ends = false;
#endif

// Puts the standard streams in binary mode and arranges that a write to a
// closed pipe fails with an error rather than ending the process.
void os_prepare_streams();

// True when the stream is a terminal (on Windows: any character device).
bool os_is_terminal(int stream);

// A ReadFunction over the stream whose number `source` points to.  A stream
// that is not ready (left non-blocking by the parent) is waited for.
long os_read(void* source, char* buffer, std::size_t size, int* error);

// A WriteFunction over the stream whose number `sink` points to; waits for
// a stream that is not ready, as os_read does.
bool os_write(void* sink, const char* data, std::size_t size, int* error);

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
