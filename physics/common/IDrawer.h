#pragma once
// Drawing interface supplied by the caller. Vertex views may refer to
// temporary storage and are valid only during the call.
#include <span>

#include "physics/common/Color.h"
#include "physics/common/DrawFlag.h"
#include "physics/common/Transform.h"

namespace physics {

class IDrawer {
public:
    virtual ~IDrawer() = default;
    virtual DrawFlag Flags() const = 0;
    virtual void SetFlags(DrawFlag flags) = 0;
    virtual void DrawPolygon(std::span<const FPVector2> vertices, int vertexCount, const Color& color) = 0;
    virtual void DrawSolidPolygon(std::span<const FPVector2> vertices, int vertexCount, const Color& color) = 0;
    virtual void DrawCircle(const FPVector2& center, FP radius, const Color& color) = 0;
    virtual void DrawSolidCircle(const FPVector2& center, FP radius, const FPVector2& axis, const Color& color) = 0;
    virtual void DrawSegment(const FPVector2& p1, const FPVector2& p2, const Color& color) = 0;
    virtual void DrawTransform(const Transform& xf) = 0;
    virtual void DrawPoint(const FPVector2& p, FP size, const Color& color) = 0;
};

} // namespace physics
