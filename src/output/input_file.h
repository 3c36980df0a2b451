// Reading an input the user names (a key script) by the rules the outputs
// follow (output_file.h): "-" is standard input; links are followed by the
// rule of file_place.h; a regular file, a FIFO or a character device is
// read, never a block device or a directory; a FIFO is opened without
// waiting, and one with no writer is an error, never a hang; a read that has
// to wait gives up when an ending signal is noted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/failure.h"

// The input's bytes, at most `limit` + 1 of them, so that the caller can
// tell an input that is too large. `what` names it in messages.
Result<std::string> readInputFile(const std::string& path, std::size_t limit, std::string_view what);
