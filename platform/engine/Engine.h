#pragma once
// The engine: owns the scene's objects, runs the frame loop and the routines,
// and holds the application services (clock, preferences, screen, quit).
// One engine runs at a time per process; Engine::Current() reaches it.
//
// A frame: posted continuations run, then Start of every component that has
// not started, then Update of every started component (components created
// during the frame start on the next one), then routines waiting for a frame
// resume, then the objects destroyed during the frame are freed (deferred
// destroy) and finally the presenter shows the frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <typeinfo>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/EngineConfig.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/IPresenter.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Template.h"
#include "platform/engine/Vector2.h"

namespace engine {

class Preferences;
class Transform;

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The running engine; raises an invalid-operation error when there is none.
    static Engine& Current();
    static Engine* TryCurrent();

    // Objects.
    GameObject* CreateGameObject(std::string name, TransformKind kind = TransformKind::Plain);
    // Builds a new object from the template, as a child of parent (keeping the
    // template's local placement) or at the root.
    GameObject* Instantiate(const Template& source, Transform* parent = nullptr);
    // Deferred: the object (or component) is destroyed at the end of the frame.
    void Destroy(Object* object);
    // At once: destroy callbacks run now and the object is freed.
    void DestroyImmediate(Object* object);
    // Keeps the object's root across scene loads.
    void DontDestroyOnLoad(GameObject* object);
    // Unloads the scene (destroys every root object not kept across loads),
    // then builds the next one.
    void LoadScene(const std::function<void()>& build);

    // The first active object of that name, not pending destruction.
    GameObject* FindGameObject(std::string_view name) const;
    // The first component of type T on an active object, neither pending destruction.
    template <class T>
    T* FindObjectOfType() const {
        for (const auto& object : objects_) {
            if (!IsFindable(*object)) continue;
            for (const auto& component : object->Components()) {
                if (IsPendingDestroy(*component)) continue;
                if (auto* match = dynamic_cast<T*>(component.get())) return match;
            }
        }
        return nullptr;
    }
    std::vector<GameObject*> RootObjects() const;
    std::size_t ObjectCount() const { return objects_.size(); }

    // Frames.
    void RunFrame();
    // Runs frames (paced by the target frame rate) until Quit, then shuts down;
    // maxFrames > 0 bounds the number of frames.
    void Run(std::int64_t maxFrames = 0);
    // Asks the loop to stop after the current frame.
    void Quit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }
    // Destroys every object (their destroy callbacks run) and every routine.
    void Shutdown();
    std::int64_t FrameCount() const { return frameCount_; }
    // Seconds since the engine started.
    double Time() const;
    int TargetFrameRate() const { return targetFrameRate_; }
    // Frames per second the loop aims at; 0 or less: as fast as possible.
    void SetTargetFrameRate(int rate) { targetFrameRate_ = rate; }
    void SetPresenter(std::unique_ptr<IPresenter> presenter) { presenter_ = std::move(presenter); }

    // Main-thread continuations: callable from any thread; runs at the start of
    // the next frame, on the main thread.
    void Post(std::function<void()> action);
    bool IsMainThread() const { return std::this_thread::get_id() == mainThread_; }

    // Routines; with an owner, the routine ends when the owner is destroyed.
    void StartRoutine(Routine routine, const Object* owner = nullptr);
    std::size_t RunningRoutines() const { return routines_.size(); }
    void ResumeNextFrame(const std::shared_ptr<detail::RoutineState>& state, std::function<bool()> keepWaiting);
    void ResumeLater(const std::weak_ptr<detail::RoutineState>& state);

    // Runs a callback, logging an escaping exception as the engine does.
    template <class F>
    void Guard(std::string_view where, F&& callback) {
        try {
            callback();
        } catch (...) {
            LogCallbackException(where);
        }
    }

    // Pointer input: the click handlers of the object's components run.
    void SendPointerClick(GameObject* target, const Vector2& screenPosition);

    // Services.
    const EngineConfig& Config() const { return config_; }
    IClock& Clock() { return *clock_; }
    Preferences& Prefs();
    const std::string& DataPath() const { return dataPath_; }
    const std::string& PersistentDataPath() const { return persistentDataPath_; }
    ScreenOrientation Orientation() const { return orientation_; }
    void SetOrientation(ScreenOrientation orientation) { orientation_ = orientation; }

private:
    friend class GameObject;
    void OnComponentAdded(Component* component);
    void Awaken(Component* component);
    void DestroyObjectNow(GameObject* object);
    void DestroyComponentNow(Component* component);
    void ProcessPendingDestroys();
    void ResumeState(const std::shared_ptr<detail::RoutineState>& state);
    void LogCallbackException(std::string_view where);
    void LogCallbackException(const std::type_info& type, const char* callback);
    // Like Guard, naming the callback only when it fails.
    template <class F>
    void GuardCallback(const std::type_info& type, const char* callback, F&& body) {
        try {
            body();
        } catch (...) {
            LogCallbackException(type, callback);
        }
    }
    static bool IsFindable(const GameObject& object);
    static bool IsPendingDestroy(const Component& component);
    void DetachFromParent(Transform* transform);
    friend class Transform;
    std::vector<Transform*>& Roots() { return roots_; }

    struct FrameWaiter {
        std::weak_ptr<detail::RoutineState> state;
        std::function<bool()> keepWaiting;
    };

    EngineConfig config_;
    std::shared_ptr<IClock> clock_;
    std::string dataPath_;
    std::string persistentDataPath_;
    ScreenOrientation orientation_;
    std::unique_ptr<Preferences> prefs_;
    std::unique_ptr<IPresenter> presenter_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Transform*> roots_;
    std::vector<Ref<Object>> pendingDestroy_;
    std::vector<Ref<Component>> awakeQueue_;
    int instantiateDepth_ = 0;
    std::vector<std::shared_ptr<detail::RoutineState>> routines_;
    std::vector<FrameWaiter> frameWaiters_;
    std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
    std::thread::id mainThread_;
    double startTime_ = 0.0;
    std::int64_t frameCount_ = 0;
    int targetFrameRate_ = -1;
    bool quitRequested_ = false;
    bool shutDown_ = false;
};

} // namespace engine
