// The bytes on their way to the terminal, written without ever blocking:
// as much as the terminal takes now, the rest when it can take more.
//
// It knows where each escape sequence and character ends and whether a
// frame's synchronized output is open, as far as the bytes have gone, so
// that what is on its way can be cut short (on a resize, Ctrl+Z, the end)
// at the next place where the terminal is back in its ground state, closing
// the frame, and nothing after it is misread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

enum class WriteOutcome {
    done,     // everything has gone
    blocked,  // the terminal takes no more for now
    failed,   // the terminal is gone
};

class TerminalOutbox {
public:
    bool empty() const { return sent_ == bytes_.size(); }
    void append(std::string_view bytes);

    // Writes to `fd` (non-blocking) until everything has gone or it blocks.
    WriteOutcome writeSome(int fd);

    // The same through `write`, which takes what it can of the bytes and
    // returns how many, or -1 with errno set (EAGAIN: nothing for now).
    using Writer = std::function<long(std::string_view bytes)>;
    WriteOutcome writeSome(const Writer& write);

    // Keeps what is being written up to the end of its sequence or
    // character, then ends synchronized output if a frame has opened it;
    // drops the rest of that frame and any frame not begun, keeping what
    // stands outside frames.
    void cutShort();

    // Whether the bytes gone so far leave a frame's synchronized output open.
    bool synchronizedOutputOpen() const { return synchronizedOpen_; }

private:
    // Follows the whole sequences and characters that have gone.
    void followSent();

    std::string bytes_;
    std::size_t sent_ = 0;
    std::size_t followed_ = 0;  // the end of the last whole unit that has gone
    bool synchronizedOpen_ = false;
};

// Where the sequence or character that starts at `position` ends.
std::size_t unitEnd(std::string_view bytes, std::size_t position);
