// The leads of pieces, shared by the two readers that read them.
#include "piece_leads.h"

#include <algorithm>
#include <cstring>

PieceLeads::PieceLeads(char* bytes, std::size_t places, std::size_t place_bytes)
    : bytes_(bytes), place_count_(std::min(places, max_places)), place_bytes_(place_bytes) {}

// Takes the place of `piece` for its bytes: false when it holds bytes of
// another piece not yet all taken.
bool PieceLeads::take_place(PieceNumber piece) {
    Place& place = places_[piece % place_count_];
    if (place.piece != piece && place.piece != no_piece) {
        const Note& holder = note_of(place.piece);
        if (holder.piece == place.piece && holder.kept)
            return false;
    }
    place = {piece, 0};
    return true;
}

void PieceLeads::free_place(PieceNumber piece) {
    Place& place = places_[piece % place_count_];
    if (place.piece == piece)
        place = {};
}

// Gives `note` to another lead: whoever waits for the one it held stops,
// and the bytes kept of that one are no longer taken.
void PieceLeads::claim(Note& note, const Note& claimed) {
    const bool waited_for = note.reading != Reading::done;
    if (note.kept)
        free_place(note.piece);
    note = claimed;
    if (waited_for)
        changed_.notify_all();
}

PieceLeads::Start PieceLeads::start(PieceNumber piece, std::int64_t split) {
    if (place_count_ == 0)
        return {};
    std::unique_lock lock(mutex_);
    Note& note = note_of(piece);
    changed_.wait(lock, [&] { return note.piece != piece || note.reading != Reading::before; });
    if (note.piece == piece)
        return {.told = true, .whole = note.whole, .length = note.length};
    if (!take_place(piece))
        return {};
    claim(note, {.piece = piece, .reading = Reading::own, .split = split, .kept = true});
    return {.keeps = true};
}

void PieceLeads::keep(PieceNumber piece, std::int64_t at, const char* bytes, std::size_t count) {
    if (place_count_ == 0)
        return;
    std::lock_guard lock(mutex_);
    const Note& note = note_of(piece);
    Place& place = places_[piece % place_count_];
    if (note.piece != piece || note.reading != Reading::own || place.piece != piece ||
        at != static_cast<std::int64_t>(place.length))
        return;
    const std::size_t kept = std::min(count, place_bytes_ - place.length);
    std::memcpy(place_bytes(piece) + place.length, bytes, kept);
    place.length += kept;
}

void PieceLeads::finish(PieceNumber piece) {
    if (place_count_ == 0)
        return;
    std::lock_guard lock(mutex_);
    Note& note = note_of(piece);
    if (note.piece != piece || note.reading != Reading::own)
        return;
    note.reading = Reading::done;
    if (places_[piece % place_count_].length == 0) {
        free_place(piece);
        note.kept = false;
    }
    changed_.notify_all();
}

std::size_t PieceLeads::take(PieceNumber reader, PieceNumber piece, std::int64_t split,
                             std::int64_t at, char* buffer, std::size_t size) {
    if (place_count_ == 0)
        return 0;
    std::unique_lock lock(mutex_);
    Note& note = note_of(piece);
    changed_.wait(lock, [&] { return note.piece != piece || note.reading != Reading::own; });
    if (note.piece != piece) {
        // The lead's own reader has not started, or another piece has the
        // note: the reader before reads the lead for both.
        if (reader < piece && at == 0)
            claim(note,
                  {.piece = piece, .reading = Reading::before, .reader = reader, .split = split});
        return 0;
    }
    const Place& place = places_[piece % place_count_];
    const std::int64_t from = at - note.kept_at;
    if (note.reading != Reading::done || !note.kept || place.piece != piece || from < 0)
        return 0;
    if (note.ahead)
        return take_ahead(note, reader < piece, from, buffer, size);
    if (from >= static_cast<std::int64_t>(place.length))
        return 0;
    const auto skip = static_cast<std::size_t>(from);
    const std::size_t n = std::min(size, place.length - skip);
    std::memcpy(buffer, place_bytes(piece) + skip, n);
    if (skip + n == place.length) {
        free_place(piece);
        note.kept = false;
    }
    return n;
}

// Takes from a place read ahead: the reader before (`lead`) takes up to the
// lead's end, the piece's own reader from there on; the place is free once
// both parts are taken.
std::size_t PieceLeads::take_ahead(Note& note, bool lead, std::int64_t from, char* buffer,
                                   std::size_t size) {
    const std::size_t kept = places_[note.piece % place_count_].length;
    const auto lead_end = static_cast<std::size_t>(note.length);
    const std::size_t part_end = lead ? lead_end : kept;
    const auto skip = static_cast<std::size_t>(from);
    std::size_t n = 0;
    if (skip < part_end && (lead || skip >= lead_end)) {
        n = std::min(size, part_end - skip);
        std::memcpy(buffer, place_bytes(note.piece) + skip, n);
    }
    if (skip + n >= part_end)
        (lead ? note.lead_taken : note.rest_taken) = true;
    if (note.lead_taken && note.rest_taken) {
        free_place(note.piece);
        note.kept = false;
    }
    return n;
}

char* PieceLeads::place_ahead(PieceNumber reader, PieceNumber piece) {
    if (place_count_ == 0)
        return nullptr;
    std::lock_guard lock(mutex_);
    Note& note = note_of(piece);
    if (note.piece != piece || note.reading != Reading::before || note.reader != reader ||
        !take_place(piece))
        return nullptr;
    note.kept = true; // the place is held while the lead is read into it
    return place_bytes(piece);
}

void PieceLeads::read_ahead(PieceNumber piece, std::size_t count, std::size_t length, bool whole) {
    std::lock_guard lock(mutex_);
    Note& note = note_of(piece);
    if (note.piece != piece || note.reading != Reading::before)
        return;
    if (count == 0) {
        free_place(piece);
        note.kept = false;
        return;
    }
    places_[piece % place_count_].length = count;
    note.reading = Reading::done;
    note.whole = whole;
    note.length = static_cast<std::int64_t>(length);
    note.kept_at = 0;
    note.ahead = true;
    note.lead_taken = false;
    // Past a lead that holds no line start, nothing is the piece's own.
    note.rest_taken = !whole || count == length;
    changed_.notify_all();
}

void PieceLeads::passed(PieceNumber reader, std::int64_t to, bool line_start, bool last,
                        const char* beyond, std::size_t count) {
    if (place_count_ == 0)
        return;
    std::lock_guard lock(mutex_);
    bool told = false;
    for (Note& note : notes_) {
        if (note.reading != Reading::before || note.reader != reader)
            continue;
        std::int64_t length = std::max<std::int64_t>(to - note.split, 0);
        const auto piece_bytes = static_cast<std::int64_t>(place_bytes_);
        if (line_start)
            note.whole = true;
        else if (length >= piece_bytes)
            length = piece_bytes; // no line start in a piece's worth: an empty piece
        else if (!last)
            continue;
        note.length = length;
        note.reading = Reading::done;
        told = true;
        // The bytes read past the lead's end are the piece's own first.
        if (line_start && length < piece_bytes && count > 0 && take_place(note.piece)) {
            Place& place = places_[note.piece % place_count_];
            place.length = std::min(count, place_bytes_);
            std::memcpy(place_bytes(note.piece), beyond, place.length);
            note.kept = true;
            note.kept_at = length;
        }
    }
    if (told)
        changed_.notify_all();
}
