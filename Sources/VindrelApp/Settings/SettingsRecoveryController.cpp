/*
 * Leads the user through recovery when the settings file could not be loaded as usual. It shows an
 * alert explaining the load error, then retries the read, reveals the file, or backs it up and
 * resets after a second confirmation. Nothing happens unless the repository reports that recovery
 * is required. The repository does the reading and resetting; this code picks the texts, maps
 * button indexes to actions and turns exceptions into a failure alert.
 */
#include "VindrelApp/Settings/SettingsRecoveryController.hpp"

#include <exception>
#include <filesystem>
#include <string>

#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelApp/Support/AlertPresenter.hpp"
#include "VindrelApp/Support/FileRevealer.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"

namespace vindrel::SettingsRecoveryController {

namespace {

QString qtText(const std::string& text) { return PlainText::fromUtf8(text); }

void showFailure(AlertPresenter& alerts, const std::string& description) {
    AlertRequest request;
    request.style = AlertStyle::warning;
    request.messageText = QStringLiteral("Settings Recovery Failed");
    request.informativeText = qtText(description);
    request.buttonTitles = {QStringLiteral("OK")};
    // Escape maps to index 0, the only button, so the answer carries no information and is
    // dropped.
    request.escapeButton = 0;
    (void)alerts.present(request);
}

void backUpAndReset(AppSettingsRepository& repository, AlertPresenter& alerts, FileRevealer* files) {
    AlertRequest confirmation;
    confirmation.style = AlertStyle::warning;
    confirmation.messageText = QStringLiteral("Back Up and Reset Settings?");
    confirmation.informativeText = QStringLiteral(
        "The original file will be copied beside your settings file before defaults are saved. Your shortcuts and "
        "window rules will be reset.");
    confirmation.buttonTitles = {QStringLiteral("Back Up and Reset"), QStringLiteral("Cancel")};
    confirmation.escapeButton = 1;
    // `present` may return no answer, and an empty optional also compares unequal to 0, so only an
    // explicit press of the first button goes on to the reset.
    if (alerts.present(confirmation) != 0) return;
    std::filesystem::path copy;
    try {
        // The returned path is the backup copy, which is revealed below. If this throws, the alert
        // shows the error's text and nothing is revealed.
        copy = repository.backupAndReset();
    } catch (const std::exception& error) {
        showFailure(alerts, error.what());
        return;
    }
    // Without a revealer the reset still stands; only showing the copy is skipped.
    if (files != nullptr) (void)files->revealFile(copy);
}

}  // namespace

void present(AppSettingsRepository& repository, AlertPresenter& alerts, FileRevealer* files) {
    if (!repository.isRecoveryRequired()) return;
    const std::exception_ptr error = repository.lastLoadError();
    const std::string product = VindrelProduct::displayName;
    const std::string description = repository.lastLoadErrorDescription().value_or("");

    AlertRequest request;
    request.style = AlertStyle::warning;
    // Both variants offer the same buttons and differ only in their texts: a newer file is still
    // partly in use, while an unreadable one is not described that way.
    if (AppSettingsRepository::isNewerVersion(error)) {
        request.messageText = QStringLiteral("Settings Are From a Newer Version");
        request.informativeText =
            qtText(product + " is using the preferences it understands from this file, but will not change it. Reopen "
                             "the newer " +
                   product + " to edit settings, or back up and reset to edit them here.\n\n" + description);
    } else {
        request.messageText = QStringLiteral("Settings Could Not Be Read");
        request.informativeText = qtText(
            "Your original file has not been changed. Saving is disabled until recovery. If this file was created by "
            "a newer " +
            product + " version, reopen it with that version.\n\n" + description);
    }
    // The order is a contract with the code below: the default and escape indexes and the switch
    // cases all refer to positions in this list.
    request.buttonTitles = {QStringLiteral("Retry Reading"), QStringLiteral("Show Settings File"),
                            QString::fromUtf8("Back Up and Reset\u2026"), QStringLiteral("Cancel")};
    request.defaultButton = 0;
    request.escapeButton = 3;

    // No answer counts as 3, Cancel, which lands in the default branch and changes nothing.
    switch (alerts.present(request).value_or(3)) {
    case 0:
        try {
            (void)repository.reload();
        } catch (const std::exception& reloadError) {
            showFailure(alerts, reloadError.what());
            return;
        } catch (...) {
            showFailure(alerts, "Unknown error.");
            return;
        }
        // Reached only when the reload did not throw, so a failed retry announces no change.
        repository.postDidChange();
        return;
    case 1:
        if (files != nullptr) (void)files->revealFile(repository.store().paths.configFile());
        return;
    // The reset asks for its own confirmation, so this button alone does not replace any settings.
    case 2: backUpAndReset(repository, alerts, files); return;
    default: return;
    }
}

}  // namespace vindrel::SettingsRecoveryController
