#pragma once

#include <cstdint>
#include <memory>

namespace vindrel {

// A process serial number as the window server hands it out: high word first.
struct ProcessSerialNumber {
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    bool operator==(const ProcessSerialNumber&) const = default;
};

// A status code (0 = success) with the value the call wrote; the value stays zero when it wrote nothing.
template <class T>
struct WindowServerStatusValue {
    std::int32_t status = -1;
    T value{};
};

// The five window-server entry points of directed front-process activation. Main thread.
class FrontProcessInterface {
public:
    virtual ~FrontProcessInterface() = default;

    // 0 means no connection.
    virtual std::int32_t mainConnectionID() = 0;
    // The connection that owns the window.
    virtual WindowServerStatusValue<std::int32_t> getWindowOwner(std::int32_t connection, std::uint32_t window) = 0;
    virtual WindowServerStatusValue<std::int32_t> connectionGetPID(std::int32_t connection) = 0;
    virtual WindowServerStatusValue<ProcessSerialNumber> getConnectionPSN(std::int32_t connection) = 0;
    // Brings the process to the front with the window as its target; 0 is success.
    virtual std::int32_t setFrontProcessWithOptions(const ProcessSerialNumber& process, std::uint32_t window,
                                                    std::uint32_t options) = 0;
};

// Opens the five entry points: all of them, or nothing.
class FrontProcessLoader {
public:
    virtual ~FrontProcessLoader() = default;
    virtual std::shared_ptr<FrontProcessInterface> load() = 0;
};

}  // namespace vindrel
