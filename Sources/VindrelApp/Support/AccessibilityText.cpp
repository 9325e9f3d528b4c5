/*
 * Keeps extra accessibility facts as dynamic properties on a widget and installs a Qt factory that
 * acts on them. The setters install the factory and write a property; when Qt later needs an
 * interface, the factory returns a PropertyAccessible for a marked widget and null for others,
 * which leaves those to Qt. The interface reads the properties at each question, so later changes
 * show up. Qt keeps an interface once made, so a widget has to be marked before it is first asked
 * about.
 */
#include "VindrelApp/Support/AccessibilityText.hpp"

#include <QtGui/QAccessible>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QWidget>
#include <mutex>

namespace vindrel::AccessibilityText {

namespace {

constexpr const char* valueProperty = "vindrelAccessibilityValue";
constexpr const char* hiddenProperty = "vindrelAccessibilityHidden";
constexpr const char* singleElementProperty = "vindrelAccessibilitySingleElement";

// Qt's own interface for a widget, plus what the properties above say. Buttons keep their press action.
class PropertyAccessible final : public QAccessibleWidget {
public:
    PropertyAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (isHidden(*widget())) state.invisible = true;
        // The plain widget interface knows nothing of check marks, which Qt's own button interface
        // would report, so they are filled in here.
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget()); button != nullptr && button->isCheckable()) {
            state.checkable = true;
            state.checked = button->isChecked();
        }
        return state;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return value(*widget());
        if (isHidden(*widget())) return {};
        return QAccessibleWidget::text(kind);
    }
    // This and the next two overrides must agree: a leaf has no children, returns no child and
    // finds no index for one.
    int childCount() const override { return leaf() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override { return leaf() ? nullptr : QAccessibleWidget::child(index); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return leaf() ? -1 : QAccessibleWidget::indexOfChild(child);
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // The base interface does not offer a button's press, so it is listed here and carried out
        // in doAction. click() emits the usual signals and does nothing on a disabled button.
        if (qobject_cast<QAbstractButton*>(widget()) != nullptr) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (auto* button = qobject_cast<QAbstractButton*>(widget()); button != nullptr && name == pressAction()) {
            button->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    bool leaf() const { return isHidden(*widget()) || isSingleElement(*widget()); }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) return nullptr;
    // isValid asks whether the property was ever set, so a widget given an empty value is still
    // marked.
    const bool marked = widget->property(valueProperty).isValid() || isHidden(*widget) || isSingleElement(*widget);
    if (!marked) return nullptr;
    QAccessible::Role role = QAccessible::Grouping;
    // Buttons are tested first, so a hidden button keeps its button role and is reported as
    // invisible through its state.
    if (qobject_cast<QAbstractButton*>(widget) != nullptr) {
        role = QAccessible::Button;
    } else if (isHidden(*widget)) {
        role = QAccessible::StaticText;
    }
    // Qt takes ownership of the returned interface.
    return new PropertyAccessible(widget, role);
}

void installFactory() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(factory); });
}

}  // namespace

// Needs no factory, because Qt's own widget interface already reads these two texts.
void set(QWidget& widget, const QString& label, const QString& help) {
    widget.setAccessibleName(label);
    widget.setAccessibleDescription(help);
}

void setValue(QWidget& widget, const QString& value) {
    installFactory();
    widget.setProperty(valueProperty, value);
}

QString value(const QWidget& widget) { return widget.property(valueProperty).toString(); }

void setHidden(QWidget& widget) {
    installFactory();
    widget.setProperty(hiddenProperty, true);
}

bool isHidden(const QWidget& widget) { return widget.property(hiddenProperty).toBool(); }

void setSingleElement(QWidget& widget) {
    installFactory();
    widget.setProperty(singleElementProperty, true);
}

bool isSingleElement(const QWidget& widget) { return widget.property(singleElementProperty).toBool(); }

}  // namespace vindrel::AccessibilityText
