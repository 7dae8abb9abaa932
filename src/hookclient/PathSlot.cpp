#include "hookclient/PathSlot.h"

#include "hookclient/HookText.h"

namespace tt::hook {

void PathSlot::clear(Budget &budget)
{
    budget.used -= m_bytes;
    m_paths.clear();
    m_bytes = 0;
    m_overflowed = false;
}

void PathSlot::begin(Budget &budget)
{
    charge(budget, sizeof(std::string));
    if (!m_overflowed)
        m_paths.emplace_back();
}

void PathSlot::append(Budget &budget, std::string_view text)
{
    charge(budget, text.size());
    if (!m_overflowed)
        m_paths.back().append(text);
}

void PathSlot::stripLast(Budget &budget)
{
    if (m_overflowed || m_paths.empty())
        return;
    std::string &last = m_paths.back();
    const std::string_view kept = strip(last);
    const std::size_t freed = last.size() - kept.size() + (kept.empty() ? sizeof(std::string) : 0);
    if (kept.empty())
        m_paths.pop_back();
    else
        last = std::string(kept);
    m_bytes -= freed;
    budget.used -= freed;
}

void PathSlot::takeFrom(PathSlot &other)
{
    for (std::string &path : other.m_paths)
        m_paths.push_back(std::move(path));
    m_bytes += other.m_bytes;
    m_overflowed = m_overflowed || other.m_overflowed;
    other.m_paths.clear();
    other.m_bytes = 0;
    other.m_overflowed = false;
}

void PathSlot::charge(Budget &budget, std::size_t bytes)
{
    if (m_overflowed)
        return;
    if (budget.used + bytes > budget.limit) {
        m_overflowed = true;
        return;
    }
    budget.used += bytes;
    m_bytes += bytes;
}

} // namespace tt::hook
