/*
 * Turns the program's arguments into Options or a single error message. parseCommandLine walks the
 * arguments left to right through a Parser, which holds the cursor, the options built so far and
 * the first error. parseOption splits an '=' value off, sends back end flags through chooseBackend
 * and value options through valueOf and storeValue. The walk stops at the first error. After it,
 * checkCombination rejects options that parse alone but not together, unless help was asked for.
 */
#include "core/command_line.h"

#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {
// One day, the upper bound of --clock; a value must be below it, so 86400 itself is rejected.
constexpr double secondsPerDay = 86400.0;

// A number is accepted only when strtod consumes the whole text and the result is finite. "12abc"
// stops at 'a' and is refused, as are "inf" and "nan". strtod skips leading whitespace, so " 5"
// gives 5.
std::optional<double> parseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The state of one parse: the arguments without the program name, the index of the next one to
// read (valueOf advances it too), the options filled in so far, and the first error.
struct Parser {
    std::vector<std::string> arguments;
    std::size_t next = 0;
    Options options;
    std::optional<std::string> error;

    // Only the first message is kept, so later checks cannot replace the cause the user sees.
    void fail(const std::string& message) {
        if (!error) error = message;
    }

    // The value of an option given as "--name value" or "--name=value".
    std::optional<std::string> valueOf(const std::string& name, std::optional<std::string> inlineValue) {
        // An inline value wins even when it is empty, so "--keys=" gives an empty script and
        // leaves the next argument alone.
        if (inlineValue) return inlineValue;
        if (next >= arguments.size()) {
            fail("option " + name + " needs a value");
            return std::nullopt;
        }
        // The next argument is taken whatever it looks like. "--seed --help" makes "--help" the
        // seed text, which then fails as a number. "--state -" gets its "-" here, before the main
        // loop could refuse it.
        return arguments[next++];
    }

    // Repeating the same back end option is allowed; a different one after it fails, as "--window
    // --terminal" does.
    void chooseBackend(BackendChoice choice, const std::string& name) {
        if (options.backend != BackendChoice::automatic && options.backend != choice)
            fail("option " + name + " conflicts with an earlier back end option");
        options.backend = choice;
    }

    void parseOption(const std::string& argument) {
        std::string name = argument;
        std::optional<std::string> inlineValue;
        // Splits at the first '=' only, so "--seed=1=2" names --seed with the value "1=2", which
        // then fails as a number.
        if (const auto equals = argument.find('='); equals != std::string::npos) {
            name = argument.substr(0, equals);
            inlineValue = argument.substr(equals + 1);
        }
        const bool takesValue = name == "--keys" || name == "--keys-file" || name == "--seed" || name == "--clock" ||
                                name == "--png" || name == "--state";
        // A flag given a value, such as "--help=1", is refused before its name is looked at.
        if (inlineValue && !takesValue) return fail("option " + name + " takes no value");
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--headless") {
            chooseBackend(BackendChoice::headless, name);
        } else if (name == "--window") {
            chooseBackend(BackendChoice::window, name);
        } else if (name == "--terminal") {
            chooseBackend(BackendChoice::terminal, name);
        } else if (name == "--windowed") {
            options.windowed = true;
        } else if (!takesValue) {
            fail("unknown option '" + name + "'");
        } else if (const auto value = valueOf(name, inlineValue)) {
            storeValue(name, *value);
        }
    }

    void storeValue(const std::string& name, const std::string& value) {
        // A repeated value option overwrites the earlier one, so the last one given counts.
        if (name == "--keys") {
            options.keys = value;
        } else if (name == "--keys-file") {
            if (value.empty()) return fail("option --keys-file needs a file name");
            options.keysFile = value;
        } else if (name == "--png" || name == "--state") {
            if (value.empty()) return fail("option " + name + " needs a file name");
            (name == "--png" ? options.pngPath : options.statePath) = value;
        } else if (name == "--seed") {
            // Any finite number passes, negative or fractional included.
            options.seed = parseNumber(value);
            if (!options.seed) fail("option --seed needs a number, not '" + value + "'");
        } else if (name == "--clock") {
            options.clockSeconds = parseNumber(value);
            // The range is half-open: 0 and 86399.5 pass, while -1 and 86400 fail.
            if (!options.clockSeconds || *options.clockSeconds < 0 || *options.clockSeconds >= secondsPerDay)
                fail("option --clock needs seconds since midnight, 0 to below 86400, not '" + value + "'");
        }
    }

    void checkCombination() {
        const bool headless = options.backend == BackendChoice::headless;
        if (options.keys && options.keysFile) fail("options --keys and --keys-file cannot be used together");
        // These options are refused under the automatic choice as well, because openBackend never
        // picks the headless back end on its own.
        if (!headless && (options.keys || options.keysFile || options.clockSeconds))
            fail("options --keys, --keys-file and --clock need --headless");
        // --windowed is allowed with --window and with the automatic choice, which may open the
        // window.
        if (options.windowed && (headless || options.backend == BackendChoice::terminal))
            fail("option --windowed needs the window");
        // The two paths are compared as text, exactly as given.
        if (options.pngPath && options.statePath && *options.pngPath == *options.statePath)
            fail("options --png and --state name the same file");
    }
};
}  // namespace

std::variant<Options, CommandLineError> parseCommandLine(int argc, const char* const* argv) {
    Parser parser;
    // Copying starts at index 1, so the program name is skipped.
    for (int i = 1; i < argc; ++i) parser.arguments.emplace_back(argv[i]);
    // The loop stops at the first error, so arguments after it are not examined.
    while (parser.next < parser.arguments.size() && !parser.error) {
        const std::string argument = parser.arguments[parser.next++];
        // Anything that does not start with '-', and a lone "-", is a stray argument. A value
        // already consumed by valueOf never reaches this test.
        if (argument.rfind("-", 0) != 0 || argument == "-")
            parser.fail("unexpected argument '" + argument + "'");
        else
            parser.parseOption(argument);
    }
    // Asking for help skips the combination rules, but an error found while parsing still wins
    // over help, as "--help --bogus" shows.
    if (!parser.options.help) parser.checkCombination();
    if (parser.error) return CommandLineError{*parser.error};
    return parser.options;
}

std::string usageText() {
    return "usage: pointspin [--window [--windowed] | --terminal | --headless [--keys TOKENS | --keys-file FILE]\n"
           "                 [--clock SECONDS]] [--seed N] [--png FILE] [--state FILE]\n"
           "\n"
           "A chain of up to 13 points turning about the z-axis; the intro screen lists the keys.\n"
           "\n"
           "  --window          show the program in a window (the default when a display is available)\n"
           "  --windowed        start in a window instead of full screen (Alt+Enter switches)\n"
           "  --terminal        show the program in this terminal (the default without a display)\n"
           "  --headless        run without showing anything: scripted keys, a virtual clock\n"
           "  --keys TOKENS     the keys typed before each keyboard read, e.g. \"Enter x*5 Idle*100 F1\":\n"
           "                    a printable character, or Esc Space Enter Tab Backspace F1..F12 Up Down\n"
           "                    Left Right Home End PgUp PgDn Ins Del Shift Idle; A&B types keys together,\n"
           "                    STEP*N repeats a step; the run ends when the script is used up\n"
           "  --keys-file FILE  the key script read from FILE\n"
           "  --clock SECONDS   the virtual clock's start, seconds since midnight (default 0)\n"
           "  --seed N          seed the random source with N instead of the clock reading\n"
           "  --png FILE        write the screen as it stands at the end as a PNG\n"
           "  --state FILE      write the program's state at the end as JSON ('-' for standard output)\n"
           "  --help            show this text\n";
}
