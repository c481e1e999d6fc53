// Page images, strips and poppler's scaled pictures are blocks of tens of
// megabytes, mapped afresh by the C library for every page. Faulted in 4 KB
// at a time they cost more than drawing them (a photo page spent a third of
// its time there). glibc's malloc maps them in large pages only when the
// process starts with its tunable set, so printing programs start with it.
#pragma once

namespace rh5k::print {

// Adds glibc's `glibc.malloc.hugetlb=1` to GLIBC_TUNABLES for a program
// about to be started, when the kernel gives large pages on request only and
// the tunable is not set yet (a user's own setting of it is kept, 0
// included). True when it was added.
bool AskForLargePageHeap();

// Restarts the running program with the same arguments once the tunable was
// added. Returns when nothing was added or the restart fails; the program
// then simply goes on with small pages. Call first thing in main, before any
// thread starts.
void RestartWithLargePageHeap(char** argv);

}  // namespace rh5k::print
