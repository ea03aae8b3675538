/*
 * Fixes the engine's tolerances, per-step limits and array bounds at compile time, so each build
 * computes with the same raw integers. A raw value is the quantity times 65536 with the fraction
 * dropped: 0.005 gives 327.68 and is stored as 327.
 */
#pragma once
// The engine's table of constants. Raw values are the constants; the comments
// show how they arise.
#include "physics/common/FixedPoint.h"

namespace physics {

struct Settings {
    static constexpr FP MaxFloat = FP::MaxValue;
    static constexpr FP MinFloat = FP::MinValue;  // most negative, not smallest positive
    // About 0.001: 65 / 65536.
    static constexpr FP Epsilon = FP::FromRaw(65);
    static constexpr FP Pi = FP::FromRaw(205887);
    static constexpr FP LengthUnitsPerMeter = FP::FromRaw(65536);
    static constexpr FP AABBExtension = FP::FromRaw(6553);           // 0.1
    static constexpr FP LinearSlop = FP::FromRaw(327);               // 0.005
    static constexpr FP AngularSlop = FP::FromRaw(2287);             // 2 degrees
    // Twice the already truncated slop, 2 * 327 = 654; converting 0.01 directly gives 655, as in
    // LinearSleepTolerance.
    static constexpr FP PolygonRadius = FP::FromRaw(654);            // 2 slops
    static constexpr FP MaxLinearCorrection = FP::FromRaw(13107);    // 0.2
    static constexpr FP MaxAngularCorrection = FP::FromRaw(9150);    // 8 degrees
    static constexpr FP MaxTranslation = FP::FromRaw(655360);        // 10 units
    // 10 squared is 100, and 100 * 65536 = 6553600. Change it together with MaxTranslation.
    static constexpr FP MaxTranslationSquared = FP::FromRaw(6553600);
    static constexpr FP MaxRotation = FP::FromRaw(102943);           // pi/2
    // MaxRotation squared in fixed point: 102943 * 102943 / 65536, rounded down.
    static constexpr FP MaxRotationSquared = FP::FromRaw(161701);
    static constexpr FP Baumgarte = FP::FromRaw(13107);              // 0.2
    static constexpr FP ToiBaumgarte = FP::FromRaw(49152);           // 0.75
    static constexpr FP TimeToSleep = FP::FromRaw(32768);            // 0.5
    static constexpr FP LinearSleepTolerance = FP::FromRaw(655);     // 0.01
    static constexpr FP AngularSleepTolerance = FP::FromRaw(2287);   // 2 degrees

    static constexpr int MaxManifoldPoints = 2;
    static constexpr int MaxPolygonVertices = 8;
    static constexpr int AABBMultiplier = 4;
    static constexpr int MaxSubSteps = 8;
    static constexpr int MaxToiContacts = 32;
};

} // namespace physics
