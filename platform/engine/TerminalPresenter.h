#pragma once
// Shows a player on a terminal what the screen would show:
// - a dialog (the objects of one template instance, or of one scene tree,
//   holding clickable buttons) becomes a prompt: its texts, then numbered
//   choices for its buttons and for the links of its rich texts; the answer
//   (a number, a button caption or a link id) clicks the button or the link;
// - otherwise a visible slider becomes a progress line with the text beside it
//   (and the percentage, unless the text ends with one); nothing is shown
//   while the text is empty and the slider at its start.
// When the answers run out the application quits. A live progress line is
// ended before the engine log echoes a line and when the presenter goes, so
// that log lines never join it.
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "platform/engine/Camera.h"
#include "platform/engine/IAnswerSource.h"
#include "platform/engine/IPresenter.h"
#include "platform/engine/Ref.h"

namespace engine {

class TerminalPresenter final : public IPresenter {
public:
    // live: redraw the progress line in place (a terminal); otherwise print a
    // line per change (logs).
    TerminalPresenter(std::ostream& out, std::unique_ptr<IAnswerSource> answers, bool live);
    ~TerminalPresenter() override;
    TerminalPresenter(TerminalPresenter&& other) = delete;

    // The camera link clicks are seen through (default: the first active camera).
    void SetCamera(Camera* camera) { camera_ = camera; }

    void Present(Engine& engine) override;

private:
    bool PresentPrompt(Engine& engine);
    void PresentProgress(Engine& engine);
    // With lineMutex_ held.
    void EndProgressLine();

    std::ostream& out_;
    std::unique_ptr<IAnswerSource> answers_;
    bool live_;
    Ref<Camera> camera_;
    // The progress line's state; the log's hook ends the line from any thread.
    std::mutex lineMutex_;
    std::string lastProgress_;
    bool progressOpen_ = false;
};

} // namespace engine
