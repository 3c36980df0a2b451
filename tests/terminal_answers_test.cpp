// What the terminal's answers to the start-up questions say: the replies
// real terminals gave here, and answers that must not count.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "backends/terminal/terminal_answers.h"

namespace {
// The bytes as one reply, through the decoder the back end uses.
TerminalReply replyOf(std::string_view bytes) {
    // decodeInput splits the bytes into keys and terminal replies; each case must come out as
    // exactly one reply and no keys, or the case is reported with its bytes.
    KeyDecoder decoder;
    DecodedInput input;
    decodeInput(decoder, bytes, input);
    EXPECT_TRUE(input.keys.empty()) << bytes;
    EXPECT_EQ(input.replies.size(), 1u) << bytes;
    // With no reply decoded, an empty reply is returned so takeAnswer still runs and the case
    // fails through its expectations instead of indexing an empty vector.
    return input.replies.empty() ? TerminalReply{} : input.replies[0];
}

TEST(TerminalAnswers, ReadsWhatTerminalsAnswer) {
    const struct {
        const char* description;
        std::string_view bytes;
        bool answers;
        TerminalAnswers expected;  // kitty, DA1 came, sixel, cell, window, largest sixel
    } cases[] = {
        {"kitty: graphics OK", "\x1b_Gi=7913;OK\x1b\\", true, {true, false, false, {}, {}, {}}},
        {"graphics OK, keys in another order", "\x1b_Gp=1,i=7913;OK\x1b\\", true, {true, false, false, {}, {}, {}}},
        {"graphics refused", "\x1b_Gi=7913;EINVAL:unsupported format\x1b\\", false, {}},
        {"graphics OK for another image", "\x1b_Gi=79130;OK\x1b\\", false, {}},
        {"kitty's device attributes", "\x1b[?62;c", true, {false, true, false, {}, {}, {}}},
        {"xterm -ti vt340: sixel", "\x1b[?63;1;2;4;6;9;15;16;22;28c", true, {false, true, true, {}, {}, {}}},
        {"mlterm: sixel", "\x1b[?63;1;2;3;4;6;7;15;18;22;29c", true, {false, true, true, {}, {}, {}}},
        {"xterm as itself: no sixel", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", true, {false, true, false, {}, {}, {}}},
        {"a VT132's class 4 is not sixel", "\x1b[?4;6c", true, {false, true, false, {}, {}, {}}},
        {"secondary attributes are not the answer", "\x1b[>41;380;0c", false, {}},
        {"a cell of 9x18", "\x1b[6;18;9t", true, {false, false, false, {9, 18}, {}, {}}},
        {"the window, 1350x1008", "\x1b[4;1008;1350t", true, {false, false, false, {}, {1350, 1008}, {}}},
        {"a cell of no size", "\x1b[6;0;0t", false, {}},
        {"xterm takes sixel up to 1000x1000", "\x1b[?2;0;1000;1000S", true, {false, false, false, {}, {}, {1000, 1000}}},
        {"colour registers are not a size", "\x1b[?1;0;1024S", false, {}},
        {"a failed size question", "\x1b[?2;3;0;0S", false, {}},
        {"a cursor position", "\x1b[12;40R", false, {}},
        {"a title", "\x1b]l title\x1b\\", false, {}},
    };
    // Every field of `taken` is compared, so a reply that does not count must also leave all of
    // TerminalAnswers at its defaults.
    for (const auto& [description, bytes, answers, expected] : cases) {
        TerminalAnswers taken;
        // takeAnswer's result says whether the reply counted as an answer; the fields it set are
        // then checked one by one.
        EXPECT_EQ(takeAnswer(replyOf(bytes), taken), answers) << description;
        EXPECT_EQ(taken.kittyGraphics, expected.kittyGraphics) << description;
        EXPECT_EQ(taken.attributesCame, expected.attributesCame) << description;
        EXPECT_EQ(taken.sixel, expected.sixel) << description;
        EXPECT_EQ(taken.cell, expected.cell) << description;
        EXPECT_EQ(taken.window, expected.window) << description;
        EXPECT_EQ(taken.largestSixel, expected.largestSixel) << description;
    }
}

// pixelProtocolOf is expected to give kitty whenever kittyGraphics is set, sixel only when sixel
// is set without kitty, and none otherwise.
TEST(TerminalAnswers, ChoosesKittyBeforeSixelAndCellSizeFromWhatIsKnown) {
    EXPECT_EQ(pixelProtocolOf({true, true, true, {}, {}, {}}), PixelProtocol::kitty);  // WezTerm has both
    EXPECT_EQ(pixelProtocolOf({false, true, true, {}, {}, {}}), PixelProtocol::sixel);
    EXPECT_EQ(pixelProtocolOf({false, true, false, {}, {}, {}}), PixelProtocol::none);

    const TerminalAnswers none{};
    // xterm counts its 2-pixel border in: 604x524 for 100x40 cells of 6x13.
    EXPECT_EQ(cellPixelsOf({100, 40}, {604, 524}, none), (PixelSize{6, 13}));
    // 1350 / 150 = 9 and 1008 / 56 = 18, an exact fit.
    EXPECT_EQ(cellPixelsOf({150, 56}, {1350, 1008}, none), (PixelSize{9, 18}));
    // A window of 0x0 pixels gives no cell size, so the result stays the default.
    EXPECT_EQ(cellPixelsOf({80, 24}, {0, 0}, none), PixelSize{});          // tmux
    // 1600 / 80 = 20 and 240 / 24 = 10 would be a cell twice as wide as tall, and the expectation
    // is that it is refused.
    EXPECT_EQ(cellPixelsOf({80, 24}, {1600, 240}, none), PixelSize{});      // no font is that shape
    // With the window unknown, a cell size the terminal reported is used as it stands.
    EXPECT_EQ(cellPixelsOf({80, 24}, {0, 0}, {false, false, false, {10, 19}, {}, {}}), (PixelSize{10, 19}));
    // The reported window gives the cell: 720 / 80 = 9 and 432 / 24 = 18.
    EXPECT_EQ(cellPixelsOf({80, 24}, {0, 0}, {false, false, false, {}, {720, 432}, {}}), (PixelSize{9, 18}));
}
}  // namespace
