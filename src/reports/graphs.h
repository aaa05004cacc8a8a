#pragma once
// The purchase-versus-sale chart (`graphs`): the monthly quantities of one
// medicine bought, sold and returned to suppliers between two dates, drawn
// as a chart whose type the user picks.

#include "platform/forms.h"
#include "reports/chartdata.h"

class QComboBox;
class QLineEdit;
class QListWidget;

class QBarCategoryAxis;
class QChart;
class QChartView;
class QValueAxis;

namespace reports {

class graphs : public ui::Form {
    Q_OBJECT
public:
    graphs();

    void formLoad() override;

    QComboBox *Combo1() const { return m_combo1; }
    QLineEdit *medt(int i) const { return m_medt[i]; }
    QListWidget *List1() const { return m_list1; }
    QChartView *MSc() const { return m_chart; }
    QLineEdit *Text1() const { return m_text1; }

    // The rows last computed, and the chart type chosen (the chart control's
    // type values: 5 2D area, 1 2D bar, 3 2D line, 14 2D pie, 4 3D area,
    // 0 3D bar, 6 3D step).
    const QList<ChartRow> &rows() const { return m_rows; }
    int chartType() const { return m_type; }

    // Handlers (public so that tests can drive them).
    void medtLostFocus(int index);
    void List1_Click();

private:
    void compute();
    void draw();
    // The series of the chosen kind on axes of months and quantities.
    void addSeries(QChart *chart, QBarCategoryAxis *axisX, QValueAxis *axisY);

    QComboBox *m_combo1 = nullptr;
    QLineEdit *m_medt[2] = {};
    QListWidget *m_list1 = nullptr;
    QChartView *m_chart = nullptr;
    QLineEdit *m_text1 = nullptr;
    QList<ChartRow> m_rows;
    int m_type = 1;
    bool m_checking = false;
};

} // namespace reports
