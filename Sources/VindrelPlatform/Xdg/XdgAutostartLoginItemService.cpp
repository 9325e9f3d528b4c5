/*
 * Turns launch at login on and off by writing and deleting one desktop entry, and reads the state
 * back from that same file. No flag is kept in memory, so a change made by another program shows
 * at the next status(). Everything goes through entryPath(): without a path, status() answers
 * notFound, registerItem() throws and unregisterItem() does nothing. Failures to write or delete
 * reach the caller as LoginItemServiceError with the path concerned.
 */
#include "VindrelPlatform/Xdg/XdgAutostartLoginItemService.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Support/AtomicFile.hpp"
#include "VindrelPlatform/X11/DesktopEntryIconLocator.hpp"
#include "VindrelPlatform/Xdg/DesktopEntry.hpp"

namespace vindrel {

XdgAutostartLoginItemService::XdgAutostartLoginItemService(Configuration configuration)
    : configuration_(std::move(configuration)) {}

XdgAutostartLoginItemService::Configuration XdgAutostartLoginItemService::standardConfiguration(
    const ApplicationPaths::Environment& environment) {
    Configuration configuration;
    configuration.configDirectory = ApplicationPaths::userConfigDirectory(environment);
    configuration.bundleIdentifier = VindrelProduct::runtimeBundleIdentifier();
    std::error_code error;
    // Reading the link gives the running file's own path, however the program was called. On
    // failure the executable stays unset, which makes entryPath() return none.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && executable.is_absolute()) configuration.executable = executable;
    configuration.name = VindrelProduct::displayName;
    return configuration;
}

std::optional<std::filesystem::path> XdgAutostartLoginItemService::autostartDirectory(
    const ApplicationPaths::Environment& environment) {
    const auto config = ApplicationPaths::userConfigDirectory(environment);
    if (!config) return std::nullopt;
    return *config / "autostart";
}

// Needs the executable although the path does not contain it: an entry without a program to run
// would be useless. For the identifier "a.b" the result is "autostart/a.b.desktop" under the
// configuration folder.
std::optional<std::filesystem::path> XdgAutostartLoginItemService::entryPath() const {
    if (!configuration_.configDirectory || !configuration_.executable) return std::nullopt;
    // The identifier becomes a file name: only a plain one may.
    if (!DesktopEntryIconLocator::isAcceptableIdentifier(configuration_.bundleIdentifier)) return std::nullopt;
    return *configuration_.configDirectory / "autostart" / (configuration_.bundleIdentifier + ".desktop");
}

std::int64_t XdgAutostartLoginItemService::status() {
    const auto path = entryPath();
    if (!path) return LoginItemServiceStatus::notFound;
    std::error_code error;
    const auto kind = std::filesystem::status(*path, error);
    // Tested before the error, because a missing file may set the error code as well. Links are
    // followed here, so one whose target is gone counts as not registered.
    if (kind.type() == std::filesystem::file_type::not_found) return LoginItemServiceStatus::notRegistered;
    if (error || kind.type() != std::filesystem::file_type::regular) return LoginItemServiceStatus::unreadable;
    const auto contents = readRegularFile(*path, maximumEntryBytes);
    if (!contents) {
        // The file can vanish between the check above and this read; that is still absence, not a
        // failure.
        return contents.error().isFileNotFound() ? LoginItemServiceStatus::notRegistered
                                                 : LoginItemServiceStatus::unreadable;
    }
    const auto keys = DesktopEntry::mainGroup(*contents);
    const auto valueOf = [&keys](const char* key) {
        const auto found = keys.find(key);
        return found == keys.end() ? std::string() : found->second;
    };
    // Either key alone disables the entry, and only these exact lower-case values count. An absent
    // key reads as an empty string and leaves the entry enabled.
    if (valueOf("Hidden") == "true" || valueOf("X-GNOME-Autostart-enabled") == "false")
        return LoginItemServiceStatus::notRegistered;
    return LoginItemServiceStatus::enabled;
}

void XdgAutostartLoginItemService::registerItem() {
    const auto path = entryPath();
    if (!path) {
        const std::filesystem::path shown = configuration_.configDirectory
                                                ? *configuration_.configDirectory / "autostart"
                                                : std::filesystem::path("autostart");
        throw LoginItemServiceError(shown, configuration_.configDirectory
                                               ? "this program's own file could not be found"
                                               : "there is no configuration folder");
    }
    // Checked before anything is created, so a path that cannot be written leaves the disk
    // untouched.
    const auto exec = DesktopEntry::execArgument(configuration_.executable->string());
    if (!exec) throw LoginItemServiceError(*path, "this program's path cannot be written in a desktop entry");
    std::string name = configuration_.name;
    for (char& c : name) {
        // A line break in the name would end the Name line and start another key: "A\nB" becomes
        // "A B". The cast keeps UTF-8 bytes from 0x80 up, which a signed char would make negative
        // and so below 0x20.
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    const std::string entry = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + *exec + "\n";
    // The folder may not exist yet, and the write below needs it.
    if (auto created = createDirectories(path->parent_path(), privateDirectoryMode); !created)
        throw LoginItemServiceError(*path, created.error().message);
    if (auto written = writeFileAtomically(*path, entry, 0644); !written)
        throw LoginItemServiceError(*path, written.error().message);
}

void XdgAutostartLoginItemService::unregisterItem() {
    const auto path = entryPath();
    if (!path) return;
    std::error_code error;
    // Looks at the link itself, unlike status(), so a dangling link is found and removed too.
    // Unlinking it leaves its target alone.
    const auto kind = std::filesystem::symlink_status(*path, error);
    if (kind.type() == std::filesystem::file_type::not_found) return;
    if (error) throw LoginItemServiceError(*path, error.message());
    if (kind.type() != std::filesystem::file_type::regular && kind.type() != std::filesystem::file_type::symlink)
        throw LoginItemServiceError(*path, "it is not a regular file");
    // ENOENT means that the entry went away since the check, which is the result wanted.
    if (::unlink(path->c_str()) != 0 && errno != ENOENT) throw LoginItemServiceError(*path, std::strerror(errno));
}

}  // namespace vindrel
