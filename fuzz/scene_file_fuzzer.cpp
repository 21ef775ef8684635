// Fuzz target for the scene-file loader: any bytes are either a scene or one well-formed error line.
//
// Built two ways: with clang's libFuzzer (scripts/fuzz_scene_file.sh), and
// with REPLAY_MAIN as a plain program that runs the target over files and
// folders of inputs, which the tests use to replay the seed corpus.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/scene_file/scene_file.h"
#include "render/bsdfs/surface_kinds.h"
#include "render/lights/light_kinds.h"

namespace {

// Aborting ends the process with a signal, which libFuzzer records as a crash and which makes a
// replay fail. Unlike assert, it also works in builds with NDEBUG.
void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "scene_file_fuzzer: %s\n", what);
        std::abort();
    }
}

}  // namespace

// Parses the input once, then holds the result to one of two contracts: a scene must come without
// an error and within the limits the loader promises, and a refusal must leave nothing but its
// message. A broken contract aborts in check, so returning 0 means the input passed, whether or
// not it was a scene.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built with its length, so zero bytes inside the input reach the parser too.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<Segment> segments;
    std::vector<PointLight> lights;
    SceneShapes shapes;
    std::string error;
    if (parseSceneText("fuzz.json", text, segments, error, nullptr, &lights, &shapes)) {
        check(error.empty(), "a scene came with an error");
        check(segments.size() <= SCENE_FILE_MAX_SEGMENTS, "too many segments");
        check(lights.size() <= SCENE_FILE_MAX_LIGHTS, "too many lights");
        // Segments and arcs share one limit, so each may be within it while their sum is not.
        check(segments.size() + shapes.arcs.size() <= SCENE_FILE_MAX_SEGMENTS, "too many segments and arcs");
        // The shapes' edges follow the file's segments, in shape order, and their arcs each shape's.
        size_t fileSegments = segments.size(), nextSegment = 0, nextArc = 0;
        for (const SceneShape& shape : shapes.shapes) {
            if (shape.segmentCount > 0) fileSegments = std::min(fileSegments, shape.firstSegment);
            // Arcs must follow one another without a gap: if the first shape has 2 arcs and the
            // second 3, they start at 0 and 2, and the total checked after the loop is 5.
            check(shape.firstArc == nextArc, "a shape's arcs out of order");
            nextArc += shape.arcCount;
            check(shape.segmentCount + shape.arcCount > 0, "a shape that became nothing");
            if (shape.segmentCount > 0) {
                // Edges, unlike arcs, may leave a gap before them; they may only not overlap or go
                // backwards.
                check(shape.firstSegment >= nextSegment, "a shape's edges out of order");
                nextSegment = shape.firstSegment + shape.segmentCount;
            }
        }
        check(nextArc == shapes.arcs.size(), "arcs that no shape made");
        check(nextSegment <= segments.size(), "a shape's edges past the segments");
        for (const Arc& a : shapes.arcs) {
            check(a.radius > 0.0f && a.radius <= SCENE_FILE_MAX_MAGNITUDE, "an arc's radius out of range");
            check(std::isfinite(a.centerX) && std::isfinite(a.centerY), "an arc's centre not finite");
            // The sweep needs no isfinite: a NaN or an infinity already fails the comparison with
            // the upper bound.
            check(std::isfinite(a.startAngle) && a.sweepAngle != 0.0f && std::fabs(a.sweepAngle) <= 6.2831855f,
                  "an arc's angles out of range");
            check(!a.emissive || surfaceKindOf(a.material).emits, "an emissive arc of a kind that gives off no light");
        }
        for (size_t i = 0; i < segments.size(); ++i) {
            const Segment& s = segments[i];
            const float values[] = {s.x0, s.y0, s.x1, s.y1, s.color.r, s.color.g, s.color.b};
            // Written as two comparisons that must hold, so a NaN fails as well.
            for (const float v : values) check(v >= -SCENE_FILE_MAX_MAGNITUDE && v <= SCENE_FILE_MAX_MAGNITUDE, "value out of range");
            check(s.color.r >= 0.0f && s.color.g >= 0.0f && s.color.b >= 0.0f, "negative colour");
            check(s.x0 != s.x1 || s.y0 != s.y1, "zero-length segment");
            // Every key of the segment's kind within its declared range.
            check(s.material.kind < SurfaceKinds::count, "no such surface kind");
            const SurfaceKindInfo kind = surfaceKindOf(s.material);
            for (int k = 0; k < kind.keyCount; ++k) {
                const MaterialKey& key = kind.keys[k];
                // A Number key is a single float in numbers; any other is a colour, read as three
                // floats in a row starting at r. The loop below takes one or three values to
                // match.
                const float* v = key.type == MaterialKey::Number ? &s.material.numbers[key.slot] : &s.material.colors[key.slot].r;
                for (int c = 0; c < (key.type == MaterialKey::Number ? 1 : 3); ++c) {
                    check(v[c] >= key.least && v[c] <= key.most, "a material's value out of range");
                }
            }
            check(!s.emissive || kind.emits, "an emissive segment of a kind that gives off no light");
            // Every glass segment's end is the start of a glass segment: the next, or its loop's first.
            // (A shape's glass edges close their loop through its arcs: its own checks hold them.)
            auto loops = [&](size_t j) { return surfaceKindOf(segments[j].material).closesLoops; };
            if (loops(i) && i < fileSegments) {
                // Points are compared exactly: the next segment must start at the very floats
                // where this one ends.
                const bool next = i + 1 < segments.size() && loops(i + 1) &&
                                  segments[i + 1].x0 == s.x1 && segments[i + 1].y0 == s.y1;
                // Walks back to the start of the unbroken run of glass segments, which may hold
                // several loops one after another.
                size_t first = i;
                while (first > 0 && loops(first - 1)) --first;
                bool closes = false;
                // With a triangle in segments 4, 5 and 6, the first two pass through next, and 6
                // ends where 4 starts. Segment i cannot match its own start, since zero length was
                // ruled out above.
                for (size_t j = first; j <= i; ++j) closes |= segments[j].x0 == s.x1 && segments[j].y0 == s.y1;
                check(next || closes, "an open glass loop");
            }
        }
        for (const PointLight& l : lights) {
            const float values[] = {l.x, l.y, l.power.r, l.power.g, l.power.b};
            for (const float v : values) check(v >= -SCENE_FILE_MAX_MAGNITUDE && v <= SCENE_FILE_MAX_MAGNITUDE, "value out of range");
            check(l.power.r >= 0.0f && l.power.g >= 0.0f && l.power.b >= 0.0f, "negative power");
            check(isLightKind(l.kind), "no such light");
            if (!isLightKind(l.kind)) continue;
            // Each key its kind declares within its range.
            const LightKindInfo kind = lightKind(l.kind);
            for (int i = 0; i < kind.keyCount; ++i) {
                const LightKey& key = kind.keys[i];
                // Gathers the floats the key covers, so that one range test serves every type:
                // three for Power, two for Point, one otherwise.
                std::vector<float> held;
                if (key.type == LightKey::Power) held = {l.power.r, l.power.g, l.power.b};
                if (key.type != LightKey::Power) held.push_back(l.*key.first);
                if (key.type == LightKey::Point) held.push_back(l.*key.second);
                for (const float v : held) {
                    // aboveLeast makes the lower bound exclusive; the upper bound is always
                    // allowed.
                    check((key.aboveLeast ? v > key.least : v >= key.least) && v <= key.most, "a light's key out of range");
                }
            }
            check(kind.problem(l) == nullptr, "a light its kind refuses");
            if (l.kind == LightKind::Beam) check(l.x != l.toX || l.y != l.toY, "a beam of zero width");
        }
    } else {
        // All four outputs were empty before the call, so anything found here was left by the
        // failed parse.
        check(segments.empty() && lights.empty() && shapes.arcs.empty() && shapes.shapes.empty(),
              "segments, lights or shapes left after an error");
        // The 10 characters are the name passed to parseSceneText and its colon; an empty error
        // fails here too.
        check(error.compare(0, 10, "fuzz.json:") == 0, "error without the file name");
        // The cast keeps bytes from 0x80 up, as in UTF-8 text, from counting as negative where
        // char is signed. A newline is below 0x20, so this also holds the error to one line.
        for (const char c : error) check(static_cast<unsigned char>(c) >= 0x20, "control character in the error");
    }
    return 0;
}

#ifdef REPLAY_MAIN
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

// Returns 1 only for a file that cannot be opened; an input that breaks a check aborts the whole
// replay instead.
int replayFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "scene_file_replay: cannot read %s\n", path.c_str());
        return 1;
    }
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return 0;
}

}  // namespace

// Replays every file named, and every file in every folder named; prints how many.
int main(int argc, char** argv) {
    size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        struct stat info {};
        if (stat(argv[i], &info) != 0) {
            std::fprintf(stderr, "scene_file_replay: no such file or folder %s\n", argv[i]);
            return 1;
        }
        std::vector<std::string> files;
        if (S_ISDIR(info.st_mode)) {
            DIR* folder = opendir(argv[i]);
            if (!folder) return 1;
            while (const dirent* entry = readdir(folder)) {
                const std::string name = entry->d_name;
                // Names are collected from this one level; folders inside it are not opened in
                // turn.
                if (name != "." && name != "..") files.push_back(std::string(argv[i]) + "/" + name);
            }
            closedir(folder);
            // readdir promises no order, so sorting makes each replay visit the files in the same
            // sequence.
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(argv[i]);
        }
        for (const std::string& file : files) {
            if (replayFile(file) != 0) return 1;
            ++replayed;
        }
    }
    std::printf("replayed %zu inputs\n", replayed);
    // Replaying nothing is a failure, so an empty folder or a call without arguments cannot pass
    // for a successful test.
    return replayed > 0 ? 0 : 1;
}
#endif
