#include "render/DemoChrome.h"

#include "core/Localization.h"
#include "server/AppModel.h"
#include "widgets/PhaseStyle.h"
#include "widgets/Symbol.h"
#include "widgets/Theme.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tt::UIRender {

namespace {

constexpr qreal sidePadding = 12;
constexpr qreal itemSpacing = 14;
constexpr qreal symbolSize = 15;    // the bar's symbols at its 12 px text size
constexpr qreal phaseIconSize = 16; // the status symbol, a little larger than the text
constexpr qreal labelSpacing = 3;   // between the symbol and the count
constexpr qreal labelPaddingX = 6;
constexpr qreal labelPaddingY = 2;
constexpr qreal labelRadius = 4;

const QColor stripColor = QColor::fromRgbF(0.96f, 0.96f, 0.96f);
const QColor captionColor = QColor::fromRgbF(0.11f, 0.12f, 0.15f);

} // namespace

MenuBarStrip::MenuBarStrip(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setFixedHeight(stripHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(Ln("TaviTrelvo, %n agents", m_model.monitor().agents().size()));
}

QSize MenuBarStrip::sizeHint() const
{
    return {DemoChrome::chromeWidth, stripHeight};
}

void MenuBarStrip::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), stripColor);

    const qreal middle = height() / 2.0;
    const QColor secondary = theme.color(ColorRole::secondaryLabel);
    qreal right = width() - sidePadding;

    // From the right end: the clock, the status label, the battery, the network.
    const QFont clockFont = theme.font(12, FontDesign::standard, QFont::Medium);
    const QString clock = L("9:41");
    const qreal clockWidth = QFontMetricsF(clockFont).horizontalAdvance(clock);
    painter.setFont(clockFont);
    painter.setPen(secondary);
    painter.drawText(QRectF(right - clockWidth, 0, clockWidth, height()), Qt::AlignCenter, clock);
    right -= clockWidth + itemSpacing;

    const TrelvoPhase phase = m_model.phase();
    const qsizetype agents = m_model.monitor().agents().size();
    const QFont countFont = theme.font(12);
    const QString count = agents > 0 ? L("%lld", qlonglong(agents)) : QString();
    const qreal countWidth = count.isEmpty() ? 0 : labelSpacing + QFontMetricsF(countFont).horizontalAdvance(count);
    const qreal contentHeight = std::max(phaseIconSize, QFontMetricsF(countFont).height());
    const QRectF label(right - (phaseIconSize + countWidth + 2 * labelPaddingX),
                       middle - contentHeight / 2 - labelPaddingY, phaseIconSize + countWidth + 2 * labelPaddingX,
                       contentHeight + 2 * labelPaddingY);
    QPainterPath pill;
    pill.addRoundedRect(label, labelRadius, labelRadius);
    painter.fillPath(pill, theme.color(ColorRole::label, 0.1));
    const QRectF icon(label.left() + labelPaddingX, middle - phaseIconSize / 2, phaseIconSize, phaseIconSize);
    painter.drawImage(icon, phaseIconImage(phase, int(phaseIconSize), painter.device()->devicePixelRatioF()));
    if (!count.isEmpty()) {
        painter.setFont(countFont);
        painter.setPen(theme.color(ColorRole::label));
        painter.drawText(QRectF(icon.right() + labelSpacing, label.top(), countWidth - labelSpacing, label.height()),
                         Qt::AlignCenter, count);
    }
    right = label.left() - itemSpacing;

    const QRectF battery(right - symbolSize, middle - symbolSize / 2, symbolSize, symbolSize);
    Symbol::paint(painter, battery, QStringLiteral("battery.75percent"), secondary);
    right = battery.left() - itemSpacing;
    const QRectF wifi(right - symbolSize, middle - symbolSize / 2, symbolSize, symbolSize);
    Symbol::paint(painter, wifi, QStringLiteral("wifi"), secondary);
}

DemoChrome::DemoChrome(AppModel &model, const QString &caption, QWidget *parent) : QWidget(parent), m_caption(caption)
{
    setFixedWidth(chromeWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new MenuBarStrip(model, this));

    auto *text = new QLabel(caption, this);
    text->setObjectName(QStringLiteral("caption"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text->setContentsMargins(14, 10, 14, 10);
    text->setFont(Theme::current().font(15, FontDesign::standard, QFont::DemiBold));
    text->setAutoFillBackground(true);
    QPalette palette = text->palette();
    palette.setColor(QPalette::Window, captionColor);
    palette.setColor(QPalette::WindowText, Qt::white);
    text->setPalette(palette);
    // As high as its wrapped lines at the chrome's width: a wrapping label's own size hint is
    // worked out at a narrower guess, two or three lines for one.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    text->setSizePolicy(policy);
    layout->addWidget(text);
}

} // namespace tt::UIRender
