#include "platform/failure.h"

#include <vector>

namespace {
constexpr char replacement = '?';
constexpr std::string_view cutMark = "...";

// The length of the UTF-8 character that starts at `at` and its code point,
// or length 0 when the bytes there are not one well-formed character.
struct Decoded {
    std::size_t length = 0;
    char32_t codePoint = 0;
};

Decoded decodeUtf8(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;  // below it the encoding is overlong
    if (lead < 0x80) return {1, lead};
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        return {};
    }
    if (at + length > text.size()) return {};
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return {};
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < smallest || codePoint > 0x10FFFF || surrogate) return {};
    return {length, codePoint};
}

// Characters that print nothing of their own: controls (C0, DEL, C1), and
// the invisible ones that reorder or break what follows them.
bool invisible(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}
}  // namespace

std::string shownInMessage(std::string_view text) {
    // One entry per character shown: the character's bytes, or '?'.
    std::vector<std::string_view> characters;
    static constexpr std::string_view replaced(&replacement, 1);
    for (std::size_t at = 0; at < text.size();) {
        const Decoded decoded = decodeUtf8(text, at);
        if (decoded.length == 0 || invisible(decoded.codePoint)) {
            characters.push_back(replaced);
            at += decoded.length == 0 ? 1 : decoded.length;
        } else {
            characters.push_back(text.substr(at, decoded.length));
            at += decoded.length;
        }
    }
    std::string shown;
    const auto append = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) shown += characters[i];
    };
    if (characters.size() <= shownTextLength) {
        append(0, characters.size());
        return shown;
    }
    const std::size_t kept = shownTextLength - cutMark.size();
    const std::size_t head = kept / 2;
    append(0, head);
    shown += cutMark;
    append(characters.size() - (kept - head), characters.size());
    return shown;
}
