#pragma once
// The main window: menu bar, toolbar, navigation tree, status bar, the
// pharmacy's heading, the user line and the two alert grids. Every way into
// the work windows (menu commands, shortcut keys, tree leaves, toolbar
// buttons) starts here; the windows themselves are opened by name through
// the forms registry, so a window that is not registered does nothing.

#include <QColor>
#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>

#include "platform/forms.h"
#include "shell/navchecks.h"
#include "shell/rights.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTabWidget;
class QTime;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace ui {
class FlexGrid;
}

namespace shell {

// What a command prepares on its window before showing it.
enum class Prep { None, FillPurchaseReturn, GraphCaption, QueryStock, QuerySupplier, QueryCustomer };

class brelune : public ui::Form {
    Q_OBJECT
public:
    brelune();
    ~brelune() override;

    void formLoad() override;
    void formActivate() override;
    bool queryUnload() override;
    void formUnload() override;

    // The windows closed by unload_all, in the order they are closed.
    static const QStringList &fixedList();
    // Closes the windows of the fixed list that are open; never loads one.
    void unload_all();

    // The log-in line under the pharmacy's address.
    void setUserLine(const QString &user, const QTime &time);

    // Places a work window over the alert grids, beside the navigation tree.
    void PlaceChildForm(ui::Form *form);

    // Menu items by object name (submenus by their menu's name).
    QAction *menuItem(const QString &name) const { return m_items.value(name); }
    QStringList menuItemNames() const { return m_itemOrder; }
    // Runs the command of a menu item, as choosing it does.
    void menuCommand(const QString &item);

    // Toolbar: buttons 1..18 and the drop-down items (button 7 or 8, item index).
    QAction *toolbarButton(int index) const { return m_buttons.value(index); }
    QAction *dropItem(int button, int item) const { return m_dropItems.value({button, item}); }
    void Toolbar1_ButtonClick(int index);
    void Toolbar1_ButtonDropDown(int index);
    void Toolbar1_ButtonMenuClick(int item);
    int dropDownIndex() const { return m_dropIndex; }

    // Navigation tree.
    QTreeWidget *tree() const { return MAINTREE; }
    QTreeWidgetItem *node(const QString &key) const;
    // The node at a 1-based insertion position, or nullptr.
    QTreeWidgetItem *nodeAt(int index) const;
    int nodeIndex(QTreeWidgetItem *item) const;
    int rememberedNode() const { return m_nodeIndex; }
    QStringList nodeKeys() const;
    void MAINTREE_NodeClick(QTreeWidgetItem *item);
    void MAINTREE_KeyDown(int keyCode, int shift = 0);
    void MAINTREE_DblClick();

    ui::FlexGrid *reorderGrid() const { return RgriD; }
    ui::FlexGrid *expiryGrid() const { return medgrid; }
    QColor expiryGridBackColor() const { return m_medgridBack; }
    QString statusText() const;
    QString userLine() const;
    QLabel *errorLine() const { return Errcap; }
    const RightsState &rights() const { return m_rights; }

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildTree(const QList<TreeNodeDef> &nodes);
    void applyRights();
    // Stacks the pharmacy's name, its address and the user line so that a
    // text needing more lines than designed pushes the next one down.
    void layoutHeading();
    void selectNode(const QString &key);
    // Opens a window by name after its check and preparation.
    void openWindow(const QString &window, ui::ShowMode mode, Check check, Prep prep, bool closeList,
                    const QString &nodeKey = QString());
    void prepare(Prep prep, const QString &window);
    void fillPurchaseReturnSuppliers();
    void fillAlerts();

    QMenuBar *m_menuBar = nullptr;
    QHash<QString, QAction *> m_items;
    QStringList m_itemOrder;
    QToolBar *Toolbar1 = nullptr;
    QHash<int, QAction *> m_buttons;
    QHash<QPair<int, int>, QAction *> m_dropItems;
    int m_dropIndex = 0;
    QWidget *m_client = nullptr;
    QTabWidget *SIDETAB = nullptr;
    QTreeWidget *MAINTREE = nullptr;
    QList<QTreeWidgetItem *> m_nodes;
    int m_nodeIndex = 0;
    bool m_selectingByCode = false;
    QLabel *Label5 = nullptr;
    QLabel *Errcap = nullptr;
    QLabel *Label1_0 = nullptr;
    QLabel *Label1_1 = nullptr;
    QLabel *username = nullptr;
    ui::FlexGrid *RgriD = nullptr;
    ui::FlexGrid *medgrid = nullptr;
    QColor m_medgridBack;
    QStatusBar *SBar1 = nullptr;
    QList<QLabel *> m_panels;
    RightsState m_rights;
};

// The loaded main window, or nullptr.
brelune *mainWindow();
// Closes the main window's fixed list of work windows (windows not open are
// passed over, never loaded).
void unloadFixedList();

} // namespace shell
