// The browser back end: the program on a web page (see browser_backend.cpp
// for its limits). Built only by emscripten, into the web build, whose
// table of back ends holds it alone.
#pragma once

#include <memory>

#include "platform/backend.h"
#include "platform/failure.h"

// Whether the page has the canvas to show the program on.
bool browserAvailable();

Result<std::unique_ptr<Backend>> openBrowserBackend();
