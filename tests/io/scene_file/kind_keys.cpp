// Prints every surface kind of the registry and the keys it declares, as JSON: what the schema test holds the schema against.
#include <cstdio>

#include "render/bsdfs/surface_kinds.h"

int main() {
    std::printf("[");
    for (int k = 0; k < SurfaceKinds::count; ++k) {
        const SurfaceKindInfo kind = surfaceKind(k);
        std::printf("%s\n {\"name\": \"%s\", \"closesLoops\": %s, \"emits\": %s, \"keys\": [", k ? "," : "", kind.name,
                    kind.closesLoops ? "true" : "false", kind.emits ? "true" : "false");
        for (int i = 0; i < kind.keyCount; ++i) {
            const MaterialKey& key = kind.keys[i];
            std::printf("%s{\"name\": \"%s\", \"triple\": %s, \"least\": %.17g, \"most\": %.17g, \"default\": %.9g}",
                        i ? ", " : "", key.name, key.type == MaterialKey::Triple ? "true" : "false", key.least,
                        key.most, static_cast<double>(key.fallback));
        }
        std::printf("]}");
    }
    std::printf("\n]\n");
    return 0;
}
