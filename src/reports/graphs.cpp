/*
 * Draws a chart of one medicine's monthly quantities from a code and two typed dates. Leaving the
 * To date runs compute(), which checks both dates, reads the month rows into m_rows and calls
 * draw(). A choice in the type list changes only m_type and draws the same rows again, without
 * reading the database. draw() either replaces the series on the chart shown or builds a new
 * chart, and addSeries() makes every kind of series except the pie for both cases.
 */
#include "reports/graphs.h"

#include "data/db.h"
#include "data/dialect.h"
#include "data/textutil.h"
#include "platform/guard.h"
#include "platform/messages.h"
#include "platform/waitcursor.h"
#include "reports/listfill.h"
#include "reports/windowkit.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPieSeries>
#include <QValueAxis>

namespace reports {

namespace {

struct TypeItem {
    const char *text;
    int value;
};
// The list box is filled from this array in order and List1_Click() uses the row chosen as an
// index into it, so row 3 gives type 14. The 3D area and 3D bar are drawn flat, just as their 2D
// kinds are.
const TypeItem kTypes[] = {{"2D AREA", 5}, {"2D BAR", 1}, {"2D LINE", 3}, {"2D PIE", 14},
                           {"3D AREA", 4}, {"3D BAR", 0}, {"3D STEP", 6}};

// The order must match valueOf(): 0 purchases, 1 sales, 2 returns.
const char *kSeriesNames[3] = {"Purchases", "Sales", "Purchase Returns"};

double valueOf(const ChartRow &r, int series)
{
    return series == 0 ? r.purchases : series == 1 ? r.sales : r.returns;
}

} // namespace

graphs::graphs() : ui::Form(QStringLiteral("graphs"))
{
    setPlaceOverAlerts(true);
    auto *grid = new QGridLayout(this);
    m_combo1 = new QComboBox(this);
    m_combo1->setObjectName(QStringLiteral("Combo1"));
    m_combo1->setEditable(true);
    // A code can be typed, but Enter does not add it to the list.
    m_combo1->setInsertPolicy(QComboBox::NoInsert);
    for (int i = 0; i < 2; ++i) {
        m_medt[i] = new QLineEdit(this);
        m_medt[i]->setObjectName(QStringLiteral("medt_%1").arg(i));
        // The mask fixes the digits and slashes but not their ranges: 99/99/2000 fits it, so
        // compute() still has to parse the text.
        m_medt[i]->setInputMask(QStringLiteral("99/99/9999"));
    }
    m_list1 = new QListWidget(this);
    m_list1->setObjectName(QStringLiteral("List1"));
    for (const TypeItem &t : kTypes)
        m_list1->addItem(QString::fromLatin1(t.text));
    m_list1->setMaximumHeight(ui::twips(1500));
    m_text1 = new QLineEdit(this);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_chart = new QChartView(this);
    m_chart->setObjectName(QStringLiteral("MSc"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setMinimumSize(ui::twips(7000), ui::twips(4000));

    grid->addWidget(new QLabel(QStringLiteral("Medicine Code"), this), 0, 0);
    grid->addWidget(m_combo1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("From Date"), this), 1, 0);
    grid->addWidget(m_medt[0], 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("To Date"), this), 2, 0);
    grid->addWidget(m_medt[1], 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Graph Type"), this), 3, 0);
    grid->addWidget(m_list1, 3, 1);
    grid->addWidget(m_text1, 4, 1);
    grid->addWidget(m_chart, 0, 2, 6, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(5, 1);

    setTabOrderList({m_combo1, m_medt[0], m_medt[1], m_list1, m_text1});
    setEnterAsTab(m_combo1);
    setEnterAsTab(m_medt[0]);
    setEnterAsTab(m_medt[1]);
    setEnterAsTab(m_text1);

    onGotFocus(m_combo1, [this] { m_chart->setVisible(false); });
    onGotFocus(m_medt[0], [this] {
        m_medt[0]->selectAll();
        m_chart->setVisible(false);
    });
    onGotFocus(m_medt[1], [this] { m_medt[1]->selectAll(); });
    onLostFocus(m_medt[1], [this] { ui::guarded([this] { medtLostFocus(1); }); });
    onLostFocus(m_text1, [this] { m_text1->setText(m_text1->text().toUpper()); });
    // A choice in the list (the focus arriving in it chooses nothing).
    connect(m_list1, &QListWidget::itemSelectionChanged, this, [this] { List1_Click(); });
}

void graphs::formLoad()
{
    const QString today = util::dmy(QDate::currentDate());
    m_medt[0]->setText(today);
    m_medt[1]->setText(today);
    m_combo1->clear();
    const QString order = db::foldedSortTerm(db::conn(), QStringLiteral("medcode"));
    m_combo1->addItems(columnValues(QStringLiteral("SELECT medcode FROM product ORDER BY %1").arg(order)));
    if (m_combo1->count() > 0)
        m_combo1->setCurrentIndex(0);
    // On the first load m_rows is empty, so this draws bare axes with quantities from 0 to 1.
    draw();
}

void graphs::medtLostFocus(int index)
{
    // Sending the focus back to a wrong date leaves the To date again: that
    // move computes nothing.
    if (index == 1 && !m_checking)
        compute();
}

void graphs::compute()
{
    // Both dates must be dates: a wrong one is pointed out and nothing is drawn.
    for (int i = 0; i < 2; ++i) {
        if (!util::parseDmy(m_medt[i]->text())) {
            ui::msg(QStringLiteral("Enter correct date like 18/09/2000"), QStringLiteral("KELTO-TARVELHA"), ui::Icon::Exclamation);
            m_checking = true;
            // The mark is up only during this call, so the next time the user leaves the To date
            // the check runs again.
            m_medt[i]->setFocus(Qt::OtherFocusReason);
            m_checking = false;
            m_medt[i]->selectAll();
            return;
        }
    }
    // Created after the checks, so that the message above appears with the ordinary pointer.
    ui::WaitCursor wait;
    // Both dates can be dereferenced because the loop above returns when either fails to parse.
    m_rows = chartRows(m_combo1->currentText(), *util::parseDmy(m_medt[0]->text()), *util::parseDmy(m_medt[1]->text()));
    draw();
    m_chart->setVisible(true);
    m_list1->setFocus(Qt::OtherFocusReason);
}

void graphs::List1_Click()
{
    const QList<QListWidgetItem *> chosen = m_list1->selectedItems();
    // Clearing the selection raises the same signal; the type chosen last then stays.
    if (chosen.isEmpty())
        return;
    const int i = m_list1->row(chosen.first());
    if (i < 0 || i >= int(std::size(kTypes)))
        return;
    m_type = kTypes[i].value;
    // This does not show a hidden chart: only compute() makes it visible again.
    draw();
}

void graphs::draw()
{
    QStringList labels;
    for (const ChartRow &r : m_rows)
        labels << r.label;
    // With no rows one blank label stands in, so the months' axis still has a position.
    if (labels.isEmpty())
        labels << QString();
    double top = 0;
    for (const ChartRow &r : m_rows)
        top = std::max({top, r.purchases, r.sales, r.returns});
    // A tenth is left free above the highest value: 200 gives an axis up to about 220. Without
    // quantities the top is 1, as a range from 0 to 0 would have no height.
    const double yTop = top > 0 ? top * 1.1 : 1;

    // A kind drawn on the months' axes over the months already shown keeps
    // the chart and its axes and changes its series alone: laying out a new
    // chart with ten years' month labels took most of the drawing.
    if (QChart *shown = m_chart->chart(); shown && m_type != 14) {
        QBarCategoryAxis *axisX = nullptr;
        QValueAxis *axisY = nullptr;
        // The hidden position axis made by addSeries() is a QValueAxis too, but a horizontal one;
        // the orientation test keeps it from being taken for the quantity axis.
        for (QAbstractAxis *a : shown->axes()) {
            if (auto *x = qobject_cast<QBarCategoryAxis *>(a))
                axisX = x;
            else if (auto *y = qobject_cast<QValueAxis *>(a); y && a->orientation() == Qt::Vertical)
                axisY = y;
        }
        // The same rows give exactly the same top, so the plain comparison holds between two
        // kinds. A chart without these axes, such as a pie, is built anew below.
        if (axisX && axisY && axisX->categories() == labels && axisY->max() == yTop) {
            shown->removeAllSeries();
            for (QAbstractAxis *a : shown->axes(Qt::Horizontal))
                if (a != axisX) {
                    // removeAxis() hands the axis over to the caller, so it is deleted here. Left
                    // in place, one more position axis would pile up at each change of kind.
                    shown->removeAxis(a);
                    delete a;
                }
            addSeries(shown, axisX, axisY);
            return;
        }
    }

    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Purchase Vs. Sale"));
    chart->legend()->setVisible(true);
    if (m_type == 14) {
        // A pie shows each series' share over the whole period.
        auto *pie = new QPieSeries;
        for (int s = 0; s < 3; ++s) {
            // Months of 10, 0 and 25 make one slice of 35.
            double total = 0;
            for (const ChartRow &r : m_rows)
                total += valueOf(r, s);
            pie->append(QString::fromLatin1(kSeriesNames[s]), total);
        }
        chart->addSeries(pie);
    } else {
        auto *axisX = new QBarCategoryAxis;
        axisX->setTitleText(QStringLiteral("Months"));
        axisX->append(labels);
        auto *axisY = new QValueAxis;
        axisY->setTitleText(QStringLiteral("Qty. in No.s"));
        // The axes join the chart before addSeries() runs, because a series can be attached only
        // to an axis of its own chart.
        chart->addAxis(axisX, Qt::AlignBottom);
        chart->addAxis(axisY, Qt::AlignLeft);
        axisY->setRange(0, yTop);
        addSeries(chart, axisX, axisY);
    }
    // setChart() gives the previous chart back to the caller, so it is fetched first and deleted
    // once the new one is in place.
    QChart *old = m_chart->chart();
    m_chart->setChart(chart);
    delete old;
}

void graphs::addSeries(QChart *chart, QBarCategoryAxis *axisX, QValueAxis *axisY)
{
    if (m_type == 1 || m_type == 0) {
        auto *bars = new QBarSeries;
        // The sets take their values in row order, which ties each value to the month label at the
        // same position.
        for (int s = 0; s < 3; ++s) {
            auto *set = new QBarSet(QString::fromLatin1(kSeriesNames[s]));
            for (const ChartRow &r : m_rows)
                *set << valueOf(r, s);
            bars->append(set);
        }
        chart->addSeries(bars);
        bars->attachAxis(axisX);
        bars->attachAxis(axisY);
        return;
    }
    // Lines, areas and steps are drawn over the months' positions.
    auto *axisPos = new QValueAxis;
    // Three months give -0.5 to 2.5, which puts month i at i, in the middle of its label on the
    // months' axis. No rows give -0.5 to 0.5.
    axisPos->setRange(-0.5, std::max<qsizetype>(m_rows.size(), 1) - 0.5);
    axisPos->setVisible(false);
    chart->addAxis(axisPos, Qt::AlignTop);
    for (int s = 0; s < 3; ++s) {
        auto *line = new QLineSeries;
        line->setName(QString::fromLatin1(kSeriesNames[s]));
        for (int i = 0; i < m_rows.size(); ++i) {
            const double v = valueOf(m_rows.at(i), s);
            if (m_type == 6) {
                // Each month gets two points at its edges: a value of 40 in month 1 runs from 0.5
                // to 1.5, and the next month starts at 1.5 with its own value, which draws the
                // upright of the step.
                line->append(i - 0.5, v);
                line->append(i + 0.5, v);
            } else {
                line->append(i, v);
            }
        }
        QAbstractSeries *series = line;
        if (m_type == 5 || m_type == 4) {
            auto *area = new QAreaSeries(line);
            area->setName(line->name());
            // The three areas share one base line, so solid ones would hide those drawn before
            // them.
            area->setOpacity(0.6);
            series = area;
        }
        chart->addSeries(series);
        series->attachAxis(axisPos);
        series->attachAxis(axisY);
    }
}

} // namespace reports
