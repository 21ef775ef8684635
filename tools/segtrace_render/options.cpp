// Command-line parsing for segtrace-render: getopt_long and fully checked numbers.
#include "tools/segtrace_render/options.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/estimator_names.h"

namespace {

enum OptionId {
    OPT_FRAMES = 1000,
    OPT_DRAG,
    OPT_OUT,
    OPT_FLOAT,
    OPT_ACCUMULATE,
    OPT_HELP,
    OPT_SCENE,
    OPT_SIZE,
    OPT_THREADS,
    OPT_REFERENCE,
    OPT_CONVERGENCE,
    OPT_SEED,
    OPT_VIEW,
    OPT_VERSION,
    OPT_LIST_SCENES,
    OPT_ESTIMATOR,
    OPT_BOUNCES,
    OPT_EXPOSURE,
    OPT_TRANSFER,
    OPT_EXR,
    OPT_PIXEL_FILTER,
};

enum class Group { Input, Output, Sampling, Threads, Information };

const char* const GROUP_TITLES[] = {"Input:", "Output:", "Sampling:", "Threads:", "Information:"};

// Every option, in the order --help shows it: one line each.  `value` names
// the option's value in the help (and tells bash completion what to offer:
// SCENE, or a file by its ending); nullptr for an option that takes none.
struct OptionEntry {
    OptionId id;
    Group group;
    const char* name;
    const char* value;
    const char* help;
};

// The estimators' lines, from their registry (render/estimators.h).
const std::string ESTIMATOR_HELP = "with --accumulate: " + estimatorHelp("or");
const std::string BOUNCES_HELP = "with --estimator " + bouncesEstimators() + ": at most N bounces per path (1 to " +
                                 std::to_string(MAX_BOUNCES) + ", default " + std::to_string(DEFAULT_BOUNCES) + ")";

const OptionEntry OPTIONS[] = {
    {OPT_SCENE, Group::Input, "scene", "SCENE", "a scene file, or an installed scene by name (--list-scenes), instead of the window's scene"},
    {OPT_DRAG, Group::Input, "drag", "F:DX:DY", "move the window scene's light as a left-button drag of DX, DY pixels in frame F would (repeatable)"},
    {OPT_OUT, Group::Output, "out", "FILE.png", "write the picture here (default: segtrace-frameN.png or segtrace-accumulateK.png, and the name is printed)"},
    {OPT_FLOAT, Group::Output, "float", "FILE.pfm", "also write the unclamped linear picture as a PFM file"},
    {OPT_EXR, Group::Output, "exr", "FILE.exr", "also write it as OpenEXR: 32-bit float channels, the PFM's values bit for bit"},
    {OPT_EXPOSURE, Group::Output, "exposure", "EV", "multiply the picture by 2^EV before its bytes (-126 to 127, default 0)"},
    {OPT_TRANSFER, Group::Output, "transfer", "CURVE", "the PNG's bytes: 'linear' (default, the window's) or 'srgb' (the sRGB curve, rounded); the PNG's colour chunk says which"},
    {OPT_SIZE, Group::Output, "size", "WxH", "the size in pixels, 1 to 4096 each (default 256x256); pixels are square: the shorter side spans the window's unit square, the longer one extends it about the centre"},
    {OPT_VIEW, Group::Output, "view", "X0,Y0,X1,Y1", "show x from X0 to X1 and y from Y0 to Y1 instead (scene units), its pixels square to within half a pixel"},
    {OPT_REFERENCE, Group::Output, "reference", "FILE.pfm", "with --accumulate: a picture of the same size to compare the running mean with"},
    {OPT_CONVERGENCE, Group::Output, "convergence", "FILE.csv", "write the RMS difference from it after passes 1, 2, 4, ... and K, as \"passes,rms,seconds\" rows; seconds: the rendering's wall-clock time so far"},
    {OPT_FRAMES, Group::Sampling, "frames", "N", "the window's picture after frame N (default 1)"},
    {OPT_ACCUMULATE, Group::Sampling, "accumulate", "K", "instead, the mean of K passes (1 to 1000000): the converged picture; the window program never does this"},
    {OPT_SEED, Group::Sampling, "seed", "N", "with --accumulate: which random streams, 0 to 18446744073709551615 (default 0); other seeds give independent pictures"},
    {OPT_ESTIMATOR, Group::Sampling, "estimator", "NAME", ESTIMATOR_HELP.c_str()},
    {OPT_BOUNCES, Group::Sampling, "bounces", "N", BOUNCES_HELP.c_str()},
    {OPT_PIXEL_FILTER, Group::Sampling, "pixel-filter", "NAME", "with --accumulate: point (each pixel at its corner point, the window's, default) or box (the mean over the pixel's square)"},
    {OPT_THREADS, Group::Threads, "threads", "N", "threads for --accumulate (default: the processors this process may run on); any N gives the same picture"},
    {OPT_LIST_SCENES, Group::Information, "list-scenes", nullptr, "list the installed scenes and exit"},
    {OPT_HELP, Group::Information, "help", nullptr, "show this help and exit"},
    {OPT_VERSION, Group::Information, "version", nullptr, "show the version and exit"},
};

const char USAGE_HEAD[] =
    "Usage: segtrace-render [OPTION]...\n"
    "Renders segtrace's picture into a PNG file, without a window: the window's\n"
    "frames exactly as it shows them, the converged picture, or a scene of one's own.\n";

const char USAGE_TAIL[] =
    "Examples:\n"
    "  segtrace-render --frames 16 --out frame16.png\n"
    "      the window's picture after sixteen frames\n"
    "  segtrace-render --accumulate 1024 --drag 1:-40:40 --out converged.png\n"
    "      the converged picture, with the light dragged into view\n"
    "  segtrace-render --scene doorway --accumulate 256 --size 640x360\n"
    "      an installed scene, wider, as segtrace-accumulate256.png\n"
    "\n"
    "Every output is a function of the options and the input files alone, but for\n"
    "the seconds of --convergence, the elapsed time, which no two runs share.\n"
    "Files appear complete or not at all; Ctrl-C stops the work and writes none.\n"
    "Exit status: 0 on success, 2 for bad options or input files, 1 when writing\n"
    "fails, memory runs out or the default output's name cannot be printed, 130\n"
    "after Ctrl-C.\n";

constexpr size_t HELP_WIDTH = 80;
constexpr size_t HELP_TEXT_COLUMN = 26;   // where every option's text starts

// The help: the head, the options by group, each text wrapped into its column, then the examples.
std::string usage() {
    std::string text = USAGE_HEAD;
    for (int group = 0; group <= static_cast<int>(Group::Information); ++group) {
        text += std::string("\n") + GROUP_TITLES[group] + "\n";
        for (const OptionEntry& entry : OPTIONS) {
            if (static_cast<int>(entry.group) != group) continue;
            std::string line = std::string("  --") + entry.name + (entry.value ? std::string(" ") + entry.value : "");
            line += std::string(line.size() + 2 > HELP_TEXT_COLUMN ? 2 : HELP_TEXT_COLUMN - line.size(), ' ');
            const std::string words = entry.help;
            size_t at = 0;
            while (at < words.size()) {
                size_t end = words.size();
                if (line.size() + (end - at) > HELP_WIDTH) {
                    end = words.rfind(' ', at + (HELP_WIDTH - line.size()));
                    if (end == std::string::npos || end <= at) end = words.find(' ', at);
                    if (end == std::string::npos) end = words.size();
                }
                text += line + words.substr(at, end - at) + "\n";
                line = std::string(HELP_TEXT_COLUMN, ' ');
                at = end < words.size() ? end + 1 : end;
            }
        }
    }
    return text + "\n" + USAGE_TAIL;
}

// getopt_long's table, from OPTIONS.
std::vector<option> longOptions() {
    std::vector<option> table;
    for (const OptionEntry& entry : OPTIONS) {
        table.push_back(option{entry.name, entry.value ? required_argument : no_argument, nullptr, entry.id});
    }
    table.push_back(option{nullptr, 0, nullptr, 0});
    return table;
}

const OptionEntry* optionWithId(int id) {
    for (const OptionEntry& entry : OPTIONS) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

// For an argument "--NAME[=VALUE]" getopt did not take: the message naming
// the options NAME abbreviates when there are several, else "unknown option".
std::string unrecognised(const char* argument) {
    const std::string text(argument);
    if (text.compare(0, 2, "--") == 0) {
        const std::string prefix = text.substr(2, text.find('=') == std::string::npos ? std::string::npos
                                                                                       : text.find('=') - 2);
        std::string candidates;
        int count = 0;
        for (const OptionEntry& entry : OPTIONS) {
            if (!prefix.empty() && std::string(entry.name).compare(0, prefix.size(), prefix) == 0) {
                candidates += std::string(count++ ? ", --" : "--") + entry.name;
            }
        }
        if (count > 1) return "option '--" + prefix + "' is ambiguous: " + candidates;
    }
    return "unknown option '" + text + "'";
}

// Reads a whole decimal integer: optional '-' then digits, nothing else (no
// blanks, no '+', no trailing text).  Out-of-range values are reported as such.
enum class NumberStatus { Ok, NotANumber, OutOfRange };

NumberStatus readInteger(const char* text, long long low, long long high, long long& value) {
    const char* digits = (*text == '-') ? text + 1 : text;
    if (*digits < '0' || *digits > '9') return NumberStatus::NotANumber;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    if (*end != '\0') return NumberStatus::NotANumber;
    if (errno == ERANGE || parsed < low || parsed > high) return NumberStatus::OutOfRange;
    value = parsed;
    return NumberStatus::Ok;
}

bool readCount(const char* name, const char* text, uint32_t high, uint32_t& out, std::string& error) {
    long long value = 0;
    switch (readInteger(text, 1, high, value)) {
    case NumberStatus::Ok:
        out = static_cast<uint32_t>(value);
        return true;
    case NumberStatus::NotANumber:
        error = std::string(name) + ": '" + text + "' is not a whole number";
        return false;
    case NumberStatus::OutOfRange:
        error = std::string(name) + ": " + text + " is out of range (1 to " + std::to_string(high) + ")";
        return false;
    }
    return false;
}

bool readDrag(const char* text, Drag& drag, std::string& error) {
    const std::string whole(text);
    const size_t first = whole.find(':');
    const size_t second = (first == std::string::npos) ? first : whole.find(':', first + 1);
    if (second == std::string::npos || whole.find(':', second + 1) != std::string::npos) {
        error = "--drag: '" + whole + "' is not of the form FRAME:DX:DY";
        return false;
    }
    const std::string fields[3] = {whole.substr(0, first), whole.substr(first + 1, second - first - 1),
                                   whole.substr(second + 1)};
    const long long lows[3] = {1, INT16_MIN, INT16_MIN};
    const long long highs[3] = {MAX_FRAMES, INT16_MAX, INT16_MAX};
    const char* names[3] = {"frame", "DX", "DY"};
    long long values[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const NumberStatus status = readInteger(fields[i].c_str(), lows[i], highs[i], values[i]);
        if (status == NumberStatus::NotANumber) {
            error = "--drag: '" + whole + "': " + names[i] + " '" + fields[i] + "' is not a whole number";
            return false;
        }
        if (status == NumberStatus::OutOfRange) {
            error = "--drag: '" + whole + "': " + names[i] + " " + fields[i] + " is out of range (" +
                    std::to_string(lows[i]) + " to " + std::to_string(highs[i]) + ")";
            return false;
        }
    }
    drag = Drag{static_cast<uint32_t>(values[0]), static_cast<int16_t>(values[1]), static_cast<int16_t>(values[2])};
    return true;
}

// WxH: two whole numbers from 1 to MAX_IMAGE_SIDE joined by 'x'.
bool readSize(const char* text, uint32_t& width, uint32_t& height, std::string& error) {
    const std::string whole(text);
    const size_t cross = whole.find('x');
    const std::string form = "--size: '" + whole + "' is not of the form WIDTHxHEIGHT (say 640x360)";
    if (cross == std::string::npos || whole.find('x', cross + 1) != std::string::npos) {
        error = form;
        return false;
    }
    const std::string sides[2] = {whole.substr(0, cross), whole.substr(cross + 1)};
    long long values[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        if (sides[i].empty() || sides[i][0] == '-') {
            error = form;
            return false;
        }
        switch (readInteger(sides[i].c_str(), 1, MAX_IMAGE_SIDE, values[i])) {
        case NumberStatus::Ok:
            break;
        case NumberStatus::NotANumber:
            error = form;
            return false;
        case NumberStatus::OutOfRange:
            error = "--size: " + std::string(i == 0 ? "width " : "height ") + sides[i] + " is out of range (1 to " +
                    std::to_string(MAX_IMAGE_SIDE) + ")";
            return false;
        }
    }
    width = static_cast<uint32_t>(values[0]);
    height = static_cast<uint32_t>(values[1]);
    return true;
}

// A seed: digits only, 0 to 2^64 - 1.
bool readSeed(const char* text, uint64_t& seed, std::string& error) {
    const std::string whole(text);
    if (whole.empty() || whole.find_first_not_of("0123456789") != std::string::npos) {
        error = "--seed: '" + whole + "' is not a whole number from 0 to 18446744073709551615";
        return false;
    }
    errno = 0;
    const unsigned long long value = std::strtoull(text, nullptr, 10);
    if (errno == ERANGE) {
        error = "--seed: " + whole + " is out of range (0 to 18446744073709551615)";
        return false;
    }
    seed = value;
    return true;
}

// X0,Y0,X1,Y1: four numbers, each read straight to the nearest float.
bool readView(const char* text, View& view, std::string& error) {
    const std::string whole(text);
    const std::string form = "--view: '" + whole + "' is not of the form X0,Y0,X1,Y1 (say -0.5,-0.5,0.5,0.5)";
    const char* names[4] = {"X0", "Y0", "X1", "Y1"};
    float values[4];
    const char* at = text;
    for (int i = 0; i < 4; ++i) {
        // strtof itself would skip blanks; a field must start with the number.
        if (*at == '\0' || std::isspace(static_cast<unsigned char>(*at)) || *at == ',') {
            error = form;
            return false;
        }
        char* end = nullptr;
        values[i] = std::strtof(at, &end);
        if (end == at || *end != (i < 3 ? ',' : '\0')) {
            error = form;
            return false;
        }
        if (!std::isfinite(values[i])) {
            error = "--view: " + std::string(names[i]) + " '" + std::string(at, static_cast<const char*>(end)) + "' is not a finite number";
            return false;
        }
        at = end + 1;
    }
    view = View{values[0], values[1], values[2], values[3]};
    for (int axis = 0; axis < 2; ++axis) {
        const float low = values[axis];
        const float high = values[axis + 2];
        if (low == high) {
            error = "--view: '" + whole + "' is empty (" + names[axis] + " equals " + names[axis + 2] + ")";
            return false;
        }
        if (low > high) {
            error = "--view: '" + whole + "' is inverted (" + names[axis] + " is greater than " + names[axis + 2] + ")";
            return false;
        }
    }
    if (!viewIsUsable(view)) {
        error = "--view: '" + whole + "' is too large or too small (its width or height is not a finite float of "
                "normal size)";
        return false;
    }
    return true;
}

// EV: a decimal number (strtod's forms, no blanks) from MIN_EXPOSURE to MAX_EXPOSURE.
bool readExposure(const char* text, double& exposure, std::string& error) {
    const std::string quoted = std::string("--exposure: '") + text + "'";
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (*text == '\0' || std::isspace(static_cast<unsigned char>(*text)) || *end != '\0') {
        error = quoted + " is not a number";
        return false;
    }
    if (!std::isfinite(value)) {   // nan, inf, or beyond the largest double
        error = quoted + " is not a finite number";
        return false;
    }
    if (value < MIN_EXPOSURE || value > MAX_EXPOSURE) {
        error = std::string("--exposure: ") + text + " is out of range (-126 to 127)";
        return false;
    }
    exposure = value;
    return true;
}

// Whether `name` ends in `extension` (".png"), in any mix of cases.
bool endsWith(const std::string& name, const char* extension) {
    const size_t length = std::strlen(extension);
    if (name.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(name[name.size() - length + i])) != extension[i]) return false;
    }
    return true;
}

}  // namespace

std::string usageText() { return usage(); }

std::string defaultOutPath(const RenderOptions& options) {
    if (options.accumulate) return "segtrace-accumulate" + std::to_string(options.accumulate) + ".png";
    return "segtrace-frame" + std::to_string(options.frames) + ".png";
}

ParseResult parseOptions(int argc, char** argv, RenderOptions& options, std::string& error) {
    bool framesGiven = false;
    bool helpWanted = false;
    bool versionWanted = false;
    bool listWanted = false;
    bool threadsGiven = false;
    bool seedGiven = false;
    bool bouncesGiven = false;
    bool boxFilter = false;
    opterr = 0;   // the messages below replace getopt's own
    optind = 1;
    const std::vector<option> table = longOptions();
    for (;;) {
        const int previous = optind;
        const int id = getopt_long(argc, argv, ":", table.data(), nullptr);
        if (id == -1) break;
        // The element getopt just looked at, for messages about it.
        const char* seen = argv[(optind > previous) ? optind - 1 : previous];
        switch (id) {
        case OPT_FRAMES:
            if (!readCount("--frames", optarg, MAX_FRAMES, options.frames, error)) return ParseResult::Error;
            framesGiven = true;
            break;
        case OPT_ACCUMULATE:
            if (!readCount("--accumulate", optarg, MAX_ACCUMULATE, options.accumulate, error)) {
                return ParseResult::Error;
            }
            break;
        case OPT_DRAG: {
            Drag drag{};
            if (!readDrag(optarg, drag, error)) return ParseResult::Error;
            options.drags.push_back(drag);
            break;
        }
        case OPT_OUT:
        case OPT_FLOAT:
        case OPT_EXR: {
            const char* name = id == OPT_OUT ? "--out" : id == OPT_FLOAT ? "--float" : "--exr";
            if (*optarg == '\0') {
                error = std::string(name) + ": the file name is empty";
                return ParseResult::Error;
            }
            (id == OPT_OUT ? options.outPath : id == OPT_FLOAT ? options.floatPath : options.exrPath) = optarg;
            break;
        }
        case OPT_EXPOSURE:
            if (!readExposure(optarg, options.display.exposure, error)) return ParseResult::Error;
            break;
        case OPT_TRANSFER:
            if (std::strcmp(optarg, "linear") == 0) {
                options.display.transfer = Transfer::Linear;
            } else if (std::strcmp(optarg, "srgb") == 0) {
                options.display.transfer = Transfer::Srgb;
            } else {
                error = std::string("--transfer: '") + optarg + "' is neither 'linear' nor 'srgb'";
                return ParseResult::Error;
            }
            break;
        case OPT_HELP:
            helpWanted = true;
            break;
        case OPT_VERSION:
            versionWanted = true;
            break;
        case OPT_LIST_SCENES:
            listWanted = true;
            break;
        case OPT_SCENE:
        case OPT_REFERENCE:
        case OPT_CONVERGENCE: {
            const char* name = id == OPT_SCENE ? "--scene" : id == OPT_REFERENCE ? "--reference" : "--convergence";
            if (*optarg == '\0') {
                error = std::string(name) + ": the file name is empty";
                return ParseResult::Error;
            }
            (id == OPT_SCENE ? options.scenePath : id == OPT_REFERENCE ? options.referencePath
                                                                       : options.convergencePath) = optarg;
            break;
        }
        case OPT_SIZE:
            if (!readSize(optarg, options.width, options.height, error)) return ParseResult::Error;
            break;
        case OPT_SEED:
            if (!readSeed(optarg, options.seed, error)) return ParseResult::Error;
            seedGiven = true;
            break;
        case OPT_VIEW:
            if (!readView(optarg, options.view, error)) return ParseResult::Error;
            options.viewGiven = true;
            break;
        case OPT_THREADS:
            if (!readCount("--threads", optarg, MAX_THREADS, options.threads, error)) return ParseResult::Error;
            threadsGiven = true;
            break;
        case OPT_ESTIMATOR:
            if (!readEstimator(optarg, options.estimator, error)) return ParseResult::Error;
            break;
        case OPT_PIXEL_FILTER:
            if (std::string(optarg) == "point") {
                options.pixelFilter = PixelFilter::Point;
            } else if (std::string(optarg) == "box") {
                options.pixelFilter = PixelFilter::Box;
            } else {
                error = std::string("--pixel-filter: '") + optarg + "' is not a pixel filter (point or box)";
                return ParseResult::Error;
            }
            boxFilter = options.pixelFilter == PixelFilter::Box;
            break;
        case OPT_BOUNCES:
            if (!readBounces(optarg, options.bounces, error)) return ParseResult::Error;
            bouncesGiven = true;
            break;
        case ':':
            error = std::string(seen) + ": a value is missing";
            return ParseResult::Error;
        default:
            if (const OptionEntry* entry = optionWithId(optopt)) {
                error = std::string("--") + entry->name + " takes no value";
            } else {
                error = unrecognised(seen);
            }
            return ParseResult::Error;
        }
    }
    if (optind < argc) {
        error = std::string("unexpected argument '") + argv[optind] + "'";
        return ParseResult::Error;
    }
    if (helpWanted) return ParseResult::Help;
    if (versionWanted) return ParseResult::Version;
    if (listWanted) return ParseResult::ListScenes;
    if (framesGiven && options.accumulate) {
        error = "--frames and --accumulate cannot be combined";
        return ParseResult::Error;
    }
    if (!options.scenePath.empty() && !options.drags.empty()) {
        error = "--drag moves the window scene's light; it cannot be combined with --scene";
        return ParseResult::Error;
    }
    if (!options.accumulate) {
        const std::string estimator = std::string("--estimator ") + estimatorName(options.estimator);
        const char* needsAccumulate = threadsGiven                         ? "--threads"
                                      : seedGiven                            ? "--seed"
                                      : options.estimator != Estimator::Demo ? estimator.c_str()
                                      : boxFilter                            ? "--pixel-filter box"
                                      : !options.referencePath.empty()       ? "--reference"
                                      : !options.convergencePath.empty()     ? "--convergence"
                                                                             : nullptr;
        if (needsAccumulate) {
            error = std::string(needsAccumulate) + " needs --accumulate";
            return ParseResult::Error;
        }
    }
    if (bouncesGiven && !takesBounces(options.estimator)) {
        error = bouncesNeedEstimator();
        return ParseResult::Error;
    }
    if (options.referencePath.empty() != options.convergencePath.empty()) {
        error = options.referencePath.empty() ? "--convergence needs --reference" : "--reference needs --convergence";
        return ParseResult::Error;
    }
    if (!options.viewGiven) {
        options.view = squarePixelView(options.width, options.height);
    } else if (!viewFitsSize(options.view, options.width, options.height)) {
        const double spanX = static_cast<double>(options.view.x1) - options.view.x0;
        const double spanY = static_cast<double>(options.view.y1) - options.view.y0;
        char line[200];
        std::snprintf(line, sizeof line,
                      "--view: %g by %g scene units does not fit %ux%u with square pixels (%g by %g would)", spanX,
                      spanY, options.width, options.height, spanY * options.width / options.height, spanY);
        error = line;
        return ParseResult::Error;
    }
    if (!options.outPath.empty() && !endsWith(options.outPath, ".png")) {
        error = "--out: '" + options.outPath + "' does not end in .png";
        return ParseResult::Error;
    }
    if (!options.floatPath.empty() && !endsWith(options.floatPath, ".pfm")) {
        error = "--float: '" + options.floatPath + "' does not end in .pfm";
        return ParseResult::Error;
    }
    if (!options.exrPath.empty() && !endsWith(options.exrPath, ".exr")) {
        error = "--exr: '" + options.exrPath + "' does not end in .exr";
        return ParseResult::Error;
    }
    // With the four endings no two outputs can share a name.
    if (!options.convergencePath.empty() && !endsWith(options.convergencePath, ".csv")) {
        error = "--convergence: '" + options.convergencePath + "' does not end in .csv";
        return ParseResult::Error;
    }
    if (!options.accumulate) {
        for (const Drag& drag : options.drags) {
            if (drag.frame > options.frames) {
                error = "--drag: frame " + std::to_string(drag.frame) + " is after the last frame rendered (" +
                        std::to_string(options.frames) + ")";
                return ParseResult::Error;
            }
        }
    }
    return ParseResult::Run;
}
