#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimulatedDesktop/SimulatedWorld.hpp"
#include "VindrelPlatform/Windowing/NativeWindowIDProvider.hpp"

namespace vindrel::test_support {

// One application (pid 10) on the simulated desktop, with the interfaces the Accessibility bridge takes
// and the window-number lookup on.
struct AccessibilityDesktopFixture : ::testing::Test {
    static constexpr std::int32_t pid = 10;

    SimulatedWorld world;
    SimulatedDesktop& desktop = world.desktop();
    SystemInterfaces system = world.interfaces();
    AccessibilityInterface& ax = *system.accessibility;
    WindowListInterface& windowList = *system.windowList;
    NativeWindowIDProvider numbers{{}, false, ax};
    NativeWindowIDProvider noNumbers;

    AccessibilityDesktopFixture() {
        SimulatedDesktop::Process process;
        process.pid = pid;
        process.bundleIdentifier = "org.example.Editor";
        process.localizedName = "Editor";
        desktop.launch(process);
    }

    // Opens a window in front of the others.
    AXElement open(std::uint32_t number, std::string role = "AXWindow", std::string subrole = "AXStandardWindow",
                   bool modal = false) {
        SimulatedDesktop::Window window;
        window.number = number;
        window.pid = pid;
        window.role = std::move(role);
        window.subrole = std::move(subrole);
        window.modal = modal;
        desktop.openWindow(window);
        return AXElement{pid, number};
    }
    static AXElement app() { return AXElement::application(pid); }

    // Bends every matching Accessibility read (`times` -1) or the next ones.
    void bendRead(std::string attribute, std::optional<std::uint64_t> element, std::optional<AXError> error,
                  std::optional<AXValue> value = std::nullopt, int times = -1) {
        SimulatedFault fault;
        fault.call = "copyAttributeValue";
        fault.argument = std::move(attribute);
        fault.processIdentifier = pid;
        fault.element = element;
        fault.error = error;
        fault.value = std::move(value);
        fault.times = times;
        desktop.addFault(fault);
    }
    void bendNumber(std::uint64_t element, AXError error) {
        SimulatedFault fault;
        fault.call = "getWindowNumber";
        fault.element = element;
        fault.error = error;
        desktop.addFault(fault);
    }

    // The calls that reached the desktop since the last clear, among those that begin with one of the prefixes.
    std::vector<std::string> calls(std::vector<std::string> prefixes = {"copyAttributeValue", "setAttributeValue",
                                                                        "getWindowNumber", "copyWindowInfo"}) const {
        std::vector<std::string> found;
        for (const auto& line : world.log())
            for (const auto& prefix : prefixes)
                if (line.starts_with(prefix)) {
                    found.push_back(line);
                    break;
                }
        return found;
    }
    std::size_t count(const std::string& prefix) const { return calls({prefix}).size(); }
    void clearLog() { desktop.clearLog(); }
};

}  // namespace vindrel::test_support
