/*
 * Shows a list of text patterns as rows edited in place, with storedPatterns_ as the single copy
 * of the data. The model reads that vector directly, and the delegate's fields write to it through
 * fieldTextChanged on each keystroke. Closing a field leads to endEditing, which stores the text a
 * last time and calls onChange. Code that changes the vector's length tells the model by an insert
 * or a reset, then calls refreshControls with the new size.
 */
#include "VindrelApp/Settings/WindowTitleRulesEditor.hpp"

#include <QtCore/QAbstractListModel>
#include <QtCore/QPersistentModelIndex>
#include <QtCore/QPointer>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QToolButton>

#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelCore/Domain/Settings/SettingsFormCodec.hpp"

namespace vindrel {

namespace {

constexpr int rowHeight = 26;
constexpr int intercellSpacing = 1;

}  // namespace

// Holds no rows of its own: counts and texts come from the editor's vector at the moment of
// asking. A change of length without a matching insert or reset here would leave the view with
// indexes to rows that no longer exist.
class WindowTitleRulesEditor::Model final : public QAbstractListModel {
public:
    explicit Model(WindowTitleRulesEditor& editor) : QAbstractListModel(&editor), editor_(editor) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(editor_.storedPatterns_.size());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Without the editable flag the view refuses to open a field, even for the explicit edit
        // call in addPattern.
        return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // An index left over from a longer list gives an empty value instead of reading past the
        // vector's end.
        if (!index.isValid() || index.row() >= rowCount({})) return {};
        const QString text = PlainText::fromUtf8(editor_.storedPatterns_[static_cast<std::size_t>(index.row())]);
        switch (role) {
            case Qt::DisplayRole:
                // The row is drawn through singleLine, while the edit role hands over the full
                // text, so a field opens on what is really stored.
                return PlainText::singleLine(text);
            case Qt::EditRole:
                return text;
            case Qt::SizeHintRole:
                // The hint comes to 26 + 1 = 27 pixels of height and asks for no width.
                return QSize(0, rowHeight + intercellSpacing);
            case Qt::FontRole:
                return PanelFonts::system(12);
            case Qt::AccessibleTextRole:
                return text;
            default:
                return {};
        }
    }
    void rowChanged(int row) { emit dataChanged(index(row), index(row)); }
    void reset() {
        // The vector has already changed when this runs; the pair makes the view drop its
        // selection and current index and count the rows again.
        beginResetModel();
        endResetModel();
    }
    // The row must equal the current size, because the new element goes to the end: with three
    // patterns stored, row 3 is announced and element 3 appears. The vector may grow only between
    // the begin and end calls.
    void appendRow(int row) {
        beginInsertRows({}, row, row);
        editor_.storedPatterns_.emplace_back();
        endInsertRows();
    }

private:
    WindowTitleRulesEditor& editor_;
};

// Each row edits in a frameless field. Typing is reported as it happens; the field's end (Return, Tab, focus
// leaving, the view closing it) is reported once, with the row the field belonged to.
class WindowTitleRulesEditor::Delegate final : public QStyledItemDelegate {
public:
    explicit Delegate(WindowTitleRulesEditor& editor) : QStyledItemDelegate(&editor), editor_(&editor) {}

    void detach() { editor_ = nullptr; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        auto* field = new QLineEdit(parent);
        field->setFrame(false);
        field->setFont(PanelFonts::system(12));
        field->setPlaceholderText(QStringLiteral("Window title or wildcard pattern"));
        field->setAccessibleName(QStringLiteral("Ignored window title pattern"));
        field->setAttribute(Qt::WA_MacShowFocusRect, false);
        // A persistent index follows its row when others shift and turns invalid when the model is
        // reset, so a field still open then reports -1 rather than another row's number.
        const QPersistentModelIndex row(index);
        // textEdited fires for typing but not for setText, so filling the field in setEditorData
        // does not count as a draft.
        QObject::connect(field, &QLineEdit::textEdited, field, [this, row](const QString& text) {
            if (editor_ != nullptr) editor_->fieldTextChanged(row.isValid() ? row.row() : -1, text);
        });
        field->setProperty("vindrelPatternRow", QVariant::fromValue(row));
        if (editor_ != nullptr) editor_->beginEditing();
        return field;
    }
    // The view calls this again when dataChanged names the edited row, which every keystroke
    // causes through rowChanged. The property lets only the first call fill the field; a repeat
    // would select all the text, and the next key would replace it.
    void setEditorData(QWidget* widget, const QModelIndex& index) const override {
        auto* field = qobject_cast<QLineEdit*>(widget);
        if (field == nullptr || field->property("vindrelDataSet").toBool()) return;
        // The typed text stays in the field; the stored row is filled from it, never the other way round.
        field->setProperty("vindrelDataSet", true);
        field->setText(index.data(Qt::EditRole).toString());
        field->selectAll();
    }
    // Storing is done by fieldTextChanged and endEditing, so the view's commit step has nothing to
    // write.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void destroyEditor(QWidget* widget, const QModelIndex& index) const override {
        if (auto* field = qobject_cast<QLineEdit*>(widget); field != nullptr && editor_ != nullptr) {
            const auto row = field->property("vindrelPatternRow").value<QPersistentModelIndex>();
            // The row recorded when the field was made comes first, then the view's index; with
            // neither valid, -1 ends the edit without storing anything.
            const int rowNumber = row.isValid() ? row.row() : (index.isValid() ? index.row() : -1);
            editor_->endEditing(rowNumber, field->text());
        }
        QStyledItemDelegate::destroyEditor(widget, index);
    }

private:
    // A pointer, unlike the model's reference, because detach has to clear it.
    WindowTitleRulesEditor* editor_;
};

WindowTitleRulesEditor::WindowTitleRulesEditor(QWidget* parent)
    : QWidget(parent), model_(new Model(*this)), delegate_(new Delegate(*this)) {
    widgets_ = SettingsRuleList::build(*this, {QStringLiteral("Ignored window title patterns"),
                                               QStringLiteral("No window title rules"),
                                               QStringLiteral("Add window title pattern"),
                                               QStringLiteral("Remove selected title patterns"), 72});
    widgets_.list->setModel(model_);
    widgets_.list->setItemDelegate(delegate_);
    // A click on an unselected row only selects it, so rows can be picked for removal without
    // opening a field.
    widgets_.list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                   QAbstractItemView::EditKeyPressed);
    SettingsRuleList::connect(
        widgets_, *this, [this] { return storedPatterns_.size(); }, [this] { addPattern(); },
        [this] { removeSelectedPatterns(); });
}

// The delegate is a child object, deleted by the base class after this object's own members are
// gone. A field closing in that stretch would otherwise write to a destroyed vector.
WindowTitleRulesEditor::~WindowTitleRulesEditor() {
    // Fields closed while the view goes away report to nobody.
    delegate_->detach();
}

std::vector<std::string> WindowTitleRulesEditor::patterns() const {
    return SettingsFormCodec::normalizedWindowTitlePatterns(storedPatterns_);
}

void WindowTitleRulesEditor::setPatterns(const std::vector<std::string>& patterns) {
    storedPatterns_ = SettingsFormCodec::normalizedWindowTitlePatterns(patterns);
    reload();
}

void WindowTitleRulesEditor::reload() {
    model_->reset();
    SettingsRuleList::refreshControls(widgets_, storedPatterns_.size());
}

// indexWidget also returns an index's open editor, so no separate pointer to the field is kept.
// Only the current row is looked at.
QLineEdit* WindowTitleRulesEditor::activeField() const {
    const QModelIndex current = widgets_.list->currentIndex();
    if (!current.isValid()) return nullptr;
    return qobject_cast<QLineEdit*>(widgets_.list->indexWidget(current));
}

void WindowTitleRulesEditor::addPattern() {
    const int row = static_cast<int>(storedPatterns_.size());
    model_->appendRow(row);
    SettingsRuleList::refreshControls(widgets_, storedPatterns_.size());
    const QModelIndex index = model_->index(row);
    // The new row becomes current before editing starts, because activeField, and through it
    // commitEditing, finds the field by the current row.
    widgets_.list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    widgets_.list->scrollTo(index);
    widgets_.list->edit(index);
    SettingsRuleList::refreshControls(widgets_, storedPatterns_.size());
}

void WindowTitleRulesEditor::commitEditing() {
    QLineEdit* field = activeField();
    if (field == nullptr) return;
    // The path Return takes: the view closes the field, which reports its text.
    emit delegate_->commitData(field);
    // This signal, not commitData, is what leads to destroyEditor and endEditing. NoHint keeps the
    // view from opening another row's field afterwards.
    emit delegate_->closeEditor(field, QAbstractItemDelegate::NoHint);
}

void WindowTitleRulesEditor::beginEditing() { isEditing_ = true; }

void WindowTitleRulesEditor::fieldTextChanged(int row, const QString& text) {
    // A field whose row has gone (the list changed under it) changes nothing.
    if (row < 0 || static_cast<std::size_t>(row) >= storedPatterns_.size()) return;
    // Stored before rowChanged, since the model answers the view's repaint from this vector.
    storedPatterns_[static_cast<std::size_t>(row)] = text.toStdString();
    model_->rowChanged(row);
    if (onDraftChange) onDraftChange();
}

// The last text takes the same path as typing, so for a row that still exists onDraftChange fires
// once more before onChange. The flag is cleared first, so an onChange handler sees isEditing() as
// false.
void WindowTitleRulesEditor::endEditing(int row, const QString& text) {
    fieldTextChanged(row, text);
    isEditing_ = false;
    if (onChange) onChange();
}

void WindowTitleRulesEditor::removeSelectedPatterns() {
    // The remaining rows are left as typed.
    if (!SettingsRuleList::removeSelectedRows(storedPatterns_, widgets_.list->selectionModel()->selectedRows())) return;
    // The vector has already shrunk, so the view is reset before onChange can run code that makes
    // it read rows again.
    reload();
    if (onChange) onChange();
}

}  // namespace vindrel
