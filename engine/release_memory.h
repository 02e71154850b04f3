#pragma once

// Gives freed heap memory back to the system (glibc's malloc_trim on every arena, worker threads'
// included). Called after a large page has been read, and when monitoring stops, so that the
// program's private memory returns to what it holds when idle.
void ReleaseFreedMemory();
