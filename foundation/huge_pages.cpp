/*
 * Starts the program again with the C library's heap on transparent huge pages when the
 * environment does not already decide it. StartWithHeapOnHugePages reads the environment, asks
 * HeapOnHugePagesWanted, sets KESTROVA_HEAP and GLIBC_TUNABLES and executes /proc/self/exe with
 * the same argv. KESTROVA_HEAP being set stops the second start from trying again. Outside Linux
 * with glibc the call does nothing.
 */
#include "foundation/huge_pages.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace {

constexpr const char* kChoice = "KESTROVA_HEAP";
constexpr const char* kTunable = "glibc.malloc.hugetlb";

bool Contains(const char* text, const char* part) {
    return text != nullptr && std::strstr(text, part) != nullptr;
}

// The kernel marks its active mode in brackets: "always [madvise] never" gives true, while
// "[never]" or a file that cannot be read (an empty line) gives false.
bool KernelOffersHugePages() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(in, modes);
    return modes.find("[always]") != std::string::npos ||
           modes.find("[madvise]") != std::string::npos;
}

// Sanitizers bring their own allocator, which the setting does not reach.
constexpr bool kOwnAllocator =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

} // namespace

bool HeapOnHugePagesWanted(const char* tunables, const char* choice, const char* preload,
                           bool kernelOffers) {
    // Under valgrind the second start would run outside the tool.
    return choice == nullptr && !Contains(tunables, kTunable) && !Contains(preload, "vgpreload") &&
           kernelOffers;
}

// Appends to existing tunables with a colon: null gives "glibc.malloc.hugetlb=1",
// "glibc.malloc.arena_max=2" gives "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1".
std::string TunablesWithHugePages(const char* tunables) {
    std::string result = tunables != nullptr ? tunables : "";
    if (!result.empty())
        result += ':';
    return result + kTunable + "=1";
}

void StartWithHeapOnHugePages(char** argv) {
#if defined(__linux__) && defined(__GLIBC__)
    // Without argv there is nothing to start the program again with.
    if (kOwnAllocator || argv == nullptr)
        return;
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (!HeapOnHugePagesWanted(tunables, std::getenv(kChoice), std::getenv("LD_PRELOAD"),
                               KernelOffersHugePages()))
        return;
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string before = tunables != nullptr ? tunables : "";
    const bool hadTunables = tunables != nullptr;
    ::setenv(kChoice, "huge", 1);
    ::setenv("GLIBC_TUNABLES", TunablesWithHugePages(tunables).c_str(), 1);
    ::execv("/proc/self/exe", argv);
    // Could not start again: go on as the process is, with the environment it had.
    if (hadTunables)
        ::setenv("GLIBC_TUNABLES", before.c_str(), 1);
    else
        ::unsetenv("GLIBC_TUNABLES");
    ::unsetenv(kChoice);
#else
    (void)argv;
#endif
}
