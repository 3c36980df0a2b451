/*
 * Builds each frame for a terminal that can show pixels. The cells go through the cell encoder,
 * blank under the image, and only when the image is new, changed or moved is the cursor sent to
 * its cell and a kitty or sixel image appended. All of it is wrapped once in synchronized output.
 * placePixels chooses the scale and place. ShownScreen carries what the terminal shows from one
 * call to the next, so each call must get the ShownScreen the previous one updated. Kitty replaces
 * its image in place and deletes it on leaving pixels; sixel resets ShownScreen so the cell
 * encoder repaints the screen.
 */
#include "backends/terminal/pixel_frames.h"

#include <algorithm>
#include <charconv>

#include "backends/terminal/kitty_encoder.h"
#include "backends/terminal/sixel_encoder.h"

namespace {
// Pixels only when the screen drew graphics, the cell size in pixels is known and the terminal has
// at least the minimum columns and rows.
bool showsPixels(const GraphicsScreen& screen, const CellView& view) {
    return screen.graphicsDrawn && view.cellPixels.known() && view.size.columns >= minimumColumns &&
           view.size.rows >= minimumRows;
}

// The cells of the frame: blank under a picture of pixels, else as cells show it.
std::vector<TerminalCell> cellsOf(const GraphicsScreen& screen, const CellView& view, bool pixels) {
    if (!pixels) return composeCells(screen, view);
    return std::vector<TerminalCell>(static_cast<std::size_t>(view.size.columns) *
                                     static_cast<std::size_t>(view.size.rows));
}

// The cell encoder's bytes without its synchronized-output wrapping, so
// that the image joins them in one frame.
std::string inner(const std::string& framed) {
    // A non-empty result is taken to start with beginSynchronized and end with endSynchronized; an
    // empty one means no cell changed.
    if (framed.empty()) return framed;
    return framed.substr(beginSynchronized.size(), framed.size() - beginSynchronized.size() - endSynchronized.size());
}

// An empty frame stays empty, so a frame where nothing changed sends no bytes.
std::string framed(const std::string& bytes) {
    if (bytes.empty()) return bytes;
    return std::string(beginSynchronized) + bytes + std::string(endSynchronized);
}

// A size mismatch, as with a ShownPicture never filled, counts as different.
bool samePixels(const GraphicsScreen& screen, const ShownPicture& shown) {
    return shown.pixels.size() == screen.pixels.size() &&
           std::equal(screen.pixels.begin(), screen.pixels.end(), shown.pixels.begin());
}

// The cursor to the image's cell, which the encoder then knows it is at.
void moveToImage(std::string& out, const PixelPlace& place, ShownCells& cells) {
    // CSI row;column H counts from 1, hence the +1. Recording the cursor lets the cell encoder's
    // next moves start from the true position.
    char digits[32];
    out += "\x1b[";
    out.append(digits, std::to_chars(digits, digits + sizeof digits, place.row + 1).ptr);
    out += ';';
    out.append(digits, std::to_chars(digits, digits + sizeof digits, place.column + 1).ptr);
    out += 'H';
    cells.cursorRow = place.row;
    cells.cursorColumn = place.column;
}

void remember(ShownPicture& shown, const GraphicsScreen& screen, const PixelPlace& place) {
    shown.onScreen = true;
    shown.place = place;
    shown.pixels.assign(screen.pixels.begin(), screen.pixels.end());
}
}  // namespace

// For 80x24 cells of 10x20 pixels and a 640x480 picture, the area is 800x480 and the scale is
// min(1, 1) = 1. x = 80 and y = 0 then give column 8 with offsetX 0, at row 0.
PixelPlace placePixels(TerminalSize size, PixelSize cell, LargerPicture larger, PixelSize largest) {
    const int areaWidth = size.columns * cell.width;
    const int areaHeight = size.rows * cell.height;
    // The image is at most this large.
    const int fitWidth = largest.known() ? std::min(areaWidth, largest.width) : areaWidth;
    const int fitHeight = largest.known() ? std::min(areaHeight, largest.height) : areaHeight;
    PixelPlace place;
    place.scale = std::max(1, std::min(fitWidth / screenWidth, fitHeight / screenHeight));
    const int width = screenWidth * place.scale;
    const int height = screenHeight * place.scale;
    // Shrink: the terminal scales the whole image into the cells placePicture picks, so left, top
    // and the pixel offsets stay 0.
    if (larger == LargerPicture::shrink && (width > fitWidth || height > fitHeight)) {
        const PicturePlace cells = placePicture(size, CellShape{cell.width, cell.height});
        place.column = cells.left;
        place.row = cells.top;
        place.columns = cells.across;
        place.rows = cells.down;
        place.width = width;
        place.height = height;
        return place;
    }
    // Crop, or an image that fits: left and top cut the overflow equally from each side. The image
    // is centred in the area, and its corner is split into a cell and a pixel offset into it.
    place.width = std::min(width, fitWidth);
    place.height = std::min(height, fitHeight);
    place.left = (width - place.width) / 2;
    place.top = (height - place.height) / 2;
    const int x = (areaWidth - place.width) / 2;
    const int y = (areaHeight - place.height) / 2;
    place.column = x / cell.width;
    place.offsetX = x % cell.width;
    place.row = y / cell.height;
    place.offsetY = y % cell.height;
    return place;
}

std::string encodeKittyFrame(const GraphicsScreen& screen, const CellView& view, ColourDepth depth, ShownScreen& shown) {
    const bool pixels = showsPixels(screen, view);
    std::string out;
    // Forgetting the picture makes a later return to pixels send a fresh image.
    if (!pixels && shown.picture.onScreen) {
        out += kittyDeleteImage;
        shown.picture = {};
    }
    // A repaint clears the screen, and with it the terminal's images.
    if (shown.cells.size != view.size) shown.picture = {};
    out += inner(encodeChanges(cellsOf(screen, view, pixels), view.size, depth, shown.cells));
    if (pixels) {
        const PixelPlace place = placePixels(view.size, view.cellPixels, LargerPicture::shrink);
        // The image keeps the same id, so sending it again replaces the old one where it stood.
        if (!shown.picture.onScreen || place != shown.picture.place || !samePixels(screen, shown.picture)) {
            moveToImage(out, place, shown.cells);
            out += encodeKittyImage(screen, {place.scale, place.offsetX, place.offsetY, place.columns, place.rows});
            remember(shown.picture, screen, place);
        }
    }
    return framed(out);
}

std::string encodeSixelFrame(const GraphicsScreen& screen, const CellView& view, ColourDepth depth, ShownScreen& shown) {
    const bool pixels = showsPixels(screen, view);
    const PixelPlace place =
        pixels ? placePixels(view.size, view.cellPixels, LargerPicture::crop, view.largestImage) : PixelPlace{};
    // Sixel pixels stay until the screen is cleared: leaving the picture or
    // moving it repaints in full.
    if (shown.picture.onScreen && (!pixels || place != shown.picture.place)) shown = {};
    if (shown.cells.size != view.size) shown.picture = {};
    std::string out = inner(encodeChanges(cellsOf(screen, view, pixels), view.size, depth, shown.cells));
    // A move has already reset shown above, so only a missing image or changed pixels send one
    // here.
    if (pixels && (!shown.picture.onScreen || !samePixels(screen, shown.picture))) {
        moveToImage(out, place, shown.cells);
        out += encodeSixelImage(screen, {place.scale, place.left, place.top, place.width, place.height, place.offsetX,
                                         place.offsetY});
        // Where the terminal leaves the cursor after an image varies.
        shown.cells.cursorRow = -1;
        shown.cells.cursorColumn = -1;
        remember(shown.picture, screen, place);
    }
    return framed(out);
}
