/*
 * Pins down how a distance proxy takes vertices from a shape or a plain array, and how it answers
 * support queries on them. Setting a proxy fills its vertex array, count and radius; vertex access
 * and support search then work on that data alone. The tests therefore change or destroy the
 * source afterwards and expect the proxy to be unaffected. They also fix which exception a bad
 * shape or index raises and which vertex wins a tie.
 */
#include <gtest/gtest.h>

#include <vector>

#include "physics/collision/ChainShape.h"
#include "physics/collision/CircleShape.h"
#include "physics/collision/DistanceProxy.h"
#include "physics/collision/EdgeShape.h"
#include "physics/collision/PolygonShape.h"
#include "platform/corelib/Exceptions.h"

using namespace physics;

namespace {
FPVector2 P(int x, int y) { return {FP(x), FP(y)}; }

// A shape class the proxy does not know.
class OddShape : public Shape {
public:
    // TypeCount is not the type of a real shape, so no supported kind can match it. The overrides
    // below only make the class concrete.
    OddShape() : Shape(physics::ShapeType::TypeCount, FP::Zero) {}
    std::unique_ptr<Shape> Clone() const override { return std::make_unique<OddShape>(); }
    int GetChildCount() const override { return 1; }
    bool TestPoint(const Transform&, const FPVector2&) const override { return false; }
    bool RayCast(RayCastOutput&, const RayCastInput&, const Transform&, int) const override { return false; }
    void ComputeAABB(AABB&, const Transform&, int) const override {}
    void ComputeMass(MassData&, FP) const override {}
};
} // namespace

TEST(DistanceProxyTest, SetFromEachShapeKind) {
    CircleShape circle;
    circle.Position = P(2, 3);
    circle.Radius = FP::Half;
    EdgeShape edge;
    edge.SetTwoSided(P(1, 0), P(4, 5));
    PolygonShape box;
    box.SetAsBox(FP(1), FP(2));
    ChainShape chain;
    const std::vector<FPVector2> points = {P(0, 0), P(1, 0), P(1, 1)};
    chain.CreateLoop(points);  // vertices 0..3, the last repeating the first
    ChainShape open;
    // The two extra points do not become vertices of the proxy: no expected list below contains
    // them.
    open.CreateChain(points, 3, P(-1, 0), P(2, 1));

    // The vertices field holds the whole expected array, spare slots included, while count says
    // how many of them are in use.
    struct Case {
        const char* name;
        const Shape* shape;
        int index;
        std::vector<FPVector2> vertices;
        int count;
        FP radius;
    };
    // The circle gives its position as the single vertex and keeps its own radius; the others take
    // the polygon radius. The box fills four of eight slots. Child 2 of the loop joins vertices 2
    // and 3, and the last of these repeats the first point.
    const Case cases[] = {
        {"circle", &circle, 0, {P(2, 3)}, 1, FP::Half},
        {"edge", &edge, 0, {P(1, 0), P(4, 5)}, 2, Settings::PolygonRadius},
        {"box", &box, 0, {P(-1, -2), P(1, -2), P(1, 2), P(-1, 2), {}, {}, {}, {}}, 4, Settings::PolygonRadius},
        {"loop child 1", &chain, 1, {P(1, 0), P(1, 1)}, 2, Settings::PolygonRadius},
        {"loop last child", &chain, 2, {P(1, 1), P(0, 0)}, 2, Settings::PolygonRadius},
        // index + 1 equal to the chain's count closes to vertex 0.
        {"open chain past its end", &open, 2, {P(1, 1), P(0, 0)}, 2, Settings::PolygonRadius},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DistanceProxy proxy;
        proxy.Set(c.shape, c.index);
        // Has to stop the test on a mismatch, because the loop below indexes both arrays with the
        // same i.
        ASSERT_EQ(proxy.Vertices().size(), c.vertices.size());
        for (std::size_t i = 0; i < c.vertices.size(); ++i) EXPECT_EQ(proxy.Vertices()[i], c.vertices[i]);
        EXPECT_EQ(proxy.Count, c.count);
        EXPECT_EQ(proxy.GetVertexCount(), c.count);
        EXPECT_EQ(proxy.Radius, c.radius);
    }
}

TEST(DistanceProxyTest, PolygonProxyKeepsItsOwnCopy) {
    auto box = std::make_unique<PolygonShape>();
    box->SetAsBox(FP(1), FP(1));
    DistanceProxy proxy;
    proxy.Set(box.get(), 0);
    // Resizing the box and then destroying it would show up in the proxy if it still referred to
    // the shape's storage.
    box->SetAsBox(FP(5), FP(5));
    box.reset();
    EXPECT_EQ(proxy.GetVertex(2), P(1, 1));
    EXPECT_EQ(proxy.GetSupportVertex(P(1, 1)), P(1, 1));
}

TEST(DistanceProxyTest, UnsupportedShapesAndBadChildIndices) {
    DistanceProxy proxy;
    EXPECT_THROW(proxy.Set(nullptr, 0), corelib::NotSupportedException);
    OddShape odd;
    EXPECT_THROW(proxy.Set(&odd, 0), corelib::NotSupportedException);
    ChainShape chain;
    const std::vector<FPVector2> points = {P(0, 0), P(1, 0), P(1, 1)};
    chain.CreateChain(points, 3, P(0, 0), P(0, 0));
    // The bound is the number of vertices, not of segments: index 2 on a three-point open chain is
    // accepted and closes to vertex 0, while 3 is rejected.
    EXPECT_THROW(proxy.Set(&chain, 3), corelib::IndexOutOfRangeException);
    EXPECT_THROW(proxy.Set(&chain, -1), corelib::IndexOutOfRangeException);
    ChainShape empty;
    // A chain without vertices has no valid index, not even 0.
    EXPECT_THROW(proxy.Set(&empty, 0), corelib::IndexOutOfRangeException);
}

// The support is the vertex with the largest dot product, and a later equal value does not replace
// an earlier one. For direction (1, 0) the products are 0, 1, 1, 1, so index 1 wins; for (0, -1)
// they are 0, -1, 1, -1, so index 2 wins.
TEST(DistanceProxyTest, SupportPicksTheFirstOfEqualMaxima) {
    DistanceProxy proxy;
    const std::vector<FPVector2> vertices = {P(0, 0), P(1, 1), P(1, -1), P(1, 1)};
    proxy.Set(vertices, 4, FP::Zero);
    EXPECT_EQ(proxy.GetSupport(P(1, 0)), 1);   // vertices 1, 2, 3 tie
    EXPECT_EQ(proxy.GetSupport(P(0, 1)), 1);   // 1 and 3 tie
    EXPECT_EQ(proxy.GetSupport(P(0, -1)), 2);
    EXPECT_EQ(proxy.GetSupport(P(-1, 0)), 0);
}

TEST(DistanceProxyTest, VertexAccessIsCheckedAgainstTheArray) {
    DistanceProxy proxy;
    const std::vector<FPVector2> vertices = {P(0, 0), P(1, 0), P(2, 0)};
    proxy.Set(vertices, 2, FP::Zero);
    // Checked against the array's length, not against Count.
    EXPECT_EQ(proxy.GetVertex(2), P(2, 0));
    // The search covers only the first Count vertices; otherwise (2, 0) at index 2 would win.
    EXPECT_EQ(proxy.GetSupport(P(1, 0)), 1);
    EXPECT_THROW((void)proxy.GetVertex(3), corelib::IndexOutOfRangeException);
    EXPECT_THROW((void)proxy.GetVertex(-1), corelib::IndexOutOfRangeException);
    // A count beyond the array fails instead of reading past it.
    proxy.Count = 4;
    EXPECT_THROW((void)proxy.GetSupport(P(1, 0)), corelib::IndexOutOfRangeException);
    DistanceProxy empty;
    // A proxy that was never set has no vertex to return, so the search throws instead of giving
    // index 0.
    EXPECT_THROW((void)empty.GetSupport(P(1, 0)), corelib::IndexOutOfRangeException);
}

TEST(DistanceProxyTest, LongVertexArraysAreCopiedWhole) {
    std::vector<FPVector2> vertices;
    for (int i = 0; i < 12; ++i) vertices.push_back(P(i, -i * i));
    DistanceProxy proxy;
    proxy.Set(vertices, 12, FP::One);
    // Overwrites the source array, so the checks below pass only if all twelve vertices were
    // copied.
    vertices.assign(12, P(0, 0));
    EXPECT_EQ(proxy.Vertices().size(), 12u);
    EXPECT_EQ(proxy.GetVertex(11), P(11, -121));
    EXPECT_EQ(proxy.GetSupport(P(1, 0)), 11);
    // Copying a proxy copies its vertices too: setting the original to a single vertex leaves the
    // twelve in the copy intact.
    const DistanceProxy copy = proxy;
    proxy.Set(std::vector<FPVector2>{P(7, 7)}, 1, FP::Zero);
    EXPECT_EQ(copy.GetVertex(11), P(11, -121));
    EXPECT_EQ(proxy.GetSupportVertex(P(1, 0)), P(7, 7));
}
