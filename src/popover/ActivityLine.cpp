#include "popover/ActivityLine.h"

#include "popover/LineLimitedLabel.h"
#include "popover/PopoverStyle.h"
#include "popover/YieldingRowLayout.h"
#include "widgets/ActivityKindStyle.h"
#include "widgets/ElidedLabel.h"
#include "widgets/PathText.h"
#include "widgets/Theme.h"

#include <QBoxLayout>
#include <QLabel>

namespace tt {

namespace {
constexpr qreal feedFontSize = 11;
constexpr int kindColumnWidth = 56;
} // namespace

QString ActivityLine::mainTextOf(const ActivityEvent &event)
{
    if (event.kind == ActivityEvent::Kind::trip)
        return event.detail.value_or(event.file);
    return event.agent;
}

ActivityLine::ActivityLine(const ActivityEvent &event, QWidget *parent) : QWidget(parent), m_event(event)
{
    build();
}

void ActivityLine::setEvent(const ActivityEvent &event)
{
    if (event == m_event)
        return;
    m_event = event;
    // Events never change under one id; a changed one is simply laid out again.
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    delete layout();
    build();
}

void ActivityLine::build()
{
    const Theme &theme = Theme::current();
    const QFont font = theme.font(feedFontSize, FontDesign::monospaced);
    const QFont bold = theme.font(feedFontSize, FontDesign::monospaced, QFont::Bold);

    auto *row = new YieldingRowLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    auto *time = new QLabel(activityTimeText(m_event.at), this);
    time->setObjectName(QStringLiteral("time"));
    time->setFont(font);
    setTextColor(time, ColorRole::tertiaryLabel);
    row->addWidget(time, 0, Qt::AlignTop);

    auto *kind = new QLabel(activityKindLabel(m_event.kind), this);
    kind->setObjectName(QStringLiteral("kind"));
    kind->setFont(bold);
    kind->setFixedWidth(kindColumnWidth);
    setTextColor(kind, activityKindColor(m_event.kind));
    row->addWidget(kind, 0, Qt::AlignTop);

    const QString main = mainTextOf(m_event);
    ElidedLabel *agent = nullptr;
    if (m_event.kind == ActivityEvent::Kind::trip) {
        auto *text = new LineLimitedLabel(main, 3, Qt::ElideRight, this);
        text->setObjectName(QStringLiteral("main"));
        text->setFont(font);
        text->setColor(ColorRole::label);
        row->addWidget(text, 1, Qt::AlignTop);
    } else {
        agent = new ElidedLabel(main, Qt::ElideRight, this);
        agent->setObjectName(QStringLiteral("main"));
        agent->setFont(font);
        agent->setColor(ColorRole::label);
        row->addWidget(agent, 0, Qt::AlignTop);
        // A long agent id gives way to the file name.
        row->setYielding(agent);
    }

    if (activityNamesFile(m_event.kind)) {
        auto *file = new ElidedLabel(lastPathComponent(m_event.file), Qt::ElideRight, this);
        file->setObjectName(QStringLiteral("file"));
        file->setFont(font);
        file->setColor(ColorRole::secondaryLabel);
        row->addWidget(file, 1, Qt::AlignTop);
        // ... but a short one stays whole beside a long name, and two long ones share the line.
        row->setYielding(agent, file);
    } else if (m_event.kind != ActivityEvent::Kind::trip) {
        row->addStretch(1);
    }
}

QString ActivityLine::timeText() const
{
    auto *label = findChild<QLabel *>(QStringLiteral("time"));
    return label ? label->text() : QString();
}

QString ActivityLine::kindText() const
{
    auto *label = findChild<QLabel *>(QStringLiteral("kind"));
    return label ? label->text() : QString();
}

QString ActivityLine::mainText() const
{
    if (auto *limited = findChild<LineLimitedLabel *>(QStringLiteral("main")))
        return limited->text();
    if (auto *elided = findChild<ElidedLabel *>(QStringLiteral("main")))
        return elided->text();
    return QString();
}

QString ActivityLine::fileText() const
{
    auto *label = findChild<ElidedLabel *>(QStringLiteral("file"));
    return label ? label->text() : QString();
}

} // namespace tt
