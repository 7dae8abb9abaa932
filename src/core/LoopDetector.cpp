#include "core/LoopDetector.h"

#include "core/Localization.h"

#include <algorithm>
#include <cmath>

namespace tt {

namespace {

constexpr qint64 minuteMs = 60'000;
constexpr std::size_t maxSamples = 40;

QString lastComponent(const QString &path)
{
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    return parts.isEmpty() ? path : parts.last();
}

template <typename Vector, typename Predicate> void keepIf(Vector &items, Predicate keep)
{
    items.erase(std::remove_if(items.begin(), items.end(), [&](const auto &item) { return !keep(item); }), items.end());
}

} // namespace

QString LoopDetector::Verdict::kindName(Kind kind)
{
    switch (kind) {
    case Kind::oscillation: return QStringLiteral("oscillation");
    case Kind::tugOfWar: return QStringLiteral("tugOfWar");
    case Kind::stall: return QStringLiteral("stall");
    case Kind::rate: return QStringLiteral("rate");
    }
    return {};
}

QString LoopDetector::Verdict::localized() const
{
    switch (kind) {
    case Kind::oscillation: return Ln("Edit loop on %@: it went back to an earlier version %n times", count, file);
    case Kind::tugOfWar:
        return Ln("Tug-of-war on %@: %@ keep reverting each other (%n reverts)", count, file,
                  agents.join(QStringLiteral(" & ")));
    case Kind::stall: return Ln("No progress on %@: %n edit attempts in a row left it unchanged", count, file);
    case Kind::rate: return Ln("Runaway edits on %@: %n edit requests in 60s", count, file);
    }
    return reason;
}

bool LoopDetector::inWindow(qint64 atMs, qint64 nowMs) const
{
    return double(nowMs - atMs) < window * 1000.0;
}

bool LoopDetector::inLastMinute(qint64 atMs, qint64 nowMs)
{
    return nowMs - atMs < minuteMs;
}

std::optional<LoopDetector::Verdict> LoopDetector::noteRequest(const QString &path, const QDateTime &now)
{
    const qint64 nowMs = now.toMSecsSinceEpoch();
    History &history = m_paths[path];
    keepIf(history.requests, [&](qint64 at) { return inLastMinute(at, nowMs); });
    history.requests.push_back(nowMs);
    schedulePrune(path, history);

    const auto count = int(history.requests.size());
    if (count <= rateLimit)
        return std::nullopt;
    const QString file = lastComponent(path);
    return Verdict{Verdict::Kind::rate,
                   QStringLiteral("Runaway edits on %1: %2 edit requests in 60s").arg(file, QString::number(count)),
                   file,
                   count,
                   {}};
}

std::optional<LoopDetector::Verdict> LoopDetector::noteState(const QString &path, const QString &hash,
                                                             const QString &agent, const QDateTime &now)
{
    const qint64 nowMs = now.toMSecsSinceEpoch();
    History &stored = m_paths[path];
    std::vector<Sample> history = stored.samples;
    keepIf(history, [&](const Sample &sample) { return inWindow(sample.atMs, nowMs); });

    std::optional<Verdict> verdict;
    const QString file = lastComponent(path);
    if (!history.empty() && history.back().hash == hash) {
        const int run = stored.stalls.value_or(1) + 1;
        stored.stalls = run;
        if (run >= stallLimit) {
            verdict = Verdict{Verdict::Kind::stall,
                              QStringLiteral("No progress on %1: %2 edit attempts in a row left it unchanged")
                                  .arg(file, QString::number(run)),
                              file,
                              run,
                              {}};
        }
    } else {
        stored.stalls = 1;
        // An earlier version is any sample but the immediately preceding state.
        std::optional<std::size_t> earlier;
        for (std::size_t i = history.size() >= 2 ? history.size() - 1 : 0; i-- > 0;) {
            if (history[i].hash == hash) {
                earlier = i;
                break;
            }
        }
        if (earlier) {
            const qint64 since = history[*earlier].atMs;
            QStringList agents;
            auto first = std::find_if(history.begin(), history.end(), [&](const Sample &s) { return s.atMs >= since; });
            for (auto it = first; it != history.end(); ++it)
                agents << it->agent;
            agents << agent;
            agents.sort();
            agents.removeDuplicates();

            keepIf(stored.revisits, [&](const Revisit &revisit) { return inWindow(revisit.atMs, nowMs); });
            stored.revisits.push_back(Revisit{nowMs, agents});

            const auto revisits = int(stored.revisits.size());
            if (revisits >= revisitLimit) {
                QStringList everyone;
                for (const Revisit &revisit : stored.revisits)
                    everyone << revisit.agents;
                everyone.sort();
                everyone.removeDuplicates();
                if (everyone.size() <= 1) {
                    verdict = Verdict{Verdict::Kind::oscillation,
                                      QStringLiteral("Edit loop on %1: it went back to an earlier version %2 times")
                                          .arg(file, QString::number(revisits)),
                                      file,
                                      revisits,
                                      {}};
                } else {
                    verdict = Verdict{Verdict::Kind::tugOfWar,
                                      QStringLiteral("Tug-of-war on %1: %2 keep reverting each other (%3 reverts)")
                                          .arg(file, everyone.join(QStringLiteral(" and ")), QString::number(revisits)),
                                      file, revisits, everyone};
                }
            }
        }
    }

    history.push_back(Sample{hash, nowMs, agent});
    if (history.size() > maxSamples)
        history.erase(history.begin(), history.end() - qsizetype(maxSamples));
    stored.samples = std::move(history);
    schedulePrune(path, stored);
    return verdict;
}

void LoopDetector::schedulePrune(const QString &path, History &history)
{
    const auto windowMs = qint64(std::ceil(window * 1000.0));
    std::optional<qint64> due;
    const auto consider = [&](qint64 at) {
        if (!due || at < *due)
            due = at;
    };
    for (const Sample &sample : history.samples)
        consider(sample.atMs + windowMs);
    for (const Revisit &revisit : history.revisits)
        consider(revisit.atMs + windowMs);
    for (qint64 at : history.requests)
        consider(at + minuteMs);
    if (!due)
        return;
    // An earlier entry already queued will re-schedule the path when it comes due.
    if (history.pruneDueMs != 0 && history.pruneDueMs <= *due)
        return;
    history.pruneDueMs = *due;
    m_dueQueue.emplace(*due, path);
}

void LoopDetector::prunePath(History &history, qint64 nowMs)
{
    keepIf(history.samples, [&](const Sample &sample) { return inWindow(sample.atMs, nowMs); });
    keepIf(history.revisits, [&](const Revisit &revisit) { return inWindow(revisit.atMs, nowMs); });
    keepIf(history.requests, [&](qint64 at) { return inLastMinute(at, nowMs); });
    if (history.samples.empty())
        history.stalls.reset();
}

bool LoopDetector::isBare(const History &history)
{
    return history.samples.empty() && history.revisits.empty() && history.requests.empty() && !history.stalls;
}

void LoopDetector::prune(const QDateTime &now)
{
    const qint64 nowMs = now.toMSecsSinceEpoch();
    while (!m_dueQueue.empty() && m_dueQueue.top().first <= nowMs) {
        const auto [due, path] = m_dueQueue.top();
        m_dueQueue.pop();
        auto it = m_paths.find(path);
        if (it == m_paths.end() || it->pruneDueMs != due)
            continue; // superseded by a later schedule or already gone
        it->pruneDueMs = 0;
        prunePath(*it, nowMs);
        if (isBare(*it))
            m_paths.erase(it);
        else
            schedulePrune(path, *it);
    }
}

void LoopDetector::clearHistories()
{
    m_paths.clear();
    m_dueQueue = {};
}

int LoopDetector::sampleCount(const QString &path) const
{
    auto it = m_paths.constFind(path);
    return it == m_paths.cend() ? 0 : int(it->samples.size());
}

int LoopDetector::revisitCount(const QString &path) const
{
    auto it = m_paths.constFind(path);
    return it == m_paths.cend() ? 0 : int(it->revisits.size());
}

int LoopDetector::requestCount(const QString &path) const
{
    auto it = m_paths.constFind(path);
    return it == m_paths.cend() ? 0 : int(it->requests.size());
}

std::optional<int> LoopDetector::stallRun(const QString &path) const
{
    auto it = m_paths.constFind(path);
    return it == m_paths.cend() ? std::nullopt : it->stalls;
}

} // namespace tt
