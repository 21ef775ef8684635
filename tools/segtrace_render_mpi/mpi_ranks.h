// The ranks of an MPI job (Open MPI) as segtrace-render-mpi's run sees them.
#pragma once

#include <memory>

#include "tools/segtrace_render/ranks.h"

// Starts MPI (or, outside mpirun, a job of one rank) and checks that every
// rank runs this build: if one does not, rank 0 says so in one line and the
// job ends with status 2.
std::unique_ptr<Ranks> startMpiRanks(int& argc, char**& argv);

// Ends MPI after the run: the whole job at once if rank 0 ends with `status`
// not 0 while other ranks may still be at work.
void finishMpiRanks(Ranks& ranks, int status);
