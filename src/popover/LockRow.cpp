#include "popover/LockRow.h"

#include "core/Localization.h"
#include "core/Paths.h"
#include "popover/PopoverStyle.h"
#include "popover/SymbolView.h"
#include "popover/ThinProgressBar.h"
#include "popover/YieldingRowLayout.h"
#include "widgets/AgentBadge.h"
#include "widgets/ElidedLabel.h"
#include "widgets/PathText.h"

#include <QBoxLayout>
#include <QLabel>

#include <cmath>

namespace tt {

double LockRow::remainingSeconds(const FileLock &lock, const QDateTime &now)
{
    return std::max(0.0, double(now.msecsTo(lock.expiresAt)) / 1000.0);
}

double LockRow::totalSeconds(const FileLock &lock)
{
    return std::max(1.0, double(lock.acquiredAt.msecsTo(lock.expiresAt)) / 1000.0);
}

LockRow::LockRow(const FileLock &lock, const QDateTime &now, QWidget *parent)
    : RoundedPanel({}, parent), m_lock(lock), m_now(now)
{
    const Theme &theme = Theme::current();
    auto *row = new YieldingRowLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(new SymbolView(QStringLiteral("lock.fill"), ColorRole::blue, QSize(18, 18), 15, this));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_file = new ElidedLabel(QString(), Qt::ElideRight, this);
    m_file->setFont(theme.font(TextStyle::callout, FontDesign::monospaced, QFont::Medium));
    m_folder = new ElidedLabel(QString(), Qt::ElideLeft, this);
    m_folder->setFont(theme.font(TextStyle::caption2, FontDesign::monospaced));
    m_folder->setColor(ColorRole::secondaryLabel);
    // The folder is cut at its head to whatever width the file name leaves: it asks for none.
    m_folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_bar = new ThinProgressBar(ColorRole::blue, this);
    texts->addWidget(m_file);
    texts->addWidget(m_folder);
    texts->addWidget(m_bar);
    row->addLayout(texts, 1);
    row->addSpacing(4);

    // The holder gives way to the file name: a hook's agent id (agent:3f2a9c1b:<uuid>) is long.
    auto *holder = new QWidget(this);
    auto *trailing = new QVBoxLayout(holder);
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(3);
    m_agent = new AgentBadge(lock.agent, ColorRole::blue, holder);
    m_release = styledLabel(QString(), TextStyle::caption2, ColorRole::secondaryLabel, FontDesign::monospaced);
    m_release->setParent(holder);
    trailing->addWidget(m_agent, 0, Qt::AlignRight);
    trailing->addWidget(m_release, 0, Qt::AlignRight);
    row->addWidget(holder);
    row->setYielding(holder);
    showLock();
}

void LockRow::setLock(const FileLock &lock)
{
    if (lock == m_lock)
        return;
    m_lock = lock;
    showLock();
}

void LockRow::setNow(const QDateTime &now)
{
    if (now == m_now)
        return;
    m_now = now;
    showTime();
}

void LockRow::showLock()
{
    m_file->setText(lastPathComponent(m_lock.path));
    m_folder->setText(displayPath(parentPath(m_lock.path)));
    m_agent->setAgent(m_lock.agent);
    showTime();
}

void LockRow::showTime()
{
    const double remaining = remainingSeconds(m_lock, m_now);
    m_bar->setFraction(remaining / totalSeconds(m_lock));
    m_release->setText(L("auto-release %@ s", QString::number(qint64(std::ceil(remaining)))));
}

QString LockRow::fileText() const
{
    return m_file->text();
}

QString LockRow::folderText() const
{
    return m_folder->text();
}

QString LockRow::agentText() const
{
    return m_agent->agent();
}

QString LockRow::releaseText() const
{
    return m_release->text();
}

double LockRow::barFraction() const
{
    return m_bar->fraction();
}

} // namespace tt
