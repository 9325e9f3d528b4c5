#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <memory>
#include <optional>

#include "VindrelApp/Panels/Sidebar/SidebarIconProvider.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarResultsModel.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarTableUpdate.hpp"

namespace vindrel {

class SidebarWindowTableView;
class WindowListItemCellView;

// The rows of the sidebar table, read from the shared results model at every call: section headers (22
// points, never selected), window rows and rows of applications without windows (28 points), each with its
// icon, plain title and accessibility texts. It applies each table update as little as it says: nothing,
// the changed rows in place, or a reset. Its icon provider keeps one prepared icon per application. Main
// thread.
class SidebarTableAdapter final : public QAbstractListModel {
public:
    // What a row outside the list measures.
    static constexpr double outOfRangeRowHeight = 34;

    explicit SidebarTableAdapter(std::shared_ptr<const SidebarResultsModel> resultsModel,
                                 std::shared_ptr<ApplicationIconSource> iconSource = {}, QObject* parent = nullptr);

    // Makes this the table's model and installs the row delegate.
    void attach(SidebarWindowTableView& table);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // False for a header or a row outside the list.
    bool shouldSelectRow(int row) const;
    double heightOfRow(int row) const;
    // Brings the table in line with the rebuilt rows, and forgets the icons of processes that are gone.
    void apply(const SidebarTableUpdate& update);

    // Fills the cell of a window or application row; false for any other row.
    bool configureCell(WindowListItemCellView& cell, int row);
    // The text of a header row.
    std::optional<QString> headerTitle(int row) const;

    SidebarIconProvider& iconProvider() { return iconProvider_; }
    const std::shared_ptr<const SidebarResultsModel>& resultsModel() const { return resultsModel_; }
    // How often the table was reset, and how many rows were reloaded in place, since creation.
    int resetCount() const { return resetCount_; }
    int reloadedRowCount() const { return reloadedRowCount_; }

private:
    const SidebarListRow* row(int index) const;

    std::shared_ptr<const SidebarResultsModel> resultsModel_;
    // Icons are looked up while the table reads the rows.
    mutable SidebarIconProvider iconProvider_;
    // The row count the table was told.
    int rowCount_ = 0;
    int resetCount_ = 0;
    int reloadedRowCount_ = 0;
};

}  // namespace vindrel
