// The terminal key decoder on any bytes, read in pieces of any size: only
// well-formed keys and replies of bounded size come out, the same however
// the bytes were split between reads, and nothing is left pending after a
// flush. Every reply goes through the reader of answers. And a terminal's
// answer to the start-up questions, put between any two keys of the input
// (where a terminal can put it: not inside a key's sequence), is taken as
// that answer and never as keys, and the keys around it are kept.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "backends/terminal/key_decoder.h"
#include "backends/terminal/terminal_answers.h"

namespace {
void require(bool holds) {
    if (!holds) std::abort();
}

// One ASCII character other than NUL, or NUL and a scan code.
bool wellFormed(const KeyCode& key) {
    if (key.size() == 1) return key[0] != '\0' && static_cast<unsigned char>(key[0]) < 0x80;
    return key.size() == 2 && key[0] == '\0' && key[1] != '\0';
}

DecodedInput decodeFlushed(std::string_view bytes) {
    KeyDecoder decoder;
    DecodedInput input;
    decodeInput(decoder, bytes, input);
    flushPendingKeys(decoder, input);
    return input;
}

// What terminals answer to the questions asked at start.
constexpr std::string_view answers[] = {
    "\x1b_Gi=7913;OK\x1b\\",         // kitty graphics
    "\x1b[?62;c",                      // kitty's device attributes
    "\x1b[?63;1;2;4;6;9;15;16;22;28c", // xterm -ti vt340: sixel
    "\x1b[6;18;9t",                    // a cell's pixels
    "\x1b[4;1008;1350t",               // the window's pixels
    "\x1b[?2;0;1000;1000S",            // the largest sixel image
};

// The input with an answer put in after `cut` bytes, when the decoder is
// then between keys (or holds a lone ESC, a whole key that waits).
void checkAnswerBetweenKeys(std::string_view bytes, std::size_t cut, std::string_view answer) {
    const std::string_view prefix = bytes.substr(0, cut);
    KeyDecoder decoder;
    DecodedInput ignored;
    decodeInput(decoder, prefix, ignored);
    if (decoder.state != KeyDecoder::State::ground && decoder.state != KeyDecoder::State::escape) return;
    const DecodedInput before = decodeFlushed(prefix);
    const DecodedInput after = decodeFlushed(bytes.substr(cut));
    std::string joined(prefix);
    joined += answer;
    joined += bytes.substr(cut);
    const DecodedInput all = decodeFlushed(joined);
    std::vector<KeyCode> keys = before.keys;
    keys.insert(keys.end(), after.keys.begin(), after.keys.end());
    require(all.keys == keys);
    require(all.replies.size() == before.replies.size() + 1 + after.replies.size());
    TerminalAnswers taken;
    require(takeAnswer(all.replies[before.replies.size()], taken));
}

DecodedInput decodeInPieces(std::string_view bytes, std::uint8_t pieceSeed) {
    KeyDecoder decoder;
    DecodedInput input;
    std::uint32_t state = pieceSeed;
    while (!bytes.empty()) {
        state = state * 1103515245u + 12345u;
        const std::size_t piece = std::min<std::size_t>(bytes.size(), 1 + (state >> 16) % 8);
        decodeInput(decoder, bytes.substr(0, piece), input);
        bytes.remove_prefix(piece);
    }
    flushPendingKeys(decoder, input);
    require(!hasPendingInput(decoder));
    return input;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t pieceSeed = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    KeyDecoder decoder;
    DecodedInput whole;
    decodeInput(decoder, bytes, whole);
    flushPendingKeys(decoder, whole);
    require(!hasPendingInput(decoder));
    require(whole.keys.size() + whole.replies.size() <= bytes.size());
    for (const KeyCode& key : whole.keys) require(wellFormed(key));
    TerminalAnswers taken;
    for (const TerminalReply& reply : whole.replies) {
        require(reply.body.size() <= longestReply);
        takeAnswer(reply, taken);
    }

    const DecodedInput pieces = decodeInPieces(bytes, pieceSeed);
    require(pieces.keys == whole.keys && pieces.replies == whole.replies);

    const std::size_t cut = static_cast<std::size_t>(pieceSeed) * (bytes.size() + 1) / 256;
    checkAnswerBetweenKeys(bytes, cut, answers[pieceSeed % std::size(answers)]);
    return 0;
}
