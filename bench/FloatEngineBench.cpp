// The scenes of world_bench built in Debian's Chipmunk2D, a float 2D engine,
// through its public C API only: the yardstick that bench/compare-float-engine
// sets our step time beside. Same bodies, sizes, positions, masses, friction,
// gravity and time step; same warm-up and measured steps, and the same
// benchmark names, so the two programs' lines pair up: the container settled
// (after five seconds) and during its drop (the first five seconds).
//
// What cannot be the same: the engine has one iteration count (8, our velocity
// iterations; it corrects positions inside the velocity pass), no continuous
// collision, and mixes friction as a product (each shape gets the square root
// of ours so that every pair has our mixed 0.6). Its collision slop is set to
// our linear slop, 0.005. Sleeping is off, its default.
#include <benchmark/benchmark.h>

#include <chipmunk/chipmunk.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kWarmUpSteps = 300;
constexpr int kMeasuredSteps = 120;
constexpr int kDropSteps = 300;
constexpr double kTimeStep = 1.0 / 60.0;
constexpr int kIterations = 8;
constexpr double kSlop = 0.005;
constexpr double kDensity = 1.0;
// Each shape's friction: the engine multiplies the two, we take their root.
const double kFriction = std::sqrt(0.6);

// Owns the space and everything added to it.
class Scene {
public:
    Scene() : _space(cpSpaceNew()) {
        cpSpaceSetGravity(_space, cpv(0, -10));
        cpSpaceSetIterations(_space, kIterations);
        cpSpaceSetCollisionSlop(_space, kSlop);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene() {
        for (cpShape* shape : _shapes) {
            cpSpaceRemoveShape(_space, shape);
            cpShapeFree(shape);
        }
        for (cpBody* body : _bodies) {
            cpSpaceRemoveBody(_space, body);
            cpBodyFree(body);
        }
        cpSpaceFree(_space);
    }

    void AddWall(cpVect a, cpVect b) {
        Keep(cpSegmentShapeNew(cpSpaceGetStaticBody(_space), a, b, 0));
    }

    void AddBox(cpVect position, double halfSize) {
        const double side = 2 * halfSize;
        const double mass = kDensity * side * side;
        cpBody* body = AddBody(mass, cpMomentForBox(mass, side, side), position);
        Keep(cpBoxShapeNew(body, side, side, 0));
    }

    void AddCircle(cpVect position, double radius) {
        const double mass = kDensity * M_PI * radius * radius;
        cpBody* body = AddBody(mass, cpMomentForCircle(mass, 0, radius, cpvzero), position);
        Keep(cpCircleShapeNew(body, radius, cpvzero));
    }

    void Step() { cpSpaceStep(_space, kTimeStep); }
    int BodyCount() const { return static_cast<int>(_bodies.size()); }
    // The highest body centre: a settled scene reads the same in both engines.
    double Top() const {
        double top = -INFINITY;
        for (const cpBody* body : _bodies) top = std::max(top, cpBodyGetPosition(body).y);
        return top;
    }

private:
    cpBody* AddBody(double mass, double moment, cpVect position) {
        cpBody* body = cpSpaceAddBody(_space, cpBodyNew(mass, moment));
        cpBodySetPosition(body, position);
        _bodies.push_back(body);
        return body;
    }

    void Keep(cpShape* shape) {
        cpShapeSetFriction(shape, kFriction);
        cpShapeSetElasticity(shape, 0);
        _shapes.push_back(cpSpaceAddShape(_space, shape));
    }

    cpSpace* _space;
    std::vector<cpBody*> _bodies;
    std::vector<cpShape*> _shapes;
};

// Boxes of half-size 0.5 on an 80-unit ground edge, rows centred, 1.05 apart.
std::unique_ptr<Scene> BuildPyramid(int rows) {
    auto scene = std::make_unique<Scene>();
    scene->AddWall(cpv(-40, 0), cpv(40, 0));
    const double spacing = 1.05;
    for (int row = 0; row < rows; ++row) {
        const int count = rows - row;
        const double x0 = -(spacing * (count - 1)) / 2;
        for (int i = 0; i < count; ++i) scene->AddBox(cpv(x0 + spacing * i, 0.5 + row), 0.5);
    }
    return scene;
}

// Boxes and circles in turn, 50 rows deep on a 1.1 pitch, odd rows shifted a
// quarter pitch, in a closed box of four edges.
std::unique_ptr<Scene> BuildContainer(int count) {
    auto scene = std::make_unique<Scene>();
    const int columns = count >= 100 ? count / 50 : 2;
    const int rows = (count + columns - 1) / columns;
    const double pitch = 1.1;
    const double halfWidth = (pitch * columns) / 2 + 0.5;
    const double height = pitch * rows + 6;
    const cpVect corners[] = {cpv(-halfWidth, 0), cpv(halfWidth, 0), cpv(halfWidth, height), cpv(-halfWidth, height)};
    for (int i = 0; i < 4; ++i) scene->AddWall(corners[i], corners[(i + 1) % 4]);

    const double x0 = -(pitch * (columns - 1)) / 2;
    for (int i = 0; i < count; ++i) {
        const int column = i % columns;
        const int row = i / columns;
        const double x = x0 + pitch * column + (row % 2 == 1 ? pitch / 4 : 0.0);
        const double y = 1 + pitch * row;
        if (i % 2 == 0) {
            scene->AddBox(cpv(x, y), 0.5);
        } else {
            scene->AddCircle(cpv(x, y), 0.5);
        }
    }
    return scene;
}

void Run(benchmark::State& state, std::unique_ptr<Scene> scene, int warmUpSteps = kWarmUpSteps) {
    for (int i = 0; i < warmUpSteps; ++i) scene->Step();
    for (auto _ : state) scene->Step();
    state.counters["bodies"] = scene->BodyCount();
    state.counters["top"] = scene->Top();
}

void BM_Pyramid20Rows(benchmark::State& state) { Run(state, BuildPyramid(20)); }
void BM_Container(benchmark::State& state) { Run(state, BuildContainer(static_cast<int>(state.range(0)))); }
void BM_ContainerDrop(benchmark::State& state) { Run(state, BuildContainer(static_cast<int>(state.range(0))), 0); }

double Fastest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

} // namespace

BENCHMARK(BM_Pyramid20Rows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4 * kMeasuredSteps)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Container)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kMeasuredSteps)
    ->ComputeStatistics("min", Fastest)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000);
BENCHMARK(BM_ContainerDrop)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kDropSteps)
    ->ComputeStatistics("min", Fastest)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000);

BENCHMARK_MAIN();
