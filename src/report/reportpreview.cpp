/*
 * Shows a report page by page in its own window and sends it to a printer or a PDF file. Rows go
 * into m_doc, m_layout places them on pages, updatePages() counts the pages that are final, and
 * the page view paints the one at m_page whenever it is exposed. Navigation and zoom only change
 * m_page or m_zoom and ask for a repaint. While m_loading is set, rows may be added, and printing,
 * saving and closing are refused; finishLoading() ends that state for good. Printing and saving
 * lay m_doc out afresh and leave m_layout alone.
 */
#include "report/reportpreview.h"

#include "report/reportlayout.h"

#include "platform/messages.h"
#include "platform/printing.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace report {

namespace {

// The page on show, painted straight onto the window at its zoom when it is
// exposed: no picture of the page is made and kept for it.
class PageView : public QWidget {
public:
    explicit PageView(std::function<void(QPainter &)> paint) : m_paint(std::move(paint))
    {
        // Qt no longer clears the background before a paint, so paintEvent() has to fill the whole
        // widget itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void setPageSize(const QSize &size)
    {
        if (size != this->size())
            setFixedSize(size);
        // Needed even at an unchanged size: another page or a first final page has the same size
        // but other content.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        m_paint(p);
    }

private:
    std::function<void(QPainter &)> m_paint;
};

// Points of the page to pixels of the screen at a zoom.
double screenScale(double zoom) { return zoom * 96.0 / 72.0; }

// The entries are never taken out: a QPointer turns null when its window is deleted, and
// openPreviews() skips those.
QList<QPointer<PreviewWindow>> &previews()
{
    static QList<QPointer<PreviewWindow>> list;
    return list;
}
} // namespace

QList<PreviewWindow *> openPreviews()
{
    QList<PreviewWindow *> out;
    for (const auto &p : previews())
        if (p)
            out << p.data();
    return out;
}

PreviewWindow::PreviewWindow(const Document &doc, QWidget *parent) : PreviewWindow(Document(doc), false, parent) {}

// Defined here, where PageLayout is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
PreviewWindow::~PreviewWindow() = default;

PreviewWindow *PreviewWindow::beginLoading(Document doc) { return new PreviewWindow(std::move(doc), true, nullptr); }

void PreviewWindow::addRows(Rows &&rows)
{
    addRowsFrom([&rows](Rows &into) {
        into.append(rows);
        return false;
    });
}

// Gives false without calling read once the loading has ended. The rows go straight into m_doc,
// which the layout refers to, so add() only has to be told the new row count and carries on after
// the last row it laid out.
bool PreviewWindow::addRowsFrom(const std::function<bool(Rows &)> &read)
{
    if (!m_loading)
        return false;
    const bool more = read(m_doc.rows);
    m_layout->add(int(m_doc.rows.size()));
    updatePages();
    return more;
}

void PreviewWindow::restartRows(Rows &&rows)
{
    if (!m_loading)
        return;
    m_doc.rows = std::move(rows);
    // The old layout's groups, sums and pages came from the rows just replaced, so it can't be
    // continued. Clearing m_shown below makes updatePages() paint again when the new first page is
    // final.
    m_layout = std::make_unique<PageLayout>(m_doc);
    m_layout->add(int(m_doc.rows.size()));
    m_page = 0;
    m_shown = false;
    updatePages();
}

void PreviewWindow::finishLoading()
{
    if (!m_loading)
        return;
    // Cleared before updatePages(), which then takes its renderPage() branch, and the footer gets
    // the real number of pages instead of -1.
    m_loading = false;
    m_layout->finish();
    updatePages();
}

// The pages that can be shown now. The page is painted again when it first
// becomes final and once the reading ends (its footer names the number of
// pages); in between only the navigation follows the pages laid out.
void PreviewWindow::updatePages()
{
    const int ready = m_layout->readyPages();
    // At least 1 even with no page ready, so that setPage() has a valid range of 0 to m_pages - 1.
    m_pages = qMax(1, ready);
    if (!m_loading || (ready > 0 && !m_shown))
        renderPage();
    else
        updateNavigation();
}

bool PreviewWindow::hasFirstPage() const { return !m_loading || m_layout->readyPages() > 0; }

void PreviewWindow::closeEvent(QCloseEvent *e)
{
    // The rows are still being read into it: it closes once they are in.
    if (m_loading) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

PreviewWindow::PreviewWindow(Document &&doc, bool loading, QWidget *parent)
    : QWidget(parent, Qt::Window), m_doc(std::move(doc)), m_loading(loading)
{
    // Built on the member, not on the parameter, which has been moved from: the layout keeps a
    // reference to the document. m_doc is declared before m_layout and so outlives it.
    m_layout = std::make_unique<PageLayout>(m_doc);
    m_layout->add(int(m_doc.rows.size()));
    if (!m_loading)
        m_layout->finish();
    setObjectName(QStringLiteral("reportPreview"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(m_doc.title.isEmpty() ? m_doc.def.name : QStringLiteral("%1 - %2").arg(m_doc.def.name, m_doc.title));
    m_pages = qMax(1, m_layout->readyPages());

    auto button = [this](const QString &text, const QString &tip) {
        auto *b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        return b;
    };
    m_first = button(QStringLiteral("|<"), QStringLiteral("First page"));
    m_prev = button(QStringLiteral("<"), QStringLiteral("Previous page"));
    m_next = button(QStringLiteral(">"), QStringLiteral("Next page"));
    m_last = button(QStringLiteral(">|"), QStringLiteral("Last page"));
    m_pageLabel = new QLabel(this);
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("zoom"));
    for (int z : {50, 75, 100, 125, 150, 200})
        m_zoomBox->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    // The 0.0 is a marker, not a zoom: zoomChosen() works out the real value from the window's
    // width.
    m_zoomBox->addItem(QStringLiteral("Page width"), 0.0);
    // Index 2 is 100%, the same as m_zoom's initial 1.0. It is set before the signal is connected,
    // so zoomChosen() does not run while the window is still being built.
    m_zoomBox->setCurrentIndex(2);
    auto *print = new QPushButton(QStringLiteral("&Print..."), this);
    print->setObjectName(QStringLiteral("print"));
    auto *pdf = new QPushButton(QStringLiteral("Save as P&DF..."), this);
    pdf->setObjectName(QStringLiteral("savePdf"));
    m_print = print;
    m_pdf = pdf;
    auto *close = new QPushButton(QStringLiteral("&Close"), this);

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_first);
    bar->addWidget(m_prev);
    bar->addWidget(m_pageLabel);
    bar->addWidget(m_next);
    bar->addWidget(m_last);
    bar->addSpacing(16);
    bar->addWidget(new QLabel(QStringLiteral("Zoom:"), this));
    bar->addWidget(m_zoomBox);
    bar->addStretch();
    bar->addWidget(print);
    bar->addWidget(pdf);
    bar->addWidget(close);

    // Reads the page, zoom and loading state at the time of painting, so a change to them needs
    // only an update() of the view, not a new function.
    m_view = new PageView([this](QPainter &p) {
        const double scale = screenScale(m_zoom);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(scale, scale);
        paintLaidPage(m_doc, *m_layout, m_page, m_loading ? -1 : m_pages, p);
    });
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->addLayout(bar);
    lay->addWidget(m_scroll, 1);

    connect(m_first, &QToolButton::clicked, this, [this] { setPage(0); });
    connect(m_prev, &QToolButton::clicked, this, [this] { setPage(m_page - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { setPage(m_page + 1); });
    connect(m_last, &QToolButton::clicked, this, [this] { setPage(m_pages - 1); });
    connect(m_zoomBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &PreviewWindow::zoomChosen);
    connect(print, &QPushButton::clicked, this, &PreviewWindow::printReport);
    connect(pdf, &QPushButton::clicked, this, &PreviewWindow::saveAsPdf);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    resize(900, 700);
    previews().append(this);
    renderPage();
}

void PreviewWindow::setPage(int page)
{
    // Out-of-range pages are clamped, so the buttons and keys can pass m_page - 1 or m_page + 1
    // unchecked; at either end the result equals m_page and nothing is repainted.
    const int p = qBound(0, page, m_pages - 1);
    if (p == m_page)
        return;
    m_page = p;
    renderPage();
}

void PreviewWindow::setZoom(double zoom)
{
    // The limits hold for the page width choice too. The zoom box is not changed to match a zoom
    // set from here.
    m_zoom = qBound(0.2, zoom, 4.0);
    renderPage();
}

void PreviewWindow::zoomChosen(int index)
{
    double z = m_zoomBox->itemData(index).toDouble();
    if (z <= 0) { // page width
        const double avail = m_scroll->viewport()->width() - 24;
        // The zoom at which the page fills the viewport less 24 pixels. A4 upright is 595 points,
        // about 793 pixels at zoom 1; a viewport of 874 pixels leaves 850, so the zoom is about
        // 1.07. It is worked out when chosen, not again when the window is resized.
        z = avail / (pageSizePoints(m_doc).width() * screenScale(1.0));
    }
    setZoom(z);
}

void PreviewWindow::renderPage()
{
    const QSizeF pts = pageSizePoints(m_doc);
    const double scale = screenScale(m_zoom);
    static_cast<PageView *>(m_view)->setPageSize(QSize(int(pts.width() * scale), int(pts.height() * scale)));
    // While loading, this stays false until a page is final; once true, further batches of rows
    // only update the navigation and don't repaint the page.
    m_shown = !m_loading || m_layout->readyPages() > 0;
    updateNavigation();
}

void PreviewWindow::updateNavigation()
{
    // During the reading the second number is the count of final pages so far (at least 1) and
    // grows with the rows.
    m_pageLabel->setText(m_loading ? QStringLiteral("Page %1 of %2 (reading)").arg(m_page + 1).arg(m_pages)
                                   : QStringLiteral("Page %1 of %2").arg(m_page + 1).arg(m_pages));
    m_print->setEnabled(!m_loading);
    m_pdf->setEnabled(!m_loading);
    m_first->setEnabled(m_page > 0);
    m_prev->setEnabled(m_page > 0);
    m_next->setEnabled(m_page < m_pages - 1);
    m_last->setEnabled(m_page < m_pages - 1);
}

void PreviewWindow::printReport()
{
    if (m_loading)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(m_doc.def.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(m_doc.title.isEmpty() ? m_doc.def.name : m_doc.title);
    printer.setFromTo(1, m_pages);
    printer.setFullPage(true); // the pages carry their own margins
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, m_pages);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Pages count from 0 here, and a negative last page means up to the end. The dialog counts
    // from 1: its pages 2 to 4 become from 1, to 3.
    int from = 0, to = -1;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage() - 1;
        to = printer.toPage() - 1;
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        from = to = m_page;
    }
    // Printing to a file writes it as Save as PDF does: a new file beside
    // the name chosen, in a folder no other account may write, renamed
    // over it (a link under the name is replaced, never followed).
    if (const QString file = printer.outputFileName(); !file.isEmpty()) {
        QString error;
        if (!printing::replaceFile(
                file, QStringLiteral("print file"),
                [&](QIODevice &out) { return writePdf(m_doc, out, printer.pageLayout(), printer.resolution(), from, to); },
                &error))
            ui::msg(error, QStringLiteral("ERROR"), ui::Icon::Exclamation);
        return;
    }
    QPainter p;
    if (!p.begin(&printer)) {
        ui::msg(QStringLiteral("The printer could not be started."), QStringLiteral("ERROR"), ui::Icon::Exclamation);
        return;
    }
    // Lays the document out again and limits the range to the pages there are.
    paintAllPages(m_doc, printer, p, from, to);
    p.end();
}

void PreviewWindow::saveAsPdf()
{
    if (m_loading)
        return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Only a suggestion, made from the report's name; the dialog returns an empty path when
    // cancelled.
    const QString suggested = QDir(folder).filePath(m_doc.def.name + QStringLiteral(".pdf"));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save as PDF"), suggested, QStringLiteral("PDF files (*.pdf)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!renderPdf(m_doc, path, &error))
        ui::msg(error, QStringLiteral("ERROR"), ui::Icon::Exclamation);
}

void PreviewWindow::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_PageDown:
        setPage(m_page + 1);
        return;
    case Qt::Key_PageUp:
        setPage(m_page - 1);
        return;
    case Qt::Key_Home:
        if (e->modifiers() & Qt::ControlModifier) {
            setPage(0);
            return;
        }
        // Home and End without Ctrl are not handled here and go on to the base class.
        break;
    case Qt::Key_End:
        if (e->modifiers() & Qt::ControlModifier) {
            setPage(m_pages - 1);
            return;
        }
        break;
    case Qt::Key_Escape:
        // Goes through closeEvent(), so Escape too has no effect while rows are being read.
        close();
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(e);
}

// The window holds its own copy of the document and deletes itself when closed, so no pointer to
// it is kept here.
void showPreview(const Document &doc, bool maximised) { presentPreview(new PreviewWindow(doc), maximised); }

void presentPreview(PreviewWindow *w, bool maximised)
{
    if (maximised)
        w->showMaximized();
    else
        w->show();
    w->raise();
    w->activateWindow();
}

} // namespace report
