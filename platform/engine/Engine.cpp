/*
 * Owns the scene's objects and takes them through creation, waking, starting, updating and
 * freeing. Callbacks may create or destroy objects, so the loops that run them walk copied lists
 * of Refs, or an index, and test the Ref before use. Destroy marks an object and queues it, and
 * RunFrame empties that queue last; DestroyImmediate and LoadScene free objects at once through
 * the same DestroyObjectNow. Routines sit in routines_ and advance through ResumeState, reached
 * from StartRoutine, the frame waiters or a posted action. The posted queue has a lock, the object
 * lists have none.
 */
#include "platform/engine/Engine.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unordered_set>

#include "platform/corelib/Exceptions.h"
#include "platform/engine/IPointerClickHandler.h"
#include "platform/engine/Log.h"
#include "platform/engine/Preferences.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/SystemClock.h"
#include "platform/engine/Transform.h"
#include "platform/engine/TypeName.h"

namespace engine {

namespace {
Engine* current = nullptr;

std::string DefaultDataPath() {
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("VIREO_DATA_PATH"); env && *env) return env;
    return "data";
}
} // namespace

// Members initialize in the order the header declares them: config_ comes first because the others
// read it, dataPath_ precedes the persistent path that may copy it, and clock_ precedes
// startTime_. The constructing thread becomes the main thread.
Engine::Engine(EngineConfig config)
    : config_(std::move(config)),
      clock_(config_.Clock ? config_.Clock : std::make_shared<SystemClock>()),
      dataPath_(config_.DataPath.empty() ? DefaultDataPath() : config_.DataPath),
      persistentDataPath_(config_.PersistentDataPath.empty() ? dataPath_ : config_.PersistentDataPath),
      orientation_(config_.Orientation),
      mainThread_(std::this_thread::get_id()),
      startTime_(clock_->Now()) {
    // Throwing from the constructor means ~Engine doesn't run, so the engine already registered
    // stays current.
    if (current) throw corelib::InvalidOperationException("An engine is already running in this process.");
    current = this;
    Log::SetMainThread(mainThread_);
}

Engine::~Engine() {
    // Shutdown comes before current is cleared, so destroy callbacks can still reach
    // Engine::Current().
    Shutdown();
    if (current == this) current = nullptr;
    Log::SetMainThread({});
}

Engine& Engine::Current() {
    if (!current) throw corelib::InvalidOperationException("No engine is running.");
    return *current;
}

Engine* Engine::TryCurrent() { return current; }

Preferences& Engine::Prefs() {
    // Created on first use, then kept for the engine's lifetime.
    if (!prefs_) {
        prefs_ = std::make_unique<Preferences>(std::filesystem::path(persistentDataPath_) / "preferences.json");
    }
    return *prefs_;
}

double Engine::Time() const { return clock_->Now() - startTime_; }

// ---- objects ----

GameObject* Engine::CreateGameObject(std::string name, TransformKind kind) {
    objects_.push_back(std::make_unique<GameObject>(*this, std::move(name), kind));
    GameObject* object = objects_.back().get();
    roots_.push_back(object->GetTransform());
    return object;
}

GameObject* Engine::Instantiate(const Template& source, Transform* parent) {
    // While the depth is above zero, OnComponentAdded queues components instead of waking them, so
    // Awake sees a fully built object. A template that instantiates another takes the depth 1, 2,
    // 1, 0, and the whole queue wakes at 0.
    ++instantiateDepth_;
    GameObject* root = CreateGameObject(source.Name(), source.Kind());
    root->templateName_ = source.Name();
    Ref<GameObject> rootRef(root);
    try {
        if (parent) root->GetTransform()->SetParent(parent, false);
        source.Build(*root);
    } catch (...) {
        --instantiateDepth_;
        // The parts built so far were still queued, not awake, so they are freed without
        // OnDestroy.
        if (rootRef) DestroyObjectNow(root);
        if (instantiateDepth_ == 0) awakeQueue_.clear();
        throw;
    }
    if (--instantiateDepth_ == 0) {
        // The queue is taken out first because an Awake may instantiate again and refill
        // awakeQueue_.
        auto queue = std::move(awakeQueue_);
        awakeQueue_.clear();
        for (auto& component : queue) {
            if (Component* c = component.Get()) Awaken(c);
        }
    }
    // Null when an Awake destroyed the new object.
    return rootRef.Get();
}

void Engine::OnComponentAdded(Component* component) {
    if (instantiateDepth_ > 0) {
        awakeQueue_.emplace_back(component);
    } else {
        Awaken(component);
    }
}

void Engine::Awaken(Component* component) {
    if (component->awoken_) return;
    // Set before the call, so Awake runs at most once even if it throws.
    component->awoken_ = true;
    GuardCallback(typeid(*component), "Awake", [component] { component->Awake(); });
}

void Engine::Destroy(Object* object) {
    if (!object) return;
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        // The mark drops repeated requests and also hides the object from the Find functions and
        // from Update for the rest of the frame.
        if (go->pendingDestroy_ || go->destroying_) return;
        go->pendingDestroy_ = true;
    } else if (auto* component = dynamic_cast<Component*>(object)) {
        if (dynamic_cast<Transform*>(component)) {
            Log::Error("Destroying a Transform is not permitted; destroy its GameObject instead.");
            return;
        }
        if (component->pendingDestroy_) return;
        component->pendingDestroy_ = true;
    }
    pendingDestroy_.emplace_back(object);
}

void Engine::DestroyImmediate(Object* object) {
    if (!object) return;
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        DestroyObjectNow(go);
    } else if (auto* component = dynamic_cast<Component*>(object)) {
        if (dynamic_cast<Transform*>(component)) {
            Log::Error("Destroying a Transform is not permitted; destroy its GameObject instead.");
            return;
        }
        DestroyComponentNow(component);
    }
}

void Engine::DestroyComponentNow(Component* component) {
    GameObject* owner = component->gameObject_;
    // An owner being destroyed frees its components itself, so removing one here would disturb
    // that pass.
    if (!owner || owner->destroying_) return;
    Ref<Component> ref(component);
    if (component->awoken_ && !component->destroyCalled_) {
        component->destroyCalled_ = true;
        GuardCallback(typeid(*component), "OnDestroy", [component] { component->OnDestroy(); });
    }
    // OnDestroy may itself have destroyed this component, leaving the pointer dangling.
    if (!ref) return;
    auto& list = owner->components_;
    auto it = std::find_if(list.begin(), list.end(), [component](const auto& c) { return c.get() == component; });
    if (it != list.end()) {
        // Ownership moves out before the erase, so the component's destructor runs once the list
        // is consistent again.
        auto doomed = std::move(*it);
        list.erase(it);
    }
}

void Engine::DetachFromParent(Transform* transform) {
    if (Transform* parent = transform->parent_) {
        std::erase(parent->children_, transform);
        transform->parent_ = nullptr;
    } else {
        std::erase(roots_, transform);
    }
}

void Engine::DestroyObjectNow(GameObject* object) {
    // Stops a destroy callback from re-entering the destruction of its own object.
    if (object->destroying_) return;
    // The whole subtree, parents before children.
    std::vector<GameObject*> subtree{object};
    // The loop appends children while it walks, hence the index: root A with children B and C, and
    // D under B, gives A, B, C, D.
    for (std::size_t i = 0; i < subtree.size(); ++i) {
        subtree[i]->destroying_ = true;
        for (Transform* child : subtree[i]->transform_->children_) subtree.push_back(child->GetGameObject());
    }
    std::vector<Ref<GameObject>> refs(subtree.begin(), subtree.end());
    for (auto& ref : refs) {
        GameObject* go = ref.Get();
        if (!go) continue;
        std::vector<Ref<Component>> components;
        for (const auto& c : go->components_) components.emplace_back(c.get());
        for (auto& ref2 : components) {
            Component* c = ref2.Get();
            if (c && c->awoken_ && !c->destroyCalled_) {
                c->destroyCalled_ = true;
                GuardCallback(typeid(*c), "OnDestroy", [c] { c->OnDestroy(); });
            }
        }
    }
    // A destroy callback may have destroyed an ancestor, and with it this subtree.
    if (!refs.front()) return;
    DetachFromParent(object->transform_);
    std::unordered_set<const GameObject*> doomed(subtree.begin(), subtree.end());
    std::vector<std::unique_ptr<GameObject>> freed;
    // The partition is stable because FindGameObject returns the first match in objects_ order,
    // which must not change for the survivors.
    auto keep = std::stable_partition(objects_.begin(), objects_.end(),
                                      [&doomed](const auto& o) { return !doomed.count(o.get()); });
    std::move(keep, objects_.end(), std::back_inserter(freed));
    objects_.erase(keep, objects_.end());
    // The destructors run here, after objects_ has dropped the entries.
    freed.clear();
}

void Engine::ProcessPendingDestroys() {
    // Destroy callbacks may ask for more destruction; those are freed in this pass too.
    for (std::size_t i = 0; i < pendingDestroy_.size(); ++i) {
        Object* object = pendingDestroy_[i].Get();
        if (!object) continue;
        if (auto* go = dynamic_cast<GameObject*>(object)) {
            DestroyObjectNow(go);
        } else if (auto* component = dynamic_cast<Component*>(object)) {
            DestroyComponentNow(component);
        }
    }
    pendingDestroy_.clear();
}

void Engine::DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    // LoadScene tests the flag on roots alone, so marking a child itself would have no effect.
    object->GetTransform()->Root()->GetGameObject()->keepOnLoad_ = true;
}

void Engine::LoadScene(const std::function<void()>& build) {
    // Destroying a root edits roots_, so the candidates are collected first; the Refs cover a root
    // that another's callback destroys.
    std::vector<Ref<GameObject>> unload;
    for (Transform* root : roots_) {
        if (!root->GetGameObject()->keepOnLoad_) unload.emplace_back(root->GetGameObject());
    }
    for (auto& ref : unload) {
        if (GameObject* go = ref.Get()) DestroyObjectNow(go);
    }
    if (build) build();
}

bool Engine::IsFindable(const GameObject& object) {
    return !object.IsPendingDestroy() && object.ActiveInHierarchy();
}

bool Engine::IsPendingDestroy(const Component& component) { return component.pendingDestroy_; }

GameObject* Engine::FindGameObject(std::string_view name) const {
    for (const auto& object : objects_) {
        if (object->Name() == name && IsFindable(*object)) return object.get();
    }
    return nullptr;
}

std::vector<GameObject*> Engine::RootObjects() const {
    std::vector<GameObject*> roots;
    for (Transform* root : roots_) roots.push_back(root->GetGameObject());
    return roots;
}

// ---- frames ----

void Engine::RunFrame() {
    ++frameCount_;
    {
        std::vector<std::function<void()>> posted;
        {
            std::lock_guard lock(postedMutex_);
            // Swapping keeps the lock out of the callbacks, which may call Post themselves; what
            // they post waits for the next frame.
            posted.swap(posted_);
        }
        for (auto& action : posted) Guard("MainThread.Continuation", action);
    }

    std::vector<Ref<Component>> components;
    for (const auto& object : objects_) {
        for (const auto& c : object->components_) {
            if (c->awoken_ && !dynamic_cast<Transform*>(c.get())) components.emplace_back(c.get());
        }
    }
    for (auto& ref : components) {
        Component* c = ref.Get();
        // An inactive or disabled component isn't skipped for good: it starts in the first frame
        // that finds it active.
        if (c && !c->started_ && c->IsActiveAndEnabled()) {
            // Set first, so a Start that throws isn't retried and Update still follows.
            c->started_ = true;
            GuardCallback(typeid(*c), "Start", [c] { c->Start(); });
        }
    }
    for (auto& ref : components) {
        Component* c = ref.Get();
        // A component that a later Start has just enabled is not started yet, so its Update waits
        // for the next frame.
        if (c && c->started_ && c->IsActiveAndEnabled()) {
            GuardCallback(typeid(*c), "Update", [c] { c->Update(); });
        }
    }

    // Routines that wait again while resuming go into the emptied list, so each gets one turn per
    // frame.
    auto waiters = std::move(frameWaiters_);
    frameWaiters_.clear();
    for (auto& waiter : waiters) {
        auto state = waiter.state.lock();
        if (!state) continue;
        // Stays false when there is no condition or the condition throws, and the routine then
        // resumes.
        bool wait = false;
        if (waiter.keepWaiting) Guard("Routine.Wait", [&] { wait = waiter.keepWaiting(); });
        if (wait) {
            frameWaiters_.push_back(std::move(waiter));
        } else {
            ResumeState(state);
        }
    }

    ProcessPendingDestroys();
}

void Engine::Run(std::int64_t maxFrames) {
    std::int64_t frames = 0;
    while (!quitRequested_ && (maxFrames <= 0 || frames < maxFrames)) {
        const double frameStart = clock_->Now();
        RunFrame();
        ++frames;
        if (presenter_) Guard("Presenter", [this] { presenter_->Present(*this); });
        if (quitRequested_) break;
        // Only the rest of the frame's time is slept: at a rate of 50, a frame that took 5 ms
        // leaves 20 - 5 = 15 ms.
        if (targetFrameRate_ > 0) clock_->SleepFor(1.0 / targetFrameRate_ - (clock_->Now() - frameStart));
    }
    // Reaching maxFrames without a quit leaves the engine alive, so Run can be called again.
    if (quitRequested_) Shutdown();
}

void Engine::Shutdown() {
    if (shutDown_) return;
    // Set first, so a destroy callback that calls Shutdown, or the destructor after Run, returns
    // at once.
    shutDown_ = true;
    // Two passes: what the first pass's destroy callbacks create is destroyed by
    // the second; anything made after that is freed without callbacks.
    for (int pass = 0; pass < 2 && !roots_.empty(); ++pass) {
        std::vector<Ref<GameObject>> roots;
        for (Transform* root : roots_) roots.emplace_back(root->GetGameObject());
        for (auto& ref : roots) {
            if (GameObject* go = ref.Get()) DestroyObjectNow(go);
        }
    }
    roots_.clear();
    objects_.clear();
    frameWaiters_.clear();
    for (auto& state : routines_) {
        if (state->handle) state->handle.destroy();
        state->handle = {};
    }
    routines_.clear();
    std::lock_guard lock(postedMutex_);
    posted_.clear();
}

void Engine::Post(std::function<void()> action) {
    if (!action) return;
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(action));
}

// ---- routines ----

void Engine::StartRoutine(Routine routine, const Object* owner) {
    Routine::Handle handle = routine.Release();
    if (!handle) return;
    auto state = handle.promise().state;
    state->handle = handle;
    if (owner) {
        state->hasOwner = true;
        state->owner = Ref<Object>(const_cast<Object*>(owner));
    }
    // Registered before the first resume, because a routine that finishes at once is erased by
    // ResumeState. The routine runs inside this call up to its first suspension.
    routines_.push_back(state);
    ResumeState(state);
}

void Engine::ResumeState(const std::shared_ptr<detail::RoutineState>& state) {
    // The copy keeps the state alive after the erase below drops the engine's reference.
    auto keepAlive = state;
    if (!keepAlive->handle || keepAlive->done) return;
    if (!keepAlive->hasOwner || keepAlive->owner) keepAlive->handle.resume();
    // When the owner is gone, the coroutine is destroyed at its suspension point rather than
    // resumed, so its locals are still cleaned up.
    if (keepAlive->done || (keepAlive->hasOwner && !keepAlive->owner)) {
        keepAlive->done = true;
        if (keepAlive->handle) keepAlive->handle.destroy();
        keepAlive->handle = {};
        std::erase(routines_, keepAlive);
    }
}

void Engine::ResumeNextFrame(const std::shared_ptr<detail::RoutineState>& state, std::function<bool()> keepWaiting) {
    frameWaiters_.push_back({state, std::move(keepWaiting)});
}

void Engine::ResumeLater(const std::weak_ptr<detail::RoutineState>& state) {
    // Going through Post lets another thread request the resume while the routine itself continues
    // on the main thread. The weak pointer skips a routine that has ended meanwhile.
    Post([this, state] {
        if (auto s = state.lock()) ResumeState(s);
    });
}

// Must be called from inside a catch block, since current_exception is null elsewhere.
void Engine::LogCallbackException(std::string_view where) { Log::Exception(std::current_exception(), where); }

void Engine::LogCallbackException(const std::type_info& type, const char* callback) {
    Log::Exception(std::current_exception(), SimpleTypeName(type) + "." + callback);
}

void Engine::SendPointerClick(GameObject* target, const Vector2& screenPosition) {
    if (!target || !target->ActiveInHierarchy()) return;
    std::vector<Ref<Component>> components;
    for (const auto& c : target->components_) components.emplace_back(c.get());
    PointerEventData data{screenPosition};
    for (auto& ref : components) {
        Component* c = ref.Get();
        // Checked for each component, as an earlier handler may have destroyed or disabled it.
        if (!c || !c->IsActiveAndEnabled()) continue;
        if (auto* handler = dynamic_cast<IPointerClickHandler*>(c)) {
            GuardCallback(typeid(*c), "OnPointerClick", [&] { handler->OnPointerClick(data); });
        }
    }
}

} // namespace engine
