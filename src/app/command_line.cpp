/*
 * Turns the arguments into Options in one pass, in order, through a Parser that keeps only the
 * first failure. An argument must start with '-' and not be a lone "-". An option that takes a
 * value gets it after '=' or from the next argument, as long as that argument does not look like
 * an option. After the pass, checkCombination enforces which options need which back end and which
 * exclude each other; --help or --version skips these checks. usageText builds the help from the
 * same back end list the parser accepts.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace {
// --clock accepts values from 0 up to, but not including, this many seconds.
constexpr double secondsPerDay = 86400.0;
// Back end names are padded with spaces to this column. A name that reaches it gets one space: "
// --headless" is 12 characters and is padded to 20.
constexpr std::size_t usageColumn = 20;  // where the explanations of --help start

std::optional<double> parseNumber(const std::string& text) {
    // strtod reads nothing from an empty text but leaves end at its end, so without this check ""
    // would pass as 0.
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // All the text must be read, so "5x" fails. strtod accepts "inf", "nan" and values out of
    // range (as infinity), and isfinite turns those away.
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// What an option's value is, as a message asks for it.
std::string neededValue(const std::string& option) {
    if (option == "--keys-file" || option == "--png" || option == "--state") return "a file name";
    if (option == "--keys") return "a key script";
    if (option == "--seed") return "a number";
    if (option == "--clock") return "seconds since midnight";
    return "a value";
}

// An argument that is an option of its own, so never the value of the one
// before it: "--state --png f" leaves --state without a value instead of
// writing a file named "--png". A single '-' starts a value ("-" for a
// standard stream, "-5" for --seed, "-" for the key that lowers the angle).
bool looksLikeOption(const std::string& argument) {
    // "-h" is the only short option, so it is the only single-dash argument that ends a value
    // search.
    return argument.starts_with("--") || argument == "-h";
}

std::string quoted(const std::string& text) {
    std::string shown(1, '\'');
    shown += shownInMessage(text);
    shown += '\'';
    return shown;
}

// Holds the walk's state: next indexes the argument to read, and only the first failure is kept in
// error.
struct Parser {
    std::span<const BackendOption> backends;
    std::vector<std::string> arguments;
    std::size_t next = 0;
    Options options;
    std::optional<std::string> error;

    // A later failure never replaces the first, so the message always names the earliest problem
    // found, even when checkCombination finds several.
    void fail(const std::string& message) {
        if (!error) error = message;
    }

    // The value of an option given as "--name value" or "--name=value".
    std::optional<std::string> valueOf(const std::string& name, std::optional<std::string> inlineValue) {
        // A value after '=' is used as given, even empty or starting with "--": "--png=" reaches
        // storeValue with "" and fails there.
        if (inlineValue) return inlineValue;
        if (next >= arguments.size() || looksLikeOption(arguments[next])) {
            fail("option " + name + " needs " + neededValue(name));
            return std::nullopt;
        }
        return arguments[next++];
    }

    const BackendOption* backendOf(const std::string& option) const {
        // "--window" matches the row named "window"; the two leading dashes are dropped before the
        // names are compared.
        if (!option.starts_with("--")) return nullptr;
        for (const BackendOption& backend : backends)
            if (option.substr(2) == backend.name) return &backend;
        return nullptr;
    }

    void chooseBackend(const BackendOption& backend, const std::string& option) {
        // Repeating the same back end is allowed; naming a different one fails, though the later
        // name is still stored.
        if (!options.backend.empty() && options.backend != backend.name)
            fail("option " + option + " conflicts with an earlier back end option");
        options.backend = backend.name;
    }

    void parseOption(const std::string& argument) {
        std::string name = argument;
        std::optional<std::string> inlineValue;
        // The split is at the first '=', so "--keys=a=b" gives the value "a=b".
        if (const auto equals = argument.find('='); equals != std::string::npos) {
            name = argument.substr(0, equals);
            inlineValue = argument.substr(equals + 1);
        }
        const bool takesValue = name == "--keys" || name == "--keys-file" || name == "--seed" || name == "--clock" ||
                                name == "--png" || name == "--state" || name == "--record" || name == "--shots" ||
                                name == "--cells";
        // This check comes before the option is looked up, so "--foo=1" is reported as taking no
        // value rather than as unknown.
        if (inlineValue && !takesValue) return fail("option " + shownInMessage(name) + " takes no value");
        const BackendOption* backend = backendOf(name);
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--version") {
            options.version = true;
        } else if (backend) {
            chooseBackend(*backend, name);
        } else if (name == "--windowed") {
            options.windowed = true;
        } else if (!takesValue) {
            fail("unknown option " + quoted(name));
        } else if (const auto value = valueOf(name, inlineValue)) {
            storeValue(name, *value);
        }
    }

    // --keys and --cells keep an empty value as given. File and directory options turn an empty
    // one away.
    void storeValue(const std::string& name, const std::string& value) {
        if (name == "--keys") {
            options.keys = value;
        } else if (name == "--keys-file") {
            if (value.empty()) return fail("option --keys-file needs a file name");
            options.keysFile = value;
        } else if (name == "--cells") {
            options.cells = value;
        } else if (name == "--png" || name == "--state" || name == "--record") {
            if (value.empty()) return fail("option " + name + " needs a file name");
            (name == "--png" ? options.pngPath : name == "--state" ? options.statePath : options.recordPath) = value;
        } else if (name == "--shots") {
            if (value.empty()) return fail("option --shots needs a directory");
            options.shotsFolder = value;
        } else if (name == "--seed") {
            // Any finite number is accepted as the seed, negative or fractional included.
            options.seed = parseNumber(value);
            if (!options.seed) fail("option --seed needs a number, not " + quoted(value));
        } else if (name == "--clock") {
            options.clockSeconds = parseNumber(value);
            // 86399.5 passes, while 86400 and -1 fail. The value is stored even when it fails, but
            // the failure ends the parse.
            if (!options.clockSeconds || *options.clockSeconds < 0 || *options.clockSeconds >= secondsPerDay)
                fail("option --clock needs seconds since midnight, 0 to below 86400, not " + quoted(value));
        }
    }

    void checkCombination() {
        const bool headless = options.backend == headlessBackendName;
        if (options.keys && options.keysFile) fail("options --keys and --keys-file cannot be used together");
        // Any of these without --headless fails, including when no back end was named.
        if (!headless && (options.keys || options.keysFile || options.clockSeconds))
            fail("options --keys, --keys-file and --clock need --headless");
        // --windowed with no back end named is allowed, leaving the choice to the automatic order.
        if (options.windowed && !options.backend.empty() && options.backend != windowBackendName)
            fail("option --windowed needs the window");
        // --cells is the terminal's own: it chooses the terminal.
        if (options.cells && options.backend.empty() && !options.windowed) options.backend = terminalBackendName;
        // "--cells X --windowed" leaves the back end empty, so this fails instead of choosing the
        // terminal.
        if (options.cells && options.backend != terminalBackendName) fail("option --cells needs the terminal");
        // Only an explicit --headless is refused here. With no back end named, --shots is
        // accepted.
        if (headless && options.shotsFolder) fail("option --shots needs the window or the terminal");
        // Each of the three pairs is compared once, as plain text, so only paths spelled the same
        // way are caught here.
        const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
            {"--png", &options.pngPath}, {"--state", &options.statePath}, {"--record", &options.recordPath}};
        for (std::size_t i = 0; i < std::size(outputs); ++i)
            for (std::size_t j = i + 1; j < std::size(outputs); ++j)
                if (*outputs[i].second && *outputs[j].second && **outputs[i].second == **outputs[j].second)
                    fail(std::string("options ") + outputs[i].first + " and " + outputs[j].first + " name the same file");
    }
};
}  // namespace

Result<Options> parseCommandLine(std::span<const BackendOption> backends, int argc, const char* const* argv) {
    Parser parser;
    parser.backends = backends;
    // argv[0], the program's name, is skipped.
    for (int i = 1; i < argc; ++i) parser.arguments.emplace_back(argv[i]);
    // The walk stops at the first failure, so later arguments are never read.
    while (parser.next < parser.arguments.size() && !parser.error) {
        const std::string argument = parser.arguments[parser.next++];
        // A lone "-" and anything without a leading dash are stray arguments. "-5" goes on to
        // parseOption and fails there as an unknown option.
        if (argument.rfind("-", 0) != 0 || argument == "-")
            parser.fail("unexpected argument " + quoted(argument));
        else
            parser.parseOption(argument);
    }
    // With --help or --version, "--keys x" without --headless still parses, since the combination
    // is never checked.
    if (!parser.options.help && !parser.options.version) parser.checkCombination();
    if (parser.error) return Failure{*parser.error};
    return parser.options;
}

std::string usageText(std::span<const BackendOption> backends) {
    std::string backendLines;
    for (const BackendOption& backend : backends) {
        std::string option = "  --" + std::string(backend.name);
        // The padding never shrinks a name, and the resize adds at least one space after it.
        option.resize(std::max<std::size_t>(option.size() + 1, usageColumn), ' ');
        backendLines += option + std::string(backend.summary) + "\n";
    }
    return "usage: pointspin [--window [--windowed] | --terminal [--cells MODE] |\n"
           "                 --headless [--keys TOKENS | --keys-file FILE] [--clock SECONDS]]\n"
           "                 [--seed N] [--png FILE] [--state FILE] [--record FILE.gif] [--shots DIR]\n"
           "\n"
           "A chain of up to 13 points turning about the z-axis; the intro screen lists the keys.\n"
           "\n" +
           backendLines +
           "  --windowed        start in a window instead of full screen (Alt+Enter switches)\n"
           "  --cells MODE      how the terminal draws the picture: kitty or sixel (its pixels, in a\n"
           "                    terminal with those graphics), braille, blocks (half blocks, as on the\n"
           "                    Linux console) or ascii; when not given, pixels where the terminal\n"
           "                    says it shows them, else cells chosen from the locale and TERM\n"
           "  --keys TOKENS     the keys typed before each keyboard read, e.g. \"Enter x*5 Idle*100 F1\":\n"
           "                    a printable character, or Esc Space Enter Tab Backspace F1..F12 Up Down\n"
           "                    Left Right Home End PgUp PgDn Ins Del Shift Idle; A&B types keys together,\n"
           "                    STEP*N repeats a step; the run ends when the script is used up\n"
           "  --keys-file FILE  the key script read from FILE ('-' for standard input)\n"
           "  --clock SECONDS   the virtual clock's start, seconds since midnight (default 0)\n"
           "  --seed N          seed the random source with N instead of the clock reading\n"
           "  --png FILE        write the screen as it stands at the end as a PNG ('-' for standard output)\n"
           "  --state FILE      write the program's state at the end as JSON ('-' for standard output)\n"
           "  --record FILE     record every frame shown as an animated GIF, in real time (in a headless\n"
           "                    run, at the speed a window shows it)\n"
           "  --shots DIR       where F12 saves screenshots in the window and the terminal (default: here)\n"
           "  --version         show the name and version\n"
           "  --help            show this text\n";
}
