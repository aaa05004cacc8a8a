#pragma once
// A report page as the preview paints it, kept as the texts drawn: a text
// that does not fit its place is drawn cut short, ending in an ellipsis.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStringList>
#include <climits>

#include "report/report.h"

namespace pagetext {

class TextRecorder : public QPaintEngine {
public:
    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &, const QTextItem &item) override { texts << item.text(); }
    Type type() const override { return QPaintEngine::User; }
    QStringList texts;
};

class RecordingPage : public QPaintDevice {
public:
    explicit RecordingPage(QSize size) : m_size(size) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QStringList texts() const { return m_engine.texts; }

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

// A text drawn cut short.
inline bool isCut(const QString &text) { return text.contains(QChar(0x2026)); }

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
