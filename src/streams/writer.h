// A buffered writer over a write function.
//
// Texts are gathered in one block and written out when the block is full;
// in call-by-call mode (a terminal) every call is written out at once.  With
// CR LF line breaks every line feed in a text is written as CR LF.  The first
// failed write is kept as the writer's error; from then on nothing more is
// written, and deciding what the failure means is the caller's business.
#pragma once

#include "padded_text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Writes all `size` bytes of `data`; false with `*error` set when that fails.
using WriteFunction = bool (*)(void* sink, const char* data, std::size_t size, int* error);

enum class LineBreak { lf, crlf };

enum class Flush { at_block_end, every_call };

class Writer {
  public:
    Writer() = default;
    Writer(WriteFunction write_function, void* sink, char* block, std::size_t capacity,
           LineBreak line_break, Flush when);

    // Writes the texts one after another, as one call.
    void write(std::string_view head, std::string_view body = {}, std::string_view tail = {});

    class Fill;

    // Writes `head`, `body` and, when `line_break` is set, a line break, as one
    // call.  Returns false once the writer has kept an error.  See Fill.
    template <class Copy = PlainCopy>
    bool write_padded(PaddedText head, PaddedText body, bool line_break);

    // Writes `path`, `name` and a line break, as one call; see write_padded.
    template <class Copy = PlainCopy> bool write_line(PaddedText path, PaddedText name) {
        return write_padded<Copy>(path, name, true);
    }

    // Writes out what is gathered.
    void flush();

    // What is gathered and not yet written.
    std::string_view gathered() const {
        return {block_, used_};
    }

    // Lines are copied into the block (Fill): LF line breaks, written out
    // only at block ends, and no error kept.
    bool copies_lines() const {
        return line_room_ != 0;
    }

    // The system's error number of the first failed write, 0 if none.
    int error() const {
        return error_;
    }

  private:
    static constexpr std::size_t copy_step = stripe_bytes / 2;
    static constexpr char line_feed = '\n';

    // A line as the writer writes it: its texts (a head and a body, or one
    // text) one after another, then a line feed when it has a line break.
    // The one statement of a line, for the copy into the block and for the
    // writer's own write: `out` takes each text (`out.text`), then whether
    // the line break follows (`out.line_break`).
    template <class Out, class... Texts>
    static void lay_out_line(Out& out, bool line_break, Texts... texts) {
        (out.text(texts), ...);
        out.line_break(line_break);
    }

    // The bytes a line takes in the block.
    template <class... Texts> static std::size_t line_size(bool line_break, Texts... texts) {
        struct Count {
            std::size_t bytes = 0;
            void text(PaddedText t) {
                bytes += t.size();
            }
            void line_break(bool ends) {
                bytes += ends;
            }
        } count;
        lay_out_line(count, line_break, texts...);
        return count.bytes;
    }

    // Copies `text` in steps: it reads up to copy_step bytes past the text
    // (the first step is taken even for an empty one) and writes as far past
    // `to + size`.  Most paths and file names take one or two steps.
    template <class Copy> static void copy_in_steps(char* to, PaddedText text) {
        static_assert(copy_step == 32);
        Copy::copy_32(to, text.data());
        for (std::size_t i = copy_step; i < text.size(); i += copy_step)
            Copy::copy_32(to + i, text.data() + i);
    }

    bool write_padded_slowly(PaddedText head, PaddedText body, bool line_break);

    void write_out(const char* data, std::size_t size);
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
    // How far lines may be copied into the block: its capacity with LF line
    // ends, written out only at block ends, and no error kept; else 0.
    std::size_t line_room_ = 0;
    int error_ = 0;
};

// Padded texts written into a writer's block, one call after another, while
// the fill holds the writer's place (in a register, for a loop over many
// lines); the writer has it back when the fill ends.  Write nothing else to
// the writer meanwhile.  Texts that need neither a write nor a translation
// are copied into the block in steps of half a stripe, which their padding
// allows; each copy may write up to a step past its text, so the block
// keeps room for two.  Any other goes to the writer's own write.
class Writer::Fill {
  public:
    explicit Fill(Writer& writer) : writer_(writer) {
        take_place();
    }
    Fill(const Fill&) = delete;
    Fill& operator=(const Fill&) = delete;
    ~Fill() {
        give_place();
    }

    // Where the next line goes, and the address no line's end may pass:
    // the end of the writer's room for lines less the two steps a copy may
    // write past a line, or one before `at` when not even an empty line
    // fits.  A loop over many lines may borrow it (place), copy lines into
    // the block through it with no call, and put it back before the fill
    // writes again.
    struct Place {
        char* at = nullptr;
        std::uintptr_t limit = 0;

        // The line of `texts` (a head and a body, or one text), as Fill's,
        // but only into the block, when it has room: false, with nothing
        // written, when it has not.
        template <class Copy, class... Texts> bool write_texts(bool line_break, Texts... texts) {
            const std::size_t total = line_size(line_break, texts...);
            if (reinterpret_cast<std::uintptr_t>(at) + total > limit)
                return false;
            struct CopyIntoBlock {
                char* at;
                void text(PaddedText t) {
                    copy_in_steps<Copy>(at, t);
                    at += t.size();
                }
                void line_break(bool) {
                    *at = line_feed; // counted only with a line break
                }
            } copy{at};
            lay_out_line(copy, line_break, texts...);
            at += total;
            return true;
        }
    };

    Place& place() {
        return place_;
    }

    // As Writer::write_padded.
    template <class Copy = PlainCopy>
    bool write_padded(PaddedText head, PaddedText body, bool line_break) {
        return write_texts<Copy>(line_break, head, body);
    }

    // As Writer::write_line.
    template <class Copy = PlainCopy> bool write_line(PaddedText path, PaddedText name) {
        return write_texts<Copy>(true, path, name);
    }

    // Writes `text` and a line break, as one call: as write_line with an
    // empty name, with no copy of it.
    template <class Copy = PlainCopy> bool write_line(PaddedText text) {
        return write_texts<Copy>(true, text);
    }

    // The line of `texts` (a head and a body, or one text): into the block
    // when it has room, else through the writer's own write.
    template <class Copy, class... Texts> bool write_texts(bool line_break, Texts... texts) {
        if (place_.write_texts<Copy>(line_break, texts...))
            return true;
        give_place();
        const bool written = write_slowly(line_break, texts...);
        take_place();
        return written;
    }

  private:
    // A line the block has no room for, or that needs a write or a
    // translation: the writer's own write (a line of one text has an empty
    // body there).
    bool write_slowly(bool line_break, PaddedText head, PaddedText body = PaddedText()) {
        return writer_.write_padded_slowly(head, body, line_break);
    }

    void take_place() {
        place_.at = writer_.block_ + writer_.used_;
        const auto at = reinterpret_cast<std::uintptr_t>(place_.at);
        const std::size_t room = writer_.line_room_, reach = writer_.used_ + 2 * copy_step;
        place_.limit = room >= reach ? at + (room - reach) : at - 1;
    }

    void give_place() {
        writer_.used_ = static_cast<std::size_t>(place_.at - writer_.block_);
    }

    Writer& writer_;
    Place place_;
};

template <class Copy> bool Writer::write_padded(PaddedText head, PaddedText body, bool line_break) {
    return Fill(*this).write_padded<Copy>(head, body, line_break);
}
