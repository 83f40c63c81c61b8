/*
 * Checks the decision to start the process again with glibc malloc's hugetlb tunable, and how that
 * tunable joins others already set.
 */
#include <gtest/gtest.h>

#include "foundation/huge_pages.h"

namespace {

TEST(HeapOnHugePages, StartsAgainOnlyWhenNothingSaysOtherwise) {
    struct TCase {
        const char* tunables;
        const char* choice;
        const char* preload;
        bool kernelOffers;
        bool wanted;
        const char* why;
    };
    // Each case gives the tunables, a prior choice, the preload list and whether the kernel offers
    // huge pages. A choice set at all (even empty), any hugetlb tunable, a valgrind preload or no
    // kernel support blocks the restart. Other tunables and preloads do not.
    const TCase cases[] = {
        {nullptr, nullptr, nullptr, true, true, "plain start"},
        {"glibc.malloc.arena_max=2", nullptr, "libfoo.so", true, true, "other settings stay"},
        {nullptr, "huge", nullptr, true, false, "already started again"},
        {nullptr, "", nullptr, true, false, "the user chose, even an empty value"},
        {"glibc.malloc.hugetlb=0", nullptr, nullptr, true, false, "the user said no"},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1", nullptr, nullptr, true, false,
         "already on"},
        {nullptr, nullptr, "/usr/libexec/valgrind/vgpreload_core-amd64-linux.so", true, false,
         "under valgrind"},
        {nullptr, nullptr, nullptr, false, false, "the kernel gives none"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(HeapOnHugePagesWanted(c.tunables, c.choice, c.preload, c.kernelOffers),
                  c.wanted)
            << c.why;
}

// Null and empty give the setting alone; otherwise it is appended after a colon.
TEST(HeapOnHugePages, SettingJoinsTheOthers) {
    EXPECT_EQ(TunablesWithHugePages(nullptr), "glibc.malloc.hugetlb=1");
    EXPECT_EQ(TunablesWithHugePages(""), "glibc.malloc.hugetlb=1");
    EXPECT_EQ(TunablesWithHugePages("glibc.malloc.arena_max=2"),
              "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1");
}

} // namespace
