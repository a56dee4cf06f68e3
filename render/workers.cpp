// The renderer's helper threads. A job is handed over under a mutex and the
// helpers are woken by a condition variable (no spinning: the machine may be busy
// elsewhere); its parts are then taken one at a time by whichever thread is free,
// the calling one included, so a helper that is slow to wake delays nothing.
#include "render/workers.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct WorkerPool {
    std::mutex mutex;
    std::condition_variable start;
    std::condition_variable done;
    std::vector<std::thread> threads;
    // The current job, written under the mutex before its generation is published.
    WorkerJob job = nullptr;
    void* context = nullptr;
    int32_t parts = 0;
    uint32_t generation = 0;
    // The job's generation (high half) and its next untaken part (low half): a
    // helper holding an older job can take no part of a newer one.
    std::atomic<uint64_t> ticket{0};
    std::atomic<int32_t> finished{0};
    bool stop = false;

    ~WorkerPool() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        start.notify_all();
        for (std::thread& t : threads) t.join();
    }
};

namespace {

// Runs parts of job `generation` until none is left.
void takeParts(WorkerPool& pool, uint32_t generation, WorkerJob job, void* context, int32_t parts) {
    uint64_t ticket = pool.ticket.load();
    for (;;) {
        const auto part = static_cast<int32_t>(ticket & 0xFFFFFFFFu);
        if ((ticket >> 32) != generation || part >= parts) return;
        if (!pool.ticket.compare_exchange_weak(ticket, ticket + 1)) continue;
        job(context, part, parts);
        if (pool.finished.fetch_add(1) + 1 == parts) {
            std::lock_guard<std::mutex> lock(pool.mutex);
            pool.done.notify_all();
        }
        ticket = pool.ticket.load();
    }
}

void helperLoop(WorkerPool& pool) {
    uint32_t seen = 0;
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (;;) {
        pool.start.wait(lock, [&] { return pool.stop || pool.generation != seen; });
        if (pool.stop) return;
        seen = pool.generation;
        const WorkerJob job = pool.job;
        void* const context = pool.context;
        const int32_t parts = pool.parts;
        lock.unlock();
        takeParts(pool, seen, job, context, parts);
        lock.lock();
    }
}

}  // namespace

std::shared_ptr<WorkerPool> makeWorkerPool(int32_t threads) {
    auto pool = std::make_shared<WorkerPool>();
    for (int32_t helper = 1; helper < threads; ++helper) pool->threads.emplace_back(helperLoop, std::ref(*pool));
    return pool;
}

int32_t poolThreads(const WorkerPool* pool) {
    return pool == nullptr ? 1 : static_cast<int32_t>(pool->threads.size()) + 1;
}

void runParts(WorkerPool* pool, int32_t parts, WorkerJob job, void* context) {
    if (parts <= 0) return;
    if (pool == nullptr || pool->threads.empty() || parts == 1) {
        for (int32_t part = 0; part < parts; ++part) job(context, part, parts);
        return;
    }
    uint32_t generation;
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        generation = ++pool->generation;
        pool->job = job;
        pool->context = context;
        pool->parts = parts;
        pool->finished.store(0);
        pool->ticket.store(static_cast<uint64_t>(generation) << 32);
    }
    pool->start.notify_all();
    takeParts(*pool, generation, job, context, parts);
    std::unique_lock<std::mutex> lock(pool->mutex);
    pool->done.wait(lock, [&] { return pool->finished.load() == parts; });
}
