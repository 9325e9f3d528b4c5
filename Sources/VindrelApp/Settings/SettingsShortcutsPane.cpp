/*
 * Lets the user edit two global shortcuts, their on/off switch and the window switcher's desktop
 * scope, and explains problems with the chosen keys in one status label. `apply` loads settings
 * into the controls, and the getters read the current choice back from them, so the controls
 * themselves hold the unsaved state. User changes, new settings and notifications all lead to
 * `updatePresentation`, which recomputes enabled states, help texts and the status. For user
 * changes that refresh comes before `onChange`, so a listener finds the pane up to date. The
 * widgets live in the view, which the observers check before touching them.
 */
#include "VindrelApp/Settings/SettingsShortcutsPane.hpp"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <algorithm>
#include <array>

#include "VindrelApp/Settings/SettingsLayout.hpp"
#include "VindrelApp/Settings/SettingsSegmentedControl.hpp"
#include "VindrelApp/Settings/ShortcutRecorderControl.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyRuntimeStatus.hpp"
#include "VindrelApp/Support/AccessibilityText.hpp"
#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyCoexistenceAdvisor.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeySettingsField.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeySettingsValidator.hpp"
#include "VindrelCore/Presentation/ShortcutDefaultsPresentation.hpp"
#include "VindrelCore/Presentation/ShortcutFieldPresentation.hpp"
#include "VindrelCore/Presentation/VindrelFeatureName.hpp"

namespace vindrel {

namespace {

// Shared by the field rows and the indent of the defaults button, so that the controls line up in
// one column.
constexpr int labelWidth = 160;
// The advice's sentences wrap at this width; a command is never wrapped.
constexpr int sentenceWidth = 520;
// Added below the warnings when the desktop facts report a refused shortcut or a Super key held
// alone.
constexpr std::string_view retryNote =
    "Vindrel takes a shortcut up by itself once it is free: when the window manager's keys or the manager change, "
    "and every few seconds meanwhile. No restart is needed.";

QString qtText(std::string_view text) { return PlainText::fromUtf8(text); }

// The tooltip set here lasts until `updatePresentation` replaces it with the help for the current
// enabled state. The caller keeps using the recorder through its member pointer after it is placed
// in the row.
QWidget* shortcutRow(std::string_view title, ShortcutRecorderControl& recorder, HotkeySettingsField field) {
    const ShortcutFieldPresentation presentation = ShortcutFieldPresentation::current(field);
    AccessibilityText::set(recorder, qtText(presentation.accessibilityLabel), qtText(presentation.help));
    PlainText::setToolTip(recorder, qtText(presentation.help));
    return SettingsLayout::fieldRow(qtText(title), &recorder, labelWidth);
}

// `palette()` gives read-only access, so the change is made on a copy and set back. The other
// colour roles stay as they were.
void setTextColor(QLabel& label, const QColor& color) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

}  // namespace

SettingsShortcutsPane::SettingsShortcutsPane(XKeyCodeLookup keyCodeLookup,
                                             std::shared_ptr<NotificationCenter> notificationCenter)
    : enabledButton_(new QCheckBox(QStringLiteral("Enable global keyboard shortcuts"))),
      recentRecorder_(new ShortcutRecorderControl(keyCodeLookup, notificationCenter)),
      reverseRecentRecorder_(new ShortcutRecorderControl(keyCodeLookup, notificationCenter)),
      defaultsButton_(new QPushButton(QStringLiteral("Restore Default Shortcuts"))),
      statusLabel_(new QLabel),
      desktopScopeControl_(nullptr),
      notificationCenter_(std::move(notificationCenter)) {
    defaultsButton_->setAutoDefault(false);

    // Keeps shortcut names and commands literal: without this, text that looks like markup could
    // be rendered as rich text.
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setWordWrap(true);
    statusLabel_->setFont(PanelFonts::system(11));
    setTextColor(*statusLabel_, PanelColors::secondaryLabel(statusLabel_->palette()));
    statusLabel_->setMaximumWidth(sentenceWidth);
    // Lets the user select a suggested command and copy it.
    statusLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    statusLabel_->hide();

    // Segments are added in the order of `allCases`, so a segment's index is also the index of its
    // scope. `apply` and `selectedDesktopScope` both rely on this.
    QStringList scopeLabels;
    for (SwitcherDesktopScope scope : SwitcherDesktopScopeTexts::allCases)
        scopeLabels.append(qtText(SwitcherDesktopScopeTexts::title(scope)));
    desktopScopeControl_ = new SettingsSegmentedControl(scopeLabels);

    QWidget* recentRow = shortcutRow(VindrelFeatureName::recentWindows, *recentRecorder_, HotkeySettingsField::recent);
    QWidget* reverseRow =
        shortcutRow(VindrelFeatureName::currentAppWindows, *reverseRecentRecorder_, HotkeySettingsField::reverseRecent);
    QWidget* shortcutsSection = SettingsLayout::section(
        QStringLiteral("Keyboard Shortcuts"),
        {enabledButton_, recentRow, reverseRow, SettingsLayout::indentedControl(defaultsButton_, labelWidth), statusLabel_},
        {statusLabel_});

    AccessibilityText::set(*desktopScopeControl_, qtText(SwitcherDesktopScopeTexts::settingLabel),
                           qtText(SwitcherDesktopScopeTexts::help));
    PlainText::setToolTip(*desktopScopeControl_, qtText(SwitcherDesktopScopeTexts::help));
    QWidget* switcherSection = SettingsLayout::section(
        QStringLiteral("Window Switcher"),
        {SettingsLayout::fieldRow(qtText(SwitcherDesktopScopeTexts::settingLabel), desktopScopeControl_, labelWidth)});

    view_ = SettingsLayout::page({shortcutsSection, switcherSection}, {shortcutsSection});

    // Uses `clicked` rather than `toggled`, because `setChecked` in `apply` emits `toggled` but
    // not `clicked`. Loading settings is thus not reported as a user's change of the checkbox.
    QObject::connect(enabledButton_, &QCheckBox::clicked, enabledButton_, [this] { controlChanged(); });
    desktopScopeControl_->onChange = [this] { controlChanged(); };
    QObject::connect(defaultsButton_, &QPushButton::clicked, defaultsButton_, [this] { restoreDefaults(); });
    for (ShortcutRecorderControl* recorder : {recentRecorder_, reverseRecentRecorder_}) {
        recorder->onChange = [this] {
            updatePresentation();
            if (onChange) onChange();
        };
        // A refused press says why, in the status line, until the recording ends.
        recorder->onRefused = [this](const std::string& reason) {
            // Overwrites whatever the label showed. The next `updatePresentation` composes the
            // status from scratch, which is how the refusal goes away again.
            statusLabel_->setText(qtText(reason));
            setTextColor(*statusLabel_, PanelColors::red());
            statusLabel_->show();
        };
    }
    if (notificationCenter_) {
        const QPointer<QScrollArea> view = view_;
        // The callback receives the end of a recording from whichever recorder posts it, so it
        // compares the sender with the pane's own two. `view` is tested first, because the
        // recorders and the label are destroyed along with it.
        recordingEndObserver_ = notificationCenter_->addObserver(
            std::string(NotificationName::vindrelShortcutRecordingDidEnd), nullptr, [this, view](const Notification& note) {
                if (view && (note.object == recentRecorder_ || note.object == reverseRecentRecorder_)) updatePresentation();
            });
    }
}

// The QPointer is null if the view was already destroyed through its Qt parent, so it is not
// deleted twice.
SettingsShortcutsPane::~SettingsShortcutsPane() { delete view_.data(); }

bool SettingsShortcutsPane::keyboardShortcutsEnabled() const { return enabledButton_->isChecked(); }

void SettingsShortcutsPane::setShortcutNaming(const ShortcutNaming& naming) {
    // The recorders get the naming for their own display; the pane's copy is used when the status
    // text is composed.
    shortcutNaming_ = naming;
    recentRecorder_->setShortcutNaming(naming);
    reverseRecentRecorder_->setShortcutNaming(naming);
}

void SettingsShortcutsPane::setDesktopShortcuts(std::function<DesktopShortcutAdvisor::DesktopShortcutFacts()> facts) {
    desktopShortcuts_ = std::move(facts);
    // Releases the old observer before deciding on a new one. Passing an empty function therefore
    // ends the status updates, and the pane falls back to the general coexistence advice.
    hotkeyStatusObserver_.reset();
    if (desktopShortcuts_ && notificationCenter_) {
        const QPointer<QScrollArea> view = view_;
        hotkeyStatusObserver_ = notificationCenter_->addObserver(
            std::string(NotificationName::vindrelHotkeyStatusDidChange), nullptr, [this, view](const Notification&) {
                if (view) updatePresentation();
            });
    }
    updatePresentation();
}

void SettingsShortcutsPane::apply(const AppSettings& settings) {
    enabledButton_->setChecked(settings.keyboardShortcutsEnabled);
    recentRecorder_->setShortcutDescription(settings.switcherHotkeyDescription);
    reverseRecentRecorder_->setShortcutDescription(settings.switcherReverseHotkeyDescription);
    const auto& cases = SwitcherDesktopScopeTexts::allCases;
    const auto found = std::find(cases.begin(), cases.end(), settings.switcherDesktopScope);
    // The distance from the start of `allCases` is the segment index: a scope found in second
    // place selects segment 1. A scope that is not in the list selects segment 0.
    desktopScopeControl_->setSelectedSegment(found == cases.end() ? 0 : static_cast<int>(found - cases.begin()));
    updatePresentation();
}

std::optional<HotkeySettingsValidationError> SettingsShortcutsPane::currentValidationError() const {
    try {
        // The validator reports a refused pair by throwing, which is turned into a return value
        // here. An empty result means no refusal was raised, which includes the case of another
        // exception.
        HotkeySettingsValidator::validate(keyboardShortcutsEnabled(), recentRecorder_->shortcutDescription(),
                                          reverseRecentRecorder_->shortcutDescription());
    } catch (const HotkeySettingsValidationError& error) {
        return error;
    } catch (...) {
        // Only a refusal of the pair counts; anything else is not the user's to fix here.
    }
    return std::nullopt;
}

SwitcherDesktopScope SettingsShortcutsPane::selectedDesktopScope() const {
    const int index = desktopScopeControl_->selectedSegment();
    const auto& cases = SwitcherDesktopScopeTexts::allCases;
    // With no segment selected the index is -1, which fails the range check and yields the default
    // scope. Index 0 yields the first entry of `allCases`.
    if (index >= 0 && index < static_cast<int>(cases.size())) return cases[static_cast<std::size_t>(index)];
    return AppSettings::defaults().switcherDesktopScope;
}

// Rebuilds everything that depends on the controls, in the order recorders, defaults button,
// status. It reads the current control values each time, so it can be called again at any point
// and needs no record of what changed.
void SettingsShortcutsPane::updatePresentation() {
    const bool enabled = keyboardShortcutsEnabled();
    const std::array<std::pair<ShortcutRecorderControl*, HotkeySettingsField>, 2> recorders{{
        {recentRecorder_, HotkeySettingsField::recent},
        {reverseRecentRecorder_, HotkeySettingsField::reverseRecent},
    }};
    for (const auto& [recorder, field] : recorders) {
        const ShortcutFieldPresentation presentation = ShortcutFieldPresentation::current(field);
        // Disabling a recorder ends a recording in progress.
        recorder->setEnabled(enabled);
        const QString help = qtText(presentation.helpWhen(enabled));
        PlainText::setToolTip(*recorder, help);
        recorder->setAccessibleDescription(help);
    }

    // Compares by the recorders' current texts, so the button follows unsaved edits as well as
    // applied settings.
    const ShortcutDefaultsPresentation defaults = ShortcutDefaultsPresentation::current(
        recentRecorder_->shortcutDescription(), reverseRecentRecorder_->shortcutDescription());
    defaultsButton_->setEnabled(defaults.useDefaultsButtonEnabled);
    PlainText::setToolTip(*defaultsButton_, qtText(defaults.useDefaultsButtonToolTip));
    defaultsButton_->setAccessibleDescription(qtText(defaults.useDefaultsButtonToolTip));

    // A refused pair takes precedence: the red message is shown and the function returns, so
    // coexistence advice is worked out only for a pair without a validation error.
    if (const auto error = currentValidationError()) {
        statusLabel_->setText(qtText(error->userMessage(shortcutNaming_)));
        setTextColor(*statusLabel_, PanelColors::red());
        statusLabel_->show();
        return;
    }
    // The facts are fetched anew on each refresh that gets this far. Without a provider there are
    // none, and the advice rests on the switch and the two descriptions alone.
    const auto facts = desktopShortcuts_ ? std::optional(desktopShortcuts_()) : std::nullopt;
    const auto warnings =
        facts ? DesktopShortcutAdvisor::warnings(enabled, recentRecorder_->shortcutDescription(),
                                                 reverseRecentRecorder_->shortcutDescription(), *facts)
              : HotkeyCoexistenceAdvisor::warnings(enabled, recentRecorder_->shortcutDescription(),
                                                   reverseRecentRecorder_->shortcutDescription());
    std::string text = HotkeyCoexistenceAdvisor::summary(
        warnings, [this](std::string_view shortcut) { return shortcutNaming_.displayText(shortcut); });
    // `superKeyHeldAlone` may be unset, and an unknown answer counts as not held. One true
    // condition is enough for the note.
    const bool held = facts && (facts->recentRefused || facts->reverseRecentRefused || facts->superKeyHeldAlone.value_or(false));
    if (held) text += "\n" + std::string(retryNote);
    // Each command shows whole on a line of its own: the label is as wide as the widest, the sentences wrap.
    int widest = 0;
    // Measures with the label's own font, since widths taken from another font would not match the
    // drawn command. The 8 added pixels leave some room beyond the text.
    const QFontMetrics metrics(statusLabel_->font());
    for (const auto& warning : warnings)
        for (const auto& command : warning.commands) widest = std::max(widest, metrics.horizontalAdvance(qtText(command)) + 8);
    // A command 600 pixels wide gives 608 for both limits, so the label grows past the sentence
    // width. One of 300 gives a minimum of 308 and a maximum of 520. With no commands the minimum
    // returns to 0, which undoes an earlier wide one.
    statusLabel_->setMinimumWidth(widest);
    statusLabel_->setMaximumWidth(std::max(widest, sentenceWidth));
    statusLabel_->setText(qtText(text));
    setTextColor(*statusLabel_, PanelColors::orange());
    // Visibility follows the warnings alone, so the retry note is seen only together with at least
    // one warning.
    statusLabel_->setVisible(!warnings.empty());
}

void SettingsShortcutsPane::controlChanged() {
    // Refreshes before notifying: after the checkbox is cleared, for instance, the recorders are
    // already disabled when the listener runs.
    updatePresentation();
    if (onChange) onChange();
}

void SettingsShortcutsPane::restoreDefaults() {
    // Replaces just the two shortcuts; the on/off switch and the desktop scope keep their values.
    // Both defaults are in place before the refresh below, so it judges them as a pair and not one
    // default beside an old shortcut.
    recentRecorder_->setShortcutDescription(AppSettings::defaults().switcherHotkeyDescription);
    reverseRecentRecorder_->setShortcutDescription(AppSettings::defaults().switcherReverseHotkeyDescription);
    updatePresentation();
    if (onChange) onChange();
}

}  // namespace vindrel
