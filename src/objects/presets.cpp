#include "objects/presets.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {
using PresetTable = std::array<std::string_view, presetRecordCount>;

// Records 1 to 52, in storage order: presets 3, 2, 1, 4, thirteen each.
// Each record is "x,y,z": an optional minus sign, then digits or a decimal
// fraction whose leading zero is left out (".5", "-.5", "1.3").
const PresetTable presetTable = {
    // preset 3 (key '3'), records 1 to 13
    "0,1,-1", "-2,-1,0", "0,1,1", "0,-2,1", "-2,-1,0", "0,-2,-1", "0,-2,1",
    "2,0,0", "0,-2,-1", "0,1,-1", "2,0,0", "0,1,1", "0,1,-1",
    // preset 2 (key '2'), records 14 to 26
    "2,1,0", "1,2,-1", "0,2,-.5", "-1,2,-1", "-2,1,0", "-2,0,.5", "-2,-1,0",
    "-1,-2,1", "0,-2,.5", "1,-2,1", "2,-1,0", "2,0,-.5", "2,1,0",
    // preset 1 (key '1'), records 27 to 39
    "-1,-1,-1", "-1,-1,1", "-1,1,1", "-1,1,-1", "0,0,1", "0,0,-1", "1,1,1",
    "1,1,-1", "1,-1,-1", "1,-1,1", "1,0,1", "0,-1,0", "0,-1,-1",
    // preset 4 (key '4'), records 40 to 52
    "1,0,0", "1,0,.6", "1,-.5,.6", "1,0,.6", "1,0,0", "1,1,0", "1,1.3,1",
    "1,1,0", "1,.6,.6", "1,.3,0", "1,0,1", "1,-1,1", "1,-1,0",
};

// Record number (counted from 1) of each preset's first point.
int firstRecordOf(float presetNumber) {
    if (presetNumber == 1.0f) return 27;
    if (presetNumber == 2.0f) return 14;
    if (presetNumber == 3.0f) return 1;
    return 40;
}

// One number of a record: its value and how many characters it took. The
// digits make an integer m and the fraction's length k; m and 10^k are both
// exact in single precision (the table's numbers are short), so the one
// division m / 10^k is the correctly rounded value of the text, as
// std::from_chars gives it, with no library parser (the web build's has no
// float from_chars).
struct ParsedNumber {
    float value;
    std::size_t length;
};

ParsedNumber parseNumber(std::string_view text) {
    std::size_t at = 0;
    const bool negative = at < text.size() && text[at] == '-';
    if (negative) ++at;
    std::uint32_t digits = 0;
    float scale = 1.0f;
    bool inFraction = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.' && !inFraction) {
            inFraction = true;
        } else if (c >= '0' && c <= '9') {
            digits = digits * 10 + static_cast<std::uint32_t>(c - '0');
            if (inFraction) scale *= 10.0f;
        } else {
            break;
        }
    }
    const float magnitude = static_cast<float>(digits) / scale;
    return {negative ? -magnitude : magnitude, at};
}

// Reads the numbers of the table one after another from a read position,
// record by record, the way they were written: comma-separated in a record.
struct PresetReader {
    std::size_t record;  // index into presetTable
    std::size_t offset = 0;

    float readNumber() {
        // The table is fixed and every record is well formed.
        const ParsedNumber number = parseNumber(presetTable[record].substr(offset));
        offset += number.length;
        if (offset < presetTable[record].size()) {
            ++offset;  // the comma
        } else {
            ++record;
            offset = 0;
        }
        return number.value;
    }
};
}  // namespace

PresetPoints loadPreset(float presetNumber) {
    PresetReader reader{static_cast<std::size_t>(firstRecordOf(presetNumber) - 1)};
    PresetPoints points{};
    for (PresetPoint& point : points) {
        point.x = reader.readNumber();
        point.y = reader.readNumber();
        point.z = reader.readNumber();
    }
    return points;
}
