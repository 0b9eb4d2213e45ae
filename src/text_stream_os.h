// The operating system's side of the text streams: raw reads and writes on
// the standard streams 0, 1 and 2, and what differs between platforms.
#pragma once

#include <cstddef>
#include <string_view>

#ifdef _WIN32
constexpr std::string_view os_line_end = "\r\n";
#else
constexpr std::string_view os_line_end = "\n";
#endif

// Puts the standard streams in binary mode and arranges that a write to a
// closed pipe fails with an error rather than ending the process.
void os_prepare_streams();

// True when the stream is a terminal (on Windows: any character device).
bool os_is_terminal(int stream);

// A ReadFunction over the stream whose number `source` points to.
long os_read(void* source, char* buffer, std::size_t size, int* error);

// Writes all of `data`; false with `*error` set when a write fails.
bool os_write_all(int stream, const char* data, std::size_t size, int* error);

void os_close(int stream);

// True when `error` says the reader of the stream has gone away.
bool os_is_broken_pipe(int error);

// Ends the process the way a filter ends when its reader has gone away.
[[noreturn]] void os_end_for_broken_pipe();

std::string_view os_error_text(int error);
