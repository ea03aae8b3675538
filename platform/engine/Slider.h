#pragma once
// A slider whose value stays within its range (0 to 1 by default).
#include "platform/engine/Component.h"

namespace engine {

class Slider : public Component {
public:
    float Value() const { return value_; }
    void SetValue(float value) { value_ = value < minValue_ ? minValue_ : (value > maxValue_ ? maxValue_ : value); }
    float MinValue() const { return minValue_; }
    float MaxValue() const { return maxValue_; }
    void SetRange(float minValue, float maxValue) {
        minValue_ = minValue;
        maxValue_ = maxValue < minValue ? minValue : maxValue;
        SetValue(value_);
    }

private:
    float value_ = 0.0f;
    float minValue_ = 0.0f;
    float maxValue_ = 1.0f;
};

} // namespace engine
