#include "backends/terminal/kitty_encoder.h"

#include <zlib.h>

#include <array>
#include <charconv>
#include <cstring>
#include <vector>

namespace {
constexpr std::string_view pngSignature = "\x89PNG\r\n\x1a\n";
constexpr int bitsPerPixel = 4;
constexpr std::uint8_t indexedColour = 3;  // PNG colour type: palette indices
constexpr std::uint8_t filterNone = 0;
constexpr std::uint8_t filterUp = 2;       // each byte less the one above it
// Runs only (distance 1), at the fastest level: the picture is mostly black
// and a repeated row is zeros, so runs take nearly all of it; this gave 26 %
// fewer bytes than level 1 with every match (see the benchmark).
constexpr int deflateLevel = 1;
constexpr int deflateWindowBits = 15;
constexpr int deflateMemoryLevel = 8;

void appendBigEndian(std::string& out, std::uint32_t value) {
    const char bytes[] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                          static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, sizeof bytes);
}

// A chunk: length, type, data, and the CRC of type and data.
void appendChunk(std::string& png, std::string_view type, std::string_view data) {
    appendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = png.size();
    png += type;
    png += data;
    const auto* checked = reinterpret_cast<const Bytef*>(png.data() + typeAt);
    appendBigEndian(png, static_cast<std::uint32_t>(crc32(0, checked, static_cast<uInt>(type.size() + data.size()))));
}

std::string header(int width, int height) {
    std::string data;
    appendBigEndian(data, static_cast<std::uint32_t>(width));
    appendBigEndian(data, static_cast<std::uint32_t>(height));
    data += static_cast<char>(bitsPerPixel);
    data += static_cast<char>(indexedColour);
    data.append(3, '\0');  // deflate, adaptive filters, no interlace
    return data;
}

std::string palette() {
    std::string data;
    for (const Rgb& colour : vgaPalette) {
        data += static_cast<char>(colour.red);
        data += static_cast<char>(colour.green);
        data += static_cast<char>(colour.blue);
    }
    return data;
}

std::uint8_t twoPixels(ColourIndex left, ColourIndex right) {
    return static_cast<std::uint8_t>(left << 4 | right);
}

// A row of the picture, each pixel `scale` times, two pixels a byte: a pair
// of pixels a and b fills `scale` bytes, aa.. ab bb.. when the scale is odd.
void packRow(const ColourIndex* pixels, int scale, std::uint8_t* packed) {
    const int half = scale / 2;
    for (int x = 0; x < screenWidth; x += 2) {
        const ColourIndex a = pixels[x], b = pixels[x + 1];
        const std::uint8_t aa = twoPixels(a, a), bb = twoPixels(b, b);
        for (int i = 0; i < half; ++i) *packed++ = aa;
        if (scale % 2 == 1) *packed++ = twoPixels(a, b);
        for (int i = 0; i < half; ++i) *packed++ = bb;
    }
}

// Every row of the scaled picture with its filter byte: a row that repeats
// the one above is sent as Up-filtered zeros.
std::vector<std::uint8_t> filteredRows(const GraphicsScreen& screen, int scale) {
    static_assert(screenWidth % 2 == 0);
    const std::size_t rowBytes = static_cast<std::size_t>(screenWidth * scale * bitsPerPixel / 8);
    std::vector<std::uint8_t> rows((rowBytes + 1) * static_cast<std::size_t>(screenHeight * scale), 0);
    std::vector<std::uint8_t> packed(rowBytes), previous(rowBytes);
    std::uint8_t* out = rows.data();
    for (int y = 0; y < screenHeight; ++y) {
        packRow(&screen.pixels[static_cast<std::size_t>(y) * screenWidth], scale, packed.data());
        const bool repeats = y > 0 && packed == previous;
        for (int copy = 0; copy < scale; ++copy) {
            if (copy == 0 && !repeats) {
                *out = filterNone;
                std::memcpy(out + 1, packed.data(), rowBytes);
            } else {
                *out = filterUp;  // and zeros, as the rows start
            }
            out += rowBytes + 1;
        }
        std::swap(packed, previous);
    }
    return rows;
}

std::string compressed(const std::vector<std::uint8_t>& raw) {
    z_stream stream{};
    deflateInit2(&stream, deflateLevel, Z_DEFLATED, deflateWindowBits, deflateMemoryLevel, Z_RLE);
    std::string out(deflateBound(&stream, static_cast<uLong>(raw.size())), '\0');
    stream.next_in = const_cast<Bytef*>(raw.data());
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);  // the bound leaves room for everything
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

void appendBase64(std::string& out, std::string_view bytes) {
    constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16 |
                                    static_cast<std::uint8_t>(bytes[i + 1]) << 8 | static_cast<std::uint8_t>(bytes[i + 2]);
        const char four[] = {digits[group >> 18], digits[group >> 12 & 63], digits[group >> 6 & 63], digits[group & 63]};
        out.append(four, sizeof four);
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16 |
                                    (two ? static_cast<std::uint8_t>(bytes[i + 1]) << 8 : 0);
        const char four[] = {digits[group >> 18], digits[group >> 12 & 63], two ? digits[group >> 6 & 63] : '=', '='};
        out.append(four, sizeof four);
    }
}

void appendKey(std::string& out, char key, int value) {
    out += ',';
    out += key;
    out += '=';
    char digits[16];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}
}  // namespace

std::string encodeIndexedPng(const GraphicsScreen& screen, int scale) {
    std::string png(pngSignature);
    appendChunk(png, "IHDR", header(screenWidth * scale, screenHeight * scale));
    appendChunk(png, "PLTE", palette());
    appendChunk(png, "IDAT", compressed(filteredRows(screen, scale)));
    appendChunk(png, "IEND", "");
    return png;
}

std::string encodeKittyImage(const GraphicsScreen& screen, const KittyPlacement& placement) {
    std::string data;
    appendBase64(data, encodeIndexedPng(screen, placement.scale));
    std::string out = "\x1b_Ga=T,f=100";
    appendKey(out, 'i', static_cast<int>(kittyImageId));
    out += ",p=1,q=2,C=1";
    if (placement.offsetX > 0) appendKey(out, 'X', placement.offsetX);
    if (placement.offsetY > 0) appendKey(out, 'Y', placement.offsetY);
    if (placement.columns > 0) {
        appendKey(out, 'c', placement.columns);
        appendKey(out, 'r', placement.rows);
    }
    // The first chunk carries the keys; the others only m.
    for (std::size_t at = 0; at < data.size(); at += kittyChunkBytes) {
        const bool last = at + kittyChunkBytes >= data.size();
        if (at > 0) out += "\x1b_G";
        out += at > 0 ? (last ? "m=0;" : "m=1;") : (last ? ",m=0;" : ",m=1;");
        out.append(data, at, kittyChunkBytes);
        out += "\x1b\\";
    }
    return out;
}
