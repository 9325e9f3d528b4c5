/*
 * Opens a planned set of X windows through test-client processes and looks them up afterwards. The
 * constructor takes the plans in order, gets the client for each plan's application from
 * applicationNamed, which starts one at first use, and records the id of the opened window. The
 * look-ups scan these records in plan order, and population builds a plan list from nothing but a
 * count.
 */
#include "EndToEnd/EndToEndWindows.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace vindrel::test_support {

EndToEndWindows::EndToEndWindows(const std::string& display, const std::vector<EndToEndWindowPlan>& plans)
    : display_(display) {
    windows_.reserve(plans.size());
    for (const auto& plan : plans) {
        auto& application = applicationNamed(plan.application);
        // Counted over the windows of all applications, so a label is unique in the whole run.
        const std::string label = "w" + std::to_string(windows_.size());
        // The offsets wrap to stay in range: window 0 sits at 40,40, window 1 at 137,101 and
        // window 14 at 98,254.
        const int index = static_cast<int>(windows_.size());
        // Spread over the screen so that stacking and pixels differ between windows.
        const std::string geometry = "480x320+" + std::to_string(40 + (index * 97) % 1300) + "+" +
                                     std::to_string(40 + (index * 61) % 640);
        const std::string windowClass = className(plan.application);
        const auto id = application.client->open(
            label, "title=" + X11TestClient::encode(plan.title) + " class=" + X11TestClient::encode(plan.application) + "," +
                       X11TestClient::encode(windowClass) + " desktop=" + std::to_string(plan.desktop) + " geometry=" + geometry);
        windows_.push_back(Window{plan, id, label});
    }
}

EndToEndWindows::~EndToEndWindows() = default;

// Adding an application may move the list's entries, so the returned reference holds only until
// the next new name. The client itself stays where it is, behind its unique_ptr.
EndToEndWindows::Application& EndToEndWindows::applicationNamed(const std::string& name) {
    for (auto& application : applications_)
        if (application.name == name) return application;
    // Opening many windows one round trip at a time takes a while on a loaded machine.
    applications_.push_back(Application{name, std::make_unique<X11TestClient>(display_, 20)});
    return applications_.back();
}

std::vector<xcb_window_t> EndToEndWindows::ids() const {
    std::vector<xcb_window_t> result;
    for (const auto& window : windows_) result.push_back(window.id);
    return result;
}

// With duplicate titles the first in plan order is returned.
const EndToEndWindows::Window& EndToEndWindows::titled(const std::string& title) const {
    for (const auto& window : windows_)
        if (window.plan.title == title) return window;
    throw std::runtime_error("no test window titled " + title);
}

std::vector<xcb_window_t> EndToEndWindows::idsOf(const std::string& application) const {
    std::vector<xcb_window_t> result;
    for (const auto& window : windows_)
        if (window.plan.application == application) result.push_back(window.id);
    return result;
}

X11TestClient& EndToEndWindows::client(const std::string& application) {
    for (auto& entry : applications_)
        if (entry.name == application) return *entry.client;
    throw std::runtime_error("no test application " + application);
}

pid_t EndToEndWindows::pidOf(const std::string& application) { return client(application).pid(); }

std::string EndToEndWindows::className(const std::string& application) {
    std::string result = application;
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    // "editor" gives "Editor".
    if (!result.empty()) result[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(result[0])));
    return result;
}

std::vector<EndToEndWindowPlan> EndToEndWindows::population(int count) {
    std::vector<EndToEndWindowPlan> plans;
    plans.push_back({"terminal", "kernel build", 0});
    for (int photo = 1; photo <= 3; ++photo) plans.push_back({"viewer", "Photo " + std::to_string(photo), 0});
    // The four fixed windows come even when count is smaller. For 44, 40 remain: 5 browser pages
    // and 35 editor notes.
    const int remaining = std::max(0, count - static_cast<int>(plans.size()));
    const int pages = remaining / 8;
    for (int page = 1; page <= pages; ++page) plans.push_back({"browser", "Page " + std::to_string(page) + " - Browser", page % 4});
    // Runs until the list is full, so it also takes up what the division by 8 dropped.
    for (int note = 1; static_cast<int>(plans.size()) < count; ++note)
        plans.push_back({"editor", "notes-" + std::to_string(note) + ".txt", note % 4});
    return plans;
}

}  // namespace vindrel::test_support
