// The padded-text promise is carried by the type: only padded storage makes
// one, and every part of one is one.
#include "streams/padded_text.h"

#include "support/padded_string.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

static_assert(!std::is_constructible_v<PaddedText, const char*>);
static_assert(!std::is_constructible_v<PaddedText, const char*, std::size_t>);
static_assert(!std::is_constructible_v<PaddedText, std::string_view>);
static_assert(!std::is_convertible_v<std::string_view, PaddedText>);

TEST(PaddedText, PartsViewTheSameBytes) {
    const PaddedString text("path,name\n", ',');
    const PaddedText whole = text.text();
    EXPECT_EQ(whole.view(), "path,name\n");
    EXPECT_EQ(whole.part(5, 4).view(), "name");
    EXPECT_EQ(whole.part(5, 4).data(), whole.data() + 5);
    EXPECT_EQ(whole.part(0, 0).size(), 0u);
    // The padding follows the text.
    EXPECT_EQ(std::string_view(whole.data() + whole.size(), text_padding),
              std::string(text_padding, ','));
}

TEST(PaddedText, EmptyTextIsPaddedToo) {
    const PaddedText empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(std::string_view(empty.data(), text_padding), std::string(text_padding, '\0'));
}

} // namespace
