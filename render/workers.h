// A fixed set of helper threads for the renderer. A job is split into parts that
// the calling thread and the helpers take one at a time, in order, as each becomes
// free; the call returns when every part has finished. Parts must not depend on
// one another. The threads are made once and wait between jobs; nothing is
// allocated per job.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

struct WorkerPool;

// `threads` counts the calling thread: 1 (or less) makes no helper at all.
std::shared_ptr<WorkerPool> makeWorkerPool(int32_t threads);
// Threads a job can be split over, the calling one included (1 without a pool).
int32_t poolThreads(const WorkerPool* pool);

using WorkerJob = void (*)(void* context, int32_t part, int32_t parts);
// Runs job(context, i, parts) for i = 0 .. parts - 1, at most poolThreads parts at once.
// Without a pool, or with one part, everything runs on the calling thread.
void runParts(WorkerPool* pool, int32_t parts, WorkerJob job, void* context);

// The same for any callable f(part, parts).
template <class F>
void runParts(WorkerPool* pool, int32_t parts, F& f) {
    runParts(
        pool, parts, [](void* c, int32_t part, int32_t n) { (*static_cast<F*>(c))(part, n); }, &f);
}

// The slice [begin, end) of 0 .. count - 1 that part `part` of `parts` takes.
inline void partRange(int64_t count, int32_t part, int32_t parts, int64_t& begin, int64_t& end) {
    begin = count * part / parts;
    end = count * (part + 1) / parts;
}

// Splits 0 .. count - 1 into `parts` slices in order and runs them as the parts of
// one job: f(begin, end) for each slice, or f(begin, end, part) for a job that needs
// to know which slice it has. Nothing is allocated.
template <class F>
void runSlices(WorkerPool* pool, int32_t parts, int64_t count, F&& f) {
    auto job = [&](int32_t part, int32_t n) {
        int64_t begin, end;
        partRange(count, part, n, begin, end);
        if constexpr (std::is_invocable_v<F&, int64_t, int64_t, int32_t>)
            f(begin, end, part);
        else
            f(begin, end);
    };
    runParts(pool, parts, job);
}
