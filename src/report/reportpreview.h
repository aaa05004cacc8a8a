#pragma once
// The preview window of a report run: pages, page navigation, zoom, print
// and save as PDF. Modeless, without an owner; it deletes itself when closed.

#include "report/report.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QScrollArea;
class QToolButton;

namespace report {

class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWindow(const Document &doc, QWidget *parent = nullptr);

    int currentPage() const { return m_page; }
    int pages() const { return m_pages; }
    void setPage(int page);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    const Document &document() const { return m_doc; }

public Q_SLOTS:
    void printReport();
    void saveAsPdf();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void renderPage();
    void zoomChosen(int index);

    Document m_doc;
    int m_page = 0;
    int m_pages = 1;
    double m_zoom = 1.0;
    QLabel *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_pageLabel = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QToolButton *m_first = nullptr;
    QToolButton *m_prev = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_last = nullptr;
};

// The preview windows open now (tests close them).
QList<PreviewWindow *> openPreviews();

} // namespace report
