#include "popover/ActivityFeed.h"

#include "core/Localization.h"
#include "popover/ActivityLine.h"
#include "popover/PopoverButton.h"
#include "popover/PopoverStyle.h"
#include "popover/ViewRefresh.h"
#include "server/AppModel.h"
#include "widgets/Clipboard.h"
#include "widgets/FlashFlag.h"
#include "widgets/RoundedPanel.h"

#include <QBoxLayout>
#include <QLabel>

namespace tt {

ActivityFeed::ActivityFeed(AppModel &model, int limit, QWidget *parent)
    : QWidget(parent), m_model(model), m_limit(limit), m_copied(new FlashFlag(model.clock(), 1.5, this)),
      m_box(new RoundedPanel({8, ColorRole::textBackground, 0.7, ColorRole::quaternaryLabel, 1.0}, this)),
      m_column(new RowColumn(3, m_box)), m_lines(m_column)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 4, 0, 0);
    header->addWidget(styledLabel(L("LIVE ACTIVITY"), TextStyle::caption2, ColorRole::secondaryLabel,
                                  FontDesign::standard, QFont::DemiBold));
    header->addStretch(1);
    m_copy = new PopoverButton(PopoverButton::Kind::borderless, QString(), this);
    m_copy->setTextStyle(TextStyle::caption2);
    header->addWidget(m_copy);
    column->addLayout(header);
    connect(m_copy, &QAbstractButton::clicked, this, &ActivityFeed::copy);
    connect(m_copied, &FlashFlag::changed, this, &ActivityFeed::showCopyState);

    auto *boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(10, 10, 10, 10);
    boxLayout->setSpacing(0);
    m_waiting = new QLabel(L("$ waiting for agents…"), m_box);
    m_waiting->setFont(Theme::current().font(11, FontDesign::monospaced));
    setTextColor(m_waiting, ColorRole::secondaryLabel);
    boxLayout->addWidget(m_waiting);
    boxLayout->addWidget(m_column);
    column->addWidget(m_box);

    auto *changes = new ViewRefresh(this, [this] { refresh(); });
    connect(&model.activity(), &ActivityLog::eventsChanged, changes, &ViewRefresh::request);
    showCopyState();
    refresh();
}

void ActivityFeed::refresh()
{
    const QList<ActivityEvent> &events = m_model.activity().events();
    const QList<ActivityEvent> shown = events.mid(0, std::max(0, m_limit));
    m_lines.sync(
        shown, [](const ActivityEvent &event) { return event.id; },
        [this](const ActivityEvent &event) { return new ActivityLine(event, m_column); },
        [](ActivityLine &line, const ActivityEvent &event) { line.setEvent(event); });
    m_waiting->setVisible(events.isEmpty());
    m_column->setVisible(!events.isEmpty());
    m_copy->setEnabled(!events.isEmpty());
}

void ActivityFeed::copy()
{
    Clipboard::current().setText(m_model.activity().plainText());
    m_copied->raise();
}

bool ActivityFeed::isCopied() const
{
    return m_copied->isRaised();
}

bool ActivityFeed::showsWaiting() const
{
    return !m_waiting->isHidden();
}

void ActivityFeed::showCopyState()
{
    m_copy->setText(m_copied->isRaised() ? L("Copied") : L("Copy log"));
    m_copy->updateGeometry();
}

} // namespace tt
