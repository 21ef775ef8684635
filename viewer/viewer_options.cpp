// ViewerOptions: what segtrace-view was asked to show, and the reading of its command line (cli/, as segtrace-render's).
#include "viewer/viewer_options.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cli/option_reader.h"
#include "cli/option_values.h"
#include "common/standard_output.h"
#include "common/version.h"
#include "viewer/key_help.h"

namespace {

// The ids tie each row of OPTIONS to its case in parseViewerOptions, so a new option needs an
// enumerator, a row and a case.
enum OptionId {
    OPT_SIZE = 1000,
    OPT_THREADS,
    OPT_SEED,
    OPT_EXPOSURE,
    OPT_TRANSFER,
    OPT_ESTIMATOR,
    OPT_BOUNCES,
    OPT_PICTURE_ONLY,
    OPT_HELP,
    OPT_VERSION,
};

enum class Group { Window, Sampling, Threads, Information };

// The titles stand in the order of Group's enumerators: in(Group::Sampling) is 1, the place of
// "Sampling:". A group added or moved in one must be added or moved in the other.
const std::vector<const char*> GROUP_TITLES = {"Window:", "Sampling:", "Threads:", "Information:"};

constexpr int in(Group group) { return static_cast<int>(group); }

// `text` in lines of at most `width` characters, broken at spaces.
std::string wrapped(const std::string& text, size_t width) {
    std::string out, line, word;
    // Reading word by word turns each run of spaces or newlines into a single break, so line
    // breaks already in the text are not kept.
    std::istringstream words(text);
    while (words >> word) {
        // The 1 is the space that would join the word. At width 10, "aaaa bbbb" takes 9, and
        // adding "cc" would make 12, so "cc" starts a new line. A word longer than the width is
        // not split but gets a line to itself.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    // The last line has no newline, so a caller that wants one adds it, as ESTIMATORS_TEXT does.
    return out + line;
}

// The estimators' lines, from their registry (render/estimators.h).
const std::string ESTIMATOR_HELP = estimatorList("or") +
                                   ", as segtrace-render's (default: demo when it renders the scene, else one that "
                                   "renders all of it; Tab switches)";
// Both help strings must stay above OPTIONS. Objects at this level are initialised in the order
// they are written, and the rows keep the pointers from c_str(), which stay valid because the
// strings are const and live as long as the program.
const std::string BOUNCES_HELP = "with --estimator " + bouncesEstimators() + ": at most N bounces per path (1 to " +
                                 std::to_string(MAX_BOUNCES) + ", default " + std::to_string(DEFAULT_BOUNCES) + ")";

// Every option, in the order --help shows it.
const std::vector<OptionSpec> OPTIONS = {
    {OPT_SIZE, in(Group::Window), "size", "WxH", "the window's size in pixels, 1 to 4096 each (default 512x512)"},
    {OPT_EXPOSURE, in(Group::Window), "exposure", "EV", "the picture times 2^EV before its bytes (-126 to 127, default 0; E and D change it), or 'auto': its 99th percentile of luminance to white (A does so at any time)"},
    {OPT_TRANSFER, in(Group::Window), "transfer", "CURVE", "the bytes shown and saved: 'linear' (default) or 'srgb' (G switches)"},
    {OPT_PICTURE_ONLY, in(Group::Window), "picture-only", nullptr, "the picture alone: no status line (I shows it), glass not drawn faintly"},
    {OPT_SEED, in(Group::Sampling), "seed", "N", "which random streams, 0 to 18446744073709551615 (default 0)"},
    {OPT_ESTIMATOR, in(Group::Sampling), "estimator", "NAME", ESTIMATOR_HELP.c_str()},
    {OPT_BOUNCES, in(Group::Sampling), "bounces", "N", BOUNCES_HELP.c_str()},
    {OPT_THREADS, in(Group::Threads), "threads", "N", "render threads, 1 to 1024 (default: the processors this process may run on)"},
    {OPT_HELP, in(Group::Information), "help", nullptr, "show this help and exit"},
    {OPT_VERSION, in(Group::Information), "version", nullptr, "show the version and exit"},
};

const char USAGE_HEAD[] =
    "Usage: segtrace-view [OPTION]... [SCENE]\n"
    "Shows a segtrace scene in a window and refines the picture while you watch.\n"
    "SCENE is a scene file (JSON) or the name of an installed scene (as\n"
    "segtrace-render --scene finds it); without it, the window's own scene.\n";

// Wrapped at run time because the estimators' text is put together from their registry, so its
// length is not fixed here.
const std::string ESTIMATORS_TEXT =
    wrapped("Estimators, as segtrace-render's: " + estimatorHelp("and") + ".", 80) + "\n";

}  // namespace

// Anything other than Srgb is named "linear".
const char* transferName(Transfer transfer) { return transfer == Transfer::Srgb ? "srgb" : "linear"; }

// Values go straight into `options` as they are read: what the command line does not name keeps
// the value it came with, and after Error some fields may already have changed.
ViewerParse parseViewerOptions(int argc, char** argv, ViewerOptions& options, std::string& error) {
    bool help = false;
    bool version = false;
    // Called with an option's id and its value. The cases that read a value return the reader's
    // verdict and leave the wording of a refusal to it, while plain flags are simply noted.
    const OptionTaken take = [&](int id, const char* value, std::string& error) {
        switch (id) {
        case OPT_SIZE:
            return readSize(value, options.width, options.height, error);
        case OPT_THREADS:
            return readCount("--threads", value, MAX_THREADS, options.threads, error);
        case OPT_SEED:
            return readSeed(value, options.seed, error);
        case OPT_EXPOSURE:
            // Two results are passed because the value is either a number of stops or 'auto'.
            return readExposure(value, options.display.exposure, options.autoExposure, error);
        case OPT_TRANSFER:
            return readTransfer(value, options.display.transfer, error);
        case OPT_ESTIMATOR:
            // Records that the estimator was chosen on the command line, which the value alone
            // cannot show: naming the default leaves `estimator` the same as not naming any.
            options.estimatorGiven = true;
            return readEstimator(value, options.estimator, error);
        case OPT_BOUNCES:
            options.bouncesGiven = true;
            return readBounces(value, options.bounces, error);
        case OPT_PICTURE_ONLY:
            options.pictureOnly = true;
            return true;
        case OPT_HELP:
            help = true;
            return true;
        case OPT_VERSION:
            version = true;
            return true;
        }
        // An id without a case above ends here and counts as accepted, with no effect.
        return true;
    };
    // --help and --version act after the whole line is read, as the renderer's: a mistake anywhere refuses it.
    std::vector<std::string> operands;
    if (!readCommandLine(argc, argv, OPTIONS, take, 1, operands, error)) return ViewerParse::Error;
    // Without an operand scenePath is left alone, and empty stands for the built-in scene.
    if (!operands.empty() && !readFileName("SCENE", operands[0].c_str(), options.scenePath, error)) {
        return ViewerParse::Error;
    }
    if (help || version) {
        // If both are given, --help wins. The joined keys and estimators text is a temporary that
        // lasts until this whole expression has been evaluated, so its c_str() holds throughout
        // the helpText call.
        const std::string answer = help ? helpText(USAGE_HEAD, GROUP_TITLES, OPTIONS, (keysHelpText() + "\n" + ESTIMATORS_TEXT).c_str())
                                        : std::string("segtrace-view ") + SEGTRACE_VERSION + "\n";
        // A failed write gets its own result, so that the caller can tell an answer that was lost
        // from a mistake in the command line.
        if (writeStandardOutput(answer)) return ViewerParse::Exit;
        error = std::string("cannot write the ") + (help ? "help" : "version") + ": " + std::strerror(errno);
        return ViewerParse::ExitFailed;
    }
    // Checked after the whole line is read, so the two options may come in either order. With
    // --bounces alone there is no chosen estimator to hold it against, as the default depends on
    // the scene. Coming after the help branch, a pair that does not fit does not stop --help from
    // being answered.
    if (options.bouncesGiven && options.estimatorGiven && !bouncesFit(options.estimator, error)) return ViewerParse::Error;
    return ViewerParse::Run;
}
