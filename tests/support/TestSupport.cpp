#include "support/TestSupport.h"

#include "ui/Fonts.h"

#include <QDateTime>

qint64 localMoment(int hour, int minute, int second)
{
    return QDateTime(QDate(2026, 12, 15), QTime(hour, minute, second)).toSecsSinceEpoch();
}

WindowFixture::WindowFixture()
    : m_store(std::make_unique<StoreDatabase>(storePath()))
{
    static const bool fontsReady = (installDesignLook(), true);
    Q_UNUSED(fontsReady);
    clock.set(localMoment(12, 0));
    rebuild();
}

WindowFixture::~WindowFixture() = default;

TForm1 &WindowFixture::rebuild()
{
    m_window.reset();
    m_window = std::make_unique<TForm1>(Services{clock, sound, store(), messages});
    return *m_window;
}

void WindowFixture::releaseLatch()
{
    m_window->delayTimer(nullptr);
}
