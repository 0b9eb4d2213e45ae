// The records of one piece of a file.
#include "piece_reader.h"

#include "streams/aligned_read.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

// The first line start at or after the file's offset `at`, among the
// `count` bytes of `bytes`, read from the offset `from`: at `at` itself
// when a line feed stands just before it, else just past the first line
// feed after it; none when there is none among them.
std::size_t line_start_at_or_after(std::int64_t at, const char* bytes, std::int64_t from,
                                   std::size_t count) {
    const auto look_from = static_cast<std::size_t>(std::max(at - 1, from) - from);
    if (look_from >= count)
        return none;
    const void* line_feed = std::memchr(bytes + look_from, '\n', count - look_from);
    return line_feed ? static_cast<std::size_t>(static_cast<const char*>(line_feed) - bytes) + 1
                     : none;
}

} // namespace

PieceReader::PieceReader(const SplitFile& file, PieceNumber piece, EmptyPieces& empty,
                         PieceLeads& leads, char* buffer, std::size_t size)
    : source_{file, empty, leads, piece, file.start, split_origin(file),
              static_cast<std::int64_t>(file.read_bytes),
              static_cast<std::int64_t>(file.read_alignment), split_point(file, piece),
              piece + 1 < piece_count(file) ? split_point(file, piece + 1) : Source::no_split,
              // Past the first piece, the byte before the split point is read first.
              piece == 0 ? file.start : split_point(file, piece) - 1, piece == 0},
      reader_(Source::read, &source_, file.ctrl_z_ends_input, buffer, size, file.read_alignment) {
    if (piece > 0)
        source_.start_lead();
}

PieceEnd PieceReader::end() const {
    const int error = reader_.read_error();
    const bool ctrl_z = reader_.ended_at_ctrl_z();
    std::int64_t offset = source_.offset;
    if (error != 0)
        offset = source_.pass_read_start(offset);
    else if (ctrl_z)
        offset = source_.pass_read_base(offset - 1) + source_.pass_read_bytes;
    return {ctrl_z || error != 0, error, offset};
}

long PieceReader::Source::read(void* source, char* buffer, std::size_t size, int* error) {
    auto& piece = *static_cast<Source*>(source);
    for (;;) {
        // An empty piece ends at the next split point, its first line start
        // not found: there, or where another reader found it to be empty.
        if (!piece.at_line_start &&
            (piece.offset == piece.next_split || piece.empty.holds(piece.piece))) {
            piece.offset = piece.next_split;
            piece.ended = true;
        }
        if (piece.ended) {
            piece.finish_leads();
            return 0;
        }
        const long n = piece.read_next(buffer, size, error);
        if (n <= 0) {
            piece.ended = true;
            piece.finish_leads();
            return n;
        }
        const std::size_t own = piece.keep_own_bytes(buffer, static_cast<std::size_t>(n));
        if (own > 0 || piece.ended)
            return static_cast<long>(own);
        // Every byte read lies before the piece's first line start.
    }
}

// Reads on from where the reads so far end, within the pass read there.
long PieceReader::Source::read_next(char* buffer, std::size_t size, int* error) {
    const std::int64_t from = offset;
    std::int64_t want =
        std::min(static_cast<std::int64_t>(size), pass_read_base(from) + pass_read_bytes - from);
    if (!at_line_start)
        want = std::min(want, next_split - from); // no further than an empty piece's end
    if (from == split && !at_line_start)
        want = std::min(want, step);
    const std::size_t taken = take_kept(buffer, size, want);
    if (taken > 0) {
        offset += static_cast<std::int64_t>(taken);
        return static_cast<long>(taken);
    }
    // Past the next split point, the reads grow from the alignment: each
    // asks for as much as has been read past it, so that the line across
    // it costs at most twice its length there (or an alignment's worth),
    // not a whole pass read.
    if (from >= next_split)
        want = std::min(want, std::max(step, from - next_split));
    return read_from_file(buffer, size, want, error);
}

// Reads `want` bytes on from where the reads so far end.
long PieceReader::Source::read_from_file(char* buffer, std::size_t size, std::int64_t want,
                                         int* error) {
    const std::int64_t from = offset;
    long got =
        read_at_aligned(split_file.read_at, split_file.file, buffer, size,
                        static_cast<std::size_t>(want), from, split_file.read_alignment, error);
    if (got < 0)
        return got;
    // A short read is not the end: read on until the count is met, or a
    // read finds the end or fails (that one again at the next call).
    while (got > 0 && got < want) {
        const long n = split_file.read_at(split_file.file, buffer + got,
                                          static_cast<std::size_t>(want - got), from + got, error);
        if (n <= 0)
            break;
        got += n;
    }
    offset += got;
    return got;
}

// Copies into `buffer` (`size` bytes) up to `want` bytes kept where the
// reads so far end (PieceLeads): of the lead of a piece after this one,
// read ahead when this reader is the first to come to it, or, for this
// piece, read past its lead by the reader before.  Returns how many: 0
// when the file is to be read.
std::size_t PieceReader::Source::take_kept(char* buffer, std::size_t size, std::int64_t want) {
    if (offset < next_split && !takes_own)
        return 0;
    const auto owner = static_cast<PieceNumber>((offset - origin) /
                                                static_cast<std::int64_t>(split_file.piece_bytes));
    if (owner < piece || owner >= piece_count(split_file))
        return 0;
    const std::int64_t owner_split = split_point(split_file, owner);
    const auto take = [&] {
        return leads.take(piece, owner, owner_split, offset - owner_split, buffer,
                          static_cast<std::size_t>(want));
    };
    std::size_t taken = take();
    if (taken == 0 && owner > piece && offset == owner_split) {
        read_lead_ahead(buffer, size, owner, owner_split);
        taken = take();
    }
    if (owner == piece && taken == 0)
        takes_own = false;
    return taken;
}

// Reads the lead of piece `owner`, which this reader claimed in take_kept,
// into its place ahead of cutting it, and tells the piece's own reader
// where it starts at the pace the device reads, not at the pace this
// reader cuts.  The first read asks for an alignment's worth, where most
// leads end; the rest, for `size` bytes: what they hold past the lead is
// the piece's own, which it takes from the place, so no byte is read
// twice.  `buffer` (`size` bytes) is where each read lands first.
void PieceReader::Source::read_lead_ahead(char* buffer, std::size_t size, PieceNumber owner,
                                          std::int64_t owner_split) {
    char* place = leads.place_ahead(piece, owner);
    if (place == nullptr)
        return;
    const std::size_t place_bytes = split_file.piece_bytes;
    std::size_t count = 0;
    std::size_t read_bytes = split_file.read_alignment;
    while (count < place_bytes) {
        int error = 0;
        const long n = read_at_aligned(split_file.read_at, split_file.file, buffer, size,
                                       std::min({read_bytes, size, place_bytes - count}),
                                       owner_split + static_cast<std::int64_t>(count),
                                       split_file.read_alignment, &error);
        if (n < 0) {
            leads.read_ahead(owner, 0, 0, false); // read as it is cut: it fails there
            return;
        }
        if (n == 0)
            break;
        const auto got = static_cast<std::size_t>(n);
        std::memcpy(place + count, buffer, got);
        const std::size_t line_start = line_start_at_or_after(
            owner_split, buffer, owner_split + static_cast<std::int64_t>(count), got);
        if (line_start != none) {
            leads.read_ahead(owner, count + got, count + line_start, true);
            return;
        }
        count += got;
        read_bytes = size;
    }
    leads.read_ahead(owner, count, count, false);
}

// Of the `count` bytes just read into `buffer`, drops those before the
// piece's first line start and ends the piece at the first line start at
// or after the next split point.  Returns how many are left, moved to the
// front of `buffer`.
std::size_t PieceReader::Source::keep_own_bytes(char* buffer, std::size_t count) {
    const std::int64_t from = offset - static_cast<std::int64_t>(count);
    std::size_t begin = 0;
    if (!at_line_start) {
        begin = line_start_at_or_after(split, buffer, from, count);
        if (begin == none) {
            keep_lead(buffer, from, offset);
            return 0;
        }
        keep_lead(buffer, from, from + static_cast<std::int64_t>(begin));
        leads.finish(piece);
        at_line_start = true;
    }
    std::size_t end = count;
    if (offset >= next_split) {
        const std::size_t line_start = line_start_at_or_after(next_split, buffer, from, count);
        if (line_start != none) {
            end = std::max(line_start, begin);
            ended = true;
            leads.passed(piece, from + static_cast<std::int64_t>(line_start), true, true,
                         buffer + line_start, count - line_start);
        } else {
            tell_empty_pieces();
            leads.passed(piece, offset, false, false);
        }
    }
    if (begin > 0)
        std::memmove(buffer, buffer + begin, end - begin);
    return end - begin;
}

// Keeps what lies past the split point of the bytes from the file's
// offset `from` to `to`, read to `bytes`: they are the piece's lead.
void PieceReader::Source::keep_lead(const char* bytes, std::int64_t from, std::int64_t to) const {
    const std::int64_t at = std::max(from, split);
    if (keeps_lead && to > at)
        leads.keep(piece, at - split, bytes + (at - from), static_cast<std::size_t>(to - at));
}

// The piece's own reader starts on its lead: it keeps it, or starts where
// the reader before found that it ends (or that it holds no line start).
void PieceReader::Source::start_lead() {
    const PieceLeads::Start lead = leads.start(piece, split);
    keeps_lead = lead.keeps;
    if (!lead.told || lead.length == 0)
        return;
    if (split + lead.length >= next_split) {
        offset = next_split; // an empty piece
    } else {
        offset = split + lead.length;
        at_line_start = lead.whole;
        takes_own = lead.whole;
    }
}

// Whatever the reader has not yet told of the leads it reads is all there
// will be.
void PieceReader::Source::finish_leads() const {
    leads.finish(piece);
    leads.passed(piece, offset, false, true);
}

// No line start lies between the next split point and where the reads so
// far end: every piece whose split point and the next both lie in there is
// empty.  The last piece never is: it reads on to the file's end.
void PieceReader::Source::tell_empty_pieces() const {
    const auto passed = static_cast<PieceNumber>((offset - origin) /
                                                 static_cast<std::int64_t>(split_file.piece_bytes));
    const PieceNumber last_with_next = piece_count(split_file) - 1;
    const PieceNumber through = std::min(passed, last_with_next);
    if (through > piece + 1)
        empty.found(piece, through - 1);
}
