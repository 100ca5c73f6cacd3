/*
 * Loads the desktop settings from the registry-like store and writes them back one value at a
 * time. Reading is tolerant: load starts from the struct's defaults and replaces a field only with
 * a value that passes its check. The setters go through writeInteger or writeString, which wrap
 * the root key and the value in one transaction; clearing a sound deletes its value instead.
 * Checks on the two sides differ, so some values are accepted by a setter and still read as the
 * default.
 */
#include "store/DesktopSettings.h"

#include "store/Registry.h"
#include "store/SqlStatement.h"
#include "store/StoreDatabase.h"
#include "store/StoreError.h"

#include <algorithm>
#include <optional>

namespace {

// "x,y,width,height" with a positive size and coordinates in range; a null
// rectangle otherwise.
QRect parseGeometry(const QString &text)
{
    // "-50,20,300,400" gives a rectangle at x -50, since a position may be negative, while
    // "10,20,0,400" gives a null one for its zero width. A missing or an extra field fails the
    // count.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return {};
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || qAbs(numbers[i]) > DesktopSettingsStore::MaximumCoordinate)
            return {};
    }
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return {};
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

// A stored shortcut: bounded, at most one combination of printable
// characters; anything else reads as `fallback`. The ui layer checks that
// Qt knows the keys.
QString readShortcut(Registry &registry, const QString &name, const QString &fallback)
{
    // The limit passed here applies before the text is read and is four times the character limit,
    // 256 for 64, to leave room for characters of several bytes; the length in characters is
    // checked again below.
    const auto text = registry.readString(StoreLayout::DesktopKey, name, nullptr,
                                          qint64(4) * DesktopSettingsStore::MaximumShortcutLength);
    // An empty text passes these tests and is returned as it is, since it means switched off; only
    // an absent or unusable value gives the fallback. Qt's portable text separates combinations by
    // commas, so refusing the comma leaves one at most, and also refuses a shortcut on the comma
    // key itself.
    if (!text || text->size() > DesktopSettingsStore::MaximumShortcutLength || text->contains(QLatin1Char(','))
        || std::any_of(text->begin(), text->end(), [](QChar c) { return !c.isPrint() || c.isSpace(); }))
        return fallback;
    return *text;
}

// A moment's file as stored: bounded before it is read, a valid path or
// nothing.
QString readSoundPath(Registry &registry, const QString &name)
{
    const auto text = registry.readString(StoreLayout::DesktopKey, name, nullptr,
                                          qint64(4) * DesktopSettingsStore::MaximumSoundPathLength);
    // An empty result makes the moment play the alarm's sound, so a damaged path costs only the
    // custom file.
    return text && DesktopSettingsStore::isValidSoundPath(*text) ? *text : QString();
}

bool readFlag(Registry &registry, const QString &name, bool fallback)
{
    const auto value = registry.readInteger(StoreLayout::DesktopKey, name);
    // Any number other than 0 counts as on.
    return value ? *value != 0 : fallback;
}

} // namespace

const QList<int> &DesktopSettingsStore::warningChoices()
{
    static const QList<int> choices{0, 1, 2, 5, 10};
    return choices;
}

DesktopSettings DesktopSettingsStore::load() const
{
    // Declared outside the try block, so that an error halfway keeps the fields already read and
    // leaves the rest at their defaults.
    DesktopSettings settings;
    try {
        Registry registry(m_database);
        settings.notificationsOn = readFlag(registry, StoreLayout::NotificationsValue, settings.notificationsOn);
        settings.speechOn = readFlag(registry, StoreLayout::SpeechValue, false);
        settings.listOnTop = readFlag(registry, StoreLayout::ListValue, false);
        settings.clickThrough = readFlag(registry, StoreLayout::ClickThroughValue, false);
        settings.colourBlind = readFlag(registry, StoreLayout::ColourBlindValue, false);
        // Bounded before it is read: a geometry is a few dozen characters.
        if (const auto geometry = registry.readString(StoreLayout::DesktopKey, StoreLayout::ListGeometryValue,
                                                      nullptr, 256))
            settings.listGeometry = parseGeometry(*geometry);
        // A value out of range is ignored here, not clamped: a stored 10 loads as 100, whereas
        // writeListOpacity turns 10 into 20 before storing it.
        if (const auto opacity = registry.readInteger(StoreLayout::DesktopKey, StoreLayout::ListOpacityValue);
            opacity && *opacity >= MinimumOpacity && *opacity <= 100)
            settings.listOpacity = *opacity;
        // Only a number the choices offer is taken over; a stored 3 leaves the warning at 0, which
        // is off.
        if (const auto minutes = registry.readInteger(StoreLayout::DesktopKey, StoreLayout::WarningValue);
            minutes && warningChoices().contains(*minutes))
            settings.warningMinutes = *minutes;
        settings.quickEntryShortcut = readShortcut(registry, StoreLayout::QuickEntryShortcutValue,
                                                   DesktopSettings::DefaultQuickEntryShortcut);
        settings.listShortcut = readShortcut(registry, StoreLayout::ListShortcutValue,
                                             DesktopSettings::DefaultListShortcut);
        for (RingBox moment : SoundMoments)
            settings.momentSounds.setFile(moment, readSoundPath(registry, momentSoundValue(moment)));
    } catch (const StoreError &) {
        // A store that cannot be read leaves the defaults; the window reports
        // the store's problems itself.
    }
    return settings;
}

void DesktopSettingsStore::writeNotifications(bool on)
{
    writeInteger(StoreLayout::NotificationsValue, on ? 1 : 0);
}

void DesktopSettingsStore::writeWarningMinutes(int minutes)
{
    // Stored without a check, so the caller has to pass one of warningChoices(): another number is
    // written but not taken over by load.
    writeInteger(StoreLayout::WarningValue, minutes);
}

void DesktopSettingsStore::writeSpeech(bool on)
{
    writeInteger(StoreLayout::SpeechValue, on ? 1 : 0);
}

void DesktopSettingsStore::writeListOnTop(bool on)
{
    writeInteger(StoreLayout::ListValue, on ? 1 : 0);
}

void DesktopSettingsStore::writeClickThrough(bool on)
{
    writeInteger(StoreLayout::ClickThroughValue, on ? 1 : 0);
}

void DesktopSettingsStore::writeColourBlind(bool on)
{
    writeInteger(StoreLayout::ColourBlindValue, on ? 1 : 0);
}

void DesktopSettingsStore::writeListGeometry(const QRect &geometry)
{
    // The order must stay the one parseGeometry reads. A null rectangle is stored as "0,0,0,0",
    // which its size check turns back into a null one.
    writeString(StoreLayout::ListGeometryValue, QStringLiteral("%1,%2,%3,%4")
                                                      .arg(geometry.x())
                                                      .arg(geometry.y())
                                                      .arg(geometry.width())
                                                      .arg(geometry.height()));
}

void DesktopSettingsStore::writeListOpacity(int percent)
{
    writeInteger(StoreLayout::ListOpacityValue, qBound(MinimumOpacity, percent, 100));
}

void DesktopSettingsStore::writeQuickEntryShortcut(const QString &shortcut)
{
    // Cut to the length readShortcut accepts, as a longer text would load as the default. An empty
    // text is stored too and stays distinct from an absent value.
    writeString(StoreLayout::QuickEntryShortcutValue, shortcut.left(MaximumShortcutLength));
}

void DesktopSettingsStore::writeListShortcut(const QString &shortcut)
{
    writeString(StoreLayout::ListShortcutValue, shortcut.left(MaximumShortcutLength));
}

QString DesktopSettingsStore::momentSoundValue(RingBox moment)
{
    // There is no default branch, so a compiler can warn when a new moment lacks a name. The
    // return after the switch covers numbers outside the enumeration; its empty name makes
    // writeMomentSound do nothing.
    switch (moment) {
    case RingBox::None: return {};
    case RingBox::Minimum: return StoreLayout::MinimumSoundValue;
    case RingBox::Average: return StoreLayout::AverageSoundValue;
    case RingBox::Maximum: return StoreLayout::MaximumSoundValue;
    case RingBox::Any: return StoreLayout::FixedEndSoundValue;
    case RingBox::Ahead: return StoreLayout::AheadSoundValue;
    }
    return {};
}

bool DesktopSettingsStore::isValidSoundPath(const QString &path)
{
    // Looks at the text only, not at the disk: "/a.wav" passes whether or not the file exists,
    // "a.wav" does not.
    return !path.isEmpty() && path.size() <= MaximumSoundPathLength && path.startsWith(QLatin1Char('/'))
           && std::none_of(path.begin(), path.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

void DesktopSettingsStore::writeMomentSound(RingBox moment, const QString &path)
{
    const QString name = momentSoundValue(moment);
    if (name.isEmpty())
        return;
    if (!path.isEmpty()) {
        // The path is not checked here; one that isValidSoundPath refuses would be stored and then
        // load as none.
        writeString(name, path);
        return;
    }
    Registry registry(m_database);
    SqlTransaction transaction(m_database);
    // The value is deleted, not emptied, so the store keeps no trace of a cleared sound. This path
    // does not call ensureRoot, as there is nothing to store.
    registry.deleteValue(StoreLayout::DesktopKey, name);
    transaction.commit();
}

void DesktopSettingsStore::writeString(const QString &name, const QString &text)
{
    Registry registry(m_database);
    SqlTransaction transaction(m_database);
    // Runs inside the transaction, so the root key and the value are committed together; an
    // exception before commit() leaves neither.
    StoreLayout::ensureRoot(registry);
    registry.writeString(StoreLayout::DesktopKey, name, text);
    transaction.commit();
}

void DesktopSettingsStore::writeInteger(const QString &name, qint32 value)
{
    Registry registry(m_database);
    SqlTransaction transaction(m_database);
    StoreLayout::ensureRoot(registry);
    registry.writeInteger(StoreLayout::DesktopKey, name, value);
    transaction.commit();
}
