#include "app/state_report.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "app/program_run.h"

namespace {
std::string quoted(const std::string& text) {
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            out += "\\u00";
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string floatArray(const std::vector<float>& values) {
    std::string out = "[";
    // The separator goes before every value but the first, so {1, 2} gives [1, 2] and an empty
    // vector gives [].
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + formatFloat(values[i]);
    return out + "]";
}
}  // namespace

std::string formatFloat(float value) {
    // NaN and the infinities have no JSON number form.
    if (!std::isfinite(value)) return "null";
    // Shortest round-trip text; plain digits where that stays short, so
    // 100000 is not written as 1e+05.
    constexpr std::size_t longestPlain = 12;
    std::array<char, 64> text{};
    const auto plain = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // Fixed text is kept when it is at most 12 characters, as 100000 (6 characters); a larger
    // value such as 1e20 runs past 12 characters in fixed form and falls back to the shortest
    // form, which may use an exponent.
    if (static_cast<std::size_t>(plain.ptr - text.data()) <= longestPlain) return std::string(text.data(), plain.ptr);
    const auto shortest = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), shortest.ptr);
}

std::string renderStateJson(const ProgramRun& run) {
    const SceneState& scene = run.scene;
    const PointSet& points = run.points;
    const std::pair<const char*, float> fields[] = {
        {"piValue", scene.piValue},
        {"visionAngle", scene.visionAngle},
        {"pictureSize", scene.pictureSize},
        {"visionSinScaled", scene.visionSinScaled},
        {"visionCosScaled", scene.visionCosScaled},
        {"windowHalfWidth", scene.windowHalfWidth},
        {"windowHalfHeight", scene.windowHalfHeight},
        {"pointCount", scene.pointCount},
        {"objectSelector", scene.objectSelector},
        {"polylineToggle", scene.polylineToggle},
        {"radiiToggle", scene.radiiToggle},
        {"projectionToggle", scene.projectionToggle},
        {"projectionRadiiToggle", scene.projectionRadiiToggle},
        {"zLinesToggle", scene.zLinesToggle},
        {"axesToggle", scene.axesToggle},
        {"rotationAngle", scene.rotationAngle},
        {"rotationStep", scene.rotationStep},
        {"rotationDirection", scene.rotationDirection},
        {"turnsPerCycle", scene.turnsPerCycle},
        {"delayMax", scene.delayMax},
        {"delayMin", scene.delayMin},
        {"delayStep", scene.delayStep},
        {"delayCount", scene.delayCount},
        {"autoGenerate", scene.autoGenerate},
    };
    std::string out = "{\n";
    // Each field line may end in a comma because keyPressed, points and ended always follow it.
    for (const auto& [name, value] : fields) out += std::string("  \"") + name + "\": " + formatFloat(value) + ",\n";
    out += "  \"keyPressed\": " + quoted(scene.keyPressed) + ",\n";
    out += "  \"points\": {\n";
    out += "    \"x\": " + floatArray(points.x) + ",\n";
    out += "    \"y\": " + floatArray(points.y) + ",\n";
    out += "    \"z\": " + floatArray(points.z) + "\n  },\n";
    out += "  \"passes\": " + std::to_string(run.platform->passes) + ",\n";
    // Present only when the back end measured real time; the double is written in to_chars's
    // shortest form.
    if (run.elapsedSeconds) {
        std::array<char, 32> text{};
        const auto result = std::to_chars(text.data(), text.data() + text.size(), *run.elapsedSeconds);
        out += "  \"elapsedSeconds\": " + std::string(text.data(), result.ptr) + ",\n";
    }
    out += "  \"ended\": " + quoted(run.ended) + "\n}\n";
    return out;
}
