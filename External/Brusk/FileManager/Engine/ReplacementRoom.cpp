/*
 * Replays a request's downloads in order against a running count of free blocks. Replaced files
 * count up front unless planned beside. Fits reads the marks set so far, so an answer of
 * FitsBeside holds only until the next Add or PlanBeside.
 */
#include "External/Brusk/FileManager/Engine/ReplacementRoom.h"

namespace Brusk::FileManager
{
CReplacementRoom::CReplacementRoom(uint64_t room, bool eraseSupported) : m_room(room), m_eraseSupported(eraseSupported)
{
}

size_t CReplacementRoom::Add(uint64_t blocks, uint64_t replaced)
{
    m_downloads.push_back({blocks, replaced, false});
    return m_downloads.size() - 1;
}

bool CReplacementRoom::FitsBeside(size_t index) const
{
    return index < m_downloads.size() && m_downloads[index].replaced > 0 && Fits(index);
}

void CReplacementRoom::PlanBeside(size_t index)
{
    m_downloads[index].beside = true;
}

uint64_t CReplacementRoom::Required() const
{
    uint64_t required = 0;
    for (SDownload const& d : m_downloads)
        required += d.blocks;
    return required;
}

uint64_t CReplacementRoom::Freed() const
{
    uint64_t freed = 0;
    for (SDownload const& d : m_downloads)
        if (!d.beside || !m_eraseSupported)
            freed += d.replaced;
    return freed;
}

bool CReplacementRoom::Fits(size_t besideToo) const
{
    uint64_t available = m_room;
    for (size_t i = 0; i < m_downloads.size(); ++i)
        if (!m_downloads[i].beside && i != besideToo)
            available += m_downloads[i].replaced;
    // With room 5, no erase and a 4-block download replacing 3 blocks, beside fits: 5 - 4 leaves
    // 1, then the 3 freed make 4.
    for (size_t i = 0; i < m_downloads.size(); ++i)
    {
        SDownload const& d = m_downloads[i];
        // Compared first, since the unsigned subtraction would wrap.
        if (available < d.blocks)
            return false;
        available -= d.blocks;
        if ((d.beside || i == besideToo) && !m_eraseSupported)
            available += d.replaced;
    }
    return true;
}
}  // namespace Brusk::FileManager
