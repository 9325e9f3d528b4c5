#pragma once

#include <QtWidgets/QWidget>
#include <functional>
#include <string>
#include <vector>

#include "VindrelApp/Settings/SettingsRuleList.hpp"

class QLineEdit;
class QListView;

namespace vindrel {

// The list of window-title patterns whose windows the window lists leave out, each row edited in place. Every
// keystroke is a draft (`onDraftChange`, nothing saved); the end of an edit, and every removal, is a change to
// save (`onChange`). Rows are kept as typed; what is read through `patterns` is normalised.
class WindowTitleRulesEditor final : public QWidget {
public:
    explicit WindowTitleRulesEditor(QWidget* parent = nullptr);
    ~WindowTitleRulesEditor() override;

    std::function<void()> onChange;
    std::function<void()> onDraftChange;

    // True while a row is being edited.
    bool isEditing() const { return isEditing_; }

    // Split at line breaks, trimmed, blanks and repeats dropped.
    std::vector<std::string> patterns() const;
    // Normalises and shows the list; calls neither callback.
    void setPatterns(const std::vector<std::string>& patterns);
    // The rows as typed.
    const std::vector<std::string>& storedPatterns() const { return storedPatterns_; }

    // Appends an empty row and starts editing it.
    void addPattern();
    void removeSelectedPatterns();
    // Ends the edit in progress, reporting its text (the window does this before it switches panes or closes).
    void commitEditing();

    QListView& tableView() const { return *widgets_.list; }
    const SettingsRuleList::Widgets& widgets() const { return widgets_; }
    // The field of the row being edited, if any.
    QLineEdit* activeField() const;

private:
    class Model;
    class Delegate;

    void beginEditing();
    void fieldTextChanged(int row, const QString& text);
    void endEditing(int row, const QString& text);
    void reload();

    std::vector<std::string> storedPatterns_;
    bool isEditing_ = false;
    Model* model_;
    Delegate* delegate_;
    SettingsRuleList::Widgets widgets_;
};

}  // namespace vindrel
