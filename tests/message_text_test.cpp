// Names and tokens as messages show them: printable, one line, cut with
// their two ends kept.
#include <gtest/gtest.h>

#include <string>

#include "platform/failure.h"

namespace {
// text may hold any bytes, embedded escapes and broken UTF-8 included; shown is what the message
// must contain instead.
struct ShownCase {
    const char* description;
    std::string text;
    std::string shown;
};

// A well-formed character that does not print becomes a single '?', however many bytes it takes,
// as the C1 and zero-width rows show. A byte sequence that is not valid UTF-8 becomes one '?' per
// byte: the overlong slash gives two, the surrogate three.
TEST(ShownInMessage, ReplacesWhatDoesNotPrintAndKeepsWhatDoes) {
    const ShownCase cases[] = {
        {"plain ASCII with spaces", "my frame 1.png", "my frame 1.png"},
        {"controls: escape, newline, carriage return, DEL", "a\x1b[2Jb\nc\rd\x7f", "a?[2Jb?c?d?"},
        {"Latin and CJK UTF-8 kept", "caf\xc3\xa9-\xe6\x97\xa5.png", "caf\xc3\xa9-\xe6\x97\xa5.png"},
        {"a C1 control (U+009B, a one-character CSI)", "a\xc2\x9b" "2Jb", "a?2Jb"},
        {"right-to-left override and zero-width space", "a\xe2\x80\xae" "b\xe2\x80\x8b" "c", "a?b?c"},
        {"a lone continuation byte and a cut-off sequence", "a\x80" "b\xe6\x97", "a?b??"},
        {"an overlong slash and a surrogate", "a\xc0\xaf" "b\xed\xa0\x80" "c", "a??b???c"},
    };
    for (const ShownCase& row : cases) EXPECT_EQ(shownInMessage(row.text), row.shown) << row.description;
}

// 100 two-byte characters plus the two ends make the text far longer than shownTextLength
// characters, so it must be cut.
TEST(ShownInMessage, CutsLongTextInTheMiddleOnWholeCharacters) {
    std::string text = "start-";
    for (int i = 0; i < 100; ++i) text += "\xc3\xa9";  // é, two bytes
    text += "-end.png";
    const std::string shown = shownInMessage(text);
    EXPECT_TRUE(shown.starts_with("start-\xc3\xa9")) << shown;
    EXPECT_TRUE(shown.ends_with("\xc3\xa9-end.png")) << shown;
    EXPECT_NE(shown.find("..."), std::string::npos);
    EXPECT_EQ(shown.find('?'), std::string::npos) << "no character split by the cut";
    // shownTextLength characters: the two-byte ones count once.
    std::size_t characters = 0;
    // Counts characters by skipping UTF-8 continuation bytes (top bits 10), so each two-byte é
    // counts once.
    for (const char c : shown) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_EQ(characters, shownTextLength);
    // Text of exactly shownTextLength characters is shown whole, with no cut.
    EXPECT_EQ(shownInMessage(std::string(shownTextLength, 'x')), std::string(shownTextLength, 'x'));
}
}  // namespace
