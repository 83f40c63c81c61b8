#pragma once

#include <string>

// Auto Fill on a large roster reads a few hundred megabytes of small objects in no particular
// order; with the C library's heap on transparent huge pages it misses the address translation
// caches far less often and runs markedly faster. The library takes that setting only from the
// environment at start, so a program that lacks it starts itself again with it, once, first
// thing in main (argv as main got it). KESTROVA_HEAP set to anything (the second start sets
// "huge") keeps the process as it is; so does a GLIBC_TUNABLES that already says how the heap
// uses huge pages.
void StartWithHeapOnHugePages(char** argv);

// Whether the process should start again for it: tunables, choice and preload are the values of
// GLIBC_TUNABLES, KESTROVA_HEAP and LD_PRELOAD (null when unset); kernelOffers whether the
// kernel gives huge pages to a heap that asks for them.
bool HeapOnHugePagesWanted(const char* tunables, const char* choice, const char* preload,
                           bool kernelOffers);
// GLIBC_TUNABLES with the heap on huge pages added to what it holds.
std::string TunablesWithHugePages(const char* tunables);
