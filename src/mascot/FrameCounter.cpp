/*
 * Counts first, then wraps or names: from 0, step gives sz3.bmp.
 */
#include "FrameCounter.h"

namespace mascot {

QString FrameCounter::step()
{
    ++m_value;
    if (m_value >= Cycle) {
        m_value = 0;
        return {};
    }
    return QStringLiteral("sz%1.bmp").arg(m_value + 2);
}

} // namespace mascot
