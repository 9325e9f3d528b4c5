#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vindrel {

// The rectangle a window-server query reports; the width and height may be negative.
struct WindowServerBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const WindowServerBounds&) const = default;
};

// One window as a window query's iterator reports it, field by field in the order the iterator is read.
struct WindowServerQueryRow {
    std::uint32_t windowID = 0;
    WindowServerBounds bounds;
    std::uint32_t parentWindowID = 0;
    std::int32_t processIdentifier = 0;
    std::int32_t level = 0;
    std::uint64_t attributes = 0;
    std::uint64_t tags = 0;
    std::uint64_t spaceTypeMask = 0;
    // Absent when the window server has no title for the window.
    std::optional<std::string> title;
    bool operator==(const WindowServerQueryRow&) const = default;
};

// A raw window-server notification: its number, its payload (the pointer may be null whatever the
// length says) and the connection it came for. Delivered on the window server's own thread.
using WindowServerNotificationSink =
    std::function<void(std::uint32_t notification, const void* data, std::ptrdiff_t length, std::uint32_t connection)>;

// The private window-server interface used for tracking: its 17 entry points, with the twelve
// window-query calls (query, result, iterator and its readers) folded into one blocking query.
// Safe from any thread.
class WindowServerInterface {
public:
    virtual ~WindowServerInterface() = default;

    // 0 means no connection.
    virtual std::uint32_t mainConnectionID() = 0;
    // One entry per display with its "Spaces" and "Current Space"; none when the call returned null.
    virtual std::optional<nlohmann::json> copyManagedDisplaySpaces(std::uint32_t connection) = 0;
    // The window numbers listed on the given desktops; an element is absent where the list held something
    // that is not a number. None when the call returned null.
    virtual std::optional<std::vector<std::optional<std::uint64_t>>> copyWindowsWithOptionsAndTags(
        std::uint32_t connection, std::uint32_t owner, const std::vector<std::uint64_t>& spaces, std::uint32_t options,
        std::uint64_t setTags, std::uint64_t clearTags) = 0;
    // The windows the server returns for the numbers, in its iteration order; none when making the query
    // or copying its result returned null.
    virtual std::optional<std::vector<WindowServerQueryRow>> queryWindows(std::uint32_t connection,
                                                                          const std::vector<std::uint32_t>& windows) = 0;
    // Registers interest in one notification number; 0 is success. Notifications go to the sink.
    virtual std::int32_t registerConnectionNotifyProc(std::uint32_t connection, std::uint32_t notification) = 0;
    // The complete set of windows whose per-window notifications the connection wants; a null list with
    // count 0 clears it. 0 is success.
    virtual std::int32_t requestNotificationsForWindows(std::uint32_t connection, const std::uint32_t* windows,
                                                        std::int32_t count) = 0;
    // Where every registered notification is delivered; replaces the previous sink, an empty one drops them.
    virtual void setNotificationSink(WindowServerNotificationSink sink) = 0;
};

}  // namespace vindrel
