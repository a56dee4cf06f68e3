// The polygon filler on loops of the sizes real cuts give: a wavy ring of about
// 2,000 and 50,000 points, a plate with 50 round holes, and a loop of a million
// points. The scratch is kept between runs, as a caller keeps it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "model/polygon_fill.h"

namespace {

struct Loops {
    std::vector<Point2> points;
    std::vector<int32_t> indices, ends;

    void circle(double cx, double cy, double r, int n, bool wavy) {
        for (int k = 0; k < n; ++k) {
            const double angle = 2 * std::numbers::pi * k / n;
            const double radius = wavy ? r * (1 + 0.05 * std::sin(angle * 37)) : r;
            indices.push_back(static_cast<int32_t>(points.size()));
            points.push_back(Point2{cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
        }
        ends.push_back(static_cast<int32_t>(indices.size()));
    }
};

void fillLoops(benchmark::State& state, const Loops& loops) {
    PolygonFill work;
    std::vector<FillTriangle> out;
    for (auto _ : state) {
        out.clear();
        fillPolygon(work, loops.points, loops.indices, loops.ends, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["points"] = static_cast<double>(loops.points.size());
    state.counters["triangles"] = static_cast<double>(out.size());
}

}  // namespace

static void BM_FillRing(benchmark::State& state) {
    Loops loops;
    loops.circle(0, 0, 100, static_cast<int>(state.range(0)), true);
    fillLoops(state, loops);
}
BENCHMARK(BM_FillRing)->Arg(2'000)->Arg(50'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A square plate with 5 x 10 round holes of `state.range(0)` points each (the
// cross-section of a perforated plate): about 14,000 and 53,000 points.
static void BM_FillPlateWithHoles(benchmark::State& state) {
    Loops loops;
    for (const Point2 corner : {Point2{0, 0}, Point2{100, 0}, Point2{100, 100}, Point2{0, 100}}) {
        loops.indices.push_back(static_cast<int32_t>(loops.points.size()));
        loops.points.push_back(corner);
    }
    loops.ends.push_back(4);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 10; ++i) loops.circle(5 + 10 * i, 10 + 20 * j, 4, static_cast<int>(state.range(0)), false);
    fillLoops(state, loops);
}
BENCHMARK(BM_FillPlateWithHoles)->Arg(280)->Arg(1'060)->Unit(benchmark::kMillisecond);

// A square of 10,000 points a side (collinear runs) with the same holes.
static void BM_FillFineSquareWithHoles(benchmark::State& state) {
    Loops loops;
    const int side = 10'000;
    for (int k = 0; k < side; ++k) loops.points.push_back(Point2{k * 100.0 / side, 0});
    for (int k = 0; k < side; ++k) loops.points.push_back(Point2{100, k * 100.0 / side});
    for (int k = 0; k < side; ++k) loops.points.push_back(Point2{100 - k * 100.0 / side, 100});
    for (int k = 0; k < side; ++k) loops.points.push_back(Point2{0, 100 - k * 100.0 / side});
    for (int32_t k = 0; k < 4 * side; ++k) loops.indices.push_back(k);
    loops.ends.push_back(4 * side);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 10; ++i) loops.circle(5 + 10 * i, 10 + 20 * j, 4, 280, false);
    fillLoops(state, loops);
}
BENCHMARK(BM_FillFineSquareWithHoles)->Unit(benchmark::kMillisecond);
