// segtrace-render's options, on the reader both programs share (cli/), and what they must agree on.
#include "tools/segtrace_render/options.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "cli/option_reader.h"
#include "render/estimator_names.h"

namespace {

// Turns the command line into a RenderOptions in two stages. The shared reader matches the
// arguments against the OPTIONS table and hands each option's id and value to a callback in
// parseOptions, which stores the value. Only then does parseOptions judge how the options fit
// together, one check after another, and the first that fails supplies the single error line. The
// ids here tie each row of the table to its case in the callback, and the same table supplies the
// --help text. Some later checks rely on what earlier ones have ruled out, so their order matters.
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
    OPT_SWEEP,
    OPT_SPECTRAL,
};

// The order must match GROUP_TITLES, because in() turns a group into its position: Sampling is 2,
// and GROUP_TITLES[2] is "Sampling:".
enum class Group { Input, Output, Sampling, Threads, Information };

const std::vector<const char*> GROUP_TITLES = {"Input:", "Output:", "Sampling:", "Threads:", "Information:"};

constexpr int in(Group group) { return static_cast<int>(group); }

// The estimators' lines, from their registry (render/estimators.h).
const std::string ESTIMATOR_HELP = "with --accumulate: " + estimatorHelp("or");
// Both help strings live at namespace scope and above OPTIONS because the table is built from
// their c_str(). Objects in one source file are initialised from top to bottom, so moving either
// below the table would have it read a string that is not yet constructed.
const std::string BOUNCES_HELP = "with --estimator " + bouncesEstimators() + ": at most N bounces per path (1 to " +
                                 std::to_string(MAX_BOUNCES) + ", default " + std::to_string(DEFAULT_BOUNCES) + ")";

// Every option, in the order --help shows it: one line each.  A value's name
// tells bash completion what to offer: SCENE, or a file by its ending.
const std::vector<OptionSpec> OPTIONS = {
    {OPT_SCENE, in(Group::Input), "scene", "SCENE", "a scene file, or an installed scene by name (--list-scenes), instead of the window's scene"},
    {OPT_DRAG, in(Group::Input), "drag", "F:DX:DY", "move the window scene's light as a left-button drag of DX, DY pixels in frame F would (repeatable)"},
    {OPT_OUT, in(Group::Output), "out", "FILE.png", "write the picture here (default: segtrace-frameN.png or segtrace-accumulateK.png, and the name is printed)"},
    {OPT_FLOAT, in(Group::Output), "float", "FILE.pfm", "also write the unclamped linear picture as a PFM file"},
    {OPT_EXR, in(Group::Output), "exr", "FILE.exr", "also write it as OpenEXR: 32-bit float channels, the PFM's values bit for bit"},
    {OPT_EXPOSURE, in(Group::Output), "exposure", "EV", "multiply the picture by 2^EV before its bytes (-126 to 127, default 0); 'auto': its 99th percentile of luminance to white"},
    {OPT_TRANSFER, in(Group::Output), "transfer", "CURVE", "the PNG's bytes: 'linear' (default, the window's) or 'srgb' (the sRGB curve, rounded); the PNG's colour chunk says which"},
    {OPT_SIZE, in(Group::Output), "size", "WxH", "the size in pixels, 1 to 4096 each (default 256x256); pixels are square: the shorter side spans the window's unit square, the longer one extends it about the centre"},
    {OPT_VIEW, in(Group::Output), "view", "X0,Y0,X1,Y1", "show x from X0 to X1 and y from Y0 to Y1 instead (scene units), its pixels square to within half a pixel"},
    {OPT_REFERENCE, in(Group::Output), "reference", "FILE.pfm", "with --accumulate: a picture of the same size to compare the running mean with"},
    {OPT_CONVERGENCE, in(Group::Output), "convergence", "FILE.csv", "write the RMS difference from it after passes 1, 2, 4, ... and K, as \"passes,rms,seconds\" rows; seconds: the rendering's wall-clock time so far"},
    {OPT_FRAMES, in(Group::Sampling), "frames", "N", "the window's picture after frame N (default 1)"},
    {OPT_ACCUMULATE, in(Group::Sampling), "accumulate", "K", "instead, the mean of K passes (1 to 1000000): the converged picture; the window program never does this"},
    {OPT_SEED, in(Group::Sampling), "seed", "N", "with --accumulate: which random streams, 0 to 18446744073709551615 (default 0); other seeds give independent pictures"},
    {OPT_ESTIMATOR, in(Group::Sampling), "estimator", "NAME", ESTIMATOR_HELP.c_str()},
    {OPT_BOUNCES, in(Group::Sampling), "bounces", "N", BOUNCES_HELP.c_str()},
    {OPT_SPECTRAL, in(Group::Sampling), "spectral", nullptr, "with --estimator path, nee or light: carry four wavelengths per path instead of RGB (a scene with a dispersive glass is rendered so anyway)"},
    {OPT_PIXEL_FILTER, in(Group::Sampling), "pixel-filter", "NAME", "with --accumulate: point (each pixel at its corner point, the window's, default) or box (the mean over the pixel's square)"},
    {OPT_THREADS, in(Group::Threads), "threads", "N", "threads for --accumulate (default: the processors this process may run on); any N gives the same picture"},
    {OPT_LIST_SCENES, in(Group::Information), "list-scenes", nullptr, "list the installed scenes and exit"},
    {OPT_HELP, in(Group::Information), "help", nullptr, "show this help and exit"},
    {OPT_VERSION, in(Group::Information), "version", nullptr, "show the version and exit"},
    {OPT_SWEEP, in(Group::Input), "sweep", "FILE.txt", "with --accumulate: a numbered picture (NAME-0001.png, ...) of each line of FILE.txt: a SCENE, or 'light X,Y' for the window's scene with its light at X,Y"},
};

const char USAGE_HEAD[] =
    "Usage: segtrace-render [OPTION]...\n"
    "Renders segtrace's picture into a PNG file, without a window: the window's\n"
    "frames exactly as it shows them, the converged picture, or a scene of one's own.\n";

// The file name in the last example is what defaultOutPath gives for --accumulate 256, written out
// by hand. A change to that naming has to be made here and in the --out line of OPTIONS too.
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

// Splits the text at its two colons, reads the three fields as whole numbers within their ranges,
// and assigns `drag` only when all three are good. On failure `drag` is left as it was and `error`
// quotes the whole argument.
bool readDrag(const char* text, Drag& drag, std::string& error) {
    const std::string whole(text);
    const size_t first = whole.find(':');
    const size_t second = (first == std::string::npos) ? first : whole.find(':', first + 1);
    // A third colon is refused here, so that 1:2:3:4 is reported as the wrong form and not as a DY
    // of "3:4" that is no number.
    if (second == std::string::npos || whole.find(':', second + 1) != std::string::npos) {
        error = "--drag: '" + whole + "' is not of the form FRAME:DX:DY";
        return false;
    }
    // For 1:-40:40 the colons are at 1 and 5, so the fields are substr(0, 1) = "1", substr(2, 3) =
    // "-40" and substr(6) = "40".
    const std::string fields[3] = {whole.substr(0, first), whole.substr(first + 1, second - first - 1),
                                   whole.substr(second + 1)};
    // Frames count from 1. DX and DY are held to 16 bits, the width they are stored in, so an
    // oversized drag is an error and does not wrap round.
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
    // The range checks above guarantee that none of these casts changes a value.
    drag = Drag{static_cast<uint32_t>(values[0]), static_cast<int16_t>(values[1]), static_cast<int16_t>(values[2])};
    return true;
}

// Whether `name` ends in `extension` (".png"), in any mix of cases.
bool endsWith(const std::string& name, const char* extension) {
    const size_t length = std::strlen(extension);
    // Without this test the subtraction in the loop would wrap round for a name shorter than the
    // extension and index far outside the string.
    if (name.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        // Only the name's letters are lowered, so `extension` must be given in lower case. The
        // cast is needed because tolower is undefined for negative values, which a plain char can
        // hold for bytes above 127.
        if (std::tolower(static_cast<unsigned char>(name[name.size() - length + i])) != extension[i]) return false;
    }
    return true;
}

}  // namespace

std::string usageText() { return helpText(USAGE_HEAD, GROUP_TITLES, OPTIONS, USAGE_TAIL); }

// Inserts the number before the last dot: out.png with frame 7 gives out-0007.png. Four digits are
// a minimum, so frame 12345 gives out-12345.png, and the longest uint32_t still fits the buffer
// with its dash and terminator. The path must contain a dot, since substr throws std::out_of_range
// when rfind finds none.
std::string numberedPath(const std::string& path, uint32_t frame) {
    const size_t dot = path.rfind('.');
    char number[16];
    std::snprintf(number, sizeof number, "-%04u", frame);
    return path.substr(0, dot) + number + path.substr(dot);
}

// A non-zero `accumulate` decides the name and `frames` is then ignored, as it still holds its
// default of 1.
std::string defaultOutPath(const RenderOptions& options) {
    if (options.accumulate) return "segtrace-accumulate" + std::to_string(options.accumulate) + ".png";
    return "segtrace-frame" + std::to_string(options.frames) + ".png";
}

// Expects a freshly constructed `options`: drags are appended, and the checks below take an empty
// path or a zero `accumulate` to mean that the option was absent. On Error the fields read so far
// stay filled in, so the caller should use `options` only on Run.
ParseResult parseOptions(int argc, char** argv, RenderOptions& options, std::string& error) {
    // The Given flags record that an option was typed, which its value cannot show: --frames 1 and
    // --seed 0 store just what the defaults already hold.
    bool framesGiven = false;
    bool helpWanted = false;
    bool versionWanted = false;
    bool listWanted = false;
    bool threadsGiven = false;
    bool seedGiven = false;
    bool bouncesGiven = false;
    bool boxFilter = false;
    // Each option's value, read as it comes; the combinations are judged after the whole line.
    const OptionTaken take = [&](int id, const char* value, std::string& error) {
        switch (id) {
        case OPT_FRAMES:
            framesGiven = true;
            return readCount("--frames", value, MAX_FRAMES, options.frames, error);
        case OPT_ACCUMULATE:
            return readCount("--accumulate", value, MAX_ACCUMULATE, options.accumulate, error);
        // Each --drag adds to the list, keeping command-line order. Its frame is not compared with
        // --frames here, because --frames may come later on the line.
        case OPT_DRAG: {
            Drag drag{};
            if (!readDrag(value, drag, error)) return false;
            options.drags.push_back(drag);
            return true;
        }
        case OPT_OUT:
            return readFileName("--out", value, options.outPath, error);
        case OPT_FLOAT:
            return readFileName("--float", value, options.floatPath, error);
        case OPT_EXR:
            return readFileName("--exr", value, options.exrPath, error);
        case OPT_SCENE:
            return readFileName("--scene", value, options.scenePath, error);
        case OPT_REFERENCE:
            return readFileName("--reference", value, options.referencePath, error);
        case OPT_CONVERGENCE:
            return readFileName("--convergence", value, options.convergencePath, error);
        case OPT_SWEEP:
            return readFileName("--sweep", value, options.sweepPath, error);
        case OPT_EXPOSURE:
            // The value is a number or 'auto', so the reader is given both the exposure and the
            // flag that has it taken from the finished picture.
            return readExposure(value, options.display.exposure, options.autoExposure, error);
        case OPT_TRANSFER:
            return readTransfer(value, options.display.transfer, error);
        case OPT_HELP:
            helpWanted = true;
            return true;
        case OPT_VERSION:
            versionWanted = true;
            return true;
        case OPT_LIST_SCENES:
            listWanted = true;
            return true;
        case OPT_SIZE:
            return readSize(value, options.width, options.height, error);
        case OPT_SEED:
            seedGiven = true;
            return readSeed(value, options.seed, error);
        case OPT_VIEW:
            // Decides after the line is read whether the view is checked against the size or
            // computed from it.
            options.viewGiven = true;
            return readView(value, options.view, error);
        case OPT_THREADS:
            threadsGiven = true;
            return readCount("--threads", value, MAX_THREADS, options.threads, error);
        case OPT_ESTIMATOR:
            return readEstimator(value, options.estimator, error);
        case OPT_PIXEL_FILTER:
            if (!readPixelFilter(value, options.pixelFilter, error)) return false;
            // Only box is remembered: point is the window's own sampling, so naming it is accepted
            // without --accumulate.
            boxFilter = options.pixelFilter == PixelFilter::Box;
            return true;
        case OPT_SPECTRAL:
            options.spectral = true;
            return true;
        case OPT_BOUNCES:
            bouncesGiven = true;
            return readBounces(value, options.bounces, error);
        }
        // Each id in OptionId returns from its own case above. An option added to the table
        // without a case would end up here, accepted but without effect.
        return true;
    };
    std::vector<std::string> operands;
    if (!readCommandLine(argc, argv, OPTIONS, take, 0, operands, error)) return ParseResult::Error;
    // These three come before the combination checks, so --help together with --frames 2
    // --accumulate 4 still shows the help. Help wins over version, and version over the scene
    // list. A value that cannot be read has already ended in Error.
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
        // Kept in a named local because `needsAccumulate` may point into it; a temporary string
        // would be gone before the message is built.
        const std::string estimator = std::string("--estimator ") + estimatorName(options.estimator);
        // The first match is the one reported, so --seed 3 --threads 2 names --threads. --spectral
        // needs no entry: with the demo estimator it is refused further down, and any other
        // estimator is caught here.
        const char* needsAccumulate = threadsGiven                         ? "--threads"
                                      : seedGiven                            ? "--seed"
                                      : options.estimator != Estimator::Demo ? estimator.c_str()
                                      : boxFilter                            ? "--pixel-filter box"
                                      : !options.referencePath.empty()       ? "--reference"
                                      : !options.convergencePath.empty()     ? "--convergence"
                                      : !options.sweepPath.empty()           ? "--sweep"
                                                                             : nullptr;
        if (needsAccumulate) {
            error = std::string(needsAccumulate) + " needs --accumulate";
            return ParseResult::Error;
        }
    }
    // From here on a sweep implies a non-zero `accumulate`. --convergence is not listed because a
    // sweep cannot have a reference, so the pairing check below turns it away.
    if (!options.sweepPath.empty()) {
        const char* other = !options.scenePath.empty()       ? "--scene"
                            : !options.drags.empty()         ? "--drag"
                            : !options.referencePath.empty() ? "--reference"
                                                             : nullptr;
        if (other) {
            error = std::string("--sweep names each frame's scene; it cannot be combined with ") + other;
            return ParseResult::Error;
        }
    }
    // Asked only when --bounces was typed, since `bounces` holds a default for every estimator,
    // including those that take no limit.
    if (bouncesGiven && !bouncesFit(options.estimator, error)) return ParseResult::Error;
    if (options.spectral && options.estimator == Estimator::Demo) {
        error = "--spectral needs --estimator path, nee or light (demo is the window's RGB estimator)";
        return ParseResult::Error;
    }
    // The two sides differ only when exactly one path is given; both or neither pass.
    if (options.referencePath.empty() != options.convergencePath.empty()) {
        error = options.referencePath.empty() ? "--convergence needs --reference" : "--reference needs --convergence";
        return ParseResult::Error;
    }
    // The view depends on the final width and height, so it is settled here, whichever of --size
    // and --view came first.
    if (!options.viewGiven) {
        options.view = squarePixelView(options.width, options.height);
    } else if (!viewFitsSize(options.view, options.width, options.height)) {
        const double spanX = static_cast<double>(options.view.x1) - options.view.x0;
        const double spanY = static_cast<double>(options.view.y1) - options.view.y0;
        char line[200];
        // The suggestion keeps the height asked for and derives the width from the picture's
        // shape: 1 by 1 units at 640x360 gives 1 * 640 / 360, printed as 1.77778 by 1. As spanY is
        // a double and comes first, no integer division takes place.
        std::snprintf(line, sizeof line,
                      "--view: %g by %g scene units does not fit %ux%u with square pixels (%g by %g would)", spanX,
                      spanY, options.width, options.height, spanY * options.width / options.height, spanY);
        error = line;
        return ParseResult::Error;
    }
    // An empty path passes, because the default name ends in .png by construction.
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
    // Applies to the replay alone. With --accumulate `frames` is still 1, and the comparison would
    // refuse any drag in a later frame.
    if (!options.accumulate) {
        for (const Drag& drag : options.drags) {
            // A drag in the last frame itself counts: with --frames 16, frame 16 passes and 17 is
            // refused.
            if (drag.frame > options.frames) {
                error = "--drag: frame " + std::to_string(drag.frame) + " is after the last frame rendered (" +
                        std::to_string(options.frames) + ")";
                return ParseResult::Error;
            }
        }
    }
    return ParseResult::Run;
}
