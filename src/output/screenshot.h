// Screenshots: the picture on show saved as a PNG under a name made from
// the local time, for the back ends' own screenshot key.
#pragma once

#include <ctime>
#include <string>

#include "platform/failure.h"
#include "screen/screen.h"

// The file name of a shot taken at `when`: pointspin-YYYYMMDD-HHMMSS.png,
// and for the n-th shot of the same second (n from 2)
// pointspin-YYYYMMDD-HHMMSS-n.png.
std::string screenshotName(std::time_t when, int sameSecond = 1);

// Writes the screen as a PNG (encodeScreenPng) into `folder`, never
// replacing a file that is there; returns the path written.
Result<std::string> saveScreenshot(const GraphicsScreen& screen, const std::string& folder, std::time_t when);
