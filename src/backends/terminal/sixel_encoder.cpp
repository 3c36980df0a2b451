#include "backends/terminal/sixel_encoder.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

namespace {
constexpr int bandRows = 6;
constexpr char emptySixel = '?';  // '?' + the bits of the six pixels
// Shorter as "!n" and the sixel than written out from this many on.
constexpr int shortestRepeat = 4;
// DCS 0;1 q: the default aspect (overridden by the raster attributes) and
// unset pixels left as they are.
constexpr std::string_view introducer = "\x1bP0;1q";
constexpr std::string_view terminator = "\x1b\\";

void appendNumber(std::string& out, int value) {
    char digits[16];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void appendRepeated(std::string& out, char sixel, int count) {
    if (count >= shortestRepeat) {
        out += '!';
        appendNumber(out, count);
        out += sixel;
    } else {
        out.append(static_cast<std::size_t>(count), sixel);
    }
}

void appendHeader(std::string& out, int width, int height) {
    out += introducer;
    out += "\"1;1;";
    appendNumber(out, width);
    out += ';';
    appendNumber(out, height);
    for (int colour = 0; colour < Colour::count; ++colour) {
        const Rgb& rgb = vgaPalette[static_cast<std::size_t>(colour)];
        out += '#';
        appendNumber(out, colour);
        out += ";2;";
        appendNumber(out, sixelPercent(rgb.red));
        out += ';';
        appendNumber(out, sixelPercent(rgb.green));
        out += ';';
        appendNumber(out, sixelPercent(rgb.blue));
    }
}

// A source column of the picture and how many columns of the scaled part
// sent it fills (the first and last may be cut).
struct ColumnRun {
    int column;
    int count;
};

std::vector<ColumnRun> columnRuns(const SixelArea& area) {
    std::vector<ColumnRun> runs;
    for (int x = 0; x < area.width; ++x) {
        const int column = (area.left + x) / area.scale;
        if (!runs.empty() && runs.back().column == column)
            ++runs.back().count;
        else
            runs.push_back({column, 1});
    }
    return runs;
}

// One colour's sixels across the band, with equal neighbours merged and the
// empty ones at the end left out.
void appendColour(std::string& out, int colour, int padLeft, const std::vector<std::uint8_t>& bits,
                  const std::vector<ColumnRun>& runs) {
    out += '#';
    appendNumber(out, colour);
    std::size_t end = runs.size();
    while (end > 0 && bits[end - 1] == 0) --end;
    char pending = emptySixel;
    int count = padLeft;
    for (std::size_t i = 0; i < end; ++i) {
        const char sixel = static_cast<char>(emptySixel + bits[i]);
        if (sixel != pending) {
            appendRepeated(out, pending, count);
            pending = sixel;
            count = 0;
        }
        count += runs[i].count;
    }
    appendRepeated(out, pending, count);
}
}  // namespace

std::string encodeSixelImage(const GraphicsScreen& screen, const SixelArea& area) {
    const int totalRows = area.padTop + area.height;
    std::string out;
    appendHeader(out, area.padLeft + area.width, totalRows);
    const std::vector<ColumnRun> runs = columnRuns(area);
    std::array<std::vector<std::uint8_t>, Colour::count> bits;
    for (auto& colourBits : bits) colourBits.assign(runs.size(), 0);
    for (int bandTop = 0; bandTop < totalRows; bandTop += bandRows) {
        unsigned present = 0;
        for (int k = 0; k < bandRows; ++k) {
            const int row = bandTop + k - area.padTop;
            if (row < 0 || row >= area.height) continue;
            const ColourIndex* pixels =
                &screen.pixels[static_cast<std::size_t>((area.top + row) / area.scale) * screenWidth];
            const auto bit = static_cast<std::uint8_t>(1u << k);
            for (std::size_t i = 0; i < runs.size(); ++i) {
                const ColourIndex colour = pixels[runs[i].column];
                bits[colour][i] |= bit;
                present |= 1u << colour;
            }
        }
        bool first = true;
        for (int colour = 0; colour < Colour::count; ++colour) {
            if (!(present & 1u << colour)) continue;
            if (!first) out += '$';  // back to the band's first column
            first = false;
            appendColour(out, colour, area.padLeft, bits[static_cast<std::size_t>(colour)], runs);
            bits[static_cast<std::size_t>(colour)].assign(runs.size(), 0);
        }
        if (bandTop + bandRows < totalRows) out += '-';  // the next band
    }
    out += terminator;
    return out;
}
