#pragma once
// Base of components with one process-wide instance (T derives from
// MonoSingleton<T>). Instance() finds the first active T in the loaded scenes
// or creates an object for it; the registered instance and the parent of
// created objects are weak references, empty again once their object is
// destroyed.
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Transform.h"
#include "platform/engine/TypeName.h"

namespace launcher {

template <class T>
class MonoSingleton : public engine::Component {
public:
    static T* Instance() {
        engine::Engine& engine = engine::Engine::Current();
        if (!mInstance) mInstance = engine.FindObjectOfType<T>();
        if (!mInstance) {
            engine::GameObject* object = engine.CreateGameObject(engine::SimpleTypeName<T>());
            mInstance = object->AddComponent<T>();
            if (!parent) {
                // The first object stays at the root; later ones go under "Main".
                parent = engine.FindGameObject("Main");
            } else {
                object->GetTransform()->SetParent(parent->GetTransform(), true);
            }
        }
        return mInstance.Get();
    }

    virtual void Dispose() {}
    void Startup() {}
    // Disposes, unregisters and destroys this instance's object (deferred).
    void DestroySelf() {
        Dispose();
        mInstance.Reset();
        engine::Engine::Current().Destroy(GetGameObject());
    }

protected:
    MonoSingleton() = default;

    // Registers the first instance created; calls Init either way.
    void Awake() override {
        if (!mInstance) mInstance = static_cast<T*>(this);
        Init();
    }
    virtual void Init() {}

    inline static engine::Ref<T> mInstance;

private:
    inline static engine::Ref<engine::GameObject> parent;
};

} // namespace launcher
