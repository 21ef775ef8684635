// The cost of combining a block's sum on rank 0: sending it from rank 1 (hi and lo, 24 bytes a pixel) and folding it.
//
// Run under mpirun with two ranks (mpi_combine THREADS, default 13): prints, per picture size, the median
// milliseconds of each part over 9 blocks, the fold on one thread and on THREADS (Engine::addBlock folds in bands
// of rows on the engine's threads).
#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <vector>

#include "render/engine.h"

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Datatype color;
    MPI_Type_contiguous(3, MPI_FLOAT, &color);
    MPI_Type_commit(&color);
    const uint32_t sizes[][2] = {{256, 256}, {1920, 1080}, {3840, 2160}};
    const uint32_t threads = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 13;
    if (rank == 0) {
        std::printf("| size | send ms | fold ms, 1 thread | fold ms, %u threads | MB a block |\n", threads);
        std::printf("|---|---|---|---|---|\n");
    }
    for (const auto& size : sizes) {
        EngineSettings settings;
        settings.width = size[0];
        settings.height = size[1];
        settings.view = squarePixelView(size[0], size[1]);
        settings.threads = 1;
        Engine engine(settings);
        settings.threads = threads;
        Engine many(settings);
        const size_t pixels = static_cast<size_t>(size[0]) * size[1];
        std::unique_ptr<Color[]> high(new Color[pixels]()), low(new Color[pixels]());
        for (size_t i = 0; i < pixels; ++i) high[i] = Color{1.0f + i % 7, 2.0f, 3.0f};
        std::vector<double> send, fold, foldMany;
        for (int k = 0; k < 9; ++k) {
            MPI_Barrier(MPI_COMM_WORLD);
            const auto start = std::chrono::steady_clock::now();
            if (rank == 1) {
                MPI_Send(high.get(), static_cast<int>(pixels), color, 0, 1, MPI_COMM_WORLD);
                MPI_Send(low.get(), static_cast<int>(pixels), color, 0, 1, MPI_COMM_WORLD);
            } else {
                MPI_Recv(high.get(), static_cast<int>(pixels), color, 1, 1, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
                MPI_Recv(low.get(), static_cast<int>(pixels), color, 1, 1, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
                const auto received = std::chrono::steady_clock::now();
                engine.addBlock(high.get(), low.get(), PASS_BLOCK);
                const auto folded = std::chrono::steady_clock::now();
                many.addBlock(high.get(), low.get(), PASS_BLOCK);
                const auto foldedMany = std::chrono::steady_clock::now();
                send.push_back(std::chrono::duration<double, std::milli>(received - start).count());
                fold.push_back(std::chrono::duration<double, std::milli>(folded - received).count());
                foldMany.push_back(std::chrono::duration<double, std::milli>(foldedMany - folded).count());
            }
        }
        if (rank == 0) {
            std::printf("| %ux%u | %.1f | %.1f | %.1f | %.1f |\n", size[0], size[1], median(send), median(fold),
                        median(foldMany), pixels * 24 / 1e6);
        }
    }
    MPI_Type_free(&color);
    MPI_Finalize();
    return 0;
}
