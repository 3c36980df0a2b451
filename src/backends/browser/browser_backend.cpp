// The browser back end: the program on a web page, built with emscripten and
// -sASYNCIFY, so that the program's blocking loop runs as it is and every
// wait hands the browser back its thread. The page around it (the canvas's
// size, full screen, the notices, the on-screen keys) is page/page.js; this
// file decides what is shown and what is typed.
//
// Limits:
// - The picture goes to a 640x480 canvas in the exact VGA colours; only the
//   band of rows that changed is sent, at most once per display frame (the
//   latest frame wins), so no pass ever waits for the canvas. The page
//   scales the canvas by the largest whole number of device pixels that
//   fits, with sharp pixels, letterboxed in black; a page smaller than
//   640x480 gets the largest scale that fits instead.
// - Keys come from the page's keydown events (browser_keys.h says which are
//   taken); a taken key never reaches the browser (preventDefault), so F1,
//   F5, F10, the arrows and Space open, reload and scroll nothing. Keys
//   typed while the page has no focus go nowhere. Keys repeat as the system
//   repeats them. The on-screen keys of a touch screen send the same
//   keydown events.
// - Time, pacing and waits as every real-time back end has them
//   (realtime_backend.h); a wait sleeps through a timer of the browser and
//   wakes at once for a key. A page gets no signals, so nothing needs
//   looking at between keys: a wait for a key (a pause) wakes only every
//   10 s (idleLookInterval), and a paused page costs next to nothing. While the page is hidden the program sleeps
//   and makes no passes; when it is shown again the pacing starts afresh,
//   with no burst to catch up. Timers are whole milliseconds, late by up to
//   a few: a pass ends late by that much, the next deadline still counts
//   from the last, so the rate stays exact.
// - SPACE ends the run: the page then says so in place of the picture. The
//   web build has no signals, windows or scripts to end a run otherwise,
//   and is built without C++ exceptions (nothing here throws). It writes no
//   files: F12 is typed to the program as any other key (no screenshot),
//   and the page's program has no outputs (app/page_main.cpp).
// - The page's test hook (scripted_steps.h) types steps of keys at the
//   program's reads; the page takes its steps and a seed only from a script
//   of its own run before it, never from the address or a message.
#include "backends/browser/browser_backend.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "backends/browser/browser_keys.h"
#include "backends/browser/canvas_picture.h"
#include "backends/browser/scripted_steps.h"
#include "backends/realtime/realtime_backend.h"

namespace {
// The page's side of each call: page.js defines Module.pointspinPage.
EM_JS(int, pageHasCanvas, (), { return Module.pointspinPage && Module.pointspinPage.hasCanvas() ? 1 : 0; });
EM_JS(void, pageOpen, (const void* rgba), { Module.pointspinPage.open(rgba); });
EM_JS(void, pageShow, (int firstRow, int lastRow, int objectFrame),
      { Module.pointspinPage.show(firstRow, lastRow, objectFrame !== 0); });
EM_ASYNC_JS(void, pageSleep, (double milliseconds), { await Module.pointspinPage.sleep(milliseconds); });
EM_JS(void, pageWake, (), { Module.pointspinPage.wake(); });
EM_JS(void, pageEnded, (), { Module.pointspinPage.ended(); });

EM_JS(int, pageTestActive, (), { return Module.pointspinPage.test ? 1 : 0; });
// -1: no such step; 1: a hold; 0: the keys, one a line, in `buffer`; -2: a
// step the buffer cannot hold or that is not a list of names.
EM_JS(int, pageTestStep, (double index, char* buffer, int capacity),
      { return Module.pointspinPage.test.step(index, buffer, capacity); });
EM_JS(int, pageTestTakeRelease, (), { return Module.pointspinPage.test.takeRelease() ? 1 : 0; });
EM_JS(void, pageTestReport, (double stepsTaken, int state, double ignoredKeys),
      { Module.pointspinPage.test.report(stepsTaken, state, ignoredKeys); });

// Keys arrive between the program's looks; more than this many waiting
// would overflow the program's own buffer anyway.
constexpr std::size_t pendingKeyLimit = 64;
constexpr std::size_t stepTextCapacity = 4096;

class BrowserBackend final : public RealtimeBackend {
public:
    BrowserBackend() : picture_(std::make_unique<CanvasPicture>()) {
        pageOpen(picture_->rgba.data());
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, onKeyDown);
    }

    ~BrowserBackend() override {
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
        pageEnded();
    }

    BrowserBackend(const BrowserBackend&) = delete;
    BrowserBackend& operator=(const BrowserBackend&) = delete;

protected:
    void show(const GraphicsScreen& screen) override {
        const RowBand band = updateCanvasPicture(*picture_, screen.pixels);
        pageShow(band.first, band.last, screen.graphicsDrawn ? 1 : 0);
    }

    bool takeInput(KeyboardBuffer& keyboard) override {
        const bool keyWentDown = !pending_.empty();
        for (const BrowserKey& key : pending_)
            if (key.kind == BrowserKey::Kind::typed) typeKey(keyboard, key.code);
        pending_.clear();
        return keyWentDown;
    }

    bool sleepUntil(RealClock::time_point wakeAt, KeyboardBuffer& keyboard) override {
        const std::chrono::duration<double, std::milli> remaining = wakeAt - RealClock::now();
        if (remaining.count() > 0) pageSleep(remaining.count());
        return takeInput(keyboard);
    }

    // No signal ever comes to a page: a sleep may last until a key does.
    bool sleepEndsOnSignal() const override { return true; }

private:
    // Called by the browser, between the program's looks (the program is
    // asleep then), for every key pressed on the page; true keeps the
    // browser from acting on it too.
    static EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* event, void* self) {
        BrowserKey key = translateBrowserKey(
            BrowserKeyEvent{event->key, event->ctrlKey != 0, event->altKey != 0, event->metaKey != 0});
        if (!key.taken()) return EM_FALSE;
        static_cast<BrowserBackend*>(self)->queueKey(std::move(key));
        return EM_TRUE;
    }

    void queueKey(BrowserKey key) {
        if (pending_.size() < pendingKeyLimit) pending_.push_back(std::move(key));
        pageWake();
    }

    std::unique_ptr<CanvasPicture> picture_;
    std::deque<BrowserKey> pending_;
};

// The steps of the page's test hook.
class PageSteps final : public StepSource {
public:
    std::optional<KeyStep> step(std::size_t index) override {
        std::string text(stepTextCapacity, '\0');
        const int kind = pageTestStep(static_cast<double>(index), text.data(), static_cast<int>(text.size()));
        if (kind == -1) return std::nullopt;
        if (kind == 1) return KeyStep{{}, true};
        // A malformed step types one name that no key has, so the test sees
        // it among the ignored keys.
        if (kind != 0) return KeyStep{{""}, false};
        text.resize(text.find('\0'));
        KeyStep step;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            step.keys.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return step;
    }

    bool takeRelease() override { return pageTestTakeRelease() != 0; }

    void report(const StepProgress& progress) override {
        pageTestReport(static_cast<double>(progress.stepsTaken), static_cast<int>(progress.state),
                       static_cast<double>(progress.ignoredKeys));
    }

    // The page keeps the picture of the end of the steps.
    void finish() override {}
};

// The browser driven by the test hook: the back end and the steps' source
// are built first (a base of their own), then the steps around them.
struct BrowserAndSteps {
    BrowserBackend browser;
    PageSteps source;
};

class BrowserUnderTest final : private BrowserAndSteps, public ScriptedSteps {
public:
    BrowserUnderTest() : ScriptedSteps(browser, source) {}
};
}  // namespace

bool browserAvailable() {
    return pageHasCanvas() != 0;
}

Result<std::unique_ptr<Backend>> openBrowserBackend() {
    if (!browserAvailable()) return Failure{"the page has no canvas to show the program on"};
    if (pageTestActive()) return std::make_unique<BrowserUnderTest>();
    return std::make_unique<BrowserBackend>();
}
