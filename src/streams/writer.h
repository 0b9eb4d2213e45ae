// A buffered writer over a write function.
//
// Texts are gathered in one block and written out when the block is full;
// in call-by-call mode (a terminal) every call is written out at once.  With
// CR LF line ends every line feed in a text is written as CR LF.  The first
// failed write is kept as the writer's error; from then on nothing more is
// written, and deciding what the failure means is the caller's business.
#pragma once

#include "padded_text.h"

#include <cstddef>
#include <string_view>

// Writes all `size` bytes of `data`; false with `*error` set when that fails.
using WriteFunction = bool (*)(void* sink, const char* data, std::size_t size, int* error);

enum class LineEnd { lf, crlf };
enum class Flush { at_block_end, every_call };

class Writer {
  public:
    Writer() = default;
    Writer(WriteFunction write_function, void* sink, char* block, std::size_t capacity,
           LineEnd line_end, Flush when);

    // Writes the texts one after another, as one call.
    void write(std::string_view first, std::string_view second = {}, std::string_view third = {});

    // Writes `first`, `second` and a line end, as one call.
    void write_line(PaddedText first, PaddedText second);

    // True when lines may be gathered without a write of their own: LF line
    // ends, and a flush only when the block is full.
    bool gathers_lines() const {
        return !crlf_ && !every_call_;
    }

    // Gathers `first`, `second` and a line feed when that needs neither a
    // write nor a translation (see gathers_lines); otherwise does nothing and
    // returns false.
    bool gather_line(PaddedText first, PaddedText second);

    // Writes out what is gathered.
    void flush();

    // The system's error number of the first failed write, 0 if none.
    int error() const {
        return error_;
    }

  private:
    void append(const char* data, std::size_t size);
    void put(std::string_view text);
    void end_call();

    WriteFunction write_ = nullptr;
    void* sink_ = nullptr;
    char* block_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    bool crlf_ = false;
    bool every_call_ = false;
    int error_ = 0;
};
