#include "core/help_screen.h"

#include "core/numbers.h"
#include "core/scene_state.h"
#include "platform/backend.h"

namespace {
namespace Role {
constexpr ColourIndex topLine = Colour::cyan;
constexpr ColourIndex title = Colour::lightCyan;
constexpr ColourIndex credits = Colour::yellow;
constexpr ColourIndex heading = Colour::lightGreen;
constexpr ColourIndex entry = Colour::lightGrey;
constexpr ColourIndex promptVisible = Colour::lightGreen;
constexpr ColourIndex promptHidden = Colour::black;
}  // namespace Role

constexpr float secondsPerDay = 86400.0f;
constexpr int titleRow = 2;
constexpr int firstCommandRow = 4;

constexpr std::string_view topLine =
    "  Rotation in xy-plane around z-axis, of point objects = sets of points x,y,z";
constexpr std::string_view titleLine = "                           Vorticlastrine       ";
// Columns 49 to 80 of the title row: 32 characters at most.
constexpr std::string_view creditsText = "  a spinning chain of points";
constexpr std::string_view prompt = "        (push a key)";

struct CommandGroup {
    std::string_view heading;
    std::array<std::string_view, 8> entries;
};

constexpr std::array<CommandGroup, 4> commandGroups = {{
    {"        show/hide-toggle controls:",
     {"           -> F1 = polyline of object points x,y,z", "           -> F2 = radii 0,0,0-x,y,z",
      "           -> F3 = polyline projection x,y,0", "           -> F4 = radii projection 0,0,0-x,y,0",
      "           -> F5 = z-lines x,y,z-x,y,0", "           -> 'o' = origin and axes"}},
    {"        increase & decrease controls:",
     {"           -> arrows Rt & Lt = rotation step",
      "           -> arrows Up & Dn = number of object points x,y,z",
      "           -> 'l' 'm' = play speed (fine-tune for stable picture)",
      "           -> '+' '-' = angle of vision toward xy-plane", "           -> '*' '/' = picture size",
      "           -> 'x' 'w' = move object along x-axis", "           -> 'y' 't' = move object along y-axis",
      "           ->   '.'   = inverse rotation (switch)"}},
    {"        object generation controls:",
     {"           -> '1' thru '4' = preset objects", "           -> F9  = new random object",
      "           -> F10 = toggle automatic object generation (on/off)"}},
    {"        interrupt controls:",
     {"           -> 'p'    = PAUSE", "           -> ESCAPE = This Help-Intro Screen",
      "           -> SPACE  = END"}},
}};

void printCommandGroups(GraphicsScreen& screen) {
    setTextPosition(screen, firstCommandRow, 1);
    for (const CommandGroup& group : commandGroups) {
        setTextColour(screen, Role::heading);
        printLine(screen, group.heading);
        setTextColour(screen, Role::entry);
        for (const std::string_view entry : group.entries)
            if (!entry.empty()) printLine(screen, entry);
    }
}

void printStaticText(GraphicsScreen& screen) {
    clearScreen(screen);
    setTextColour(screen, Role::topLine);
    printLine(screen, topLine);
    setTextColour(screen, Role::title);
    printText(screen, titleLine);
    setTextColour(screen, Role::credits);
    printLine(screen, creditsText);
    printCommandGroups(screen);
}

// Waits out one blink phase: at least blinkInterval seconds on the clock.
void waitBlinkPhase(Platform& platform) {
    const float blinkStart = secondsSinceMidnight(platform);
    while (secondsSince(blinkStart, secondsSinceMidnight(platform)) < blinkInterval)
        idleBetweenClockReadings(platform);
}
}  // namespace

float secondsSince(float start, float now) {
    // A reading below the start means midnight has passed in between.
    return now >= start ? now - start : now + secondsPerDay - start;
}

void showHelpScreen(SceneState& scene, Platform& platform) {
    GraphicsScreen& screen = platform.screen;
    printStaticText(screen);
    float promptColour = Role::promptHidden;
    scene.keyPressed.clear();
    while (scene.keyPressed.empty()) {
        setTextColour(screen, static_cast<ColourIndex>(roundToInt32(promptColour)));
        setTextPosition(screen, titleRow, 1);
        printLine(screen, prompt);
        waitBlinkPhase(platform);
        promptColour = promptColour == Role::promptHidden ? Role::promptVisible : Role::promptHidden;
        scene.keyPressed = pollKey(platform);
    }
    // The key that ended the screen is never a command.
    scene.keyPressed.clear();
    clearScreen(screen);
}
