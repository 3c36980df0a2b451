// What the terminal is asked to show, chosen from the environment; and the
// shape of a cell from what the terminal reports.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "backends/terminal/terminal_settings.h"

namespace {
// One row per environment, with the settings expected from it; the description is printed beside
// any failed expectation so the row can be found.
struct Choice {
    const char* description;
    TerminalEnvironment environment;  // TERM, COLORTERM, NO_COLOR, locale
    // The --cells value, or empty when the option is not given; every row that gives it expects no
    // question to the terminal.
    std::optional<std::string_view> cells;
    std::string_view cellMode;     // for text, and the picture without pixels
    std::string_view pixelMode;    // named by --cells, or "" (none, or asked for)
    bool asks;                     // the terminal is asked whether it shows pixels
    ColourDepth depth;
};

// Rows without --cells pick text cells from TERM and the locale: braille when the locale ends in
// UTF-8 or utf8, blocks on the UTF-8 Linux console, ascii otherwise. A kitty or sixel --cells
// still leaves text to that same choice.
const Choice choices[] = {
    {"xterm in a UTF-8 locale", {"xterm", "", "", "en_GB.UTF-8"}, {}, "braille", "", true, ColourDepth::ansi16},
    {"locale spelt utf8", {"xterm", "", "", "C.utf8"}, {}, "braille", "", true, ColourDepth::ansi16},
    {"C locale: no UTF-8", {"xterm", "", "", "C"}, {}, "ascii", "", true, ColourDepth::ansi16},
    {"no locale at all", {"xterm", "", "", ""}, {}, "ascii", "", true, ColourDepth::ansi16},
    {"Latin-1 locale", {"xterm", "", "", "de_DE.ISO-8859-1"}, {}, "ascii", "", true, ColourDepth::ansi16},
    {"Linux console: no braille, no pixels", {"linux", "", "", "C.UTF-8"}, {}, "blocks", "", false, ColourDepth::ansi16},
    {"Linux console in C locale", {"linux", "", "", "POSIX"}, {}, "ascii", "", false, ColourDepth::ansi16},
    {"256 colours", {"xterm-256color", "", "", "C.UTF-8"}, {}, "braille", "", true, ColourDepth::ansi256},
    {"tmux, 256 colours", {"tmux-256color", "", "", "C.UTF-8"}, {}, "braille", "", true, ColourDepth::ansi256},
    {"24-bit", {"xterm-256color", "truecolor", "", "C.UTF-8"}, {}, "braille", "", true, ColourDepth::trueColour},
    {"24-bit, other spelling", {"xterm", "24bit", "", "C.UTF-8"}, {}, "braille", "", true, ColourDepth::trueColour},
    {"NO_COLOR wins", {"xterm-256color", "truecolor", "1", "C.UTF-8"}, {}, "braille", "", true, ColourDepth::none},
    {"--cells overrides the locale", {"xterm", "", "", "C"}, "braille", "braille", "", false, ColourDepth::ansi16},
    {"--cells overrides the console", {"linux", "", "", "C.UTF-8"}, "ascii", "ascii", "", false, ColourDepth::ansi16},
    {"--cells kitty: text as the locale says", {"xterm", "", "", "C"}, "kitty", "ascii", "kitty", false,
     ColourDepth::ansi16},
    {"--cells sixel", {"xterm", "", "", "C.UTF-8"}, "sixel", "braille", "sixel", false, ColourDepth::ansi16},
    {"--cells sixel on the console", {"linux", "", "", "C.UTF-8"}, "sixel", "blocks", "sixel", false,
     ColourDepth::ansi16},
};

TEST(TerminalSettings, ChosenFromWhatTheTerminalCanShow) {
    for (const Choice& choice : choices) {
        // Each row runs on its own, so no state is carried from one row to the next.
        const Result<TerminalSettings> result = chooseTerminalSettings(choice.environment, choice.cells);
        // A failure stops the whole loop at that row, since the rows below would read settings
        // that do not exist.
        ASSERT_FALSE(failureOf(result)) << choice.description;
        const TerminalSettings& settings = std::get<TerminalSettings>(result);
        EXPECT_EQ(settings.cells->name, choice.cellMode) << choice.description;
        EXPECT_NE(settings.cells->cells, nullptr) << choice.description;
        // A missing pixel mode is compared as the empty string, so rows write "" for none.
        EXPECT_EQ(settings.pixels ? settings.pixels->name : "", choice.pixelMode) << choice.description;
        EXPECT_EQ(settings.askForPixels, choice.asks) << choice.description;
        EXPECT_EQ(settings.depth, choice.depth) << choice.description;
    }
}

TEST(TerminalSettings, RefusesTheDumbTerminalAndUnknownModes) {
    // TERM=dumb is refused even with a UTF-8 locale, and the message must name it.
    const Result<TerminalSettings> dumb = chooseTerminalSettings({"dumb", "", "", "C.UTF-8"}, std::nullopt);
    ASSERT_TRUE(failureOf(dumb));
    EXPECT_NE(failureOf(dumb)->message.find("TERM=dumb"), std::string::npos);
    // Giving --cells does not get round the refusal.
    EXPECT_TRUE(failureOf(chooseTerminalSettings({"dumb", "", "", "C"}, "ascii")));

    // The mode carries an escape sequence, and the message must show it with the control byte
    // printed as '?'.
    const Result<TerminalSettings> unknown = chooseTerminalSettings({"xterm", "", "", "C"}, "sixels\x1b[2J");
    ASSERT_TRUE(failureOf(unknown));
    EXPECT_EQ(failureOf(unknown)->message,
              "option --cells needs kitty, sixel, braille, blocks or ascii, not 'sixels?[2J' (see --help)");
}

// A shape is a cell's width and height in lowest terms: 604/100 by 524/40 is 6.04 by 13.1, which
// is 604 to 1310, or 302 to 655.
TEST(TerminalSettings, CellShapeFromTheWindowOrAReply) {
    // xterm: 100x40 cells of 6x13 and a border of 2 pixels: 6.04 by 13.1.
    EXPECT_EQ(cellShapeOfWindow({100, 40}, 604, 524), (CellShape{302, 655}));
    EXPECT_EQ(cellShapeOfWindow({100, 40}, 900, 720), (CellShape{1, 2}));  // kitty, 9x18
    // A window size of zero gives no shape.
    EXPECT_EQ(cellShapeOfWindow({80, 24}, 0, 0), std::nullopt);           // tmux, the console
    // 1600/80 by 240/24 is 20 by 10, wider than tall, which is refused.
    EXPECT_EQ(cellShapeOfWindow({80, 24}, 1600, 240), std::nullopt);       // wider than tall

    // Builds a reply with '[' and no private marker, ending in 't' unless told otherwise.
    const auto reply = [](std::string body, char final = 't') { return TerminalReply{'[', 0, std::move(body), final}; };
    // Fields are kind, height, width: 9 by 18 reduces to 1 to 2.
    EXPECT_EQ(cellShapeOfReply(reply("6;18;9")), (CellShape{1, 2}));
    // 10 by 22 reduces to 5 to 11.
    EXPECT_EQ(cellShapeOfReply(reply("6;22;10")), (CellShape{5, 11}));
    EXPECT_EQ(cellShapeOfReply(reply("4;720;900")), std::nullopt);  // the window, not a cell
    // The reply needs exactly three fields.
    EXPECT_EQ(cellShapeOfReply(reply("6;18")), std::nullopt);
    EXPECT_EQ(cellShapeOfReply(reply("6;18;9;1")), std::nullopt);
    EXPECT_EQ(cellShapeOfReply(reply("6;0;0")), std::nullopt);
    // Only a reply ending in 't' is read.
    EXPECT_EQ(cellShapeOfReply(reply("6;18;9", 'c')), std::nullopt);
    // A '?' marker makes the reply some other kind, so it is not read.
    EXPECT_EQ(cellShapeOfReply(TerminalReply{'[', '?', "6;18;9", 't'}), std::nullopt);
}
}  // namespace
