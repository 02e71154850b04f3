#pragma once

#include <QtGlobal>

// Keeps every large buffer (a page's bytes, its decoded text) in memory of its own that goes back
// to the system as soon as it is freed. Without it glibc raises its threshold for that after the
// first large page and serves the next ones from the heap, which then stays as large as the
// largest page ever read. Call once, first thing in main().
void KeepLargeBuffersApart();

// Makes every thread allocate from the one heap of the main thread. glibc gives each thread that
// allocates a heap of its own, which keeps what it freed: the pages parsed on two worker threads
// leave two heaps as large as their pages, so a run's peak depends on which thread each page
// landed on. That heap also keeps the memory it frees until the run ends instead of giving it back
// between two pages and faulting it in again. For the short command-line runs; call before any
// thread is started.
void ShareOneHeap();

// Gives freed heap memory back to the system (glibc's malloc_trim on every arena, worker threads'
// included). Called after a large page has been read, and when monitoring stops, so that the
// program's private memory returns to what it holds when idle.
void ReleaseFreedMemory();
