/*
 * Turns file and folder paths into percent-encoded file addresses and hands them to the desktop.
 * Revealing a file first tries the injected ShowItems callback, by default a blocking D-Bus call
 * to the file manager, and falls back to opening the parent folder through the URL opener.
 */
#include "VindrelApp/Support/FileRevealer.hpp"

#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <utility>

#include "VindrelPlatform/System/UrlOpener.hpp"

namespace vindrel {

namespace {

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// Registered now, or started by the bus on the first call.
bool sessionBusOffers(const QDBusConnection& bus, const QString& service) {
    // An error reply to the registration query reads as false, so the check goes on to the list of
    // services the bus can start on demand.
    QDBusConnectionInterface* interface = bus.interface();
    if (interface == nullptr) return false;
    if (interface->isServiceRegistered(service).value()) return true;
    const QDBusMessage activatable = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
    const QDBusMessage reply = bus.call(activatable, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return reply.arguments().constFirst().toStringList().contains(service);
}

}  // namespace

DesktopFileRevealer::DesktopFileRevealer(std::shared_ptr<UrlOpener> opener, ShowItems showItems)
    : opener_(std::move(opener)), showItems_(std::move(showItems)) {}

std::string DesktopFileRevealer::fileAddress(const std::filesystem::path& path) {
    const std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path);
    return QUrl::fromLocalFile(QString::fromStdString(absolute.lexically_normal().string()))
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

DesktopFileRevealer::ShowItems DesktopFileRevealer::sessionBusShowItems() {
    return [](const std::string& address) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The bus is asked first, so a desktop without the service goes straight to the folder
        // fallback.
        if (!bus.isConnected() || !sessionBusOffers(bus, fileManagerService)) return false;
        QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService,
                                                           QStringLiteral("/org/freedesktop/FileManager1"),
                                                           fileManagerService, QStringLiteral("ShowItems"));
        call << QStringList{QString::fromStdString(address)} << QString();
        // Blocks the caller for at most 3 seconds; an error reply or a timeout gives false, which
        // makes revealFile open the folder instead.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        return reply.type() == QDBusMessage::ReplyMessage;
    };
}

bool DesktopFileRevealer::revealFile(const std::filesystem::path& file) {
    if (showItems_ && showItems_(fileAddress(file))) return true;
    return openFolder(file.parent_path());
}

bool DesktopFileRevealer::openFolder(const std::filesystem::path& folder) {
    return opener_ != nullptr && opener_->open(fileAddress(folder));
}

}  // namespace vindrel
