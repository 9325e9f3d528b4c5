#pragma once

#include <cstdint>
#include <string>

#include "VindrelCore/Domain/Models/WindowFrame.hpp"

namespace vindrel {

// How a probe panel is made: where, how it looks and how the window manager should treat it.
struct ProbePanelOptions {
    WindowFrame contentRect;
    std::uint64_t styleMask = 0;
    std::string title;
    double alphaValue = 1;
    bool isOpaque = true;
    bool hidesOnDeactivate = true;
    std::uint64_t collectionBehavior = 0;
};

using ProbePanelID = std::uint64_t;

// The tiny off-screen panels whose window-server notifications prove that notifications arrive. Main thread.
class ProbePanelInterface {
public:
    virtual ~ProbePanelInterface() = default;
    virtual ProbePanelID createPanel(const ProbePanelOptions& options) = 0;
    virtual std::uint32_t windowNumber(ProbePanelID panel) = 0;
    virtual void orderFrontRegardless(ProbePanelID panel) = 0;
    virtual void setFrameOrigin(ProbePanelID panel, double x, double y) = 0;
    virtual void setContentSize(ProbePanelID panel, double width, double height) = 0;
    virtual void orderOut(ProbePanelID panel) = 0;
    virtual void close(ProbePanelID panel) = 0;
};

}  // namespace vindrel
