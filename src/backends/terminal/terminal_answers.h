// The questions the terminal is asked when it is taken over, and what its
// answers (replies, kept apart from keys by the key decoder) say: whether
// it shows pixels, and how large its cells and window are in pixels.
//
// - kitty graphics: a query image (a=q) that a terminal with the protocol
//   checks and answers "OK" for; others ignore it (it is an APC string).
// - sixel: attribute 4 of the primary device attributes (DA1), which every
//   terminal answers, and answers after everything asked before it: so its
//   answer closes the questions. A terminal that answers nothing within
//   answerTimeout is shown in cells; the intro screen, which is text, shows
//   at once meanwhile.
// - Sizes: CSI 16 t (a cell) and CSI 14 t (the window's text area), asked
//   only where TIOCGWINSZ gives no pixels; and the largest sixel image the
//   terminal takes (XTSMGRAPHICS, CSI ? 2 ; 1 ; 0 S: xterm draws nothing of
//   an image larger than that, by default 1000x1000).
#pragma once

#include <chrono>
#include <string_view>

#include "backends/terminal/key_decoder.h"
#include "backends/terminal/terminal_picture.h"

inline constexpr std::string_view deviceAttributesQuery = "\x1b[c";
inline constexpr std::string_view windowPixelsQuery = "\x1b[14t";
inline constexpr std::string_view largestSixelQuery = "\x1b[?2;1;0S";
// Longer than a local terminal ever takes (under 5 ms here), short enough
// not to be noticed before a picture.
inline constexpr std::chrono::milliseconds answerTimeout{200};

enum class PixelProtocol { none, kitty, sixel };

struct TerminalAnswers {
    bool kittyGraphics = false;     // the graphics query was answered OK
    bool attributesCame = false;    // DA1 has answered: nothing more will
    bool sixel = false;             // DA1 lists attribute 4
    PixelSize cell;                 // CSI 16 t
    PixelSize window;               // CSI 14 t
    PixelSize largestSixel;         // XTSMGRAPHICS
};

// Takes a reply into the answers; returns whether it answered a question.
bool takeAnswer(const TerminalReply& reply, TerminalAnswers& answers);

// What the answers allow, the protocol that shows most first.
PixelProtocol pixelProtocolOf(const TerminalAnswers& answers);

// The size of a cell: from the window's pixels over its cells (a border
// some terminals count in is lost in the division), else from the answers.
PixelSize cellPixelsOf(TerminalSize size, PixelSize windowPixels, const TerminalAnswers& answers);
