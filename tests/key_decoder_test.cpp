// The terminal key decoder against the bytes real terminals send.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "backends/terminal/key_decoder.h"

namespace {
using Keys = std::vector<KeyCode>;

KeyCode scan(unsigned char code) {
    return extendedKey(code);
}
KeyCode chr(char c) {
    return KeyCode(1, c);
}

// The pieces one after another.
std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string all;
    for (const std::string_view piece : pieces) all += piece;
    return all;
}

// Everything the bytes give once the input has gone quiet.
DecodedInput decodeEverything(std::string_view bytes) {
    KeyDecoder decoder;
    DecodedInput input;
    decodeInput(decoder, bytes, input);
    flushPendingKeys(decoder, input);
    return input;
}

Keys decodeAll(std::string_view bytes) {
    return decodeEverything(bytes).keys;
}

struct Sample {
    const char* terminal;
    std::string_view bytes;
    KeyCode key;
};

using namespace ScanCode;
const Sample samples[] = {
    // xterm and VTE, normal and application cursor mode.
    {"xterm", "\x1b[A", scan(up)},
    {"xterm", "\x1b[B", scan(down)},
    {"xterm", "\x1b[C", scan(right)},
    {"xterm", "\x1b[D", scan(left)},
    {"xterm", "\x1bOA", scan(up)},
    {"xterm", "\x1bOB", scan(down)},
    {"xterm", "\x1bOC", scan(right)},
    {"xterm", "\x1bOD", scan(left)},
    {"xterm", "\x1bOP", scan(f1)},
    {"xterm", "\x1bOQ", scan(f2)},
    {"xterm", "\x1bOR", scan(f3)},
    {"xterm", "\x1bOS", scan(f4)},
    {"xterm", "\x1b[15~", scan(f5)},
    {"xterm", "\x1b[17~", scan(f6)},
    {"xterm", "\x1b[18~", scan(f7)},
    {"xterm", "\x1b[19~", scan(f8)},
    {"xterm", "\x1b[20~", scan(f9)},
    {"xterm", "\x1b[21~", scan(f10)},
    {"xterm", "\x1b[23~", scan(f11)},
    {"xterm", "\x1b[24~", scan(f12)},
    {"xterm", "\x1b[H", scan(home)},
    {"xterm", "\x1b[F", scan(end)},
    {"xterm", "\x1bOH", scan(home)},
    {"xterm", "\x1bOF", scan(end)},
    {"xterm", "\x1b[2~", scan(insert)},
    {"xterm", "\x1b[3~", scan(del)},
    {"xterm", "\x1b[5~", scan(pageUp)},
    {"xterm", "\x1b[6~", scan(pageDown)},
    {"xterm Shift+F1", "\x1b[1;2P", scan(f1)},
    {"xterm Ctrl+F4", "\x1b[1;5S", scan(f4)},
    {"xterm Ctrl+Right", "\x1b[1;5C", scan(right)},
    {"xterm Shift+Up", "\x1b[1;2A", scan(up)},
    {"xterm Alt+F10", "\x1b[21;3~", scan(f10)},
    {"xterm Shift+F5", "\x1b[15;2~", scan(f5)},
    {"xterm modifyOtherKeys Ctrl+x", "\x1b[27;5;120~", chr('x')},
    {"xterm keypad *", "\x1bOj", chr('*')},
    {"xterm keypad +", "\x1bOk", chr('+')},
    {"xterm keypad -", "\x1bOm", chr('-')},
    {"xterm keypad /", "\x1bOo", chr('/')},
    {"xterm keypad .", "\x1bOn", chr('.')},
    {"xterm keypad Enter", "\x1bOM", chr(AsciiKey::enter)},
    {"xterm keypad 1", "\x1bOq", chr('1')},
    {"xterm keypad 4", "\x1bOt", chr('4')},
    {"xterm keypad 0", "\x1bOp", chr('0')},
    {"xterm keypad 9", "\x1bOy", chr('9')},
    {"old xterm Shift+F1", "\x1bO2P", scan(f1)},
    {"VTE Ctrl+Left", "\x1b[1;5D", scan(left)},
    {"VTE Shift+F3", "\x1b[1;2R", scan(f3)},
    // kitty's legacy encoding and its CSI u forms.
    {"kitty F3", "\x1b[13~", scan(f3)},
    {"kitty Shift+F3", "\x1b[13;2~", scan(f3)},
    {"kitty Ctrl+F1", "\x1b[1;5P", scan(f1)},
    {"kitty Escape", "\x1b[27u", chr(AsciiKey::escape)},
    {"kitty Ctrl+x", "\x1b[120;5u", chr('x')},
    {"kitty Backspace", "\x1b[127u", chr(AsciiKey::backspace)},
    // tmux and screen.
    {"tmux Home", "\x1b[1~", scan(home)},
    {"tmux End", "\x1b[4~", scan(end)},
    {"tmux F1", "\x1bOP", scan(f1)},
    {"tmux F10", "\x1b[21~", scan(f10)},
    // The Linux console.
    {"linux F1", "\x1b[[A", scan(f1)},
    {"linux F2", "\x1b[[B", scan(f2)},
    {"linux F3", "\x1b[[C", scan(f3)},
    {"linux F4", "\x1b[[D", scan(f4)},
    {"linux F5", "\x1b[[E", scan(f5)},
    {"linux F9", "\x1b[20~", scan(f9)},
    {"linux Home", "\x1b[1~", scan(home)},
    // rxvt.
    {"rxvt F1", "\x1b[11~", scan(f1)},
    {"rxvt F2", "\x1b[12~", scan(f2)},
    {"rxvt F3", "\x1b[13~", scan(f3)},
    {"rxvt F4", "\x1b[14~", scan(f4)},
    {"rxvt Home", "\x1b[7~", scan(home)},
    {"rxvt End", "\x1b[8~", scan(end)},
    {"rxvt Shift+Up", "\x1b[a", scan(up)},
    {"rxvt Ctrl+Left", "\x1bOd", scan(left)},
    {"rxvt Shift+Home", "\x1b[7$", scan(home)},
    {"rxvt Ctrl+F5", "\x1b[15^", scan(f5)},
    {"rxvt Ctrl+Shift+F2", "\x1b[12@", scan(f2)},
    // Ordinary keys, every terminal.
    {"letter", "x", chr('x')},
    {"space", " ", chr(' ')},
    {"DEL is Backspace", "\x7f", chr(AsciiKey::backspace)},
    {"Ctrl+H Backspace", "\x08", chr(AsciiKey::backspace)},
    {"Enter", "\r", chr(AsciiKey::enter)},
    {"Tab", "\t", chr(AsciiKey::tab)},
    {"lone Escape", "\x1b", chr(AsciiKey::escape)},
};

TEST(KeyDecoder, DecodesWhatTerminalsSend) {
    for (const Sample& sample : samples)
        EXPECT_EQ(decodeAll(sample.bytes), Keys{sample.key}) << sample.terminal;
}

// Over a slow line a sequence can arrive in pieces; every cut must still
// give the one key once the rest has come.
TEST(KeyDecoder, CompletesSequencesSplitAcrossReads) {
    for (const Sample& sample : samples) {
        for (std::size_t cut = 1; cut < sample.bytes.size(); ++cut) {
            KeyDecoder decoder;
            DecodedInput input;
            decodeInput(decoder, sample.bytes.substr(0, cut), input);
            EXPECT_TRUE(input.keys.empty()) << sample.terminal << " cut at " << cut;
            EXPECT_TRUE(hasPendingInput(decoder));
            decodeInput(decoder, sample.bytes.substr(cut), input);
            EXPECT_EQ(input.keys, Keys{sample.key}) << sample.terminal << " cut at " << cut;
        }
    }
}

TEST(KeyDecoder, TakesSeveralKeysFromOneRead) {
    // What tmux delivered here for F1, Up, Escape typed together.
    EXPECT_EQ(decodeAll("\x1bOP\x1bOA\x1b"), (Keys{scan(f1), scan(up), chr(AsciiKey::escape)}));
    EXPECT_EQ(decodeAll("*\x1b[[E+\x1b[21~-"), (Keys{chr('*'), scan(f5), chr('+'), scan(f10), chr('-')}));
    EXPECT_EQ(decodeAll("\x1b\x1b\x1b\x1b"), Keys(4, chr(AsciiKey::escape)));
}

// ESC and a key in the same moment are the key with Alt held: a chord the
// program does not have, dropped whole, never Escape and then the key.
TEST(KeyDecoder, DropsAltChords) {
    const std::pair<const char*, std::string_view> chords[] = {
        {"Alt+x", "\x1bx"},           {"Alt+Shift+X", "\x1bX"},        {"Alt+Space", "\x1b "},
        {"Alt+1", "\x1b" "1"},        {"Alt+Enter", "\x1b\r"},         {"Alt+Backspace", "\x1b\x7f"},
        {"Alt+Tab", "\x1b\t"},        {"Alt+e acute", "\x1b\xc3\xa9"},
    };
    for (const auto& [name, bytes] : chords) {
        EXPECT_EQ(decodeAll(joined({bytes, "y"})), Keys{chr('y')}) << name;
        EXPECT_EQ(decodeAll(joined({"x", bytes, "y"})), (Keys{chr('x'), chr('y')})) << name;
    }
    // Escape pressed twice in a row stays Escape, twice; rxvt's Alt+Up
    // (ESC ESC [ A) is Up, as every modified cursor key is the key.
    EXPECT_EQ(decodeAll("\x1b\x1b"), (Keys{chr(AsciiKey::escape), chr(AsciiKey::escape)}));
    EXPECT_EQ(decodeAll("\x1b\x1b[A"), Keys{scan(up)});
    EXPECT_EQ(decodeAll("\x1b\x1bOP"), Keys{scan(f1)});
    EXPECT_EQ(decodeAll("\x1b\x1b\x1b[A"), (Keys{chr(AsciiKey::escape), scan(up)}));
}

// A paste arrives in pieces over a slow link: nothing of it is a key, and
// the decoder says it is inside one, so that the caller waits longer than
// for an ESC.
TEST(KeyDecoder, DropsAPasteThatComesInPieces) {
    KeyDecoder decoder;
    DecodedInput input;
    decodeInput(decoder, "\x1b[200~xx", input);
    EXPECT_TRUE(insidePaste(decoder));
    decodeInput(decoder, " y\x1b[A\x1b[20", input);
    EXPECT_TRUE(insidePaste(decoder));
    decodeInput(decoder, "1~z", input);
    EXPECT_FALSE(insidePaste(decoder));
    EXPECT_EQ(input.keys, Keys{chr('z')});
    EXPECT_TRUE(input.replies.empty());
}

TerminalReply csiReply(char marker, std::string body, char final) {
    return TerminalReply{'[', marker, std::move(body), final};
}
TerminalReply stringReply(char introducer, std::string body) {
    return TerminalReply{introducer, 0, std::move(body), 0};
}

// Answers to queries come between keys typed meanwhile: each is a reply,
// whole, and the keys around it are kept.
TEST(KeyDecoder, KeepsRepliesApartFromKeys) {
    const struct {
        const char* name;
        std::string_view bytes;
        TerminalReply reply;
    } cases[] = {
        {"cell size (CSI 16 t)", "\x1b[6;13;6t", csiReply(0, "6;13;6", 't')},
        {"window size in pixels (CSI 14 t)", "\x1b[4;720;900t", csiReply(0, "4;720;900", 't')},
        {"primary device attributes, sixel", "\x1b[?62;4;22c", csiReply('?', "62;4;22", 'c')},
        {"secondary device attributes", "\x1b[>41;380;0c", csiReply('>', "41;380;0", 'c')},
        {"cursor position", "\x1b[12;40R", csiReply(0, "12;40", 'R')},
        {"mode report", "\x1b[?2026;2$y", csiReply('?', "2026;2$", 'y')},
        {"kitty graphics, APC", "\x1b_Gi=31;OK\x1b\\", stringReply('_', "Gi=31;OK")},
        {"colour, OSC ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07", stringReply(']', "11;rgb:0000/0000/0000")},
        {"terminal name, DCS", "\x1bP>|kitty(0.26.5)\x1b\\", stringReply('P', ">|kitty(0.26.5)")},
    };
    for (const auto& [name, bytes, reply] : cases) {
        const std::string typed = joined({"a", bytes, "b"});
        const DecodedInput whole = decodeEverything(typed);
        EXPECT_EQ(whole.keys, (Keys{chr('a'), chr('b')})) << name;
        EXPECT_EQ(whole.replies, std::vector<TerminalReply>{reply}) << name;
        // Split anywhere between reads, the same.
        for (std::size_t cut = 1; cut < typed.size(); ++cut) {
            KeyDecoder decoder;
            DecodedInput input;
            decodeInput(decoder, std::string_view(typed).substr(0, cut), input);
            decodeInput(decoder, std::string_view(typed).substr(cut), input);
            EXPECT_EQ(input.keys, whole.keys) << name << " cut at " << cut;
            EXPECT_EQ(input.replies, whole.replies) << name << " cut at " << cut;
        }
    }
    // Escape typed just as the terminal answers: the Escape key stays, the
    // answer is an answer (ESC ESC [ is rxvt's Alt only for a key).
    for (const auto& [name, bytes, reply] : cases) {
        const DecodedInput input = decodeEverything(joined({"\x1b", bytes, "x"}));
        EXPECT_EQ(input.keys, (Keys{chr(AsciiKey::escape), chr('x')})) << name;
        EXPECT_EQ(input.replies, std::vector<TerminalReply>{reply}) << name;
    }
    EXPECT_EQ(decodeAll("\x1b\x1b[<64;10;5M"), Keys{chr(AsciiKey::escape)});
    EXPECT_EQ(decodeAll("\x1b\x1b[200~x\x1b[201~"), Keys{chr(AsciiKey::escape)});
    // Mouse reports and pastes are neither keys nor replies; a string too
    // long to be an answer is dropped.
    for (const std::string_view dropped : {"\x1b[<64;10;5M", "\x1b[<0;10;5m", "\x1b[M`!!", "\x1b[96;10;5M",
                                           "\x1b[200~text\x1b[201~"})
        EXPECT_TRUE(decodeEverything(dropped).replies.empty()) << dropped;
    EXPECT_TRUE(decodeEverything(joined({"\x1b_G", std::string(longestReply, 'A'), "\x1b\\"})).replies.empty());
}

TEST(KeyDecoder, LoneEscapeWaitsForTheTimeout) {
    KeyDecoder decoder;
    DecodedInput input;
    decodeInput(decoder, "\x1b", input);
    EXPECT_TRUE(input.keys.empty());
    EXPECT_TRUE(hasPendingInput(decoder));
    flushPendingKeys(decoder, input);
    EXPECT_EQ(input.keys, Keys{chr(AsciiKey::escape)});
    EXPECT_FALSE(hasPendingInput(decoder));
    // A second flush has nothing left to give.
    flushPendingKeys(decoder, input);
    EXPECT_EQ(input.keys.size(), 1u);
}

// Each is followed by 'x', which must come through alone: the sequence was
// dropped whole and the decoder is ready for the next key.
TEST(KeyDecoder, DropsWhatIsNotAKeyWithoutLeaking) {
    const std::pair<const char*, std::string_view> cases[] = {
        {"device attributes reply", "\x1b[?62;22c"},
        {"secondary attributes reply", "\x1b[>41;380;0c"},
        {"cursor position reply", "\x1b[12;40R"},
        {"mode report", "\x1b[?2026;2$y"},
        {"SGR mouse", "\x1b[<0;10;5M"},
        {"X10 mouse", "\x1b[M !!"},
        {"focus in", "\x1b[I"},
        {"unknown tilde key", "\x1b[99~"},
        {"unknown SS3 key", "\x1bOE"},
        {"keypad centre", "\x1b[E"},
        {"Linux console unknown", "\x1b[[Z"},
        {"OSC colour reply, ST", "\x1b]11;rgb:0000/0000/0000\x1b\\"},
        {"OSC title, BEL", "\x1b]0;title with spaces and x\x07"},
        {"DCS reply", "\x1b" "P1+r544e=787465726d\x1b\\"},
        {"bracketed paste", "\x1b[200~pasted text with SPACE and \x1b[A\x1b[201~"},
        {"endless parameters", "\x1b[1111111111111111111111111111111111111111111111111111111111~"},
        {"intermediate bytes", "\x1b[1 q"},
        {"non-ASCII character", "\xc3\xa9"},
        {"NUL", std::string_view("\0", 1)},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_EQ(decodeAll(std::string(bytes) + "x"), Keys{chr('x')}) << name;
}

TEST(KeyDecoder, BrokenSequenceGivesWayToWhatFollows) {
    // An introducer cut short by a new one: the broken part goes, the key stays.
    EXPECT_EQ(decodeAll("\x1b[1;5\x1b[A"), Keys{scan(up)});
    EXPECT_EQ(decodeAll("\x1bO\x1bOP"), Keys{scan(f1)});
    EXPECT_EQ(decodeAll("\x1b]0;unterminated\x1b[B"), Keys{scan(down)});
    // Left incomplete when the input went quiet: dropped, not leaked later.
    KeyDecoder decoder;
    DecodedInput input;
    decodeInput(decoder, "\x1b[1;", input);
    flushPendingKeys(decoder, input);
    EXPECT_FALSE(hasPendingInput(decoder));
    decodeInput(decoder, "x", input);
    EXPECT_EQ(input.keys, Keys{chr('x')});
}
}  // namespace
