#pragma once
// The preview window of a report run: pages, page navigation, zoom, print
// and save as PDF. Modeless, without an owner; it deletes itself when closed.
// The pages are laid out once; a big report's window opens on its first page
// while its rows are still being read (beginLoading() .. finishLoading()).

#include "report/report.h"

#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QScrollArea;
class QToolButton;

namespace report {

class PageLayout;

class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWindow(const Document &doc, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    // A window on a document whose rows are still coming: the rows read so
    // far are laid out, and the pages shown are those already final. Append
    // the rest with addRows() and end with finishLoading(). Print, PDF and
    // closing wait for the end.
    static PreviewWindow *beginLoading(Document doc);
    void addRows(Rows &&rows);
    void addRows(QList<QVariantList> &&rows) { addRows(Rows(rows)); }
    // Lays the pages out again from these rows alone (still loading).
    void restartRows(Rows &&rows);
    void restartRows(QList<QVariantList> &&rows) { restartRows(Rows(rows)); }
    // Lets read append rows to the document in place (no copy of them is
    // made), then lays them out; gives what read gives.
    bool addRowsFrom(const std::function<bool(Rows &)> &read);
    void finishLoading();
    bool isLoading() const { return m_loading; }
    // The first page is final (or the reading has ended).
    bool hasFirstPage() const;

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
    void closeEvent(QCloseEvent *e) override;

private:
    PreviewWindow(Document &&doc, bool loading, QWidget *parent);
    void renderPage();
    void updateNavigation();
    void zoomChosen(int index);
    void updatePages();

    Document m_doc;
    std::unique_ptr<PageLayout> m_layout;
    bool m_loading = false;
    bool m_shown = false; // a final page is on show
    int m_page = 0;
    int m_pages = 1;
    double m_zoom = 1.0;
    QWidget *m_view = nullptr; // the page
    QScrollArea *m_scroll = nullptr;
    QLabel *m_pageLabel = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QToolButton *m_first = nullptr;
    QToolButton *m_prev = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_last = nullptr;
    QWidget *m_print = nullptr;
    QWidget *m_pdf = nullptr;
};

// Shows a preview window, maximised or not, and brings it forward.
void presentPreview(PreviewWindow *w, bool maximised);

// The preview windows open now (tests close them).
QList<PreviewWindow *> openPreviews();

} // namespace report
