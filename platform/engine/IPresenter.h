#pragma once
// Shows the scene to the player after each frame and feeds the player's input back.

namespace engine {

class Engine;

class IPresenter {
public:
    virtual ~IPresenter() = default;
    virtual void Present(Engine& engine) = 0;
};

} // namespace engine
