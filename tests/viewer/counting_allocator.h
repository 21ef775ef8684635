// A program's every operator new counted, for the tests that what runs once a frame allocates nothing.
#pragma once

// How many allocations the program has made so far.
long allocationsSoFar();
