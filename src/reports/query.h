#pragma once
// The query window (`query`): the stock statement, the suppliers' balances or
// the customers' balances in an on-screen grid, chosen by the session's
// QueryMode when the window loads. In the stock statement F1 finds a medicine
// by name and a letter or digit in the name column jumps to the first name
// that begins with it.

#include "platform/forms.h"
#include "reports/querystatement.h"

class QFrame;

namespace ui {
class FlexGrid;
}

namespace reports {

class query : public ui::Form {
    Q_OBJECT
public:
    query();

    void formLoad() override;

    QFrame *Frame1() const { return m_frame; }
    ui::FlexGrid *msfl() const { return m_grid; }
    QueryKind kind() const { return m_kind; }

    // Handlers (public so that tests can drive them).
    void msflKeyDown(int key, Qt::KeyboardModifiers mods);
    void FindByName();

private:
    void layOut(const QueryLayout &l);
    void fill(const QueryLayout &l);
    void jumpToInitial(QChar c);

    QFrame *m_frame = nullptr;
    ui::FlexGrid *m_grid = nullptr;
    QueryKind m_kind = QueryKind::None;
    int m_dataRowHeight = 0;
};

} // namespace reports
