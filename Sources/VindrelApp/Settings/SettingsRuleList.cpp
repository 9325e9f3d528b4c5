/*
 * Builds a list with an empty-state text and a pair of add and remove buttons inside an editor
 * widget, then keeps these controls in step with the list. `build` creates the widgets and returns
 * plain pointers to them, while the editor owns them as their Qt parent. `connect` has to come
 * later, once the list has a model, because a Qt view has no selection model before that. From
 * then on each selection change runs `refreshControls` with a freshly fetched count.
 */
#include "VindrelApp/Settings/SettingsRuleList.hpp"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelApp/Support/SymbolIcons.hpp"

namespace vindrel::SettingsRuleList {

QToolButton* iconButton(const char* symbolName, const QString& label, QWidget* parent) {
    auto* button = new QToolButton(parent);
    // The symbol is painted once, in the palette colour and pixel ratio the new button has at this
    // moment.
    button->setIcon(QIcon(SymbolIcons::pixmap(symbolName, 12, PanelColors::label(button->palette()),
                                              button->devicePixelRatioF())));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    PlainText::setToolTip(*button, label);
    button->setAccessibleName(label);
    button->setFixedSize(26, 22);
    return button;
}

Widgets build(QWidget& editor, const Configuration& configuration) {
    Widgets widgets;
    widgets.list = new QListView(&editor);
    widgets.list->setAccessibleName(configuration.listAccessibilityLabel);
    widgets.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Lets the view measure one item and reuse its size, which is right as long as the rows are
    // equally tall.
    widgets.list->setUniformItemSizes(true);
    widgets.list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    widgets.list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    widgets.list->setFrameShape(QFrame::StyledPanel);
    widgets.list->setFixedHeight(configuration.listHeight);

    widgets.emptyLabel = new QLabel(&editor);
    PlainText::setLabelText(*widgets.emptyLabel, configuration.emptyText);
    widgets.emptyLabel->setAccessibleName(configuration.emptyText);
    widgets.emptyLabel->setFont(PanelFonts::system(12));
    widgets.emptyLabel->setAlignment(Qt::AlignCenter);
    QPalette palette = widgets.emptyLabel->palette();
    palette.setColor(QPalette::WindowText, PanelColors::tertiaryLabel(palette));
    widgets.emptyLabel->setPalette(palette);
    // Clicks reach the list below.
    widgets.emptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    widgets.addButton = iconButton("plus", configuration.addLabel, &editor);
    widgets.removeButton = iconButton("minus", configuration.removeLabel, &editor);

    auto* layout = new QVBoxLayout(&editor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* listCell = new QGridLayout;
    listCell->setContentsMargins(0, 0, 0, 0);
    listCell->addWidget(widgets.list, 0, 0);
    // Shares cell (0, 0) with the list so that it lies over it. The label was created after the
    // list, and Qt stacks later siblings on top.
    listCell->addWidget(widgets.emptyLabel, 0, 0, Qt::AlignCenter);
    layout->addLayout(listCell);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addWidget(widgets.addButton);
    buttons->addWidget(widgets.removeButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return widgets;
}

void connect(const Widgets& widgets, QWidget& editor, std::function<std::size_t()> count, std::function<void()> add,
             std::function<void()> remove) {
    // `editor` is the context object, so the connection ends when it is destroyed. Giving the list
    // another model installs a new selection model, which this connection would not follow.
    QObject::connect(widgets.list->selectionModel(), &QItemSelectionModel::selectionChanged, &editor,
                     [widgets, count] { refreshControls(widgets, count()); });
    QObject::connect(widgets.addButton, &QToolButton::clicked, &editor, [add = std::move(add)] { add(); });
    QObject::connect(widgets.removeButton, &QToolButton::clicked, &editor, [remove = std::move(remove)] { remove(); });
    refreshControls(widgets, count());
}

void refreshControls(const Widgets& widgets, std::size_t count) {
    const QItemSelectionModel* selection = widgets.list->selectionModel();
    // Without a model the selection model is null, and the minus button is then disabled. A count
    // that changes while the selection does not needs its own call of this function.
    widgets.removeButton->setEnabled(selection != nullptr && selection->hasSelection());
    widgets.emptyLabel->setVisible(count == 0);
}

}  // namespace vindrel::SettingsRuleList
