#pragma once
// The report tree window: a tree of twenty-two reports, the inputs the chosen
// report needs, and Save, which computes the report into this workstation's
// scratch rows and previews it.

#include <QDate>

#include "platform/forms.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace reports {

class Reportform : public ui::Form {
    Q_OBJECT
public:
    Reportform();

    void formLoad() override;

    // The index of the node last clicked (root 1, reports 2 to 23; 0 none).
    int selectedNodeIndex() const { return m_selectedNodeIndex; }
    // The period of the last Save with date boxes (the day registers move
    // its first day past the period).
    QDate fromDay() const { return m_fromDay; }
    QDate toDay() const { return m_toDay; }

    // The command buttons: 0 Save, 1 Exit.
    void cmdClick(int index);

private:
    void buildControls();
    void resetPanel();
    void enterNode();
    void fillPickList(const QString &key);
    bool checkFromDate();
    bool checkToDate();
    void save();
    QTreeWidgetItem *nodeAt(int index) const;
    int indexOf(QTreeWidgetItem *item) const;

    QPushButton *m_header[2] = {};
    QFrame *m_frame[2] = {};
    QTreeWidget *m_trv = nullptr;
    QLabel *m_label[4] = {};
    QComboBox *m_combo[2] = {};
    QLineEdit *m_medt[2] = {};
    QFrame *m_frame3 = nullptr;
    QPushButton *m_cmd[2] = {};

    int m_selectedNodeIndex = 0;
    bool m_saveRefused = false;
    QDate m_fromDay;
    QDate m_toDay;
};

} // namespace reports
