/*
 * Queues bytes for the terminal and writes them without blocking, while keeping track of how far
 * whole escape sequences and UTF-8 characters have gone. append adds to one buffer, and writeSome
 * moves sent_ through it. followSent then moves followed_ over each whole unit that ends at or
 * before sent_, and sets or clears the synchronized-output flag as it passes beginSynchronized or
 * endSynchronized. cutShort needs followed_ to be current, so it calls followSent first; it then
 * finishes the unit in flight, closes an open frame and keeps only the bytes that stand outside
 * frames.
 */
#include "backends/terminal/terminal_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "backends/terminal/cell_encoder.h"

namespace {
constexpr char escapeByte = '\x1b';

constexpr char bellByte = '\x07';

bool isFinalByte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0x7e;
}

// DCS (sixel), APC (kitty graphics), OSC: up to ST (ESC \\), or BEL for OSC.
bool startsControlString(std::string_view bytes, std::size_t position) {
    // The caller must give a position inside `bytes`; the position + 1 check comes before that
    // byte is read, so a lone ESC at the end is not taken as a control string.
    return bytes[position] == escapeByte && position + 1 < bytes.size() &&
           (bytes[position + 1] == 'P' || bytes[position + 1] == '_' || bytes[position + 1] == ']');
}

std::size_t controlStringEnd(std::string_view bytes, std::size_t position) {
    // Only OSC (']') may also end at BEL; DCS and APC end only at ST, and the scan starts after
    // the two introducer bytes.
    const bool bellEnds = bytes[position + 1] == ']';
    for (std::size_t at = position + 2; at < bytes.size(); ++at) {
        if (bellEnds && bytes[at] == bellByte) return at + 1;
        if (bytes[at] == escapeByte && at + 1 < bytes.size() && bytes[at + 1] == '\\') return at + 2;
    }
    // A string with no terminator yet runs to the end of the buffer, so followSent waits until
    // more of it has gone.
    return bytes.size();
}
}  // namespace

std::size_t unitEnd(std::string_view bytes, std::size_t position) {
    if (startsControlString(bytes, position)) return controlStringEnd(bytes, position);
    const auto lead = static_cast<unsigned char>(bytes[position]);
    std::size_t end = position + 1;
    if (lead == static_cast<unsigned char>(escapeByte)) {
        // A CSI skips its parameter bytes to the first byte in 0x40..0x7e; for "\x1b[2J" at 0, end
        // stops at 'J' (3), and the increment below gives 4.
        if (end < bytes.size() && bytes[end] == '[') {
            ++end;
            while (end < bytes.size() && !isFinalByte(static_cast<unsigned char>(bytes[end]))) ++end;
        }
        ++end;  // the final byte, or the one character after ESC
    } else if (lead >= 0xf0) {
        end = position + 4;
    } else if (lead >= 0xe0) {
        end = position + 3;
    } else if (lead >= 0xc0) {
        end = position + 2;
    }
    // A sequence cut off by the end of the buffer ends at the buffer's end.
    return std::min(end, bytes.size());
}

void TerminalOutbox::append(std::string_view bytes) {
    bytes_.append(bytes);
}

void TerminalOutbox::followSent() {
    while (followed_ < sent_) {
        const std::size_t end = unitEnd(bytes_, followed_);
        // A unit that has only partly gone is not followed yet, so the flag changes only for
        // sequences the terminal has received whole.
        if (end > sent_) return;
        const std::string_view unit = std::string_view(bytes_).substr(followed_, end - followed_);
        if (unit == beginSynchronized) synchronizedOpen_ = true;
        if (unit == endSynchronized) synchronizedOpen_ = false;
        followed_ = end;
    }
}

WriteOutcome TerminalOutbox::writeSome(int fd) {
    return writeSome([fd](std::string_view bytes) { return static_cast<long>(write(fd, bytes.data(), bytes.size())); });
}

WriteOutcome TerminalOutbox::writeSome(const Writer& write) {
    while (!empty()) {
        // Writing always resumes at sent_, the first byte the terminal has not taken.
        const long written = write(std::string_view(bytes_).substr(sent_));
        if (written > 0) {
            sent_ += static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The flag is brought up to date before reporting blocked, so synchronizedOutputOpen
            // matches what has actually gone.
            followSent();
            return WriteOutcome::blocked;
        } else {
            return WriteOutcome::failed;
        }
    }
    followSent();
    // Once everything has gone, the buffer and both offsets start again from zero, and empty()
    // stays true.
    bytes_.clear();
    sent_ = 0;
    followed_ = 0;
    return WriteOutcome::done;
}

void TerminalOutbox::cutShort() {
    followSent();
    bool open = synchronizedOpen_;
    std::size_t keep = sent_;
    // A control string (an image) in flight is ended where it has got to,
    // rather than sent whole: the terminal drops or shows the part, and the
    // next frame repaints.
    std::string_view terminator;
    std::size_t rest = keep;
    if (followed_ < sent_ && startsControlString(bytes_, followed_)) {
        terminator = bytes_[sent_ - 1] == escapeByte ? "\\" : "\x1b\\";
        rest = unitEnd(bytes_, followed_);
    } else if (followed_ < sent_) {
        // An ordinary unit in flight is kept whole, and if it opens or closes synchronized output,
        // it counts as though it had gone.
        keep = unitEnd(bytes_, followed_);
        const std::string_view unit = std::string_view(bytes_).substr(followed_, keep - followed_);
        if (unit == beginSynchronized) open = true;
        if (unit == endSynchronized) open = false;
        rest = keep;
    }
    // Of what has not gone, the rest of an open frame and every frame not
    // begun are dropped; whatever stands outside frames (modes, queries)
    // stays, in order.
    std::string outsideFrames;
    bool inFrame = open;
    // From `rest` on, frame markers and everything inside a frame are dropped, and each unit
    // outside frames is kept.
    for (std::size_t position = rest; position < bytes_.size();) {
        const std::size_t end = unitEnd(bytes_, position);
        const std::string_view unit = std::string_view(bytes_).substr(position, end - position);
        if (unit == beginSynchronized) {
            inFrame = true;
        } else if (unit == endSynchronized) {
            inFrame = false;
        } else if (!inFrame) {
            outsideFrames += unit;
        }
        position = end;
    }
    // Everything after `keep` is cut, including the rest of an image in flight, before the endings
    // and the kept bytes are added.
    bytes_.resize(keep);
    bytes_ += terminator;
    if (open) bytes_ += endSynchronized;
    bytes_ += outsideFrames;
}
