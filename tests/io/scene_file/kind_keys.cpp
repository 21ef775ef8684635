// Prints every surface kind of the registry and the keys it declares, or with "lights" every kind of light, as JSON: what the schema test holds the schema against.
#include <cstdio>
#include <cstring>

#include "render/bsdfs/surface_kinds.h"
#include "render/lights/light_kinds.h"

namespace {

// The comma goes before each element but the first, so no trailing comma can arise and a count of
// zero still gives a valid empty array. Names are written as they stand, so a declared name must
// hold no quote or backslash.
void printSurfaceKinds() {
    std::printf("[");
    for (int k = 0; k < SurfaceKinds::count; ++k) {
        const SurfaceKindInfo kind = surfaceKind(k);
        std::printf("%s\n {\"name\": \"%s\", \"closesLoops\": %s, \"emits\": %s, \"keys\": [", k ? "," : "", kind.name,
                    kind.closesLoops ? "true" : "false", kind.emits ? "true" : "false");
        for (int i = 0; i < kind.keyCount; ++i) {
            const MaterialKey& key = kind.keys[i];
            // Seventeen significant digits bring a double back exactly, and nine a float, so a
            // reader can compare limits and defaults for equality and needs no tolerance.
            std::printf("%s{\"name\": \"%s\", \"triple\": %s, \"least\": %.17g, \"most\": %.17g, \"default\": %.9g}",
                        i ? ", " : "", key.name, key.type == MaterialKey::Triple ? "true" : "false", key.least,
                        key.most, static_cast<double>(key.fallback));
        }
        std::printf("]}");
    }
    std::printf("\n]\n");
}

// "numbers": 1 for a number, 2 for a point, 3 for the power.
void printLightKinds() {
    std::printf("[");
    for (int k = 0; k < LightKinds::count; ++k) {
        const LightKindInfo kind = LightKinds::info(k);
        std::printf("%s\n {\"name\": \"%s\", \"described\": \"%s\", \"deltaPosition\": %s, \"deltaDirection\": %s, "
                    "\"keys\": [",
                    k ? "," : "", kind.words.name, kind.words.described, kind.flags.deltaPosition ? "true" : "false",
                    kind.flags.deltaDirection ? "true" : "false");
        for (int i = 0; i < kind.keyCount; ++i) {
            const LightKey& key = kind.keys[i];
            // A key that is neither Number nor Point counts as the power, so a further key type
            // would need its own branch here.
            const int numbers = key.type == LightKey::Number ? 1 : key.type == LightKey::Point ? 2 : 3;
            std::printf("%s{\"name\": \"%s\", \"numbers\": %d, \"least\": %.17g, \"most\": %.17g, \"aboveLeast\": %s}",
                        i ? ", " : "", key.name, numbers, key.least, key.most, key.aboveLeast ? "true" : "false");
        }
        std::printf("]}");
    }
    std::printf("\n]\n");
}

}  // namespace

int main(int argc, char** argv) {
    // Only the exact word "lights" as the first argument picks the light kinds. No argument or
    // another word prints the surface kinds, and the exit code is 0 either way.
    if (argc > 1 && std::strcmp(argv[1], "lights") == 0) {
        printLightKinds();
    } else {
        printSurfaceKinds();
    }
    return 0;
}
