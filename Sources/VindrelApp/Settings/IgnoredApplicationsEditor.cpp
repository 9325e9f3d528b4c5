/*
 * Lets the user edit the list of ignored application identifiers, shown as rows with a name and an
 * icon. The editor's identifier vector is the single source of the rows: the model reads it
 * directly, and names and icons are looked up when a row is asked for and then cached. Additions
 * come from a menu of running applications or from a file dialog, and both paths meet in one
 * method that normalises, stores, reloads and selects. After the vector changes, reload must run
 * so that the view and the buttons follow. The change callback runs for additions and removals
 * made here, not when the list is set from outside.
 */
#include "VindrelApp/Settings/IgnoredApplicationsEditor.hpp"

#include <QtCore/QAbstractListModel>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QToolButton>
#include <unistd.h>

#include <algorithm>

#include "VindrelApp/Settings/ApplicationBundleLookup.hpp"
#include "VindrelApp/Support/AlertPresenter.hpp"
#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelApp/Support/SymbolIcons.hpp"
#include "VindrelCore/Domain/Models/MainBundle.hpp"
#include "VindrelCore/Domain/Settings/SettingsFormCodec.hpp"
#include "VindrelCore/Support/Text.hpp"
#include "VindrelPlatform/System/WorkspaceInterface.hpp"

namespace vindrel {

namespace {

constexpr int rowHeight = 34;
constexpr int intercellSpacing = 2;
constexpr int rowIconSide = 24;
constexpr int menuIconSide = 16;
constexpr int bundleIdentifierRole = Qt::UserRole + 1;

QString qtText(std::string_view text) { return PlainText::fromUtf8(text); }

// A row: the icon 6 from the leading edge, the name 8 after it, both centred vertically, the name cut at the tail.
class ApplicationRuleDelegate final : public QStyledItemDelegate {
public:
    explicit ApplicationRuleDelegate(QObject* parent)
        : QStyledItemDelegate(parent), font_(PanelFonts::system(12)), metrics_(font_) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The spacing is part of the row: 34 + 2 makes each row 36 high, and paint takes the 2 off
        // again.
        return {option.rect.width(), rowHeight + intercellSpacing};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The style gets a copy without text and icon and paints just the background, with its
        // selection and hover look; name and icon are drawn below at fixed places.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        // One pixel goes at the top and one at the bottom, so a 36 high row leaves a 34 high cell
        // and neighbours stay 2 apart.
        const QRect cell = option.rect.adjusted(0, intercellSpacing / 2, 0, -intercellSpacing / 2);
        background.rect = cell;
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

        // In a 34 high cell the 24 high icon starts (34 - 24) / 2 = 5 below the top.
        const QRect iconRect(cell.left() + 6, cell.top() + (cell.height() - rowIconSide) / 2, rowIconSide, rowIconSide);
        const auto icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) icon.paint(painter, iconRect);

        // QRect::right() is the last column inside the rectangle, hence the + 1. With the cell at
        // 0 the icon covers 6 to 29 and the text starts at 38.
        const int textLeft = iconRect.right() + 1 + 8;
        // Keeps 6 free at the trailing edge: a cell from 0 to 199 gives 199 - 6 - 38 + 1 = 156, so
        // the text ends at 193. A cell too narrow for any text gives 0 rather than a negative
        // width.
        const QRect textRect(textLeft, cell.top(), std::max(0, cell.right() - 6 - textLeft + 1), cell.height());
        const QString name = metrics_.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        painter->setFont(font_);
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    }

private:
    QFont font_;
    QFontMetrics metrics_;
};

}  // namespace

// Serves the editor's vector without a copy of its own, so a change to the vector must be followed
// by reset(). Asking for a name or an icon goes through display(), which may fill the editor's
// cache.
class IgnoredApplicationsEditor::Model final : public QAbstractListModel {
public:
    explicit Model(IgnoredApplicationsEditor& editor) : QAbstractListModel(&editor), editor_(editor) {}

    int rowCount(const QModelIndex& parent) const override {
        // A flat list: only the invisible root has rows, a valid parent has none.
        return parent.isValid() ? 0 : static_cast<int>(editor_.storedBundleIdentifiers_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount({})) return {};
        const std::string& identifier = editor_.storedBundleIdentifiers_[static_cast<std::size_t>(index.row())];
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
                return PlainText::singleLine(editor_.display(identifier).name);
            case Qt::DecorationRole:
                return editor_.display(identifier).icon;
            case Qt::ToolTipRole:
                // Qt tool tips may interpret their text as rich text, so the identifier is
                // converted first. It is shown here because the row itself carries the
                // application's name.
                return PlainText::forRichTextWidget(qtText(identifier));
            case Qt::AccessibleDescriptionRole:
            case bundleIdentifierRole:
                return qtText(identifier);
            default:
                return {};
        }
    }

    // No data moves here, since the rows live in the editor. The begin and end pair makes attached
    // views drop their selection and read the rows again.
    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    IgnoredApplicationsEditor& editor_;
};

IgnoredApplicationsEditor::IgnoredApplicationsEditor(std::shared_ptr<WorkspaceInterface> workspace,
                                                     std::shared_ptr<ApplicationBundleLookup> applications,
                                                     std::shared_ptr<AlertPresenter> alerts, QWidget* parent)
    : QWidget(parent),
      workspace_(std::move(workspace)),
      applications_(applications ? std::move(applications) : std::make_shared<EmptyApplicationBundleLookup>()),
      alerts_(alerts ? std::move(alerts) : std::make_shared<MessageBoxAlertPresenter>()),
      model_(new Model(*this)) {
    widgets_ = SettingsRuleList::build(*this, {QStringLiteral("Ignored applications"),
                                               QStringLiteral("No ignored applications"),
                                               QStringLiteral("Add ignored application"),
                                               QStringLiteral("Remove selected applications"), 76});
    widgets_.list->setItemDelegate(new ApplicationRuleDelegate(widgets_.list));
    widgets_.list->setModel(model_);
    // The row count is passed as a function because it changes over the editor's life.
    SettingsRuleList::connect(
        widgets_, *this, [this] { return storedBundleIdentifiers_.size(); }, [this] { showAddMenu(); },
        [this] { removeSelectedApplications(); });
    // The file dialog sits behind a replaceable function; chooseApplication does nothing when it
    // is unset.
    chooseFiles = [this] { return runOpenPanel(); };
}

IgnoredApplicationsEditor::~IgnoredApplicationsEditor() = default;

// Accepts ASCII letters and digits plus dot, underscore and hyphen, and requires a letter or digit
// first: "org.example.Editor" passes, while ".editor", "-x" and "a/b" do not. The explicit ranges
// keep the answer independent of the locale, unlike std::isalnum.
bool IgnoredApplicationsEditor::isAcceptableIdentifier(const std::string& identifier) {
    if (identifier.empty()) return false;
    const auto alphanumeric = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    if (!alphanumeric(identifier.front())) return false;
    return std::all_of(identifier.begin(), identifier.end(),
                       [&](char c) { return alphanumeric(c) || c == '.' || c == '_' || c == '-'; });
}

std::vector<std::string> IgnoredApplicationsEditor::bundleIdentifiers() const {
    return SettingsFormCodec::normalizedBundleIdentifiers(storedBundleIdentifiers_);
}

// Does not call onChange, so filling the editor from stored settings does not count as a user's
// edit.
void IgnoredApplicationsEditor::setBundleIdentifiers(const std::vector<std::string>& identifiers) {
    storedBundleIdentifiers_ = SettingsFormCodec::normalizedBundleIdentifiers(identifiers);
    reload();
}

void IgnoredApplicationsEditor::reload() {
    // What is running or installed may have changed since the names were looked up.
    displays_.clear();
    model_->reset();
    SettingsRuleList::refreshControls(widgets_, storedBundleIdentifiers_.size());
}

// Applications may have started, quit or been installed while the editor was hidden. Dropping the
// cache and repainting looks names and icons up again; the rows and the selection stay, as the
// model is not reset.
void IgnoredApplicationsEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    displays_.clear();
    widgets_.list->viewport()->update();
}

// Finds the name and icon for an identifier and caches them. A running application wins, then an
// installed one, and otherwise the identifier itself stands with a generic symbol. The returned
// reference points into the cache, so it must not be kept past the next time the cache is cleared.
const IgnoredApplicationsEditor::Display& IgnoredApplicationsEditor::display(const std::string& bundleIdentifier) {
    if (auto found = displays_.find(bundleIdentifier); found != displays_.end()) return found->second;
    Display result;
    bool resolved = false;
    if (workspace_) {
        for (const RunningApplicationInfo& application : workspace_->runningApplications()) {
            if (application.bundleIdentifier != bundleIdentifier) continue;
            result.name = qtText(application.localizedName.value_or(bundleIdentifier));
            result.icon = applications_->icon(application);
            resolved = true;
            // The first match is enough, even when several processes share the identifier.
            break;
        }
    }
    if (!resolved) {
        const std::optional<std::string> url = applications_->urlForApplication(bundleIdentifier);
        if (!url) {
            result.name = qtText(bundleIdentifier);
            // The symbol is drawn in the current palette's secondary colour and at this widget's
            // pixel ratio, and stays so until the cache is cleared.
            result.icon = QIcon(SymbolIcons::pixmap("app", rowIconSide, PanelColors::secondaryLabel(palette()),
                                                    devicePixelRatioF()));
        } else {
            const std::optional<ApplicationBundle> bundle = applications_->bundle(*url);
            if (bundle && bundle->displayName) {
                result.name = qtText(*bundle->displayName);
            } else {
                // Only the last suffix goes: "org.example.Editor.desktop" becomes
                // "org.example.Editor", where baseName() would leave just "org".
                result.name = QFileInfo(qtText(*url)).completeBaseName();
            }
            result.icon = applications_->iconForFile(*url);
        }
    }
    return displays_.emplace(bundleIdentifier, std::move(result)).first->second;
}

// Builds the menu without showing it. The candidates are running applications with a regular
// activation policy and an identifier that is not yet in the list, sorted by name; the entry for
// choosing a file is there even when no candidate is. The menu belongs to the given parent.
QMenu* IgnoredApplicationsEditor::makeAddMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    const std::optional<std::string> ownIdentifier = MainBundle::current().bundleIdentifier;
    const auto ownProcess = static_cast<std::int32_t>(::getpid());
    std::vector<RunningApplicationInfo> candidates;
    if (workspace_) {
        for (RunningApplicationInfo& application : workspace_->runningApplications()) {
            if (application.activationPolicy != ApplicationActivationPolicy::regular) continue;
            if (!application.bundleIdentifier || application.bundleIdentifier->empty()) continue;
            // This application is left out by its identifier and by its process: on X11 the identifier a
            // window yields (its class) is not the one the build carries.
            if (application.bundleIdentifier == ownIdentifier || application.processIdentifier == ownProcess) continue;
            if (std::find(storedBundleIdentifiers_.begin(), storedBundleIdentifiers_.end(),
                          *application.bundleIdentifier) != storedBundleIdentifiers_.end())
                continue;
            candidates.push_back(std::move(application));
        }
    }
    // The same text serves as sort key and as title, so the visible order matches the names. An
    // application without a localized name is sorted and shown by its identifier.
    const auto sortName = [](const RunningApplicationInfo& application) -> std::string {
        return application.localizedName.value_or(application.bundleIdentifier.value_or(std::string()));
    };
    // The sort is stable, so applications whose names compare equal keep the order the workspace
    // gave them.
    std::stable_sort(candidates.begin(), candidates.end(), [&](const auto& a, const auto& b) {
        return text::localizedCaseInsensitiveCompare(sortName(a), sortName(b)) < 0;
    });
    for (const RunningApplicationInfo& application : candidates) {
        const QString title = PlainText::singleLine(qtText(sortName(application)));
        // Qt reads an ampersand in an action's text as a mnemonic mark, so a name supplied by
        // another program is not passed in raw.
        QAction* action = menu->addAction(PlainText::forButton(title));
        // The action carries the identifier itself, because the candidates are gone once this
        // method returns and the click comes later.
        action->setData(qtText(*application.bundleIdentifier));
        const QIcon icon = applications_->icon(application);
        if (!icon.isNull()) action->setIcon(QIcon(icon.pixmap(menuIconSide, menuIconSide)));
        QObject::connect(action, &QAction::triggered, this, [this, action] { addRunningApplication(*action); });
    }
    if (!candidates.empty()) menu->addSeparator();
    QAction* choose = menu->addAction(QStringLiteral("Choose Application\u2026"));
    QObject::connect(choose, &QAction::triggered, this, [this] { chooseApplication(); });
    return menu;
}

void IgnoredApplicationsEditor::showAddMenu() {
    QMenu* menu = makeAddMenu(this);
    // Every click on the button builds a new menu. Without this attribute closed menus would pile
    // up as children of the editor until it is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QToolButton* button = widgets_.addButton;
    // popup() returns at once, unlike exec(); the choice arrives later through the actions'
    // signals. The menu opens 2 pixels below the button's lower edge.
    menu->popup(button->mapToGlobal(QPoint(0, button->height() + 2)));
}

void IgnoredApplicationsEditor::addRunningApplication(const QAction& action) {
    const QVariant identifier = action.data();
    if (identifier.typeId() != QMetaType::QString) return;
    addBundleIdentifiers({identifier.toString().toStdString()});
}

// Blocks in a modal dialog and returns the chosen paths, or none when the user cancels, which the
// caller treats as nothing to do and nothing to report.
std::optional<QStringList> IgnoredApplicationsEditor::runOpenPanel() {
    QFileDialog dialog(window(), QStringLiteral("Choose Applications to Ignore"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(QStringLiteral("Applications (*.desktop)"));
    QList<QUrl> folders;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        // Qt also lists standard folders that do not exist; those are left out of the sidebar.
        if (QDir(folder).exists()) folders.append(QUrl::fromLocalFile(folder));
    }
    if (!folders.isEmpty()) {
        dialog.setSidebarUrls(folders);
        // Qt lists the user's own folder first, so the last existing one is the most general,
        // typically the system-wide applications folder.
        dialog.setDirectoryUrl(folders.back());
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedFiles();
}

// Turns the chosen files into identifiers. Files that yield no acceptable one are skipped quietly,
// and the warning appears only when nothing is left: of three files with one unusable, two go on
// to be added without a message.
void IgnoredApplicationsEditor::chooseApplication() {
    if (!chooseFiles) return;
    const std::optional<QStringList> files = chooseFiles();
    if (!files) return;
    std::vector<std::string> identifiers;
    for (const QString& file : *files) {
        const std::optional<ApplicationBundle> bundle = applications_->bundle(file.toStdString());
        // The check is made here as well, so that the rule holds whichever lookup implementation
        // supplied the bundle.
        if (!bundle || !bundle->bundleIdentifier || !isAcceptableIdentifier(*bundle->bundleIdentifier)) continue;
        identifiers.push_back(*bundle->bundleIdentifier);
    }
    if (identifiers.empty()) {
        AlertRequest request;
        request.style = AlertStyle::warning;
        request.messageText = QStringLiteral("No Applications Added");
        request.informativeText = QStringLiteral("The selected items do not contain application identifiers.");
        request.buttonTitles = {QStringLiteral("OK")};
        request.defaultButton = 0;
        alerts_->present(request);
        return;
    }
    addBundleIdentifiers(identifiers);
}

// Both ways of adding end here. The new identifiers are appended to a copy, which is normalised as
// a whole and then compared with the stored list; when the two are equal, the selection stays and
// onChange does not run.
void IgnoredApplicationsEditor::addBundleIdentifiers(const std::vector<std::string>& identifiers) {
    std::vector<std::string> candidate = storedBundleIdentifiers_;
    candidate.insert(candidate.end(), identifiers.begin(), identifiers.end());
    candidate = SettingsFormCodec::normalizedBundleIdentifiers(candidate);
    if (candidate == storedBundleIdentifiers_) return;
    storedBundleIdentifiers_ = std::move(candidate);
    reload();
    // Selecting must follow reload(), since the model reset clears the selection. With three
    // identifiers the last row is 2.
    const QModelIndex last = model_->index(static_cast<int>(storedBundleIdentifiers_.size()) - 1);
    widgets_.list->selectionModel()->select(last, QItemSelectionModel::ClearAndSelect);
    widgets_.list->setCurrentIndex(last);
    widgets_.list->scrollTo(last);
    // reload() refreshed the controls while no row was selected; they are refreshed again now that
    // one is.
    SettingsRuleList::refreshControls(widgets_, storedBundleIdentifiers_.size());
    if (onChange) onChange();
}

void IgnoredApplicationsEditor::removeSelectedApplications() {
    // The list stays normalised when rows go, so it is not normalised again.
    if (!SettingsRuleList::removeSelectedRows(storedBundleIdentifiers_, widgets_.list->selectionModel()->selectedRows()))
        return;
    // Reached only when rows were removed; otherwise neither the view nor the callback's owner is
    // disturbed. The callback comes last, so it already sees the shortened list.
    reload();
    if (onChange) onChange();
}

}  // namespace vindrel
