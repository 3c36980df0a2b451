#include "backends/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace {
constexpr unsigned char escapeByte = 0x1b;
constexpr unsigned char bellByte = 0x07;
constexpr unsigned char deleteByte = 0x7f;
constexpr unsigned char firstNonAscii = 0x80;
// Longer parameter strings are never a key; they are swallowed, not stored.
constexpr std::size_t longestParameters = 32;
// X10 mouse reports carry three raw bytes after ESC [ M.
constexpr std::size_t mouseReportBytes = 3;
constexpr std::string_view pasteEnd = "\x1b[201~";
constexpr int pasteStartCode = 200;
constexpr int modifyOtherKeysCode = 27;
constexpr int plainModifier = 1;

bool isParameterByte(unsigned char byte) {
    return byte >= 0x30 && byte <= 0x3f;
}
bool isIntermediateByte(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x2f;
}
bool isFinalByte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0x7e;
}

void emit(std::vector<KeyCode>& keys, char character) {
    keys.emplace_back(1, character);
}

void emitScan(std::vector<KeyCode>& keys, unsigned char scanCode) {
    keys.push_back(extendedKey(scanCode));
}

// The numbers of a parameter string; an empty field is nullopt. Sub-fields
// after ':' (kitty's event types, alternate keys) are ignored.
std::vector<std::optional<int>> parseNumbers(std::string_view text) {
    std::vector<std::optional<int>> numbers;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        std::string_view field = text.substr(start, end - start);
        field = field.substr(0, std::min(field.find(':'), field.size()));
        int value = 0;
        const auto [ptr, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        if (field.empty() || error != std::errc{} || ptr != field.data() + field.size())
            numbers.emplace_back(std::nullopt);
        else
            numbers.emplace_back(value);
        if (end >= text.size()) break;
        start = end + 1;
    }
    return numbers;
}

// A key position that carries only an optional modifier: "", "1" or "1;m".
bool isPlainOrModified(const std::vector<std::optional<int>>& numbers) {
    return numbers.size() <= 2 && (!numbers[0] || *numbers[0] == plainModifier);
}

// The ordinary character a code point stands for, if it is one of ours.
void emitCodePoint(std::vector<KeyCode>& keys, int codePoint) {
    if (codePoint == deleteByte) {
        emit(keys, AsciiKey::backspace);
    } else if (codePoint > 0 && codePoint < deleteByte) {
        emit(keys, static_cast<char>(codePoint));
    }
}

// The "~" forms: ESC [ n ~, with rxvt's "$", "^", "@" finals for its
// Shift, Ctrl and Ctrl+Shift variants.
std::optional<unsigned char> tildeKey(int number) {
    switch (number) {
    case 1: case 7: return ScanCode::home;
    case 2: return ScanCode::insert;
    case 3: return ScanCode::del;
    case 4: case 8: return ScanCode::end;
    case 5: return ScanCode::pageUp;
    case 6: return ScanCode::pageDown;
    case 11: return ScanCode::f1;
    case 12: return ScanCode::f2;
    case 13: return ScanCode::f3;
    case 14: return ScanCode::f4;
    case 15: return ScanCode::f5;
    case 17: return ScanCode::f6;
    case 18: return ScanCode::f7;
    case 19: return ScanCode::f8;
    case 20: return ScanCode::f9;
    case 21: return ScanCode::f10;
    case 23: return ScanCode::f11;
    case 24: return ScanCode::f12;
    default: return std::nullopt;
    }
}

// Final letters shared by CSI and SS3: cursor keys, Home/End, F1-F4.
std::optional<unsigned char> letterKey(unsigned char final) {
    switch (final) {
    case 'A': case 'a': return ScanCode::up;  // lower case: rxvt's Shift/Ctrl
    case 'B': case 'b': return ScanCode::down;
    case 'C': case 'c': return ScanCode::right;
    case 'D': case 'd': return ScanCode::left;
    case 'H': return ScanCode::home;
    case 'F': return ScanCode::end;
    case 'P': return ScanCode::f1;
    case 'Q': return ScanCode::f2;
    case 'R': return ScanCode::f3;
    case 'S': return ScanCode::f4;
    default: return std::nullopt;
    }
}

// The application keypad's SS3 forms that give characters.
std::optional<char> keypadCharacter(unsigned char final) {
    if (final >= 'p' && final <= 'y') return static_cast<char>('0' + (final - 'p'));
    switch (final) {
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    case 'X': return '=';
    case 'M': return AsciiKey::enter;
    default: return std::nullopt;
    }
}

// A key, or the start of a paste or of an X10 mouse report: returns false
// when the sequence is none of these.
bool finishKeyCsi(KeyDecoder& decoder, unsigned char final, std::vector<KeyCode>& keys) {
    const std::string& parameters = decoder.parameters;
    // Private sequences (SGR mouse, device attribute and mode replies) and
    // anything with intermediates are never keys.
    if (!parameters.empty() && (parameters[0] < '0' || parameters[0] > ';')) return false;
    if (parameters.find_first_of(" !\"#%&'()*+,-./") != std::string::npos) return false;
    if (final == 'M' && parameters.empty()) {
        if (decoder.escapeBefore) emit(keys, AsciiKey::escape);
        decoder.state = KeyDecoder::State::mouseBytes;
        decoder.bytesToSkip = mouseReportBytes;
        return true;
    }
    const auto numbers = parseNumbers(parameters);
    if (final == '~' || final == '$' || final == '^' || final == '@') {
        if (!numbers[0]) return false;
        if (final == '~' && *numbers[0] == pasteStartCode && numbers.size() == 1) {
            if (decoder.escapeBefore) emit(keys, AsciiKey::escape);
            decoder.state = KeyDecoder::State::paste;
            decoder.pasteEndMatched = 0;
            return true;
        }
        if (final == '~' && *numbers[0] == modifyOtherKeysCode && numbers.size() == 3 && numbers[2]) {
            emitCodePoint(keys, *numbers[2]);
            return true;
        }
        if (numbers.size() > 2) return false;
        const auto key = tildeKey(*numbers[0]);
        if (key) emitScan(keys, *key);
        return key.has_value();
    }
    if (final == 'u') {
        if (numbers[0]) emitCodePoint(keys, *numbers[0]);
        return true;
    }
    // ESC [ row ; column R answers a cursor-position query; only row 1 with a
    // small column could pass for a modified F3, and nothing here asks.
    if (!isPlainOrModified(numbers)) return false;
    const auto key = letterKey(final);
    if (key) emitScan(keys, *key);
    return key.has_value();
}

// Mouse reports: SGR (ESC [ < b;x;y M or m) and urxvt's (ESC [ b;x;y M).
bool isMouseReport(const std::string& parameters, unsigned char final) {
    if (final != 'M' && final != 'm') return false;
    if (parameters.starts_with('<')) return true;
    return final == 'M' && std::count(parameters.begin(), parameters.end(), ';') == 2;
}

void finishCsi(KeyDecoder& decoder, unsigned char final, DecodedInput& input) {
    decoder.state = KeyDecoder::State::ground;
    const std::string& parameters = decoder.parameters;
    if (decoder.overflow) return;
    // The Linux console's F1-F5: ESC [ [ A .. ESC [ [ E.
    if (parameters == "[") {
        if (final >= 'A' && final <= 'E')
            emitScan(input.keys, static_cast<unsigned char>(ScanCode::f1 + (final - 'A')));
        return;
    }
    if (finishKeyCsi(decoder, final, input.keys)) return;
    // What the terminal sends of itself: an ESC before it was a key.
    if (decoder.escapeBefore) emit(input.keys, AsciiKey::escape);
    if (isMouseReport(parameters, final)) return;
    TerminalReply reply;
    std::string_view body = parameters;
    if (!body.empty() && (body[0] == '?' || body[0] == '>' || body[0] == '=')) {
        reply.marker = body[0];
        body.remove_prefix(1);
    }
    reply.body = body;
    reply.final = static_cast<char>(final);
    input.replies.push_back(std::move(reply));
}

void finishSs3(KeyDecoder& decoder, unsigned char final, std::vector<KeyCode>& keys) {
    decoder.state = KeyDecoder::State::ground;
    if (decoder.overflow) return;
    if (const auto key = letterKey(final)) {
        emitScan(keys, *key);
    } else if (const auto character = keypadCharacter(final)) {
        emit(keys, *character);
    }
}

void finishControlString(KeyDecoder& decoder, DecodedInput& input) {
    decoder.state = KeyDecoder::State::ground;
    if (decoder.overflow) return;
    input.replies.push_back(TerminalReply{decoder.stringIntroducer, 0, std::move(decoder.parameters), 0});
    decoder.parameters.clear();
}

void startSequence(KeyDecoder& decoder, KeyDecoder::State state, bool escapeBefore = false) {
    decoder.state = state;
    decoder.parameters.clear();
    decoder.overflow = false;
    decoder.escapeBefore = escapeBefore;
}

void collectParameter(KeyDecoder& decoder, unsigned char byte, std::size_t longest = longestParameters) {
    if (decoder.parameters.size() >= longest)
        decoder.overflow = true;
    else
        decoder.parameters += static_cast<char>(byte);
}

// Takes one byte; returns false when the byte ended a malformed sequence
// and must be read again from the ground state.
bool step(KeyDecoder& decoder, unsigned char byte, DecodedInput& input) {
    using State = KeyDecoder::State;
    std::vector<KeyCode>& keys = input.keys;
    switch (decoder.state) {
    case State::ground:
        if (byte == escapeByte) {
            decoder.state = State::escape;
        } else if (byte == deleteByte) {
            emit(keys, AsciiKey::backspace);
        } else if (byte != 0 && byte < firstNonAscii) {
            emit(keys, static_cast<char>(byte));
        }
        return true;
    case State::escape:
        switch (byte) {
        case '[': startSequence(decoder, State::csi); return true;
        case 'O': startSequence(decoder, State::ss3); return true;
        // OSC, DCS and APC: what terminals answer with. SOS and PM, which
        // nothing answers with, are Alt+Shift+X and Alt+^ here.
        case ']': case 'P': case '_':
            startSequence(decoder, State::controlString);
            decoder.stringIntroducer = static_cast<char>(byte);
            return true;
        case escapeByte: decoder.state = State::doubleEscape; return true;
        default:
            // An Alt chord: ESC and the key are dropped together.
            decoder.state = State::ground;
            return true;
        }
    case State::doubleEscape:
        // ESC ESC [ and ESC ESC O: a key sequence with Alt (rxvt), the key.
        if (byte == '[' || byte == 'O') {
            startSequence(decoder, byte == '[' ? State::csi : State::ss3, byte == '[');
            return true;
        }
        // Otherwise the first was the Escape key, and the second starts over.
        emit(keys, AsciiKey::escape);
        decoder.state = State::escape;
        return false;
    case State::csi:
        if (decoder.parameters.empty() && byte == '[' && !decoder.overflow) {
            decoder.parameters.push_back('[');
        } else if (decoder.parameters == "[") {
            if (!isFinalByte(byte)) break;
            finishCsi(decoder, byte, input);
        } else if (isParameterByte(byte)) {
            collectParameter(decoder, byte);
        } else if (byte == '$' && (decoder.parameters.empty() || decoder.parameters[0] <= ';')) {
            finishCsi(decoder, byte, input);  // rxvt's Shift forms end in "$"
        } else if (isIntermediateByte(byte)) {
            collectParameter(decoder, byte);
        } else if (isFinalByte(byte)) {
            finishCsi(decoder, byte, input);
        } else {
            break;
        }
        return true;
    case State::ss3:
        if (isParameterByte(byte)) {
            collectParameter(decoder, byte);
        } else if (isFinalByte(byte)) {
            finishSs3(decoder, byte, keys);
        } else {
            break;
        }
        return true;
    case State::controlString:
        if (byte == bellByte) {
            finishControlString(decoder, input);
        } else if (byte == escapeByte) {
            decoder.state = State::controlStringEscape;
        } else {
            collectParameter(decoder, byte, longestReply);
        }
        return true;
    case State::controlStringEscape:
        if (byte == '\\') {
            finishControlString(decoder, input);
            return true;
        }
        // ESC inside a string ends it, unfinished, and starts something new.
        decoder.state = State::escape;
        return false;
    case State::mouseBytes:
        if (--decoder.bytesToSkip == 0) decoder.state = State::ground;
        return true;
    case State::paste:
        if (byte == static_cast<unsigned char>(pasteEnd[decoder.pasteEndMatched])) {
            if (++decoder.pasteEndMatched == pasteEnd.size()) decoder.state = State::ground;
        } else {
            decoder.pasteEndMatched = byte == escapeByte ? 1 : 0;
        }
        return true;
    }
    // A byte that cannot continue the sequence: drop what came so far.
    decoder.state = State::ground;
    return false;
}
}  // namespace

void decodeInput(KeyDecoder& decoder, std::string_view bytes, DecodedInput& input) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // A rejected byte is read again in the state it left behind; it
        // reaches the ground state, which takes every byte, within two rounds.
        while (!step(decoder, byte, input)) {
        }
    }
}

void flushPendingKeys(KeyDecoder& decoder, DecodedInput& input) {
    if (decoder.state == KeyDecoder::State::doubleEscape) emit(input.keys, AsciiKey::escape);
    if (decoder.state == KeyDecoder::State::escape || decoder.state == KeyDecoder::State::doubleEscape)
        emit(input.keys, AsciiKey::escape);
    decoder.state = KeyDecoder::State::ground;
}

bool hasPendingInput(const KeyDecoder& decoder) {
    return decoder.state != KeyDecoder::State::ground;
}

bool insidePaste(const KeyDecoder& decoder) {
    return decoder.state == KeyDecoder::State::paste;
}
