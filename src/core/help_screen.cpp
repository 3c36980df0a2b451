/*
 * Draws the intro and help screen and holds it until a key arrives. printStaticText clears the
 * screen and writes the top line, the title row with its credits, and the 24 command lines below.
 * showHelpScreen then redraws a prompt over the title row in alternating colours. It waits one
 * blink phase between draws and polls for a key after each. The key that ends the screen is
 * dropped from the scene's keyPressed, and the screen is cleared before returning.
 */
#include "core/help_screen.h"

#include "core/numbers.h"
#include "core/scene_state.h"
#include "platform/platform.h"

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

// The day length as a float; secondsSince uses it to step over midnight.
constexpr float secondsPerDay = 86400.0f;
// The prompt is redrawn on this row, the same row that holds the title and credits.
constexpr int titleRow = 2;
constexpr int firstCommandRow = 4;

constexpr std::string_view topLine =
    "  Rotation in xy-plane around z-axis, of point objects = sets of points x,y,z";
// 48 characters, the first 27 of them blank. The 20-character prompt drawn at column 1 of this row
// covers only those blanks, and the credits start right after, at column 49.
constexpr std::string_view titleLine = "                           Vorticlastrine       ";
// Columns 49 to 80 of the title row: 32 characters at most.
constexpr std::string_view creditsText = "  a spinning chain of points";
constexpr std::string_view prompt = "        (push a key)";

struct HelpLine {
    ColourIndex colour;
    std::string_view text;
};

// Rows 4 to 27: four groups, each a heading and its entries.
constexpr HelpLine commandLines[] = {
    {Role::heading, "        show/hide-toggle controls:"},
    {Role::entry, "           -> F1 = polyline of object points x,y,z"},
    {Role::entry, "           -> F2 = radii 0,0,0-x,y,z"},
    {Role::entry, "           -> F3 = polyline projection x,y,0"},
    {Role::entry, "           -> F4 = radii projection 0,0,0-x,y,0"},
    {Role::entry, "           -> F5 = z-lines x,y,z-x,y,0"},
    {Role::entry, "           -> 'o' = origin and axes"},
    {Role::heading, "        increase & decrease controls:"},
    {Role::entry, "           -> arrows Rt & Lt = rotation step"},
    {Role::entry, "           -> arrows Up & Dn = number of object points x,y,z"},
    {Role::entry, "           -> 'l' 'm' = play speed (fine-tune for stable picture)"},
    {Role::entry, "           -> '+' '-' = angle of vision toward xy-plane"},
    {Role::entry, "           -> '*' '/' = picture size"},
    {Role::entry, "           -> 'x' 'w' = move object along x-axis"},
    {Role::entry, "           -> 'y' 't' = move object along y-axis"},
    {Role::entry, "           ->   '.'   = inverse rotation (switch)"},
    {Role::heading, "        object generation controls:"},
    {Role::entry, "           -> '1' thru '4' = preset objects"},
    {Role::entry, "           -> F9  = new random object"},
    {Role::entry, "           -> F10 = toggle automatic object generation (on/off)"},
    {Role::heading, "        interrupt controls:"},
    {Role::entry, "           -> 'p'    = PAUSE"},
    {Role::entry, "           -> ESCAPE = This Help-Intro Screen"},
    {Role::entry, "           -> SPACE  = END"},
};

// The colour is set where it changes: before each heading and before the
// first entry of each group.
void printCommandLines(GraphicsScreen& screen) {
    setTextPosition(screen, firstCommandRow, 1);
    const HelpLine* previous = nullptr;
    for (const HelpLine& line : commandLines) {
        // A heading's colour differs from its entries' colour. So for the 24 lines the colour is
        // set 8 times: before each of the 4 headings and before each group's first entry.
        if (!previous || previous->colour != line.colour) setTextColour(screen, line.colour);
        printLine(screen, line.text);
        previous = &line;
    }
}

void printStaticText(GraphicsScreen& screen) {
    clearScreen(screen);
    setTextColour(screen, Role::topLine);
    printLine(screen, topLine);
    setTextColour(screen, Role::title);
    // printText leaves the cursor on the title row, so the credits continue that row instead of
    // starting a new line.
    printText(screen, titleLine);
    setTextColour(screen, Role::credits);
    printLine(screen, creditsText);
    printCommandLines(screen);
}

// Waits out one blink phase: at least blinkInterval seconds on the clock.
void waitBlinkPhase(Platform& platform) {
    // The phase's end is passed on so the platform can idle until then. The loop still checks the
    // elapsed time itself, and secondsSince keeps a phase that crosses midnight from waiting a
    // whole day.
    const float blinkStart = secondsSinceMidnight(platform);
    while (secondsSince(blinkStart, secondsSinceMidnight(platform)) < blinkInterval)
        idleBetweenClockReadings(platform, blinkStart + blinkInterval);
}
}  // namespace

float secondsSince(float start, float now) {
    // A reading below the start means midnight has passed in between.
    return now >= start ? now - start : now + secondsPerDay - start;
}

void showHelpScreen(SceneState& scene, Platform& platform) {
    GraphicsScreen& screen = platform.screen;
    printStaticText(screen);
    // The colour is held as a float and rounded when it is set. The first draw uses promptHidden's
    // colour, so the prompt appears only after the first phase.
    float promptColour = Role::promptHidden;
    // A key left over from before would otherwise end the screen at once.
    scene.keyPressed.clear();
    while (scene.keyPressed.empty()) {
        setTextColour(screen, static_cast<ColourIndex>(roundToInt32(promptColour)));
        setTextPosition(screen, titleRow, 1);
        printLine(screen, prompt);
        // A key is looked for only after each 0.5-second phase, so a press can wait up to one
        // phase before the screen ends.
        waitBlinkPhase(platform);
        promptColour = promptColour == Role::promptHidden ? Role::promptVisible : Role::promptHidden;
        scene.keyPressed = pollKey(platform);
    }
    // The key that ended the screen is never a command.
    scene.keyPressed.clear();
    clearScreen(screen);
}
