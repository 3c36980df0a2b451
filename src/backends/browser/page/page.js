// The page around the program, run before it (emcc --pre-js): the canvas
// and its size, full screen, the notices, the on-screen keys and the test
// hook. The program reaches it as Module.pointspinPage
// (browser_backend.cpp); keys reach the program as the page's keydown
// events, whoever sends them.
(function () {
  'use strict';
  const pictureWidth = 640;
  const pictureHeight = 480;
  const bytesPerPixel = 4;
  const endedText = 'ended \u2014 reload to start again';
  const focusText = 'click to start';

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const notice = document.getElementById('notice');
  const keyRow = document.getElementById('keys');
  const fullScreenButton = document.getElementById('full-screen');

  let context = null;
  let picture = null;      // ImageData over the program's RGBA bytes
  let band = null;         // rows changed since the last put: {first, last}
  let putRequested = false;
  let wakeSleeper = null;  // ends the program's current sleep
  let ended = false;

  // Read by the benchmark and the tests.
  const stats = {
    firstPictureAt: null,  // ms after navigation began, as performance.now()
    objectFrames: 0,       // frames of the object shown by the program
    lastObjectFrameAt: null,
  };

  // The largest whole number of device pixels per picture pixel that fits;
  // on a page smaller than the picture, the largest scale that fits.
  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const fits = Math.min(stage.clientWidth * ratio / pictureWidth, stage.clientHeight * ratio / pictureHeight);
    const scale = fits >= 1 ? Math.floor(fits) : fits;
    canvas.style.width = pictureWidth * scale / ratio + 'px';
    canvas.style.height = pictureHeight * scale / ratio + 'px';
  }

  function showNotice() {
    const text = ended ? endedText : document.hasFocus() ? '' : focusText;
    notice.textContent = text;
    notice.hidden = text === '';
    canvas.hidden = ended;
  }

  function putBand() {
    putRequested = false;
    if (!band) return;
    context.putImageData(picture, 0, 0, 0, band.first, pictureWidth, band.last - band.first);
    band = null;
    if (stats.firstPictureAt === null) {
      stats.firstPictureAt = performance.now();
      performance.mark('pointspin-first-picture');
    }
  }

  function toggleFullScreen() {
    const root = document.documentElement;
    if (document.fullscreenElement || document.webkitFullscreenElement) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    } else if (root.requestFullscreen) {
      root.requestFullscreen().catch(() => {});
    } else if (root.webkitRequestFullscreen) {
      root.webkitRequestFullscreen();
    }
  }

  function wake() {
    if (wakeSleeper) wakeSleeper();
  }

  // What the program calls.
  const page = {
    stats,
    test: null,

    hasCanvas() {
      return canvas instanceof HTMLCanvasElement;
    },

    open(rgbaAddress) {
      context = canvas.getContext('2d', { alpha: false });
      context.fillStyle = '#000';
      context.fillRect(0, 0, pictureWidth, pictureHeight);
      // The bytes stay where they are: the memory never grows.
      picture = new ImageData(
        new Uint8ClampedArray(HEAPU8.buffer, rgbaAddress, pictureWidth * pictureHeight * bytesPerPixel),
        pictureWidth, pictureHeight);
    },

    // A complete frame whose rows [first, last) changed: sent at the next
    // display frame, together with any sent since the last.
    show(first, last, objectFrame) {
      if (objectFrame) {
        stats.objectFrames += 1;
        stats.lastObjectFrameAt = performance.now();
      }
      if (first >= last) return;
      band = band ? { first: Math.min(band.first, first), last: Math.max(band.last, last) } : { first, last };
      if (!putRequested) {
        putRequested = true;
        requestAnimationFrame(putBand);
      }
    },

    // Whether a frame is still waiting for the display.
    framePending() {
      return band !== null;
    },

    // Resolves after `milliseconds`, or at once on wake(); while the page is
    // hidden, not before it is shown again.
    sleep(milliseconds) {
      return new Promise((resolve) => {
        let timer = null;
        const end = () => {
          if (wakeSleeper !== end) return;
          wakeSleeper = null;
          if (timer !== null) clearTimeout(timer);
          resolve();
        };
        wakeSleeper = end;
        if (!document.hidden) timer = setTimeout(end, milliseconds);
      });
    },

    wake,

    ended() {
      ended = true;
      showNotice();
    },
  };

  // The test hook: a script run before this one (a test's) may set
  // globalThis.pointspinTest = {seed: N, steps: [...]}. Each step is a list
  // of key names as KeyboardEvent.key gives them, or "hold" (see
  // scripted_steps.h). Nothing else can set it: the page never reads its
  // address or messages.
  const hook = globalThis.pointspinTest;
  // A plain object only: an element of the page with that id is not one.
  if (hook !== null && typeof hook === 'object' && Object.getPrototypeOf(hook) === Object.prototype) {
    if (Number.isFinite(hook.seed)) Module['arguments'] = ['--seed', String(hook.seed)];
    const steps = Array.isArray(hook.steps) ? hook.steps.slice() : [];
    const states = ['running', 'holding', 'done'];
    let released = false;
    page.test = {
      status: { stepsTaken: 0, state: 'running', ignoredKeys: 0 },
      step(index, buffer, capacity) {
        if (index >= steps.length) return -1;
        const step = steps[index];
        if (step === 'hold') return 1;
        const wellFormed = Array.isArray(step) &&
          step.every((name) => typeof name === 'string' && name !== '' && !name.includes('\n'));
        if (!wellFormed) return -2;
        const text = step.join('\n');
        if (lengthBytesUTF8(text) + 1 > capacity) return -2;
        stringToUTF8(text, buffer, capacity);
        return 0;
      },
      takeRelease() {
        const wasReleased = released;
        released = false;
        return wasReleased;
      },
      release() {
        released = true;
        wake();
      },
      report(stepsTaken, state, ignoredKeys) {
        this.status = { stepsTaken, state: states[state], ignoredKeys };
      },
    };
  }
  Module['pointspinPage'] = page;

  // The page's own keys and events.
  window.addEventListener('keydown', (event) => {
    // A key from a real keyboard: the on-screen keys are not needed.
    if (event.isTrusted) keyRow.hidden = true;
    if (event.key === 'Enter' && event.altKey && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      if (!event.repeat) toggleFullScreen();
    }
  }, true);
  window.addEventListener('focus', showNotice);
  window.addEventListener('blur', showNotice);
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) wake();
  });
  canvas.addEventListener('dblclick', toggleFullScreen);
  fullScreenButton.addEventListener('click', () => {
    fullScreenButton.blur();
    toggleFullScreen();
  });

  // On a touch screen, a row of the command keys; each sends the keydown
  // event its key would.
  keyRow.hidden = !window.matchMedia('(pointer: coarse)').matches;
  keyRow.addEventListener('click', (event) => {
    const button = event.target.closest('button[data-key]');
    if (!button) return;
    button.blur();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: button.dataset.key, bubbles: true, cancelable: true }));
  });

  new ResizeObserver(fitCanvas).observe(stage);
  fitCanvas();
  showNotice();
})();
