// leak_probe: leaks on purpose, so that the memcheck tests show they catch a leak of this tree's own code.
#include <cstdio>

namespace {

int* keptUntilExit;

// One block stays reachable through a global; the other's only pointer dies with this call.
__attribute__((noinline)) int allocate() {
    keptUntilExit = new int[16]();
    int* lost = new int[8]();
    return lost[0] + keptUntilExit[0];
}

}  // namespace

int main() {
    std::printf("%d\n", allocate());
    return 0;
}
