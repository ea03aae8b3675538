/*
 * Gives engine tests an isolated engine: a fresh folder, a clock that the test controls and a list
 * of what was logged. EngineFixture builds the folder and clock first, passes them to the engine
 * through TestConfig, and then registers a log handler that fills messages.
 */
#pragma once
// A test engine on a simulated clock and a temporary data folder, with every
// engine log message recorded.
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/ManualClock.h"

namespace enginetest {

struct LoggedMessage {
    std::string Condition;
    std::string StackTrace;
    engine::LogType Type;
};

class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        // Two random numbers in the name keep test runs at the same time out of each other's
        // folders.
        path_ = std::filesystem::temp_directory_path() / ("vireo-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline engine::EngineConfig TestConfig(const std::filesystem::path& data, std::shared_ptr<engine::ManualClock> clock) {
    engine::EngineConfig config;
    config.DataPath = data.string();
    config.Clock = std::move(clock);
    // Reports success without opening anything.
    config.UrlOpener = [](const std::string&) { return true; };
    return config;
}

class EngineFixture {
public:
    EngineFixture()
        : clock(std::make_shared<engine::ManualClock>()), engine(TestConfig(folder.Path(), clock)) {
        engine::Log::SetEcho(nullptr);
        handler_ = engine::Log::AddHandler([this](const std::string& c, const std::string& s, engine::LogType t) {
            messages.push_back({c, s, t});
        });
    }
    // The handler captures this, so it has to go before the members do. Messages logged while the
    // engine member is destroyed are therefore not recorded.
    ~EngineFixture() { engine::Log::RemoveHandler(handler_); }

    std::vector<std::string> Conditions(engine::LogType type) const {
        std::vector<std::string> found;
        for (const auto& m : messages) {
            if (m.Type == type) found.push_back(m.Condition);
        }
        return found;
    }

    TempFolder folder;
    std::shared_ptr<engine::ManualClock> clock;
    engine::Engine engine;
    std::vector<LoggedMessage> messages;

private:
    engine::Log::HandlerId handler_ = 0;
};

} // namespace enginetest
