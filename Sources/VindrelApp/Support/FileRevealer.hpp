#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vindrel {

class UrlOpener;

// Shows files and folders to the user in the file manager. Main thread.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    // Shows the folder holding the file with the file selected where the file manager can; true when
    // something opened.
    virtual bool revealFile(const std::filesystem::path& file) = 0;
    // Opens the folder itself; true when the opening started.
    virtual bool openFolder(const std::filesystem::path& folder) = 0;
};

// The desktop's file manager: the session bus's FileManager1 service selects the file when one is offered;
// otherwise the containing folder is opened through the URL opener. Paths travel as file addresses, never
// through a shell.
class DesktopFileRevealer final : public FileRevealer {
public:
    // Asks the file manager on the session bus to select the addresses; false when none answered.
    using ShowItems = std::function<bool(const std::string& fileAddress)>;

    DesktopFileRevealer(std::shared_ptr<UrlOpener> opener, ShowItems showItems = sessionBusShowItems());

    bool revealFile(const std::filesystem::path& file) override;
    bool openFolder(const std::filesystem::path& folder) override;

    // "file://" and the absolute path, percent-encoded.
    static std::string fileAddress(const std::filesystem::path& path);
    // org.freedesktop.FileManager1.ShowItems when the session bus offers the service.
    static ShowItems sessionBusShowItems();

private:
    std::shared_ptr<UrlOpener> opener_;
    ShowItems showItems_;
};

}  // namespace vindrel
