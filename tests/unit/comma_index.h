// Comma bits for a text that does not come from the reader, made on the spot
// with a kernel: what the reader's index gives a record, for tests of the
// field cutter and of the bit searches.
#pragma once

#include "streams/byte_scan.h"
#include "streams/check.h"

// The comma bits of a padded text of at most `Bytes` bytes.
template <std::size_t Bytes, MatchKernel match = match_64> class CommaIndex {
  public:
    explicit CommaIndex(PaddedText text) {
        CATPATH_CHECK(text.size() <= Bytes);
        for (std::size_t at = 0; at < text.size(); at += piece_bytes)
            words_[at / piece_bytes] = match(text.data() + at, ',');
    }
    CommaBits bits() const {
        return {words_, 0};
    }

  private:
    std::uint64_t words_[index_words(Bytes) + 1] = {};
};
