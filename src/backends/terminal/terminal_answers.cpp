/*
 * Reads the terminal's replies to startup queries into TerminalAnswers, then derives the pixel
 * protocol and the cell size in pixels from them. takeAnswer takes one parsed reply at a time: a
 * kitty graphics OK, primary device attributes, a sixel geometry report, or a cell or window size
 * report. It returns false, leaving answers untouched, for anything unrecognised or failing its
 * checks. pixelProtocolOf prefers kitty to sixel; cellPixelsOf prefers a reported cell size to one
 * divided out of a window size.
 */
#include "backends/terminal/terminal_answers.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "backends/terminal/kitty_encoder.h"

namespace {
constexpr int sixelAttribute = 4;
constexpr int cellPixelsReport = 6;    // CSI 6 ; height ; width t
constexpr int windowPixelsReport = 4;  // CSI 4 ; height ; width t
constexpr int tallestCell = 4;         // times its width
constexpr int sixelGeometry = 2;       // CSI ? 2 ; status ; width ; height S
constexpr int graphicsSucceeded = 0;

// The numbers of "1;22;333"; an empty field (kitty answers DA1 with
// "62;") is left out; nothing when a field is not a number.
std::optional<std::vector<int>> numbersOf(std::string_view text) {
    // "62;" gives {62}, "1;x" gives nothing, and an empty body gives an empty list.
    std::vector<int> numbers;
    while (!text.empty()) {
        const std::string_view field = text.substr(0, text.find(';'));
        // min keeps the last field, which has no ';' after it, from removing past the end.
        text.remove_prefix(std::min(text.size(), field.size() + 1));
        if (field.empty()) continue;
        int value = 0;
        const auto [next, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        // The whole field must be a number that fits in an int: "12a" or an out-of-range value
        // rejects the reply.
        if (error != std::errc{} || next != field.data() + field.size()) return std::nullopt;
        numbers.push_back(value);
    }
    return numbers;
}

// "Gi=7913;OK", the keys in any order: the answer to the graphics query.
bool isGraphicsOk(std::string_view body) {
    if (!body.starts_with('G')) return false;
    const std::size_t semicolon = body.find(';');
    if (semicolon == std::string_view::npos || body.substr(semicolon + 1) != "OK") return false;
    const std::string wanted = "i=" + std::to_string(kittyImageId);
    std::string_view keys = body.substr(1, semicolon - 1);
    // Keys are split at commas: "Gq=2,i=7913;OK" yields "q=2", then the matching "i=7913".
    while (!keys.empty()) {
        const std::size_t comma = keys.find(',');
        if (keys.substr(0, comma) == wanted) return true;
        if (comma == std::string_view::npos) break;
        keys.remove_prefix(comma + 1);
    }
    return false;
}

// At least as tall as wide and at most four times as tall: 8x16 passes, while 16x8, 8x40 and 0x0
// fail.
bool plausibleCell(PixelSize cell) {
    return cell.width > 0 && cell.height >= cell.width && cell.height <= tallestCell * cell.width;
}
}  // namespace

bool takeAnswer(const TerminalReply& reply, TerminalAnswers& answers) {
    if (reply.introducer == '_') {
        if (!isGraphicsOk(reply.body)) return false;
        answers.kittyGraphics = true;
        return true;
    }
    if (reply.introducer != '[') return false;
    const auto numbers = numbersOf(reply.body);
    if (!numbers) return false;
    if (reply.marker == '?' && reply.final == 'c') {
        answers.attributesCame = true;
        // The first number is the terminal's class; the attributes follow.
        for (std::size_t i = 1; i < numbers->size(); ++i) answers.sixel |= (*numbers)[i] == sixelAttribute;
        return true;
    }
    if (reply.marker == '?' && reply.final == 'S') {
        // Only a successful geometry reply of exactly four numbers counts: 2, 0, width, height.
        if (numbers->size() != 4 || (*numbers)[0] != sixelGeometry || (*numbers)[1] != graphicsSucceeded) return false;
        if ((*numbers)[2] <= 0 || (*numbers)[3] <= 0) return false;
        answers.largestSixel = {(*numbers)[2], (*numbers)[3]};
        return true;
    }
    if (reply.marker != 0 || reply.final != 't' || numbers->size() != 3) return false;
    // The report gives the height before the width.
    const PixelSize size{(*numbers)[2], (*numbers)[1]};
    if (size.width <= 0 || size.height <= 0) return false;
    if ((*numbers)[0] == cellPixelsReport) {
        answers.cell = size;
        return true;
    }
    if ((*numbers)[0] == windowPixelsReport) {
        answers.window = size;
        return true;
    }
    return false;
}

PixelProtocol pixelProtocolOf(const TerminalAnswers& answers) {
    if (answers.kittyGraphics) return PixelProtocol::kitty;
    if (answers.sixel) return PixelProtocol::sixel;
    return PixelProtocol::none;
}

PixelSize cellPixelsOf(TerminalSize size, PixelSize windowPixels, const TerminalAnswers& answers) {
    // Otherwise the caller's window size, then the one the terminal reported, each divided by the
    // cell count; the first plausible result wins. An 800x480 window over 80x24 cells gives 10x20.
    if (plausibleCell(answers.cell)) return answers.cell;
    // Guards the divisions below; an empty size means the cell size is unknown.
    if (size.columns <= 0 || size.rows <= 0) return {};
    for (const PixelSize window : {windowPixels, answers.window}) {
        const PixelSize cell{window.width / size.columns, window.height / size.rows};
        if (plausibleCell(cell)) return cell;
    }
    return {};
}
