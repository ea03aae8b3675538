/*
 * Feeds engine log messages into one text file shared by all Logger instances. LogStart prepares
 * the folders, opens the stream and then registers a handler; from there each engine message
 * reaches LogCallback, which filters it by kind and appends it. The stream and folder path are
 * static, while the filter and handler id belong to the instance.
 */
#include "launcher/Logger.h"

#include <filesystem>

#include "launcher/Main.h"
#include "platform/engine/Application.h"

namespace launcher {

namespace {
std::string ReplaceAll(std::string text, char from, char to) {
    for (char& c : text) {
        if (c == from) c = to;
    }
    return text;
}
} // namespace

// Reading the level needs both Main and its settings asset, so a scene without them fails here and
// the level keeps its earlier value.
void Logger::Awake() {
    Main* main = Main::Instance();
    if (!main || !main->Setting) {
        throw corelib::NullReferenceException("Object reference not set to an instance of an object.");
    }
    logLevel = main->Setting->LogLevel;
}

// The file log starts before the base Init.
void Logger::Init() {
    LogStart();
    MonoSingleton<Logger>::Init();
}

// Spaces, slashes and colons become underscores because the text must serve as a single file name.
// For example, "1/2 3:04" gives "1_2_3_04_Log.txt".
std::string Logger::LogFileName(const std::string& dateTimeText) {
    return ReplaceAll(ReplaceAll(ReplaceAll(dateTimeText, ' ', '_'), '/', '_'), ':', '_') + "_Log.txt";
}

void Logger::LogStart() {
    if (FileWriter) return;
    if (data_path.empty()) {
        const std::string& root =
            engine::Application::IsMobilePlatform() ? engine::Application::PersistentDataPath() : engine::Application::DataPath();
        data_path = root + "/Vireo/";
    }
    engine::Log::Info("LogStart");
    namespace fs = std::filesystem;
    if (!fs::exists(data_path)) {
        engine::Log::Info("Create StreamingAssets");
        fs::create_directories(data_path);
    }
    if (!fs::exists(data_path + "Log")) {
        engine::Log::Info("Create StreamingAssets Log");
        fs::create_directories(data_path + "Log");
    }
    const std::string path = data_path + "Log/" + LogFileName(engine::Application::LocalDateTimeText());
    // Appending: an existing file of the same second keeps its entries.
    auto stream = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::app);
    // The stream moves into FileWriter only once it is open, so after a failed open FileWriter is
    // still null and a later LogStart can try again.
    if (!stream->is_open()) throw corelib::Exception("Could not open the log file " + path);
    FileWriter = std::move(stream);
    encoding = true;
    // The handler holds a weak reference, not this, so a message arriving after the Logger is
    // destroyed is ignored.
    engine::Ref<Logger> self(this);
    handler = engine::Log::AddHandler([self](const std::string& condition, const std::string& stackTrace, engine::LogType type) {
        if (Logger* logger = self.Get()) logger->LogCallback(condition, stackTrace, type);
    });
}

void Logger::LogCallback(const std::string& condition, const std::string& stackTrace, engine::LogType type) {
    if (logFilter == 0) return;
    const std::string kind = engine::ToText(type);
    // Errors and exceptions pass at any non-zero filter. With filter 1 logs and warnings pass too,
    // with 2 only warnings join them, and with 3 neither does.
    const bool write = (kind == "Log" && logFilter == 1) || (kind == "Warning" && logFilter <= 2) ||
                       kind == "Exception" || kind == "Error";
    if (write) {
        const std::string entry =
            engine::Application::LocalDateTimeText() + " [" + kind + "][" + stackTrace + "] : " + condition + "\n";
        // After the file was closed (by another logger's destroy) writing does nothing.
        if (encoding && FileWriter && FileWriter->is_open()) {
            FileWriter->write(entry.data(), static_cast<std::streamsize>(entry.size()));
            // Flushing after each entry keeps it out of the stream's buffer, where a crash would
            // lose it.
            FileWriter->flush();
        }
        return;
    }
    // An unwritten report line is not reported again (it would never end).
    if (reporting) return;
    reporting = true;
    engine::Log::Info("Log content is null");
    engine::Log::Info(condition);
    engine::Log::Info(stackTrace);
    engine::Log::Info(kind);
    engine::Log::Info(std::to_string(logFilter));
    reporting = false;
}

void Logger::OnDestroy() {
    if (!FileWriter) return;
    // The closed stream stays in FileWriter, and that non-null pointer is what stops LogStart from
    // opening a second file.
    FileWriter->close();
    if (handler) engine::Log::RemoveHandler(handler);
    handler = 0;
}

} // namespace launcher
