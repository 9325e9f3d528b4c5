/*
 * Turns window-server calls into typed results for window tracking: it registers for
 * notifications, narrows them to chosen windows and reads which windows sit on which desktop. The
 * constructor takes over the loader's interface or records the missing names. Work that reaches
 * the server first passes connectionOrThrow, so a client without an interface fails with a typed
 * error instead of following a null pointer. An inventory is built from spaceTopology, which finds
 * the desktops, and from query, which fetches the window rows.
 */
#include "VindrelPlatform/Windowing/WindowServerClient.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace vindrel {

namespace {

// A number that is exactly an unsigned 64-bit integer; anything else is not a desktop number.
std::optional<std::uint64_t> exactUnsigned(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto signedValue = value.get<std::int64_t>();
        if (signedValue < 0) return std::nullopt;
        return static_cast<std::uint64_t>(signedValue);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Written as a negated comparison so that NaN is rejected too. The upper bound is 2^64,
        // the first double the cast below could not hold. 5.0 gives 5, while 5.5 and -1.0 give
        // nothing.
        if (!(number >= 0) || number >= 18446744073709551616.0 || std::trunc(number) != number) return std::nullopt;
        return static_cast<std::uint64_t>(number);
    }
    return std::nullopt;
}

// "type" read as an integer; a missing or non-numeric one counts as 0.
std::int64_t desktopType(const nlohmann::json& desktop) {
    const auto type = desktop.find("type");
    if (type == desktop.end() || !type->is_number()) return 0;
    if (type->is_number_float()) {
        const double number = type->get<double>();
        // Casting NaN, infinity or an out-of-range double to an integer is undefined, so these
        // count as 0; 9.0e18 lies just under the signed 64-bit limit of about 9.22e18. A fraction
        // is cut off: 4.7 reads as 4.
        if (!std::isfinite(number) || std::fabs(number) > 9.0e18) return 0;
        return static_cast<std::int64_t>(number);
    }
    if (type->is_number_unsigned()) {
        const auto value = type->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? 0
                                                                                           : static_cast<std::int64_t>(value);
    }
    return type->get<std::int64_t>();
}

// An unusable ManagedSpaceID does not end the search: with ManagedSpaceID -3 and id64 7 the result
// is 7.
std::optional<std::uint64_t> desktopNumber(const nlohmann::json& desktop) {
    if (const auto managed = desktop.find("ManagedSpaceID"); managed != desktop.end()) {
        if (auto number = exactUnsigned(*managed)) return number;
    }
    if (const auto id64 = desktop.find("id64"); id64 != desktop.end()) return exactUnsigned(*id64);
    return std::nullopt;
}

// The result points into display, so it is valid only while that JSON lives unchanged. A value
// that is not an object is passed over in favour of the other spelling.
const nlohmann::json* currentDesktop(const nlohmann::json& display) {
    for (const char* key : {"Current Space", "CurrentSpace"}) {
        const auto found = display.find(key);
        if (found != display.end() && found->is_object()) return &*found;
    }
    return nullptr;
}

}  // namespace

WindowServerClient::WindowServerClient(WindowServerLoader& loader, Options options, const Clock& clock)
    : clock_(clock) {
    // Returns before the loader is used, so the version stays 0 and the compatibility probe stays
    // required.
    if (options.forceUnavailable) {
        missingSymbolNames_ = {"forced-unavailable"};
        if (options.withEventProfile) eventProfile_ = WindowServerEventProfile::profile(0);
        return;
    }
    WindowServerLoad load = loader.load();
    systemMajorVersion_ = load.systemMajorVersion;
    // The table is the same for every version, so a client always holds a profile.
    if (options.withEventProfile) eventProfile_ = WindowServerEventProfile::profile(systemMajorVersion_);
    requiresCompatibilityProbe_ = load.versionsWithProvenEvents.count(systemMajorVersion_) == 0;
    if (load.interface) {
        interface_ = std::move(load.interface);
    } else {
        // Without an interface the list always gets at least one name, so the error thrown later
        // has something to report.
        missingSymbolNames_ = load.missingNames.empty() ? std::vector<std::string>{"SkyLight"} : load.missingNames;
    }
}

std::optional<int> WindowServerClient::eventProfileMajorVersion() const {
    if (!eventProfile_) return std::nullopt;
    return eventProfile_->macOSMajorVersion;
}

std::uint32_t WindowServerClient::connectionOrThrow() const {
    if (!interface_) throw WindowServerClientError::missingSymbols(missingSymbolNames_);
    // Asked for again on every call instead of being kept; 0 means there is no connection.
    const std::uint32_t connection = interface_->mainConnectionID();
    if (connection == 0) throw WindowServerClientError::connectionFailed();
    return connection;
}

// The order matters. The checks come first, so a failure there leaves the bridge untouched. The
// bridge then gets its profile and handler, and the sink is set, before the first number is
// registered, because notifications may arrive from that moment on.
void WindowServerClient::start(WindowServerEventHandler events) {
    const std::uint32_t connection = connectionOrThrow();
    if (!eventProfile_) throw WindowServerClientError::unsupportedSystemVersion(systemMajorVersion_);
    auto& bridge = WindowServerCallbackBridge::shared();
    bridge.install(*eventProfile_, std::move(events), clock_);
    // The lambda captures nothing, so the sink holds no reference to this client.
    interface_->setNotificationSink(
        [](std::uint32_t notification, const void* data, std::ptrdiff_t length, std::uint32_t fromConnection) {
            windowServerNotificationCallback(notification, data, length, nullptr, fromConnection);
        });
    for (std::size_t index = 0; index < WindowServerEvent::kindCount; ++index) {
        const auto rawKind = eventProfile_->rawValueByKind[index];
        if (!rawKind) continue;
        // The number is recorded before the call and taken back if the server refuses it. Numbers
        // registered earlier in the loop stay registered when a later one throws.
        if (!bridge.insertRegistered(*rawKind)) continue;
        const std::int32_t status = interface_->registerConnectionNotifyProc(connection, *rawKind);
        if (status != 0) {
            bridge.removeRegistered(*rawKind);
            throw WindowServerClientError::notificationRegistrationFailed(*rawKind, status);
        }
    }
}

void WindowServerClient::subscribe(const std::set<std::uint32_t>& windowIDs) {
    const std::uint32_t connection = connectionOrThrow();
    // A count the call cannot represent fails instead of subscribing to a cut list.
    if (windowIDs.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        // This -1 is made here; it is not a status from the server.
        throw WindowServerClientError::subscriptionFailed(-1);
    }
    // A set iterates in ascending order already.
    const std::vector<std::uint32_t> sorted(windowIDs.begin(), windowIDs.end());
    // An empty set is still sent, as a null pointer with count 0, because data() of an empty
    // vector need not be null.
    const std::int32_t status = sorted.empty()
                                    ? interface_->requestNotificationsForWindows(connection, nullptr, 0)
                                    : interface_->requestNotificationsForWindows(
                                          connection, sorted.data(), static_cast<std::int32_t>(sorted.size()));
    if (status != 0) throw WindowServerClientError::subscriptionFailed(status);
}

// Malformed displays and desktops are skipped one by one, so the rest still count. The numbering
// and the duplicate check run across all displays: types 0, 4, 0 on the first and 0 on the second,
// all with distinct ids, give desktop numbers 1, none, 2 and 3.
WindowServerSpaceTopology WindowServerClient::spaceTopology(const nlohmann::json& displays) {
    WindowServerSpaceTopology topology;
    std::set<std::uint64_t> seen;
    std::int64_t counter = 0;
    if (!displays.is_array()) return topology;
    for (const auto& display : displays) {
        if (!display.is_object()) continue;
        const auto spaces = display.find("Spaces");
        if (spaces == display.end() || !spaces->is_array()) continue;
        for (const auto& desktop : *spaces) {
            if (!desktop.is_object()) continue;
            const std::int64_t type = desktopType(desktop);
            if (type != 0 && type != 4) continue;
            const auto number = desktopNumber(desktop);
            // Checked before the counter moves, so a duplicate or unnumbered desktop leaves no gap
            // in the numbering.
            if (!number || !seen.insert(*number).second) continue;
            SpaceInfo info;
            info.id = *number;
            if (type == 0) {
                ++counter;
                info.kind = SpaceInfo::Kind::desktop;
                info.desktopNumber = counter;
            } else {
                info.kind = SpaceInfo::Kind::fullScreen;
            }
            topology.spaceIDs.push_back(*number);
            topology.spaces.push_back(info);
        }
        // Taken whatever its type, so the current desktop may be one that the loop above left out.
        if (const auto* current = currentDesktop(display)) {
            if (auto number = desktopNumber(*current)) topology.currentSpaceIDs.insert(*number);
        }
    }
    return topology;
}

// Reads the desktops, then the windows of each, then the details of all windows in one query. A
// window listed on desktops 3 and 5 appears once, with both in its spaceIDs.
WindowServerInventory WindowServerClient::inventory() {
    const std::uint32_t connection = connectionOrThrow();
    const auto displays = interface_->copyManagedDisplaySpaces(connection);
    if (!displays) throw WindowServerClientError::inventoryFailed();
    WindowServerSpaceTopology topology = spaceTopology(*displays);
    if (topology.spaces.empty() || topology.currentSpaceIDs.empty()) throw WindowServerClientError::inventoryFailed();

    std::map<std::uint32_t, std::set<std::uint64_t>> spacesByWindow;
    for (const std::uint64_t space : topology.spaceIDs) {
        // Asked one desktop at a time, because the returned list holds bare window numbers and
        // does not say which desktop each belongs to.
        const auto listed = interface_->copyWindowsWithOptionsAndTags(connection, 0, {space}, 7, 0, 0);
        // One failed desktop fails the whole inventory; skipping it would make its windows look as
        // if they were gone.
        if (!listed) throw WindowServerClientError::inventoryFailed();
        for (const auto& number : *listed) {
            // A number that is no window number is skipped, never cut down onto another window.
            if (!number || *number > std::numeric_limits<std::uint32_t>::max()) continue;
            spacesByWindow[static_cast<std::uint32_t>(*number)].insert(space);
        }
    }
    std::vector<std::uint32_t> listedIDs;
    listedIDs.reserve(spacesByWindow.size());
    for (const auto& entry : spacesByWindow) listedIDs.push_back(entry.first);

    WindowServerInventory inventory;
    inventory.windows = query(listedIDs);
    // query returns only numbers it was asked for, so the lookup finds an existing entry and adds
    // none.
    for (auto& window : inventory.windows) window.spaceIDs = spacesByWindow[window.windowID];
    std::set<std::uint32_t> returned;
    for (const auto& window : inventory.windows) returned.insert(window.windowID);
    // A window can be listed by a desktop and yet have no row, for example when it closes between
    // the two calls. It is reported as missing instead of being dropped silently.
    for (const std::uint32_t listedID : listedIDs) {
        if (returned.count(listedID) == 0) inventory.missingWindowIDs.insert(listedID);
    }
    inventory.currentSpaceIDs = std::move(topology.currentSpaceIDs);
    inventory.spaces = std::move(topology.spaces);
    return inventory;
}

// The result follows the order of windowIDs, not that of the rows: asking for 9, 4, 7 when rows
// come back for 7 and 9 gives 9, 7. Rows nobody asked for are dropped. An empty request returns
// before the connection check, so it succeeds even on an unavailable client.
std::vector<WindowServerRawWindow> WindowServerClient::query(const std::vector<std::uint32_t>& windowIDs) {
    if (windowIDs.empty()) return {};
    const std::uint32_t connection = connectionOrThrow();
    if (windowIDs.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw WindowServerClientError::queryFailed();
    }
    const auto rows = interface_->queryWindows(connection, windowIDs);
    if (!rows) throw WindowServerClientError::queryFailed();
    std::map<std::uint32_t, WindowServerRawWindow> byID;
    for (const auto& row : *rows) {
        WindowServerRawWindow window;
        window.windowID = row.windowID;
        // Only the size loses its sign; the origin may rightly be negative.
        window.frame = WindowFrame{row.bounds.x, row.bounds.y, std::fabs(row.bounds.width), std::fabs(row.bounds.height)};
        window.parentWindowID = row.parentWindowID;
        window.processIdentifier = row.processIdentifier;
        window.level = row.level;
        window.attributes = row.attributes;
        window.tags = row.tags;
        window.spaceTypeMask = row.spaceTypeMask;
        window.title = row.title.value_or("");
        auto existing = byID.find(window.windowID);
        if (existing != byID.end()) {
            // Two rows for one window are accepted if the process agrees, and the later row wins.
            // If it differs, the owner cannot be told, so the whole query fails.
            if (existing->second.processIdentifier != window.processIdentifier) {
                throw WindowServerClientError::conflictingWindowIdentity(window.windowID);
            }
            existing->second = std::move(window);
        } else {
            byID.emplace(window.windowID, std::move(window));
        }
    }
    std::vector<WindowServerRawWindow> result;
    result.reserve(windowIDs.size());
    for (const std::uint32_t windowID : windowIDs) {
        const auto found = byID.find(windowID);
        // Copied, not moved, since a number asked for twice needs the same entry again.
        if (found != byID.end()) result.push_back(found->second);
    }
    return result;
}

}  // namespace vindrel
