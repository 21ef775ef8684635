// Command-line parsing for segtrace-render: getopt_long and fully checked numbers.
#include "tools/segtrace_render/options.h"

#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

enum OptionId { OPT_FRAMES = 1000, OPT_DRAG, OPT_OUT, OPT_FLOAT, OPT_ACCUMULATE, OPT_HELP };

const option LONG_OPTIONS[] = {
    {"frames", required_argument, nullptr, OPT_FRAMES},
    {"drag", required_argument, nullptr, OPT_DRAG},
    {"out", required_argument, nullptr, OPT_OUT},
    {"float", required_argument, nullptr, OPT_FLOAT},
    {"accumulate", required_argument, nullptr, OPT_ACCUMULATE},
    {"help", no_argument, nullptr, OPT_HELP},
    {nullptr, 0, nullptr, 0},
};

const char USAGE[] =
    "Usage: segtrace-render [OPTION]...\n"
    "Renders segtrace's picture into a PNG file, without opening a window.\n"
    "\n"
    "By default it replays the window program frame by frame: the same scene, the same\n"
    "render passes and random numbers, the same conversion to bytes, so the PNG of frame N\n"
    "holds exactly the pixels the window shows after frame N.\n"
    "\n"
    "  --frames N          replay frames 1 to N (default 1, at most 1000000)\n"
    "  --drag F:DX:DY      in the event phase of frame F, move the mouse by DX, DY pixels\n"
    "                      with the left button held (DX, DY from -32768 to 32767); the\n"
    "                      light moves from frame F+1 on.  Repeatable; drags of one frame\n"
    "                      are applied in the order given\n"
    "  --accumulate K      instead of replaying frames, average K full-resolution\n"
    "                      estimates per pixel (1 to 1000000): the picture the estimator\n"
    "                      converges to.  The window program never does this.  Drags, if\n"
    "                      any, place the light first, in frame order\n"
    "  --out FILE.png      write the PNG here (default: segtrace-frameN.png or\n"
    "                      segtrace-accumulateK.png in the current folder; the name\n"
    "                      written is then printed on standard output)\n"
    "  --float FILE.pfm    also write the unclamped linear image as a PFM file\n"
    "  --help              show this help and exit\n"
    "\n"
    "Files appear complete or not at all.  On a terminal, long work shows a progress\n"
    "line on standard error.\n"
    "\n"
    "Exit status: 0 on success, 2 for bad options or an output that cannot be created,\n"
    "1 when writing fails after rendering.\n"
    "\n"
    "Each CPU level has its own build (segtrace-render-sse, -sse2, -sse3, -sse3-alt);\n"
    "segtrace-render is the sse2 build.\n";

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

}  // namespace

const char* usageText() { return USAGE; }

std::string defaultOutPath(const RenderOptions& options) {
    if (options.accumulate) return "segtrace-accumulate" + std::to_string(options.accumulate) + ".png";
    return "segtrace-frame" + std::to_string(options.frames) + ".png";
}

ParseResult parseOptions(int argc, char** argv, RenderOptions& options, std::string& error) {
    bool framesGiven = false;
    bool helpWanted = false;
    opterr = 0;   // the messages below replace getopt's own
    optind = 1;
    for (;;) {
        const int previous = optind;
        const int id = getopt_long(argc, argv, ":", LONG_OPTIONS, nullptr);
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
            if (*optarg == '\0') {
                error = std::string(id == OPT_OUT ? "--out" : "--float") + ": the file name is empty";
                return ParseResult::Error;
            }
            (id == OPT_OUT ? options.outPath : options.floatPath) = optarg;
            break;
        case OPT_HELP:
            helpWanted = true;
            break;
        case ':':
            error = std::string(seen) + ": a value is missing";
            return ParseResult::Error;
        default:
            if (optopt == OPT_HELP) {
                error = "--help takes no value";
            } else {
                error = std::string("unknown option '") + seen + "'";
            }
            return ParseResult::Error;
        }
    }
    if (optind < argc) {
        error = std::string("unexpected argument '") + argv[optind] + "'";
        return ParseResult::Error;
    }
    if (helpWanted) return ParseResult::Help;
    if (framesGiven && options.accumulate) {
        error = "--frames and --accumulate cannot be combined";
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
    if (!options.floatPath.empty() && options.floatPath == (options.outPath.empty() ? defaultOutPath(options)
                                                                                      : options.outPath)) {
        error = "--out and --float name the same file";
        return ParseResult::Error;
    }
    return ParseResult::Run;
}
