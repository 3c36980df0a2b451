// Terminal input bytes to the program's key codes.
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
// - ESC followed by an ordinary character (Alt+letter, or Escape typed just
//   before a letter and read in the same read) gives ESC and then that
//   character: a fast typist's Escape must never be lost, and Alt+letter has
//   no meaning here. ESC followed by '[' or 'O' always starts a sequence.
// - A lone ESC stays pending until the caller says that no more bytes came
//   within its timeout (flushPendingKeys); then it is the Escape key. The same
//   call drops any other sequence left incomplete, so a stray introducer can
//   never swallow later keys for long.
// - Anything not understood is dropped whole: CSI sequences up to their final
//   byte (cursor-position and device-attribute replies, mouse and focus
//   reports included), OSC/DCS/APC/PM/SOS strings up to their terminator, and
//   bytes of 128 and above (non-ASCII characters are not keys of this
//   program). NUL is dropped too, so a one-byte key is never NUL.
// - Bracketed paste content is dropped: pasted text is not a key press, and a
//   pasted SPACE must not end the program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "input/keyboard.h"

struct KeyDecoder {
    enum class State {
        ground,
        escape,         // ESC seen
        csi,            // ESC [ (or ESC [ [ for the Linux console)
        ss3,            // ESC O
        controlString,  // OSC, DCS, APC, PM or SOS, until ST or BEL
        controlStringEscape,
        mouseBytes,     // the three raw bytes after ESC [ M
        paste,          // between ESC[200~ and ESC[201~
    };
    State state = State::ground;
    std::string parameters;   // the bytes between the introducer and the final
    bool overflow = false;    // parameters too long to be a key: drop at the end
    std::size_t bytesToSkip = 0;
    std::size_t pasteEndMatched = 0;  // how much of ESC[201~ has been seen
};

// Decodes `bytes`, appending every completed key to `keys` in order. An
// incomplete sequence at the end stays in the decoder for the next call.
void decodeKeys(KeyDecoder& decoder, std::string_view bytes, std::vector<KeyCode>& keys);

// No more bytes came within the caller's timeout: a pending lone ESC becomes
// the Escape key; any other incomplete sequence is dropped.
void flushPendingKeys(KeyDecoder& decoder, std::vector<KeyCode>& keys);

// Whether bytes of an incomplete sequence are waiting for more input.
bool hasPendingInput(const KeyDecoder& decoder);
