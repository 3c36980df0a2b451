// The window's X11 connection when it breaks, apart from the rest of the back
// end so that Xlib's names (its own KeyCode among them) stay out of it.
//
// Xlib's answer to a broken connection is to end the process. Since libX11
// 1.7 a program can take that exit over for one connection
// (XSetIOErrorExitHandler): Xlib then marks the display dead, returns from
// the call that failed, and every later call on that display returns at
// once. The back end asks after its SDL calls whether that happened and ends
// the run through its normal path, so that the outputs are still written.
// Xlib's functions are looked up at run time, where SDL has loaded them.
#pragma once

struct SDL_Window;

// Installed once SDL's video is up: a connection that breaks ends the program
// at once with one line on standard error, as Xlib would, until
// watchDisplayLoss has taken over for the window's own connection.
void sayWhyWhenDisplayLost();

// Takes over what Xlib does when the connection of `window`'s display
// breaks; nothing changes when this Xlib cannot (older than 1.7) or the
// window is not on X11.
void watchDisplayLoss(SDL_Window* window);

// Whether the watched connection broke; nothing may be asked of the display
// after that, SDL's own teardown included.
bool displayWasLost();
