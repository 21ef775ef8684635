// MpiRanks: segtrace-render's units of work (blocks of passes, light's parts of their paths) shared out over MPI ranks and folded in order on rank 0.
//
// The work is cut into units: block 0 (passes 1 .. PASS_BLOCK), then each
// later block, or for light each of its LIGHT_PATH_PARTS parts of paths
// (render/engine.h), and unit u is rank u mod N's.  Every rank renders its
// units in order on its own threads; a rank but the first sends each unit's
// sum (hi and lo of every pixel) to rank 0, which takes the units in order,
// its own rendered in place and the others' folded in (Engine::addBlock).
// So rank 0's sum is the one process's, bytes for bytes, for any number of
// ranks and threads.
#include "tools/segtrace_render_mpi/mpi_ranks.h"

#include <mpi.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/escaped_text.h"
#include "common/version.h"
#include "io/scene_file/scene_file.h"
#include "io/scene_file/scene_writer.h"
#include "render/estimators.h"
#include "tools/segtrace_render/progress_line.h"

namespace {

constexpr int TAG_BLOCK = 1;

// What a rank sends before a block's sum: its number, or a failure and the
// length of its line, which follows in place of the sum.
struct BlockHeader {
    int32_t block;
    int32_t failed;   // the exit status, or 0
    int32_t lineLength;
};

// What must be equal on every rank for the blocks to fold into the one
// process's bytes.
std::string buildIdentity() {
    char text[256];
    std::snprintf(text, sizeof text, "segtrace-render %s%s, %zu-bit, block %u, light parts %u, %s", SEGTRACE_VERSION,
#ifdef SEGTRACE_BUILD_TAG
                  " " SEGTRACE_BUILD_TAG,
#else
                  "",
#endif
                  sizeof(void*) * 8, PASS_BLOCK, LIGHT_PATH_PARTS, __VERSION__);
    return text;
}

// Rank 0 from the start of the job until its outputs are written: what a
// line of the job's end says, and whether one is owed.  Under mpirun it is in
// a page shared with the watcher (below), which may have to say it after
// rank 0 is gone; outside mpirun it is this process's own.
struct Ending {
    std::atomic<uint32_t> owed{0};
    std::atomic<uint32_t> passesDone{0};
    std::atomic<uint32_t> passesAsked{0};
    std::atomic<uint32_t> sweepFrame{0};
    std::atomic<uint32_t> sweepFrames{0};
};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the watcher reads the counts from another process");
Ending ownEnding;
Ending* ending = &ownEnding;

// The line of the job's end, with its newline; its length, or 0.
int endingLine(const Ending& state, char* line, size_t size) {
    const uint32_t frames = state.sweepFrames.load(), frame = state.sweepFrame.load();
    const uint32_t asked = state.passesAsked.load();
    const int length =
        frames != 0
            ? std::snprintf(line, size,
                            "segtrace-render: the job was ended in frame %u of %u (interrupted, or a rank "
                            "stopped); %s\n",
                            frame, frames, frame == 1 ? "no file written" : "the frames before it are written")
        : asked == 0
            ? std::snprintf(line, size,
                            "segtrace-render: the job was ended (interrupted, or a rank stopped); no file written\n")
            : std::snprintf(line, size,
                            "segtrace-render: the job was ended after %u of %u passes (interrupted, or a rank "
                            "stopped); no file written\n",
                            state.passesDone.load(), asked);
    return length > 0 && static_cast<size_t>(length) < size ? length : 0;
}

// Rank 0 with no watcher: SIGTERM is how mpirun ends the job (after Ctrl-C or
// when another rank has died) and how a job of one process is ended from
// outside; the line is written here, to `endingFd`.
int endingFd = STDERR_FILENO;

void onEnded(int) {
    char line[160];
    const int length = ending->owed.load() != 0 ? endingLine(*ending, line, sizeof line) : 0;
    if (length > 0) (void)!write(endingFd, line, static_cast<size_t>(length));
    _exit(130);
}

void reportEnding(bool on) {
    struct sigaction action {};
    action.sa_handler = on ? onEnded : SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
}

// The job's end is rank 0's to report no more: it has written its outputs,
// or is saying in a line of its own why it stops.
void settleEnding() {
    ending->owed.store(0);
    reportEnding(false);
}

// Where the line of the job's end goes under mpirun: straight to mpirun's
// own standard error, as mpirun holds it (its open file, whose offset a file
// shares, taken with pidfd_getfd where the system lets this rank) or else
// reopened by name when that is a pipe, a terminal or a socket (not a file,
// where it would be written over at offset 0); or -1, when it is this rank's
// standard error already or none of that works: this rank's standard error,
// which mpirun forwards.  mpirun reads nothing its ranks write while it ends
// them, and may exit without what it has not read.
int openEndingPath() {
    const pid_t parent = getppid();
    struct stat theirs {}, ours {};
    if (fstat(STDERR_FILENO, &ours) != 0) return -1;
    auto sameAsOurs = [&] { return theirs.st_dev == ours.st_dev && theirs.st_ino == ours.st_ino; };
    const int process = static_cast<int>(syscall(SYS_pidfd_open, parent, 0));
    if (process >= 0) {
        const int held = static_cast<int>(syscall(SYS_pidfd_getfd, process, STDERR_FILENO, 0));
        close(process);
        if (held >= 0) {
            if (fstat(held, &theirs) == 0 && !sameAsOurs()) return held;
            close(held);
            return -1;
        }
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/fd/2", static_cast<int>(parent));
    if (stat(path, &theirs) != 0) return -1;
    if (!(S_ISFIFO(theirs.st_mode) || S_ISCHR(theirs.st_mode) || S_ISSOCK(theirs.st_mode))) return -1;
    if (sameAsOurs()) return -1;
    return open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

// The watcher of rank 0 under mpirun: a process of its own that holds where
// the line goes and says it once rank 0 has gone while it was owed.
//
// mpirun ends a job with SIGCONT, a second's wait, SIGTERM, a second's wait
// and SIGKILL; but the first rank to die of the SIGTERM cuts that last wait
// short (its SIGCHLD interrupts mpirun's sleep(1), which then returns the
// whole seconds left: none), so SIGKILL follows SIGTERM at once and a rank 0
// not run in between never sees its SIGTERM.  The watcher learns of rank 0's
// end from the end of a pipe whose other end only rank 0 holds, however
// rank 0 ended (SIGTERM, SIGKILL, a crash), and in its own session is not
// among the processes mpirun signals.  It holds where the line goes, and
// rank 0's standard error, until it has written, so a reader of either sees
// the line before its end.
void watch(int fromRank, int direct) {
    setsid();
    signal(SIGPIPE, SIG_IGN);
    // The pipe as 0, where the line goes as 1, rank 0's standard error kept as 2, nothing else.
    const int in = fcntl(fromRank, F_DUPFD, 3);
    const int out = fcntl(direct >= 0 ? direct : STDERR_FILENO, F_DUPFD, 3);
    if (in < 0 || out < 0) _exit(1);
    dup2(in, 0);
    dup2(out, 1);
    if (close_range(3, ~0U, 0) != 0) {
        for (int fd = 3, top = static_cast<int>(sysconf(_SC_OPEN_MAX)); fd < top; ++fd) close(fd);
    }
    char byte;
    for (;;) {
        const ssize_t got = read(0, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR)) break;
    }
    char line[160];
    const int length = ending->owed.load() != 0 ? endingLine(*ending, line, sizeof line) : 0;
    if (length > 0) (void)!write(1, line, static_cast<size_t>(length));
    _exit(0);
}

// Rank 0 under mpirun, before MPI starts (mpirun may end the job from then
// on): the watcher, or if it cannot be started, the SIGTERM handler.
void startWatcher() {
    const int direct = openEndingPath();
    void* page = mmap(nullptr, sizeof(Ending), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    int pipeFds[2];
    if (page != MAP_FAILED && pipe2(pipeFds, O_CLOEXEC) == 0) {
        ending = new (page) Ending;
        ending->owed.store(1);
        const pid_t watcher = fork();
        if (watcher == 0) {
            close(pipeFds[1]);
            watch(pipeFds[0], direct);
        }
        close(pipeFds[0]);
        if (watcher > 0) {
            if (direct >= 0) close(direct);
            return;   // pipeFds[1] stays open until rank 0 ends
        }
        close(pipeFds[1]);
        ending = &ownEnding;
    }
    if (page != MAP_FAILED) munmap(page, sizeof(Ending));
    ownEnding.owed.store(1);
    if (direct >= 0) endingFd = direct;
    reportEnding(true);
}

// One pixel's Color as MPI sees it.
MPI_Datatype colorType() {
    static MPI_Datatype type = [] {
        MPI_Datatype t;
        MPI_Type_contiguous(3, MPI_FLOAT, &t);
        MPI_Type_commit(&t);
        return t;
    }();
    return type;
}

class MpiRanks : public Ranks {
public:
    MpiRanks(int rank, int size) : rank_(rank), size_(size) {}

    bool root() const override { return rank_ == 0; }

    // The scene crosses as a scene file (io/scene_file/scene_writer.h: its
    // segments, lights and shapes, every number written so that it reads
    // back to its own float), parsed on
    // every rank by the loader rank 0 read it with: no rank depends on
    // another's layout of the structures, and a rank that cannot read what
    // rank 0 sent says so in one line.
    int share(int status, std::vector<Segment>& segments, std::vector<PointLight>& lights,
              SceneShapes& shapes) override {
        MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
        if (status != 0) return status;
        std::vector<char> bytes;
        if (rank_ == 0 && !(segments.empty() && lights.empty() && shapes.shapes.empty())) {
            const std::string text = sceneJson(segments, lights, {}, shapes.shapes);
            bytes.assign(text.begin(), text.end());
        }
        broadcast(bytes);
        if (rank_ != 0 && !bytes.empty()) {
            std::string error;
            if (!parseSceneText("the scene from rank 0", std::string(bytes.begin(), bytes.end()), segments, error,
                                nullptr, &lights, &shapes)) {
                abort(error, 2);
            }
        }
        working_ = true;
        return 0;
    }

    uint32_t accumulate(uint32_t passes, const EngineSettings& settings, const Scene& scene,
                        std::unique_ptr<Image>& picture, const PassesAdded& added,
                        const std::atomic<bool>& stop) override {
        const uint32_t blocks = (passes + PASS_BLOCK - 1) / PASS_BLOCK;
        return rank_ == 0 ? gather(passes, blocks, settings, scene, picture, added, stop)
                          : render(passes, blocks, settings, scene);
    }

    [[noreturn]] void abort(const std::string& line, int status) override {
        settleEnding();
        if (rank_ != 0) {
            std::fprintf(stderr, "segtrace-render: rank %d: %s\n", rank_, line.c_str());
        } else {
            std::fprintf(stderr, "segtrace-render: %s\n", line.c_str());
        }
        std::fflush(stderr);
        MPI_Abort(MPI_COMM_WORLD, status);
        std::_Exit(status);
    }

    int rank() const override { return rank_; }
    int size() const override { return size_; }

    void broadcast(std::vector<char>& bytes) override {
        uint64_t count = bytes.size();
        MPI_Bcast(&count, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
        bytes.resize(count);
        MPI_Bcast(bytes.data(), static_cast<int>(count), MPI_BYTE, 0, MPI_COMM_WORLD);
    }

    void sendPicture(uint32_t frame, const Image& picture) override {
        BlockHeader header{static_cast<int32_t>(frame), 0, 0};
        MPI_Send(&header, 3, MPI_INT32_T, 0, TAG_BLOCK, MPI_COMM_WORLD);
        MPI_Send(picture.pixels.get(), static_cast<int>(static_cast<size_t>(picture.width) * picture.height),
                 colorType(), 0, TAG_BLOCK, MPI_COMM_WORLD);
    }

    void receivePicture(int from, uint32_t, Image& picture) override {
        receiveHeader(from);
        MPI_Recv(picture.pixels.get(), static_cast<int>(static_cast<size_t>(picture.width) * picture.height),
                 colorType(), from, TAG_BLOCK, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    }

    void sweepAt(uint32_t frame, uint32_t frames) override {
        ending->sweepFrames.store(frames);
        ending->sweepFrame.store(frame);
    }

    bool working() const { return working_; }

private:
    static uint32_t blockPasses(uint32_t passes, uint32_t block) {
        return std::min(PASS_BLOCK, passes - block * PASS_BLOCK);
    }

    // The job's units of work in order: block 0 whole, then each later
    // block whole or, for light, in LIGHT_PATH_PARTS parts of its paths
    // (render/engine.h).  Unit u is rank u mod N's.
    struct Unit {
        uint32_t block;
        uint32_t part;    // of a light block, else 0
        bool last;        // the block's last unit
    };
    static uint32_t units(uint32_t blocks, uint32_t parts) { return blocks == 0 ? 0 : 1 + (blocks - 1) * parts; }
    static Unit unitAt(uint32_t u, uint32_t parts) {
        if (u == 0) return Unit{0, 0, true};
        return Unit{1 + (u - 1) / parts, (u - 1) % parts, (u - 1) % parts + 1 == parts};
    }
    static uint32_t partsOf(const EngineSettings& settings) {
        return estimatorInfo(settings.estimator).tracesFrom == TracesFrom::Lights ? LIGHT_PATH_PARTS : 1;
    }
    int ownerOf(uint32_t u) const { return static_cast<int>(u % static_cast<uint32_t>(size_)); }

    // Rank 0: every unit in order, its own rendered, the others' received and folded in.
    uint32_t gather(uint32_t passes, uint32_t blocks, const EngineSettings& settings, const Scene& scene,
                    std::unique_ptr<Image>& picture, const PassesAdded& added, const std::atomic<bool>& stop) {
        using Clock = std::chrono::steady_clock;
        ending->passesAsked.store(passes);
        ending->passesDone.store(0);
        Engine engine(settings);
        const size_t pixels = static_cast<size_t>(settings.width) * settings.height;
        const uint32_t parts = partsOf(settings);
        std::unique_ptr<Color[]> high, low;
        if (size_ > 1 && blocks > 1) {
            high.reset(new Color[pixels]);
            low.reset(new Color[pixels]);
        }
        ProgressLine progress("pass", "passes", passes);
        Clock::duration rendering{};
        const Clock::time_point start = Clock::now();
        Clock::duration inCallbacks{};
        auto report = [&] {
            ending->passesDone.store(engine.passes());
            const Clock::time_point now = Clock::now();
            rendering = now - start - inCallbacks;
            added(engine.passes(), std::chrono::duration<double>(rendering).count(), engine);
            inCallbacks += Clock::now() - now;
            progress.update(engine.passes());
        };
        const uint32_t total = units(blocks, parts);
        for (uint32_t u = 0; u < total; ++u) {
            if (stop.load()) return engine.passes();
            const Unit unit = unitAt(u, parts);
            const uint32_t count = blockPasses(passes, unit.block);
            if (u == 0) {
                // Within the first block, after every power of two, where --convergence looks.
                while (engine.passes() < count) {
                    const uint32_t done = engine.passes();
                    const uint32_t next = std::min(count, done == 0 ? 1 : 2 * done);
                    if (!engine.addPasses(scene, next - done, &stop)) return engine.passes();
                    report();
                }
                continue;
            }
            const int owner = ownerOf(u);
            if (owner == 0) {
                const bool done = parts == 1 ? engine.addPasses(scene, count, &stop)
                                             : engine.addLightPart(scene, count, unit.part, &stop);
                if (!done) return engine.passes();
            } else {
                receiveHeader(owner);
                MPI_Recv(high.get(), static_cast<int>(pixels), colorType(), owner, TAG_BLOCK, MPI_COMM_WORLD,
                         MPI_STATUS_IGNORE);
                MPI_Recv(low.get(), static_cast<int>(pixels), colorType(), owner, TAG_BLOCK, MPI_COMM_WORLD,
                         MPI_STATUS_IGNORE);
                engine.addBlock(high.get(), low.get(), unit.last ? count : 0);
            }
            if (unit.last) report();
        }
        high.reset();
        low.reset();
        picture = engine.takeMean();
        settleEnding();   // the outputs' own handling of signals takes over
        return passes;
    }

    // The header of what `owner` sends next; if it is a failure, its line
    // ends the job.
    void receiveHeader(int owner) {
        BlockHeader header{};
        MPI_Recv(&header, 3, MPI_INT32_T, owner, TAG_BLOCK, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        if (header.failed == 0) return;
        std::string line(static_cast<size_t>(header.lineLength), '\0');
        MPI_Recv(line.data(), header.lineLength, MPI_CHAR, owner, TAG_BLOCK, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        settleEnding();
        std::fprintf(stderr, "segtrace-render: rank %d: %s\n", owner, escapedText(line, Escape::Controls).c_str());
        std::fflush(stderr);
        MPI_Abort(MPI_COMM_WORLD, header.failed);
    }

    // A rank but the first: its units, each alone in the engine's sum, sent to rank 0.
    uint32_t render(uint32_t passes, uint32_t blocks, const EngineSettings& settings, const Scene& scene) {
        std::unique_ptr<Engine> engine;
        const uint32_t parts = partsOf(settings);
        const uint32_t total = units(blocks, parts);
        for (uint32_t u = static_cast<uint32_t>(rank_); u < total; u += static_cast<uint32_t>(size_)) {
            const Unit unit = unitAt(u, parts);
            if (!engine) {
                try {
                    engine = std::make_unique<Engine>(settings);
                } catch (const std::bad_alloc&) {
                    sendFailure(u, "not enough memory for this picture (try a smaller --size or fewer --threads)", 1);
                }
            }
            const uint32_t count = blockPasses(passes, unit.block);
            engine->restartAt(unit.block * PASS_BLOCK);
            if (parts == 1) {
                engine->addPasses(scene, count);
            } else {
                engine->addLightPart(scene, count, unit.part);
            }
            const size_t pixels = static_cast<size_t>(settings.width) * settings.height;
            BlockHeader header{static_cast<int32_t>(u), 0, 0};
            MPI_Send(&header, 3, MPI_INT32_T, 0, TAG_BLOCK, MPI_COMM_WORLD);
            MPI_Send(engine->sumHigh(), static_cast<int>(pixels), colorType(), 0, TAG_BLOCK, MPI_COMM_WORLD);
            MPI_Send(engine->sumLow(), static_cast<int>(pixels), colorType(), 0, TAG_BLOCK, MPI_COMM_WORLD);
        }
        return passes;
    }

    // Tells rank 0, which is waiting for `block`, why this rank cannot go on,
    // and waits for it to end the job.
    [[noreturn]] void sendFailure(uint32_t block, const std::string& line, int status) {
        BlockHeader header{static_cast<int32_t>(block), status, static_cast<int32_t>(line.size())};
        MPI_Send(&header, 3, MPI_INT32_T, 0, TAG_BLOCK, MPI_COMM_WORLD);
        MPI_Send(line.data(), static_cast<int>(line.size()), MPI_CHAR, 0, TAG_BLOCK, MPI_COMM_WORLD);
        int never = 0;
        MPI_Recv(&never, 1, MPI_INT, 0, TAG_BLOCK + 1, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        std::_Exit(status);
    }

    int rank_;
    int size_;
    bool working_ = false;
};

}  // namespace

std::unique_ptr<Ranks> startMpiRanks(int& argc, char**& argv) {
    // Open MPI's own report of a crash would be many lines; a rank that dies
    // is reported by rank 0 in one.
    setenv("OMPI_MCA_opal_signal", "", 0);
    // Nor may a rank that reads another's memory directly (one machine's
    // shared-memory transport) report, as a line of its own, that the other
    // has gone.
    setenv("OMPI_MCA_btl_vader_single_copy_mechanism", "none", 0);
    // hwloc's look at the X displays' graphics cards (the rank is not drawn
    // anywhere) would tie the rank to whatever X server is up.
    setenv("HWLOC_COMPONENTS", "-gl", 0);
    // Rank 0 (as mpirun numbers it, or the one process outside mpirun)
    // reports the job's end from before MPI starts: mpirun may end it then.
    const char* worldRank = std::getenv("OMPI_COMM_WORLD_RANK");
    if (worldRank == nullptr) {
        ownEnding.owed.store(1);
        reportEnding(true);
    } else if (std::strcmp(worldRank, "0") == 0) {
        startWatcher();
    }
    MPI_Init(&argc, &argv);
    int rank = 0, size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    // Every rank's build, compared on rank 0.
    char identity[256] = {};
    const std::string own = buildIdentity();
    std::strncpy(identity, own.c_str(), sizeof identity - 1);
    std::vector<char> all(rank == 0 ? sizeof identity * static_cast<size_t>(size) : 1);
    MPI_Gather(identity, sizeof identity, MPI_CHAR, all.data(), sizeof identity, MPI_CHAR, 0, MPI_COMM_WORLD);
    if (rank == 0) {
        for (int r = 1; r < size; ++r) {
            const char* other = all.data() + sizeof identity * static_cast<size_t>(r);
            if (std::strncmp(other, identity, sizeof identity) != 0) {
                settleEnding();
                std::fprintf(stderr, "segtrace-render: rank %d runs another build (%.*s) than rank 0 (%s)\n", r,
                             static_cast<int>(sizeof identity), other, identity);
                std::fflush(stderr);
                MPI_Abort(MPI_COMM_WORLD, 2);
            }
        }
    }
    MPI_Barrier(MPI_COMM_WORLD);
    return std::make_unique<MpiRanks>(rank, size);
}

void finishMpiRanks(Ranks& ranks, int status) {
    settleEnding();
    if (status != 0 && ranks.root() && static_cast<MpiRanks&>(ranks).working()) MPI_Abort(MPI_COMM_WORLD, status);
    MPI_Finalize();
}
