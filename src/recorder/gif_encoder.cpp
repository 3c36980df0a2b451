/*
 * Encodes a recording's frames as pieces of one GIF stream with giflib. Each piece is written by a
 * GifWriter into a string in memory. The header and screen description, and the trailer, are cut
 * off each piece, so encodeGifStart's output, then the frame pieces, then gifTrailer make one
 * stream. changedArea finds the bounding rectangle of differing pixels. encodeGifFrame cuts that
 * rectangle out either as it is or with its unchanged pixels set to a transparent index, and keeps
 * the smaller form or the one asked for.
 */
#include "recorder/gif_encoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <bitset>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {
constexpr int colourResolutionBits = 8;
// The application extension that makes a GIF loop: its name, and the
// sub-block "1, count low, count high" with count 0 for ever.
constexpr char loopExtensionName[] = "NETSCAPE2.0";
constexpr unsigned char loopForEver[] = {1, 0, 0};
constexpr int graphicsControlLength = 4;

// A rectangle of palette indices, row after row.
struct AreaPixels {
    FrameArea area;
    std::vector<GifPixelType> pixels;
    // The palette index flagged as transparent in the frame's graphics control block; unset means
    // none is.
    std::optional<int> transparent;
};

// Output callback for giflib: UserData is the string handed to EGifOpen, and returning the full
// length reports every byte as written.
int appendToString(GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes),
                                                     static_cast<std::size_t>(length));
    return length;
}

// giflib writes a whole stream; the parts of a recording are cut out of
// small streams written to memory, each opened with the screen description
// (where the header ends) and closed with the trailer.
class GifWriter {
public:
    GifWriter() {
        // bytes_ is declared before gif_, so the string already exists when giflib takes its
        // address as UserData.
        gif_ = EGifOpen(&bytes_, appendToString, nullptr);
        EGifSetGifVersion(gif_, true);
        std::array<GifColorType, Colour::count> colours{};
        for (std::size_t i = 0; i < colours.size(); ++i)
            colours[i] = GifColorType{vgaPalette[i].red, vgaPalette[i].green, vgaPalette[i].blue};
        ColorMapObject* palette = GifMakeMapObject(Colour::count, colours.data());
        // The global palette holds Colour::count entries with black as background; headerLength_
        // is measured after this, so header() includes the palette.
        EGifPutScreenDesc(gif_, screenWidth, screenHeight, colourResolutionBits, Colour::black, palette);
        GifFreeMapObject(palette);
        headerLength_ = bytes_.size();
    }

    ~GifWriter() {
        // body() nulls gif_ after closing it, so a writer that was already closed is not closed
        // twice.
        if (gif_) EGifCloseFile(gif_, nullptr);
    }
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    GifFileType* gif() { return gif_; }

    // The header and screen description alone.
    std::string header() const { return bytes_.substr(0, headerLength_); }

    // Everything written after the header, once the stream is closed.
    std::string body() {
        EGifCloseFile(std::exchange(gif_, nullptr), nullptr);
        // Closing flushes the last data and writes the trailer, which is trimmed off along with
        // the header; with a 50-byte header and a 100-byte stream, the body is bytes 50 to 98.
        return bytes_.substr(headerLength_, bytes_.size() - headerLength_ - gifTrailer.size());
    }

private:
    std::string bytes_;
    std::size_t headerLength_ = 0;
    GifFileType* gif_ = nullptr;
};

std::string encodeImage(const AreaPixels& image, int delay) {
    GifWriter writer;
    GraphicsControlBlock control{};
    // The image stays on the canvas, so the next frame's rectangle is drawn over it.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = image.transparent.value_or(NO_TRANSPARENT_COLOR);
    GifByteType extension[graphicsControlLength];
    EGifGCBToExtension(&control, extension);
    EGifPutExtension(writer.gif(), GRAPHICS_EXT_FUNC_CODE, graphicsControlLength, extension);
    const FrameArea& area = image.area;
    // No local colour map and no interlacing, so the global palette applies and rows go top to
    // bottom.
    EGifPutImageDesc(writer.gif(), area.left, area.top, area.width, area.height, false, nullptr);
    std::vector<GifPixelType> row(static_cast<std::size_t>(area.width));
    for (int y = 0; y < area.height; ++y) {
        // giflib takes a writable row.
        std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * area.width, area.width, row.begin());
        EGifPutLine(writer.gif(), row.data(), area.width);
    }
    return writer.body();
}

// Row-major offset into a Picture: column 3 of row 2 is 2 * screenWidth + 3.
std::size_t indexOf(int column, int row) {
    return static_cast<std::size_t>(row) * screenWidth + static_cast<std::size_t>(column);
}

AreaPixels cutOut(const Picture& picture, const FrameArea& area) {
    AreaPixels image{area, {}, std::nullopt};
    image.pixels.reserve(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height));
    for (int y = area.top; y < area.top + area.height; ++y) {
        const auto first = picture.begin() + static_cast<std::ptrdiff_t>(indexOf(area.left, y));
        image.pixels.insert(image.pixels.end(), first, first + area.width);
    }
    return image;
}

// The area with its unchanged pixels in a colour that no changed pixel has,
// marked transparent; nothing when the changed pixels use every colour.
std::optional<AreaPixels> cutOutChanges(const Picture& previous, const Picture& current, const FrameArea& area) {
    std::bitset<Colour::count> used;
    for (int y = area.top; y < area.top + area.height; ++y)
        for (std::size_t i = indexOf(area.left, y), end = i + static_cast<std::size_t>(area.width); i < end; ++i)
            if (current[i] != previous[i]) used.set(current[i] % Colour::count);
    if (used.all()) return std::nullopt;
    int transparent = 0;
    while (used.test(static_cast<std::size_t>(transparent))) ++transparent;
    AreaPixels image = cutOut(current, area);
    image.transparent = transparent;
    // k walks image.pixels in the same row order that cutOut filled it, so k and i name the same
    // pixel.
    std::size_t k = 0;
    for (int y = area.top; y < area.top + area.height; ++y)
        for (std::size_t i = indexOf(area.left, y), end = i + static_cast<std::size_t>(area.width); i < end; ++i, ++k)
            if (current[i] == previous[i]) image.pixels[k] = static_cast<GifPixelType>(transparent);
    return image;
}

bool rowsDiffer(const Picture& previous, const Picture& current, int row) {
    return std::memcmp(previous.data() + indexOf(0, row), current.data() + indexOf(0, row), screenWidth) != 0;
}
}  // namespace

FrameArea changedArea(const Picture& previous, const Picture& current) {
    int top = 0;
    while (top < screenHeight && !rowsDiffer(previous, current, top)) ++top;
    if (top == screenHeight) return {};
    int bottom = screenHeight - 1;
    while (!rowsDiffer(previous, current, bottom)) --bottom;
    int left = screenWidth;
    int right = -1;
    // Each row's scan stops at the current bound, because pixels past it cannot widen the
    // rectangle; a first row differing in columns 10 to 20 gives left 10 and right 20, and a later
    // row differing at column 5 lowers left to 5.
    for (int y = top; y <= bottom; ++y) {
        const ColourIndex* before = previous.data() + indexOf(0, y);
        const ColourIndex* after = current.data() + indexOf(0, y);
        int x = 0;
        while (x < left && before[x] == after[x]) ++x;
        left = std::min(left, x);
        x = screenWidth - 1;
        while (x > right && before[x] == after[x]) --x;
        right = std::max(right, x);
    }
    return FrameArea{left, top, right - left + 1, bottom - top + 1};
}

std::string encodeGifStart() {
    GifWriter writer;
    // The application extension is written as a leader, the name block, the loop sub-block and a
    // block terminator.
    EGifPutExtensionLeader(writer.gif(), APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(writer.gif(), static_cast<int>(std::strlen(loopExtensionName)), loopExtensionName);
    EGifPutExtensionBlock(writer.gif(), sizeof loopForEver, loopForEver);
    EGifPutExtensionTrailer(writer.gif());
    const std::string header = writer.header();
    // Only the stream's start keeps the header; frame pieces are bodies alone.
    return header + writer.body();
}

EncodedFrame encodeGifFrame(const Picture* previous, const Picture& current, int delay,
                            std::optional<FrameForm> only) {
    if (!previous)
        return {encodeImage(cutOut(current, FrameArea{0, 0, screenWidth, screenHeight}), delay), FrameForm::asIs};
    const FrameArea area = changedArea(*previous, current);
    // Identical pictures still yield an image: the top-left pixel copied from current, which
    // changes nothing on screen but carries the delay.
    if (area.width == 0) return {encodeImage(cutOut(current, FrameArea{0, 0, 1, 1}), delay), FrameForm::asIs};
    // Stays empty when `only` asks for as is, or when the changed pixels use every colour; either
    // way the frame falls back to the whole rectangle.
    const auto changes = only != FrameForm::asIs ? cutOutChanges(*previous, current, area) : std::nullopt;
    if (changes && only == FrameForm::withTransparency)
        return {encodeImage(*changes, delay), FrameForm::withTransparency};
    std::string whole = encodeImage(cutOut(current, area), delay);
    // With no form asked for, both are encoded, and transparency wins only when strictly smaller;
    // a tie keeps as is.
    if (changes && !only) {
        std::string transparent = encodeImage(*changes, delay);
        if (transparent.size() < whole.size()) return {std::move(transparent), FrameForm::withTransparency};
    }
    return {std::move(whole), FrameForm::asIs};
}
