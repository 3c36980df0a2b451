// The picture on terminal cells, and the bytes that update a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "backends/terminal/terminal_picture.h"
#include "render/frame.h"
#include "run_support.h"

namespace {
constexpr char32_t brailleFirst = 0x2800, brailleLast = 0x28ff;

// A terminal just capable enough to replay what the encoder writes: cursor
// moves (CUP, CUF, CUB, CUD, CHA, CR, LF), SGR colours, erase display, UTF-8 text, with
// autowrap off.
struct MiniTerminal {
    TerminalSize size;
    std::vector<TerminalCell> cells;
    int row = 0, column = 0;
    ColourIndex colour = Colour::white;

    explicit MiniTerminal(TerminalSize s)
        : size(s), cells(static_cast<std::size_t>(s.columns * s.rows)) {}

    void setColour(const std::vector<int>& parameters) {
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const int p = parameters[i];
            if (p == 38 && i + 4 < parameters.size() && parameters[i + 1] == 2) {
                for (int c = 0; c < Colour::count; ++c) {
                    const Rgb rgb = vgaPalette[static_cast<std::size_t>(c)];
                    if (rgb.red == parameters[i + 2] && rgb.green == parameters[i + 3] && rgb.blue == parameters[i + 4])
                        colour = static_cast<ColourIndex>(c);
                }
                i += 4;
            } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
                static constexpr int vgaOfAnsi[] = {0, 4, 2, 6, 1, 5, 3, 7};
                colour = static_cast<ColourIndex>(vgaOfAnsi[p % 10] + (p >= 90 ? 8 : 0));
            } else if (p == 48 && i + 4 < parameters.size()) {
                i += 4;
            }
        }
    }

    void feed(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte == 0x1b) {
                ASSERT_EQ(bytes[i + 1], '[');
                std::size_t end = i + 2;
                while (!(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
                const std::string body(bytes.substr(i + 2, end - i - 2));
                std::vector<int> numbers;
                if (!body.empty() && body[0] != '?') {
                    std::size_t start = 0;
                    while (start <= body.size()) {
                        const std::size_t semi = std::min(body.find(';', start), body.size());
                        numbers.push_back(semi > start ? std::stoi(body.substr(start, semi - start)) : 0);
                        start = semi + 1;
                    }
                }
                const auto number = [&](std::size_t k, int fallback) {
                    return k < numbers.size() && numbers[k] > 0 ? numbers[k] : fallback;
                };
                switch (bytes[end]) {
                case 'H': row = number(0, 1) - 1; column = number(1, 1) - 1; break;
                case 'C': column += number(0, 1); break;
                case 'D': column -= number(0, 1); break;
                case 'B': row += number(0, 1); break;
                case 'G': column = number(0, 1) - 1; break;
                case 'm': setColour(numbers); break;
                case 'J': std::fill(cells.begin(), cells.end(), TerminalCell{}); break;
                case 'h': case 'l': break;
                default: ADD_FAILURE() << "unexpected sequence " << body << bytes[end];
                }
                i = end + 1;
            } else if (byte == '\r') {
                column = 0;
                ++i;
            } else if (byte == '\n') {
                ++row;
                ++i;
            } else {
                char32_t glyph = byte;
                if (byte >= 0xe0) {
                    glyph = ((byte & 0x0fu) << 12) | ((bytes[i + 1] & 0x3fu) << 6) | (bytes[i + 2] & 0x3fu);
                    i += 3;
                } else {
                    ++i;
                }
                ASSERT_TRUE(row >= 0 && row < size.rows && column >= 0 && column < size.columns);
                cells[static_cast<std::size_t>(row * size.columns + column)] =
                    TerminalCell{glyph, glyph == U' ' ? Colour::black : colour};
                if (column + 1 < size.columns) ++column;
            }
        }
    }
};

// Spaces carry no colour worth comparing: only what shows counts.
std::vector<TerminalCell> visible(std::vector<TerminalCell> cells) {
    for (TerminalCell& cell : cells)
        if (cell.glyph == U' ') cell.colour = Colour::black;
    return cells;
}

std::u32string rowText(const std::vector<TerminalCell>& cells, TerminalSize size, int row) {
    std::u32string text;
    for (int column = 0; column < size.columns; ++column)
        text += cells[static_cast<std::size_t>(row * size.columns + column)].glyph;
    return text;
}

struct Frames {
    HeadlessRun run = runHeadless("Enter", 3.0);
    GraphicsScreen turned;

    Frames() {
        SceneState scene = run.scene;
        scene.rotationAngle += 1.0f;
        turned = run.platform->screen;
        drawFrame(scene, run.points, turned);
    }
};

TEST(TerminalPicture, IntroShowsAsTextOnTheFullGrid) {
    const HeadlessRun intro = runHeadless("");
    const TerminalSize size{200, 70};
    const auto cells = composeCells(intro.platform->screen, size);
    const int top = (70 - textRows) / 2, left = (200 - textColumns) / 2;
    const std::u32string title = rowText(cells, size, top + 1);
    EXPECT_EQ(title.find(U"Vorticlastrine"), static_cast<std::size_t>(left + 27));
    EXPECT_EQ(cells[static_cast<std::size_t>((top + 1) * 200 + left + 27)].colour, Colour::lightCyan);
    // The prompt is drawn in black first: blank, not shown in some colour.
    EXPECT_EQ(title.find(U"push a key"), std::u32string::npos);
    EXPECT_EQ(rowText(cells, size, top + 26).find(U"-> SPACE  = END"), static_cast<std::size_t>(left + 11));
}

TEST(TerminalPicture, IntroStaysReadableOnSmallTerminals) {
    const HeadlessRun intro = runHeadless("");
    const GraphicsScreen& screen = intro.platform->screen;
    std::size_t shownInText = 0;
    for (const TextCell& cell : screen.textCells) shownInText += cell.character != ' ' && cell.colour != Colour::black;
    for (const TerminalSize size : {TerminalSize{80, 24}, TerminalSize{100, 26}}) {
        const auto cells = composeCells(screen, size);
        std::size_t shown = 0;
        std::u32string all;
        for (int row = 0; row < size.rows; ++row) all += rowText(cells, size, row) + U'\n';
        for (const TerminalCell& cell : cells) shown += cell.glyph != U' ';
        // Every character of the help is there, none of it cut away.
        EXPECT_EQ(shown, shownInText) << size.columns << "x" << size.rows;
        for (const std::u32string_view words : {U"Vorticlastrine", U"-> F10 = toggle automatic object generation",
                                                U"-> SPACE  = END", U"-> ESCAPE = This Help-Intro Screen"})
            EXPECT_NE(all.find(words), std::u32string::npos) << size.columns << "x" << size.rows;
    }
}

TEST(TerminalPicture, GraphicsFitCentredInFourToThree) {
    const Frames frames;
    const TerminalSize size{80, 24};
    const auto cells = composeCells(frames.run.platform->screen, size);
    // 24 rows of 4 dots make 96; 4:3 gives 128 dots, 64 columns, centred.
    int leftmost = size.columns, rightmost = -1, lit = 0;
    for (int row = 0; row < size.rows; ++row)
        for (int column = 0; column < size.columns; ++column) {
            const TerminalCell& cell = cells[static_cast<std::size_t>(row * size.columns + column)];
            if (cell.glyph == U' ') continue;
            EXPECT_TRUE(cell.glyph >= brailleFirst && cell.glyph <= brailleLast);
            leftmost = std::min(leftmost, column);
            rightmost = std::max(rightmost, column);
            ++lit;
        }
    EXPECT_GE(leftmost, 8);
    EXPECT_LE(rightmost, 71);
    EXPECT_GT(lit, 100);
}

// Each braille cell, worked out block by block from the pixels: dot (dx, dy)
// is lit when any pixel of its block is; the cell takes the colour most of
// its lit pixels have, the lowest on a tie.
TerminalCell referenceCell(const GraphicsScreen& screen, int across, int down, int cellColumn, int cellRow) {
    static constexpr unsigned bitOf[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
    const auto start = [](int i, int dots, int pixels) { return i * pixels / dots; };
    const auto end = [&](int i, int dots, int pixels) {
        return std::min(pixels, std::max(start(i, dots, pixels) + 1, start(i + 1, dots, pixels)));
    };
    int count[Colour::count] = {};
    unsigned bits = 0;
    for (int dx = 0; dx < 2; ++dx)
        for (int dy = 0; dy < 4; ++dy) {
            const int dotColumn = cellColumn * 2 + dx, dotRow = cellRow * 4 + dy;
            for (int y = start(dotRow, down * 4, screenHeight); y < end(dotRow, down * 4, screenHeight); ++y)
                for (int x = start(dotColumn, across * 2, screenWidth); x < end(dotColumn, across * 2, screenWidth); ++x)
                    if (const ColourIndex c = pixelAt(screen, x, y); c != Colour::black) {
                        bits |= bitOf[dx][dy];
                        ++count[c];
                    }
        }
    if (bits == 0) return {};
    return {brailleFirst + bits, static_cast<ColourIndex>(std::max_element(count, count + Colour::count) - count)};
}

TEST(TerminalPicture, BrailleCellsAreTheDotsAndMajorityColourOfTheirBlocks) {
    const Frames frames;
    // Reductions, where each pixel is one dot's, and enlargements (more dots
    // than pixels), where neighbouring dots share pixels.
    for (const TerminalSize size : {TerminalSize{80, 24}, TerminalSize{160, 60}, TerminalSize{200, 70},
                                    TerminalSize{16, 6}, TerminalSize{333, 100}, TerminalSize{400, 150}}) {
        for (const GraphicsScreen* screen : {static_cast<const GraphicsScreen*>(&frames.run.platform->screen), &frames.turned}) {
            const auto cells = composeCells(*screen, size);
            // The picture's place: the widest 4:3 area of cells that fits.
            int down = (size.columns * 3 + 4) / 8, across = size.columns;
            if (down > size.rows) down = size.rows, across = std::min(size.columns, (down * 8 + 1) / 3);
            const int top = (size.rows - down) / 2, left = (size.columns - across) / 2;
            for (int row = 0; row < size.rows; ++row)
                for (int column = 0; column < size.columns; ++column) {
                    const bool inside = row >= top && row < top + down && column >= left && column < left + across;
                    const TerminalCell expected =
                        inside ? referenceCell(*screen, across, down, column - left, row - top) : TerminalCell{};
                    ASSERT_EQ(cells[static_cast<std::size_t>(row * size.columns + column)], expected)
                        << size.columns << "x" << size.rows << " at " << column << "," << row;
                }
        }
    }
}

TEST(TerminalPicture, TooSmallAsksToEnlarge) {
    const Frames frames;
    const TerminalSize size{15, 5};
    const auto cells = composeCells(frames.run.platform->screen, size);
    std::u32string all;
    for (int row = 0; row < size.rows; ++row) all += rowText(cells, size, row);
    EXPECT_NE(all.find(U"enlarge"), std::u32string::npos);
}

// The bytes, replayed, give exactly the picture; only changes are sent.
TEST(TerminalPicture, EncoderSendsChangesThatReproduceThePicture) {
    const Frames frames;
    for (const ColourDepth depth : {ColourDepth::ansi16, ColourDepth::trueColour}) {
        for (const TerminalSize size : {TerminalSize{80, 24}, TerminalSize{160, 60}}) {
            ShownCells shown;
            MiniTerminal terminal(size);
            const std::string repaint = encodeFrame(frames.run.platform->screen, size, depth, shown);
            terminal.feed(repaint);
            EXPECT_EQ(terminal.cells, visible(composeCells(frames.run.platform->screen, size)));
            EXPECT_EQ(encodeFrame(frames.run.platform->screen, size, depth, shown), "");

            const std::string turn = encodeFrame(frames.turned, size, depth, shown);
            terminal.feed(turn);
            EXPECT_EQ(terminal.cells, visible(composeCells(frames.turned, size)));
            EXPECT_LT(turn.size(), repaint.size());
            EXPECT_TRUE(turn.starts_with("\x1b[?2026h") && turn.ends_with("\x1b[?2026l"));
        }
    }
}

TEST(TerminalPicture, ResizeRepaintsFromAClearScreen) {
    const Frames frames;
    ShownCells shown;
    encodeFrame(frames.run.platform->screen, {80, 24}, ColourDepth::ansi16, shown);
    const std::string resized = encodeFrame(frames.run.platform->screen, {100, 30}, ColourDepth::ansi16, shown);
    EXPECT_NE(resized.find("\x1b[2J"), std::string::npos);
    MiniTerminal terminal({100, 30});
    terminal.feed(resized);
    EXPECT_EQ(terminal.cells, visible(composeCells(frames.run.platform->screen, {100, 30})));
}
}  // namespace
