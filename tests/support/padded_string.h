// A string stored with padding behind it, for tests and tools: zeros, or
// `fill` to check that the bytes behind a text never count as part of it.
#pragma once

#include "streams/padded_text.h"

#include <string>
#include <string_view>

class PaddedString {
  public:
    explicit PaddedString(std::string_view text, char fill = '\0') : bytes_(text) {
        bytes_.append(text_padding, fill);
    }

    PaddedText text() const {
        return PaddedText::within(bytes_, bytes_.size() - text_padding);
    }

  private:
    std::string bytes_;
};
