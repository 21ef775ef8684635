// ViewerOptions: what segtrace-view was asked to show, and the parser of its command line (CLI11).
#include "viewer/viewer_options.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "common/standard_output.h"
#include "common/version.h"

namespace {

// A side of "WxH": one to five decimal digits.
// `text` in lines of at most `width` characters, broken at spaces.
std::string wrapped(const std::string& text, size_t width) {
    std::string out, line, word;
    std::istringstream words(text);
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line;
}

bool readSide(const std::string& text, uint32_t& side) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    side = static_cast<uint32_t>(std::stoul(text));
    return true;
}

// "WxH", each side 1 to VIEWER_MAX_SIDE; an empty answer when it is good.
std::string readSize(const std::string& text, uint32_t& width, uint32_t& height) {
    const size_t x = text.find('x');
    uint32_t w = 0, h = 0;
    if (x == std::string::npos || !readSide(text.substr(0, x), w) || !readSide(text.substr(x + 1), h)) {
        return "--size: '" + text + "' is not WIDTHxHEIGHT";
    }
    if (w < 1 || h < 1 || w > VIEWER_MAX_SIDE || h > VIEWER_MAX_SIDE) {
        return "--size: each side must be 1 to " + std::to_string(VIEWER_MAX_SIDE);
    }
    width = w;
    height = h;
    return "";
}

// A seed: one to twenty decimal digits, at most 2^64 − 1.
std::string readSeed(const std::string& text, uint64_t& seed) {
    const std::string bad = "--seed: '" + text + "' is not a whole number from 0 to 18446744073709551615";
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return bad;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return bad;
    seed = value;
    return "";
}

}  // namespace

const char* transferName(Transfer transfer) { return transfer == Transfer::Srgb ? "srgb" : "linear"; }

ViewerParse parseViewerOptions(int argc, char** argv, ViewerOptions& options, std::string& error) {
    CLI::App app{"Shows a segtrace scene in a window and refines the picture while you watch.", "segtrace-view"};
    // --help and --version act after the whole line is read, as the renderer's: with a bad word anywhere on the
    // line, or a value given to either, the line is refused.
    bool help = false;
    bool version = false;
    app.set_help_flag();
    app.add_flag("-h,--help", help, "Print this help message and exit")->disable_flag_override();
    app.add_flag("--version", version, "Display program version information and exit")->disable_flag_override();
    app.footer(
        "Keys: left-drag moves the segment nearest the pointer (Shift: one endpoint;\n"
        "glass moves with its whole loop), right-drag pans, the wheel zooms about the\n"
        "pointer, E/D exposure up/down one stop, G linear/sRGB, O outlines, Space\n"
        "pause, R restart, S save PNG, EXR and scene, Escape quit.\n"
        "\n" +
        wrapped("Estimators, as segtrace-render's: " + estimatorHelp("and") + ". --bounces is for " +
                bouncesEstimators() + " only.", 80));

    std::string size;
    std::string seed;
    std::string estimator;
    std::string bounces;
    app.add_option("SCENE", options.scenePath, "scene file (JSON); default: the window's own scene")
        ->type_name("");
    CLI::Option* sizeOption = app.add_option("--size", size, "each side 1 to 4096 (default 512x512)")
        ->type_name("WxH");
    app.add_option("--threads", options.threads, "worker threads (default: one per processor)")
        ->type_name("N")
        ->check(CLI::Range(1u, VIEWER_MAX_THREADS).description(""));
    CLI::Option* seedOption = app.add_option("--seed", seed, "random streams (0 to 2^64 - 1, default 0)")
        ->type_name("N");
    app.add_option("--exposure", options.display.exposure, "exposure in stops (-126 to 127, default 0)")
        ->type_name("EV")
        ->check(CLI::Range(MIN_EXPOSURE, MAX_EXPOSURE).description(""));
    const std::map<std::string, Transfer> transfers{{"linear", Transfer::Linear}, {"srgb", Transfer::Srgb}};
    app.add_option("--transfer", options.display.transfer, "linear or srgb (default linear)")
        ->type_name("NAME")
        ->transform(CLI::CheckedTransformer(transfers, CLI::ignore_case).description(""));
    CLI::Option* estimatorOption =
        app.add_option("--estimator", estimator, estimatorList("or"))->type_name("NAME");
    CLI::Option* bouncesOption =
        app.add_option("--bounces", bounces, "at most N bounces a path: 1 to 1000 (default 16)")
            ->type_name("N");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return ViewerParse::Error;
    }
    if (help || version) {
        if (writeStandardOutput(help ? app.help() : std::string("segtrace-view ") + SEGTRACE_VERSION + "\n")) {
            return ViewerParse::Exit;
        }
        error = std::string("cannot write the ") + (help ? "help" : "version") + ": " + std::strerror(errno);
        return ViewerParse::ExitFailed;
    }
    if (sizeOption->count() > 0) {
        error = readSize(size, options.width, options.height);
        if (!error.empty()) return ViewerParse::Error;
    }
    if (seedOption->count() > 0) {
        error = readSeed(seed, options.seed);
        if (!error.empty()) return ViewerParse::Error;
    }
    if (estimatorOption->count() > 0 && !readEstimator(estimator.c_str(), options.estimator, error)) {
        return ViewerParse::Error;
    }
    if (bouncesOption->count() > 0) {
        if (!readBounces(bounces.c_str(), options.bounces, error)) return ViewerParse::Error;
        if (!takesBounces(options.estimator)) {
            error = bouncesNeedEstimator();
            return ViewerParse::Error;
        }
    }
    if (!std::isfinite(options.display.exposure)) {
        error = "--exposure: must be a finite number of stops";
        return ViewerParse::Error;
    }
    return ViewerParse::Run;
}
