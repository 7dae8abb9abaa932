#include "popover/LineLimitedLabel.h"

#include "widgets/TextColor.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace tt {

namespace {
const QString ellipsis = QStringLiteral("\u2026");
}

LineLimitedLabel::LineLimitedLabel(const QString &text, int maxLines, Qt::TextElideMode mode, QWidget *parent)
    : QWidget(parent), m_text(text), m_maxLines(maxLines), m_mode(mode)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LineLimitedLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_cachedWidth = -1;
    updateGeometry();
    update();
}

void LineLimitedLabel::setColor(ColorRole role, qreal opacity)
{
    setTextColor(this, role, opacity);
}

int LineLimitedLabel::lineCount(const QString &text, int width, int *height) const
{
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetrics metrics(font());
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        ++lines;
    }
    layout.endLayout();
    if (height)
        *height = std::max(1, lines) * metrics.lineSpacing();
    return lines;
}

QString LineLimitedLabel::fitted(int width, int *height) const
{
    if (width == m_cachedWidth) {
        if (height)
            *height = m_cachedHeight;
        return m_cachedText;
    }
    int h = 0;
    QString shown = m_text;
    if (m_maxLines > 0 && lineCount(m_text, width, &h) > m_maxLines) {
        // The longest cut that still fits, by bisection on the number of kept characters.
        int low = 0;
        int high = int(m_text.size());
        QString best = ellipsis;
        while (low < high) {
            const int keep = (low + high + 1) / 2;
            QString candidate;
            if (m_mode == Qt::ElideMiddle)
                candidate = m_text.left(keep - keep / 2) + ellipsis + m_text.right(keep / 2);
            else if (m_mode == Qt::ElideLeft)
                candidate = ellipsis + m_text.right(keep);
            else
                candidate = m_text.left(keep) + ellipsis;
            if (lineCount(candidate, width, nullptr) <= m_maxLines) {
                best = candidate;
                low = keep;
            } else {
                high = keep - 1;
            }
        }
        shown = best;
    }
    lineCount(shown, width, &h);
    m_cachedWidth = width;
    m_cachedHeight = h;
    m_cachedText = shown;
    if (height)
        *height = h;
    return shown;
}

QString LineLimitedLabel::shownText() const
{
    return fitted(width());
}

int LineLimitedLabel::heightForWidth(int width) const
{
    int h = 0;
    fitted(width, &h);
    return h;
}

QSize LineLimitedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int natural = std::min(360, int(std::ceil(metrics.horizontalAdvance(m_text))) + 1);
    return {natural, heightForWidth(natural)};
}

QSize LineLimitedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.averageCharWidth() * 4, metrics.lineSpacing()};
}

void LineLimitedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    QTextLayout layout(fitted(width()), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetrics metrics(font());
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width());
        line.setPosition(QPointF(0, y));
        y += metrics.lineSpacing();
    }
    layout.endLayout();
    layout.draw(&painter, QPointF(0, 0));
}

} // namespace tt
