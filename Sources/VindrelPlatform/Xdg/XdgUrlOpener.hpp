#pragma once

#include <string>

#include "VindrelPlatform/System/UrlOpener.hpp"

namespace vindrel {

// Opens an address with xdg-open, started directly with the address as its only argument (no shell ever
// reads it). The opening counts as started when the program did; it is reaped in the background.
class XdgUrlOpener final : public UrlOpener {
public:
    // The program is looked up in PATH when it names no folder.
    explicit XdgUrlOpener(std::string program = "xdg-open");

    // False for an empty address or one that would read as an option.
    bool open(const std::string& address) override;

private:
    std::string program_;
};

}  // namespace vindrel
