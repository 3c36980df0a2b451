// Writing the program's output files so that no reader ever sees half of
// one: the bytes go to a temporary file beside the target, which is then
// renamed into place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "screen/screen.h"

std::optional<Failure> writeFileAtomically(const std::string& path, std::string_view bytes);

// The screen as a PNG in the exact VGA colours.
std::string encodeScreenPng(const GraphicsScreen& screen);
