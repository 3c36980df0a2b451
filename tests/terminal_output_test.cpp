// Output that never blocks: a frame cut short anywhere leaves the terminal
// reading from its ground state, with synchronized output closed.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>

#include "backends/terminal/cell_encoder.h"
#include "backends/terminal/terminal_output.h"

namespace {
// A terminal that takes `room` more bytes, then nothing until drained.
struct SlowTerminal {
    std::size_t room;
    std::string received;

    long take(std::string_view bytes) {
        if (room == 0) {
            errno = EAGAIN;
            return -1;
        }
        const std::size_t taken = std::min(room, bytes.size());
        received.append(bytes.substr(0, taken));
        room -= taken;
        return static_cast<long>(taken);
    }
    TerminalOutbox::Writer writer() {
        return [this](std::string_view bytes) { return take(bytes); };
    }
};

TEST(TerminalOutbox, CutShortAnywhereEndsOnAWholeSequence) {
    const std::string frame = std::string(beginSynchronized) + "\x1b[12;40H" + "\x1b[96m" + "\u28ff" + "x" +
                              "\x1b[3B" + "\u2580" + std::string(endSynchronized);
    for (std::size_t room = 0; room <= frame.size(); ++room) {
        SlowTerminal terminal{room, {}};
        TerminalOutbox outbox;
        outbox.append(frame);
        const WriteOutcome first = outbox.writeSome(terminal.writer());
        EXPECT_EQ(first, room < frame.size() ? WriteOutcome::blocked : WriteOutcome::done) << room;
        outbox.cutShort();
        terminal.room = frame.size();
        EXPECT_EQ(outbox.writeSome(terminal.writer()), WriteOutcome::done) << room;

        // Whole units from the start of the frame, as far as the cut reached.
        std::size_t end = 0;
        while (end < room) end = unitEnd(frame, end);
        std::string expected = frame.substr(0, end);
        const bool opened = end >= beginSynchronized.size() && end < frame.size();
        if (opened) expected += endSynchronized;
        EXPECT_EQ(terminal.received, expected) << "room for " << room;
        EXPECT_FALSE(outbox.synchronizedOutputOpen()) << room;
    }
}

// What a terminal with room for `room` bytes gets of `queued` when the
// outbox is cut short there and then written out.
std::string receivedAfterCut(const std::string& queued, std::size_t room) {
    SlowTerminal terminal{room, {}};
    TerminalOutbox outbox;
    outbox.append(queued);
    outbox.writeSome(terminal.writer());
    outbox.cutShort();
    terminal.room = queued.size() * 2;
    EXPECT_EQ(outbox.writeSome(terminal.writer()), WriteOutcome::done) << "room for " << room;
    return terminal.received;
}

// Modes and queries queued around a frame are not the frame's: cut short,
// they still go, only the frame is dropped.
TEST(TerminalOutbox, CutShortKeepsWhatStandsOutsideFrames) {
    const std::string modes = "\x1b[?1049h\x1b[?25l", query = "\x1b[16t";
    const std::string frame = std::string(beginSynchronized) + "\x1b[2;3Hx" + std::string(endSynchronized);
    const std::string queued = modes + frame + query;
    const struct {
        std::size_t room;
        std::string expected;
    } cases[] = {
        {0, modes + query},
        {3, modes + query},                                  // inside the first mode
        {modes.size() + 2, modes + std::string(beginSynchronized) + std::string(endSynchronized) + query},
        {modes.size() + frame.size(), modes + frame + query},  // the frame had gone
    };
    for (const auto& [room, expected] : cases)
        EXPECT_EQ(receivedAfterCut(queued, room), expected) << "room for " << room;
}

// An image (a DCS or APC string) is one unit: cut short inside it, it is
// ended where it got to, so that nothing after it is read as part of it and
// none of its rest is shown as text; a question outside frames still goes.
TEST(TerminalOutbox, CutShortEndsAnImageWhereItGotTo) {
    const std::string sixel = "\x1bP0;1q\"1;1;4;6#1!4~\x1b\\", query = "\x1b_Gi=1,a=q;AAAA\x1b\\";
    const std::string frame = std::string(beginSynchronized) + "\x1b[2;3H" + sixel + std::string(endSynchronized);
    const std::string queued = query + frame;
    const std::size_t inSixel = query.size() + beginSynchronized.size() + 6 + 4;  // after "\x1bP0;"
    const std::string opened = query + std::string(beginSynchronized) + "\x1b[2;3H";
    const struct {
        const char* description;
        std::size_t room;
        std::string expected;
    } cases[] = {
        {"inside the question", 5, query.substr(0, 5) + "\x1b\\"},
        {"inside the image", inSixel, opened + sixel.substr(0, 4) + "\x1b\\" + std::string(endSynchronized)},
        {"at its ESC of ST", opened.size() + sixel.size() - 1,
         opened + sixel + std::string(endSynchronized)},
        {"after it", opened.size() + sixel.size(), opened + sixel + std::string(endSynchronized)},
    };
    for (const auto& [description, room, expected] : cases)
        EXPECT_EQ(receivedAfterCut(queued, room), expected) << description;
    EXPECT_EQ(unitEnd(queued, 0), query.size());
    EXPECT_EQ(unitEnd("\x1b]0;title\x07x", 0), 10u);  // OSC ended by BEL
    EXPECT_EQ(unitEnd("\x1bPq#1!4~", 0), 8u);        // not ended yet: to the end
}

TEST(TerminalOutbox, KnowsWhenAFrameIsOpen) {
    SlowTerminal terminal{12, {}};
    TerminalOutbox outbox;
    outbox.append(std::string(beginSynchronized) + "\x1b[Hxyz" + std::string(endSynchronized));
    EXPECT_EQ(outbox.writeSome(terminal.writer()), WriteOutcome::blocked);
    EXPECT_TRUE(outbox.synchronizedOutputOpen());
    terminal.room = 100;
    EXPECT_EQ(outbox.writeSome(terminal.writer()), WriteOutcome::done);
    EXPECT_FALSE(outbox.synchronizedOutputOpen());
    EXPECT_TRUE(outbox.empty());
}

TEST(TerminalOutbox, AClosedTerminalFails) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
    close(ends[0]);
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    TerminalOutbox outbox;
    outbox.append("x");
    EXPECT_EQ(outbox.writeSome(ends[1]), WriteOutcome::failed);
    std::signal(SIGPIPE, previous);
    close(ends[1]);
}
}  // namespace
