#pragma once
// A report page as the preview paints it, kept as the texts drawn.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStringList>
#include <QTransform>
#include <climits>

#include "report/report.h"

namespace pagetext {

// A text drawn: where its baseline starts on the page and its font's size.
struct Drawn {
    QString text;
    QPointF at;
    int pixels;
};

class TextRecorder : public QPaintEngine {
public:
    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        texts << item.text();
        drawn << Drawn{item.text(), m_transform.map(p), item.font().pixelSize()};
    }
    Type type() const override { return QPaintEngine::User; }
    QStringList texts;
    QList<Drawn> drawn;

private:
    QTransform m_transform;
};

class RecordingPage : public QPaintDevice {
public:
    explicit RecordingPage(QSize size) : m_size(size) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QStringList texts() const { return m_engine.texts; }
    QList<Drawn> drawn() const { return m_engine.drawn; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QSize m_size;
    mutable TextRecorder m_engine;
};

// The texts of a page (0-based) of a document, previewed at 100 %.
inline QStringList previewedTexts(const report::Document &doc, int page = 0)
{
    const double scale = 96.0 / 72.0;
    const QSizeF pts = report::pageSizePoints(doc);
    RecordingPage device(QSize(int(pts.width() * scale), int(pts.height() * scale)));
    {
        QPainter p(&device);
        p.scale(scale, scale);
        report::paintPage(doc, page, p);
    }
    return device.texts();
}

// The texts of a page (0-based) of a document where they are drawn, in points.
inline QList<Drawn> drawnTexts(const report::Document &doc, int page = 0)
{
    const QSizeF pts = report::pageSizePoints(doc);
    RecordingPage device(pts.toSize());
    {
        QPainter p(&device);
        report::paintPage(doc, page, p);
    }
    return device.drawn();
}

// The texts of every page of a document as the preview paints it at 100 %.
inline QList<QStringList> previewedPages(const report::Document &doc)
{
    QList<QStringList> out;
    for (int i = 0; i < report::pageCount(doc); ++i)
        out << previewedTexts(doc, i);
    return out;
}

// A text drawn cut short.
inline bool isCut(const QString &text) { return text.contains(QChar(0x2026)); }

// A name stands whole among the texts drawn: a name too long for its place
// goes on to further lines, drawn one after the other, broken at a blank or
// inside a word; taken together, in the order drawn and without the blanks,
// they hold the whole name (letters in any case).
inline bool showsWhole(const QStringList &texts, const QString &name)
{
    auto squeezed = [](QString s) {
        s.remove(QLatin1Char(' '));
        return s;
    };
    return squeezed(texts.join(QString())).contains(squeezed(name), Qt::CaseInsensitive);
}

// The first page of a report file of the application folder, previewed over
// the rows as they stand. *fault tells what went wrong: the file or its rows
// could not be read, a column heading is not on the page, or a text (a
// heading, label, total or row) is cut short.
inline QStringList previewedFile(const QString &file, QString *fault)
{
    QString error;
    const auto def = report::loadDefinition(report::reportPath(file), &error);
    const auto doc = def ? report::buildDocument(*def, QString(), {}, &error) : std::nullopt;
    if (!doc) {
        *fault = error;
        return {};
    }
    const QStringList texts = previewedTexts(*doc);
    fault->clear();
    for (const auto &c : def->columns)
        if (!texts.contains(c.heading))
            *fault = QStringLiteral("no heading ") + c.heading;
    for (const QString &t : texts)
        if (isCut(t))
            *fault = QStringLiteral("cut short: ") + t;
    if (!fault->isEmpty())
        *fault += QStringLiteral(" | ") + texts.join(QStringLiteral(" | "));
    return texts;
}

} // namespace pagetext
