#pragma once
// The medicine pick list of the document windows (`LvwDB`): F1 in a line's
// medicine column fills it from `product` (all medicines, or those whose code
// or name begins with the typed text) and gives it the focus; Enter or a
// double click hands the chosen medicine to the window and hides the list;
// Esc returns to the cell editor. While the list has the focus the main
// window's status bar shows "Press Enter to Select the Medicine/Esc to Exit".
//
// The list is a tree view over a read-only model of its own that keeps the
// texts column by column: a fill of every medicine is one pass over the
// query's rows and one model reset, with no item object per entry.

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

#include "data/db.h"

class QTreeView;
class QWidget;

namespace ui {

class MedicinePickModel;

class MedicinePickList : public QObject {
    Q_OBJECT
public:
    struct Column {
        QString heading;  // "MEDICINE NAME"
        QString field;    // the product column shown: "medname", "medcode", ...
        int widthTwips = 3000;
    };
    struct Options {
        QList<Column> columns{{QStringLiteral("MEDICINE NAME"), QStringLiteral("medname"), 4000}};
        // The typed text is matched against the start of these product columns.
        QStringList matchFields{QStringLiteral("medname")};
        // The product column the list is ordered by.
        QString orderBy = QStringLiteral("medname");
        // A click on a column header sorts by that column.
        bool sortable = false;
    };

    MedicinePickList(QWidget *parent, const Options &options);
    explicit MedicinePickList(QWidget *parent);
    ~MedicinePickList() override;

    QTreeView *view() const { return m_view; }

    // Empties the list and fills it with the medicines whose match columns
    // begin with prefix (every medicine when prefix is blank). Returns the
    // number of entries. Throws db::DbError.
    int fill(const QString &prefix, const QSqlDatabase &d = db::conn());
    int count() const;

    // Shows the list and gives it the focus.
    void showAndFocus();
    void hide();

    // The 1-based position of the entry Enter copies: 1 whenever the list
    // gets the focus, the entry's position when the user selects one.
    int selectedIndex() const { return m_index; }
    // The texts (one per column) of the entry at a 1-based position; empty
    // when there is none.
    QStringList entry(int index) const;

    // Enter or double click: the chosen entry's texts (empty when the list is
    // empty). The list is hidden after the callback.
    void setOnChosen(std::function<void(const QStringList &entry)> fn) { m_chosen = std::move(fn); }
    // Esc: the list is hidden after the callback.
    void setOnEscape(std::function<void()> fn) { m_escape = std::move(fn); }
    // The list got the focus (after the hint was written and the choice reset).
    void setOnGotFocus(std::function<void()> fn) { m_got = std::move(fn); }

    // Enter / double click and Esc, as the keys do.
    void choose();
    void escape();

    static QString hintText() { return QStringLiteral("Press Enter to Select the Medicine/Esc to Exit"); }

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    QTreeView *m_view;
    MedicinePickModel *m_model;
    Options m_opt;
    int m_index = 1;
    bool m_resetting = false;
    int m_sortCol = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::function<void(const QStringList &)> m_chosen;
    std::function<void()> m_escape;
    std::function<void()> m_got;
};

} // namespace ui
