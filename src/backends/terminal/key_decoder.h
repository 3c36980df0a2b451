// Terminal input bytes to the program's key codes, with the terminal's
// replies to queries kept apart from the keys.
//
// Understands the forms that xterm, VTE (GNOME Terminal and friends), kitty
// (legacy encoding), rxvt, tmux/screen and the Linux console send:
// - CSI and SS3 cursor keys and F1-F4, in normal and application mode, with
//   or without modifier parameters (ESC[1;5A, ESC O2P): a modified key
//   decodes as the plain key, since the program has no use for modifiers;
// - the "~" forms: Home/Insert/Delete/End/PageUp/PageDown (1-8), F1-F12
//   (11-15, 17-21, 23-24), with rxvt's "$", "^" and "@" finals treated alike;
// - the Linux console's F1-F5 (ESC[[A .. ESC[[E);
// - the application keypad (ESC O j/k/m/o/n/M/p..y as * + - / . Enter 0..9);
// - CSI u (kitty, fixterms) and xterm's modifyOtherKeys (ESC[27;m;c~) for
//   ordinary characters;
// - DEL (127) as Backspace (8), CR as Enter (13).
//
// Choices:
// - ESC followed at once by anything but ESC or a sequence introducer is an
//   Alt chord (Alt+letter, Alt+Enter, Alt+Backspace): the program has none,
//   so ESC and the key are dropped together. "At once" means before the
//   caller's timeout, so an Escape typed just before a letter over a fast
//   link is a chord too. ESC ESC is Escape twice, but ESC ESC [ and ESC ESC O
//   start a key sequence with Alt (rxvt's form), which is the key.
// - ESC followed by '[' or 'O' always starts a sequence.
// - A lone ESC stays pending until the caller says that no more bytes came
//   within its timeout (flushPendingKeys); then it is the Escape key. The same
//   call drops any other sequence left incomplete, so a stray introducer can
//   never swallow later keys for long. Inside a bracketed paste the caller
//   waits longer (insidePaste), since a paste over a slow link comes in
//   pieces and its rest must not turn into keys.
// - Mouse reports (SGR, X10, urxvt), bracketed paste content, bytes of 128
//   and above (non-ASCII characters are not keys of this program) and NUL are
//   dropped whole, so a one-byte key is never NUL.
// - Every other complete CSI sequence that is not a key (device attributes,
//   window reports, mode reports, cursor position) and every OSC, DCS or APC
//   string is a reply: kept in `replies`, never a key. A string longer than
//   longestReply is dropped. An ESC X or ESC ^ (SOS, PM), which no terminal
//   answers with, is an Alt chord. A reply, mouse report or paste right
//   after a lone ESC (the terminal answering while Escape was typed) leaves
//   the Escape key: ESC ESC [ is rxvt's Alt only for a key.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "input/keyboard.h"

// What a terminal sent that was not a key.
struct TerminalReply {
    // '[' for a CSI sequence; ']' (OSC), 'P' (DCS) or '_' (APC) for a
    // control string.
    char introducer = '[';
    // CSI: the private marker before the parameters ('?', '>', '='), or 0.
    char marker = 0;
    // CSI: the parameter and intermediate bytes after the marker ("6;13;6");
    // a control string: everything between its introducer and terminator.
    std::string body;
    char final = 0;  // CSI: the final byte
    friend bool operator==(const TerminalReply&, const TerminalReply&) = default;
};

// The decoded input, in the order it came.
struct DecodedInput {
    std::vector<KeyCode> keys;
    std::vector<TerminalReply> replies;
};

inline constexpr std::size_t longestReply = 512;

struct KeyDecoder {
    enum class State {
        ground,
        escape,         // ESC seen
        doubleEscape,   // ESC ESC seen
        csi,            // ESC [ (or ESC [ [ for the Linux console)
        ss3,            // ESC O
        controlString,  // OSC, DCS or APC, until ST or BEL
        controlStringEscape,
        mouseBytes,     // the three raw bytes after ESC [ M
        paste,          // between ESC[200~ and ESC[201~
    };
    State state = State::ground;
    std::string parameters;   // the bytes between the introducer and the final
    bool overflow = false;    // too long to be a key or a reply: drop at the end
    char stringIntroducer = 0;
    std::size_t bytesToSkip = 0;
    std::size_t pasteEndMatched = 0;  // how much of ESC[201~ has been seen
    // The CSI sequence came after ESC ESC: the first ESC is the Escape key
    // unless the sequence is a key (rxvt's Alt form).
    bool escapeBefore = false;
};

// Decodes `bytes`, appending every completed key and reply to `input` in
// order. An incomplete sequence at the end stays in the decoder for the next
// call.
void decodeInput(KeyDecoder& decoder, std::string_view bytes, DecodedInput& input);

// No more bytes came within the caller's timeout: a pending lone ESC becomes
// the Escape key; any other incomplete sequence (a paste too) is dropped.
void flushPendingKeys(KeyDecoder& decoder, DecodedInput& input);

// Whether bytes of an incomplete sequence are waiting for more input.
bool hasPendingInput(const KeyDecoder& decoder);

// Whether the decoder is inside a bracketed paste.
bool insidePaste(const KeyDecoder& decoder);
