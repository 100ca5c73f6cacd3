/*
 * Assembles a real TForm1 around a fake clock, sound and message box, on a store in a temporary
 * folder, and drives it without waiting for timers. The settings read from the store, and the
 * window is handed the settings and the model, so teardown runs from the window inwards. The model
 * is new at each rebuild, so what a test sees afterwards came through the store.
 */
#include "support/TestSupport.h"

#include "ui/Fonts.h"

#include "ui/alarm/OpenDialog.h"
#include "store/StoreLayout.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>

qint64 localMoment(int hour, int minute, int second)
{
    return QDateTime(QDate(2026, 12, 15), QTime(hour, minute, second)).toSecsSinceEpoch();
}

WindowFixture::WindowFixture()
    : m_store(std::make_unique<StoreDatabase>(storePath())),
      m_settings(std::make_unique<SettingsStore>(*m_store))
{
    // The static initialiser installs the look once per process, however many fixtures are built,
    // and before the first window exists.
    static const bool fontsReady = (installDesignLook(), true);
    Q_UNUSED(fontsReady);
    // Set before the window is built, so its start-up already sees noon: a kill entered now with a
    // 30-minute minimum reaches it at 12:30.
    clock.set(localMoment(12, 0));
    rebuild();
}

WindowFixture::~WindowFixture() = default;

TForm1 &WindowFixture::rebuild()
{
    // The window goes before the model it was given is replaced; otherwise it would outlive that
    // model.
    m_window.reset();
    m_model = std::make_unique<SlotModel>(clock);
    m_window = std::make_unique<TForm1>(Services{clock, sound, *m_model, *m_settings, messages});
    return *m_window;
}

TForm1 &WindowFixture::restart()
{
    m_window.reset();
    m_settings.reset();
    m_store = std::make_unique<StoreDatabase>(storePath());
    m_settings = std::make_unique<SettingsStore>(*m_store);
    return rebuild();
}

void WindowFixture::releaseLatch()
{
    m_window->delayTimer(nullptr);
}

void WindowFixture::tickAt(qint64 moment)
{
    clock.set(moment);
    m_window->Timer1Timer(nullptr);
    m_window->Timer2Timer(nullptr);
}

qint64 WindowFixture::storedKillTime(int slot)
{
    Registry registry(store());
    const QString name = StoreLayout::slotValueName(slot);
    if (!StoreLayout::openValue(registry, StoreLayout::KillTimeKey, name))
        return -1;
    return StoreLayout::fromStoredTime(registry.ReadInteger(name));
}

void WindowFixture::plant(const QString &key, const QString &name, RegType type, const QByteArray &data)
{
    Registry registry(store());
    // A store without the root key gets its schema version first, so the planted value lands in a
    // store that carries one.
    if (!registry.KeyExists(StoreLayout::RootKey)) {
        registry.OpenKey(StoreLayout::RootKey, true);
        registry.WriteInteger(StoreLayout::VersionValue, StoreLayout::SchemaVersion);
    }
    registry.OpenKey(key, true);
    registry.WriteRaw(name, type, data);
}

void WindowFixture::plantInteger(const QString &key, const QString &name, qint32 value)
{
    Registry registry(store());
    registry.OpenKey(key, true);
    registry.WriteInteger(name, value);
}

void WindowFixture::plantString(const QString &key, const QString &name, const QString &text)
{
    Registry registry(store());
    registry.OpenKey(key, true);
    registry.WriteString(name, text);
}

void WindowFixture::setRespawn(int slot, qint32 minutes, bool fixed)
{
    // Starts from the current settings, so fields other than these two keep their values.
    SlotSettings settings = m_model->settings(slot);
    settings.respawnMinutes = minutes;
    settings.fixed = fixed;
    m_model->setSettings(slot, settings);
}

void WindowFixture::armAlarm(bool atMinimum, bool atAverage, bool atMaximum)
{
    m_window->budikbox->setChecked(true);
    m_window->minbox->setChecked(atMinimum);
    m_window->prubox->setChecked(atAverage);
    m_window->maxbox->setChecked(atMaximum);
    releaseLatch();
}

void WindowFixture::chooseSoundFile(const QString &path)
{
    // The lambda holds its own copy of the path, so it can still answer after this call returns.
    m_window->OpenDialog1->setChooser([path](const OpenDialog &) { return std::optional<QString>(path); });
    m_window->cestaClick(nullptr);
}

QString touchFile(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("RIFF");
    return path;
}
