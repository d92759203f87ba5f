#pragma once

// Returns the heap's free memory to the system. The allocator keeps what a large load has freed
// (the file's bytes, the decoded text) for later use, where it would count against the program
// for as long as it runs.
void releaseFreedMemory();
