// The renderer's helper threads: one job at a time, handed over under a mutex and
// woken by a condition variable (no spinning: the machine may be busy elsewhere).
#include "render/workers.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct WorkerPool {
    std::mutex mutex;
    std::condition_variable start;
    std::condition_variable done;
    std::vector<std::thread> threads;
    WorkerJob job = nullptr;
    void* context = nullptr;
    int32_t parts = 0;
    uint64_t generation = 0;  // counts the jobs handed out
    int32_t pending = 0;      // helpers still busy with the current job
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

void helperLoop(WorkerPool& pool, int32_t part) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (;;) {
        pool.start.wait(lock, [&] { return pool.stop || pool.generation != seen; });
        if (pool.stop) return;
        seen = pool.generation;
        const WorkerJob job = pool.job;
        void* const context = pool.context;
        const int32_t parts = pool.parts;
        lock.unlock();
        if (part < parts) job(context, part, parts);
        lock.lock();
        if (--pool.pending == 0) pool.done.notify_one();
    }
}

}  // namespace

std::shared_ptr<WorkerPool> makeWorkerPool(int32_t threads) {
    auto pool = std::make_shared<WorkerPool>();
    for (int32_t part = 1; part < threads; ++part)
        pool->threads.emplace_back(helperLoop, std::ref(*pool), part);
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
    if (parts > poolThreads(pool)) parts = poolThreads(pool);
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        pool->job = job;
        pool->context = context;
        pool->parts = parts;
        pool->pending = static_cast<int32_t>(pool->threads.size());
        ++pool->generation;
    }
    pool->start.notify_all();
    job(context, 0, parts);
    std::unique_lock<std::mutex> lock(pool->mutex);
    pool->done.wait(lock, [&] { return pool->pending == 0; });
}
