// The desktop settings in the store: what start-up reads from any stored
// state, what the tray menu writes, and a refused write.

#include "store/DesktopSettings.h"
#include "store/Registry.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"
#include "store/StoreError.h"
#include "store/StoreLayout.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

#include <sqlite3.h>

#include <memory>

namespace {

// Builds the four bytes of a DWORD in little-endian order on any host: dword(5) gives 05 00 00 00
// and dword(-5) gives FB FF FF FF. The array may start uninitialized because qToLittleEndian
// overwrites all four bytes.
QByteArray dword(qint32 value)
{
    QByteArray data(4, Qt::Uninitialized);
    qToLittleEndian<qint32>(value, data.data());
    return data;
}

// Bytes of a text value with its closing zero, which has to be appended by hand because
// QByteArray(text) stops before it: sz("5") is the two bytes 35 00.
QByteArray sz(const char *text)
{
    return QByteArray(text) + '\0';
}

// The other settings as they are by default.
DesktopSettings notificationsAndWarning(bool notificationsOn, int warningMinutes)
{
    DesktopSettings settings;
    settings.notificationsOn = notificationsOn;
    settings.warningMinutes = warningMinutes;
    return settings;
}

// SQLite calls this as a commit is about to happen. The argument is whatever pointer was passed
// when the hook was set, here null, so it stays unnamed.
int rejectCommit(void *)
{
    return 1;  // turns the COMMIT into a ROLLBACK
}

// A value planted before start-up.
struct Planted
{
    // Type and data are set independently, so a row can pair them wrongly, such as a Dword with
    // two bytes or a number stored as Sz.
    QString name;
    RegType type;
    QByteArray data;
};
using Values = QList<Planted>;

} // namespace

// Test data columns carry their values through Qt's meta-type system. The macro has to stand at
// global scope, hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Values)
Q_DECLARE_METATYPE(DesktopSettings)

class TestDesktopSettings : public QObject
{
    Q_OBJECT

private:
    // One directory serves the whole run, so the database file in it outlives a single test and
    // init() has to delete it.
    QTemporaryDir m_dir;
    std::unique_ptr<StoreDatabase> m_db;

    // Writes the bytes as given, past the write methods of DesktopSettingsStore, to reach states
    // those methods are not asked to produce. A failed QVERIFY here leaves only this helper: the
    // test is marked as failed, but its caller runs on.
    void plant(const QString &name, RegType type, const QByteArray &data)
    {
        Registry registry(*m_db);
        QVERIFY(StoreLayout::openForWrite(registry, DesktopLayout::Key));
        registry.WriteRaw(name, type, data);
    }

    // Keeps an absent value apart from a stored zero: the first gives nullopt, the second 0.
    // load() cannot show that difference for a flag whose default is off.
    std::optional<qint32> stored(const QString &name)
    {
        Registry registry(*m_db);
        if (!StoreLayout::openValue(registry, DesktopLayout::Key, name))
            return std::nullopt;
        return registry.ReadInteger(name);
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and again before every data row, so no row sees
    // what an earlier one planted. The old file must go before StoreDatabase opens the path; on
    // the first run there is none, and the result of the removal is ignored. checkVersion then
    // runs on the new store before anything is planted.
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(m_dir.filePath(QStringLiteral("registr.sqlite")));
        m_db = std::make_unique<StoreDatabase>(m_dir.filePath(QStringLiteral("registr.sqlite")));
        SettingsStore(*m_db).checkVersion(nullptr);
    }

    // Destroys the database object after every row, even a failed one, so that the next init()
    // does not delete a file still in use, which Windows would refuse.
    void cleanup() { m_db.reset(); }

    void load_data()
    {
        QTest::addColumn<Values>("planted");
        QTest::addColumn<bool>("notificationsOn");
        QTest::addColumn<int>("warningMinutes");

        const QString on = QStringLiteral("oznameni");
        const QString ahead = QStringLiteral("predem");
        QTest::newRow("nothing stored") << Values{} << true << 0;
        QTest::newRow("notifications off") << Values{{on, RegType::Dword, dword(0)}} << false << 0;
        QTest::newRow("both set") << Values{{on, RegType::Dword, dword(1)}, {ahead, RegType::Dword, dword(5)}}
                                  << true << 5;
        QTest::newRow("ten minutes") << Values{{ahead, RegType::Dword, dword(10)}} << true << 10;
        // 3 is a sound positive DWORD, yet it reads as 0, the default: the number has to be one of
        // the choices, and it is not rounded to a near one such as 2 or 5.
        QTest::newRow("minutes not offered") << Values{{ahead, RegType::Dword, dword(3)}} << true << 0;
        QTest::newRow("negative minutes") << Values{{ahead, RegType::Dword, dword(-5)}} << true << 0;
        // If the texts were converted, "0" would switch notifications off and "5" would give five
        // minutes. Expecting true and 0 shows that the stored type decides.
        QTest::newRow("texts instead of numbers")
            << Values{{on, RegType::Sz, sz("0")}, {ahead, RegType::Sz, sz("5")}} << true << 0;
        // The bytes alone would pass as the DWORDs 0 and 2; only the type is wrong, and that is
        // enough for both defaults.
        QTest::newRow("binary data") << Values{{on, RegType::Binary, QByteArray(4, '\0')},
                                               {ahead, RegType::Binary, dword(2)}}
                                     << true << 0;
        // Two zero bytes, half a DWORD. Read leniently they would mean off, so the expected true
        // proves that the length is checked.
        QTest::newRow("short DWORD") << Values{{on, RegType::Dword, QByteArray(2, '\0')}} << true << 0;
        // Values are judged one by one: the bad text falls back to true, while the good 2 beside
        // it is still taken.
        QTest::newRow("one good, one bad")
            << Values{{on, RegType::Sz, sz("x")}, {ahead, RegType::Dword, dword(2)}} << true << 2;
    }

    void load()
    {
        QFETCH(Values, planted);
        QFETCH(bool, notificationsOn);
        QFETCH(int, warningMinutes);
        // Planting comes first because load() is to meet the values as a start-up would, already
        // in the database.
        for (const Planted &value : planted)
            plant(value.name, value.type, value.data);
        const DesktopSettings loaded = DesktopSettingsStore(*m_db).load();
        QCOMPARE(loaded.notificationsOn, notificationsOn);
        QCOMPARE(loaded.warningMinutes, warningMinutes);
    }

    // Each choice of the menu survives a new start; "Vymazat registr"
    // takes them away with everything else.
    void writeReadAndWipe()
    {
        DesktopSettingsStore store(*m_db);
        // Each read goes through a new DesktopSettingsStore, so the number has to come from the
        // database and not from anything `store` might hold. The comparison with 10 minutes
        // further down relies on 10 being the last of the choices.
        for (int minutes : DesktopSettingsStore::warningChoices()) {
            store.writeWarningMinutes(minutes);
            QCOMPARE(DesktopSettingsStore(*m_db).load().warningMinutes, minutes);
        }
        store.writeNotifications(false);
        // Off is written as an explicit 0. Removing the value would not do, since an absent one
        // reads as on.
        QCOMPARE(stored(DesktopLayout::NotificationsValue), std::optional<qint32>(0));
        QCOMPARE(DesktopSettingsStore(*m_db).load(), (notificationsAndWarning(false, 10)));
        store.writeNotifications(true);
        QCOMPARE(stored(DesktopLayout::NotificationsValue), std::optional<qint32>(1));

        SettingsStore(*m_db).wipe();
        QCOMPARE(DesktopSettingsStore(*m_db).load(), DesktopSettings{});
    }

    // Spoken alerts and the list on top: absent means off, a stored
    // geometry and opacity are taken only when they make sense.
    void loadSpeechAndList_data()
    {
        QTest::addColumn<Values>("planted");
        QTest::addColumn<DesktopSettings>("expected");

        const QString speech = QStringLiteral("hlas");
        const QString list = QStringLiteral("seznam");
        const QString through = QStringLiteral("propoustet");
        const QString where = QStringLiteral("seznam_poloha");
        const QString opacity = QStringLiteral("seznam_pruhlednost");
        // The expected result of the "all set" row. Its colour-blind flag keeps the default, as
        // that row plants no value for it.
        DesktopSettings allOn;
        allOn.speechOn = allOn.listOnTop = allOn.clickThrough = true;
        // The stored text lists x, y, width and height in this order. A negative x is legitimate,
        // for instance on a screen to the left of the main one.
        allOn.listGeometry = QRect(-40, 20, 300, 260);
        allOn.listOpacity = 60;
        DesktopSettings geometryOnly;
        geometryOnly.listGeometry = QRect(10, 20, 300, 260);

        QTest::newRow("nothing stored: all off") << Values{} << DesktopSettings{};
        QTest::newRow("all set") << Values{{speech, RegType::Dword, dword(1)}, {list, RegType::Dword, dword(1)},
                                           {through, RegType::Dword, dword(1)},
                                           {where, RegType::Sz, sz("-40,20,300,260")},
                                           {opacity, RegType::Dword, dword(60)}}
                                 << allOn;
        QTest::newRow("switched off") << Values{{speech, RegType::Dword, dword(0)}, {list, RegType::Dword, dword(0)}}
                                      << DesktopSettings{};
        // Both hold a 1 under the wrong type. Were the type ignored, speech and list would come
        // out on.
        QTest::newRow("texts instead of numbers")
            << Values{{speech, RegType::Sz, sz("1")}, {list, RegType::Binary, dword(1)}} << DesktopSettings{};
        // Spaces around the numbers are tolerated, so this reads the same as "10,20,300,260".
        QTest::newRow("geometry with spaces") << Values{{where, RegType::Sz, sz(" 10, 20 ,300,260")}}
                                              << geometryOnly;
        // A width of 0 voids the whole geometry; the usable 10, 20 and 260 are not kept.
        QTest::newRow("geometry of no size") << Values{{where, RegType::Sz, sz("10,20,0,260")}} << DesktopSettings{};
        QTest::newRow("geometry of three numbers") << Values{{where, RegType::Sz, sz("10,20,300")}}
                                                   << DesktopSettings{};
        // 99999999 fits a 32-bit integer, so parsing alone would let it through; it takes a limit
        // on the size to turn it down.
        QTest::newRow("geometry far off") << Values{{where, RegType::Sz, sz("10,20,300,99999999")}}
                                          << DesktopSettings{};
        QTest::newRow("geometry not numbers") << Values{{where, RegType::Sz, sz("a,b,c,d")}} << DesktopSettings{};
        QTest::newRow("geometry as a DWORD") << Values{{where, RegType::Dword, dword(5)}} << DesktopSettings{};
        // 4096 digits without a comma: neither four fields nor a number that fits an integer.
        QTest::newRow("geometry too long")
            << Values{{where, RegType::Sz, QByteArray(4096, '1') + '\0'}} << DesktopSettings{};
        QTest::newRow("opacity too faint") << Values{{opacity, RegType::Dword, dword(5)}} << DesktopSettings{};
        // 101 is just past full opacity. It falls back to the default and is not clamped to 100.
        QTest::newRow("opacity above full") << Values{{opacity, RegType::Dword, dword(101)}} << DesktopSettings{};
        DesktopSettings colourBlind;
        colourBlind.colourBlind = true;
        const QString palette = QStringLiteral("barvoslepe");
        QTest::newRow("colour-blind palette") << Values{{palette, RegType::Dword, dword(1)}} << colourBlind;
        QTest::newRow("colour-blind palette off") << Values{{palette, RegType::Dword, dword(0)}} << DesktopSettings{};
        QTest::newRow("colour-blind palette as a text") << Values{{palette, RegType::Sz, sz("1")}}
                                                        << DesktopSettings{};
    }

    void loadSpeechAndList()
    {
        QFETCH(Values, planted);
        QFETCH(DesktopSettings, expected);
        for (const Planted &value : planted)
            plant(value.name, value.type, value.data);
        // Compares the whole structure, so a row also fails when a planted value disturbs a
        // setting it has nothing to do with.
        QCOMPARE(DesktopSettingsStore(*m_db).load(), expected);
    }

    // What the settings dialog and the list write survives a new start;
    // "Vymazat registr" takes it away.
    void speechAndListWriteAndWipe()
    {
        DesktopSettingsStore store(*m_db);
        store.writeSpeech(true);
        store.writeListOnTop(true);
        store.writeClickThrough(true);
        store.writeListGeometry(QRect(-5, 700, 280, 240));
        store.writeListOpacity(75);
        store.writeColourBlind(true);
        DesktopSettings expected;
        expected.speechOn = expected.listOnTop = expected.clickThrough = expected.colourBlind = true;
        expected.listGeometry = QRect(-5, 700, 280, 240);
        expected.listOpacity = 75;
        QCOMPARE(DesktopSettingsStore(*m_db).load(), expected);
        // load() reads a stored 0 and an absent value alike as off, so the raw value is checked to
        // see that the 0 was really written.
        store.writeClickThrough(false);
        QCOMPARE(stored(DesktopLayout::ClickThroughValue), std::optional<qint32>(0));

        SettingsStore(*m_db).wipe();
        QCOMPARE(DesktopSettingsStore(*m_db).load(), DesktopSettings{});
    }

    // The global shortcuts: absent means the defaults, an empty text is
    // off, anything that cannot be one combination reads as the default.
    void loadShortcuts_data()
    {
        QTest::addColumn<Values>("planted");
        QTest::addColumn<QString>("quickEntry");
        QTest::addColumn<QString>("list");
        // These value names are spelled out, not taken from DesktopLayout, so renaming a stored
        // value makes the rows fail instead of silently losing users' settings.
        const QString entry = QStringLiteral("zkratka_zapis");
        const QString list = QStringLiteral("zkratka_seznam");
        const QString z = QStringLiteral("Ctrl+Alt+Z");
        const QString s = QStringLiteral("Ctrl+Alt+S");
        QTest::newRow("nothing stored: the defaults") << Values{} << z << s;
        QTest::newRow("both changed") << Values{{entry, RegType::Sz, sz("Meta+F9")}, {list, RegType::Sz, sz("Ctrl+F12")}}
                                      << "Meta+F9" << "Ctrl+F12";
        QTest::newRow("both off") << Values{{entry, RegType::Sz, sz("")}, {list, RegType::Sz, sz("")}} << ""
                                  << "";
        // Only the quick entry value is planted; the list shortcut is absent and has to keep its
        // own default.
        QTest::newRow("a DWORD") << Values{{entry, RegType::Dword, dword(1)}} << z << s;
        // Qt's key sequences may hold several combinations separated by commas. A global shortcut
        // is a single one, so the text is refused whole and its first part is not used.
        QTest::newRow("two combinations") << Values{{entry, RegType::Sz, sz("Ctrl+A, Ctrl+B")}} << z << s;
        QTest::newRow("a control character") << Values{{entry, RegType::Sz, sz("Ctrl+\x01")}} << z << s;
        // This time the list shortcut is the bad one, which shows that the check covers both
        // values.
        QTest::newRow("too long") << Values{{list, RegType::Sz, QByteArray(4096, 'A') + '\0'}} << z << s;
    }

    void loadShortcuts()
    {
        QFETCH(Values, planted);
        QFETCH(QString, quickEntry);
        QFETCH(QString, list);
        for (const Planted &value : planted)
            plant(value.name, value.type, value.data);
        const DesktopSettings loaded = DesktopSettingsStore(*m_db).load();
        QCOMPARE(loaded.quickEntryShortcut, quickEntry);
        QCOMPARE(loaded.listShortcut, list);
    }

    void shortcutsWriteAndWipe()
    {
        DesktopSettingsStore store(*m_db);
        store.writeQuickEntryShortcut(QStringLiteral("Ctrl+Shift+K"));
        // Switching a shortcut off has to leave a stored value behind: if this removed it, the
        // load below would bring back the default combination.
        store.writeListShortcut(QString());
        DesktopSettings loaded = DesktopSettingsStore(*m_db).load();
        QCOMPARE(loaded.quickEntryShortcut, QStringLiteral("Ctrl+Shift+K"));
        QCOMPARE(loaded.listShortcut, QString());
        SettingsStore(*m_db).wipe();
        // Loads anew because `loaded` is a copy taken before the wipe.
        loaded = DesktopSettingsStore(*m_db).load();
        QCOMPARE(loaded.quickEntryShortcut, DesktopSettings::DefaultQuickEntryShortcut);
        QCOMPARE(loaded.listShortcut, DesktopSettings::DefaultListShortcut);
    }

    // A ring moment's own file: absent is none (the alarm's sound); a stored
    // one that is not a plain absolute path of bounded length is none too.
    void loadMomentSounds_data()
    {
        QTest::addColumn<Values>("planted");
        QTest::addColumn<QStringList>("files");  // in the order of SoundMoments
        const QString none;
        QTest::newRow("nothing stored") << Values{} << QStringList{none, none, none, none, none};
        // The accented names check that the stored bytes are decoded as UTF-8. Five different
        // files also reveal any two moments that are swapped.
        QTest::newRow("each moment its own")
            << Values{{QStringLiteral("zvuk_minimum"), RegType::Sz, sz("/zvuky/min.wav")},
                      {QStringLiteral("zvuk_prumer"), RegType::Sz, sz("/zvuky/průměr.wav")},
                      {QStringLiteral("zvuk_maximum"), RegType::Sz, sz("/zvuky/max.wav")},
                      {QStringLiteral("zvuk_konec"), RegType::Sz, sz("/zvuky/konec.wav")},
                      {QStringLiteral("zvuk_predem"), RegType::Sz, sz("/zvuky/předem.wav")}}
            << QStringList{"/zvuky/min.wav", "/zvuky/průměr.wav", "/zvuky/max.wav", "/zvuky/konec.wav",
                           "/zvuky/předem.wav"};
        // A space inside a path is allowed, and the file lands in the fourth place, with the
        // others left at none.
        QTest::newRow("one moment, the others absent")
            << Values{{QStringLiteral("zvuk_konec"), RegType::Sz, sz("/a b/c.wav")}}
            << QStringList{none, none, none, "/a b/c.wav", none};
        // The slash counts towards the length, so this is exactly MaximumSoundPathLength
        // characters. The next row but one letter longer has to be refused, which pins the limit
        // from both sides.
        const QByteArray longest = '/' + QByteArray(DesktopSettingsStore::MaximumSoundPathLength - 1, 'a');
        QTest::newRow("as long as a path may be")
            << Values{{QStringLiteral("zvuk_maximum"), RegType::Sz, longest + '\0'}}
            << QStringList{none, none, QString::fromLatin1(longest), none, none};
        // Each moment fails for a reason of its own: one character too long, a DWORD, a relative
        // path, a line break in the path, and binary data. Sharing one row also shows that a bad
        // value does not stop the reading of the rest.
        QTest::newRow("hostile values")
            << Values{{QStringLiteral("zvuk_minimum"), RegType::Sz, longest + "a" + '\0'},
                      {QStringLiteral("zvuk_prumer"), RegType::Dword, dword(1)},
                      {QStringLiteral("zvuk_maximum"), RegType::Sz, sz("relativni.wav")},
                      {QStringLiteral("zvuk_konec"), RegType::Sz, sz("/a\nb.wav")},
                      {QStringLiteral("zvuk_predem"), RegType::Binary, QByteArray("/x.wav")}}
            << QStringList{none, none, none, none, none};
        // 1 << 20 is 1048576 letters, far past the limit; loading has to end normally with none.
        QTest::newRow("a megabyte") << Values{{QStringLiteral("zvuk_minimum"), RegType::Sz,
                                               '/' + QByteArray(1 << 20, 'a') + '\0'}}
                                    << QStringList{none, none, none, none, none};
        QTest::newRow("an empty text") << Values{{QStringLiteral("zvuk_predem"), RegType::Sz, sz("")}}
                                       << QStringList{none, none, none, none, none};
    }

    void loadMomentSounds()
    {
        QFETCH(Values, planted);
        QFETCH(QStringList, files);
        for (const Planted &value : planted)
            plant(value.name, value.type, value.data);
        const DesktopSettings loaded = DesktopSettingsStore(*m_db).load();
        QStringList read;
        // Walks SoundMoments so that the list lines up with the order of the `files` column.
        for (RingBox moment : SoundMoments)
            read.append(loaded.momentSounds.file(moment));
        QCOMPARE(read, files);
        // Nothing else moves.
        DesktopSettings others = loaded;
        // With the sounds reset, the copy has to equal the defaults, so a sound value that leaked
        // into another setting would show.
        others.momentSounds = {};
        QCOMPARE(others, DesktopSettings{});
    }

    // Written, cleared ("Výchozí" removes the value) and wiped.
    void momentSoundsWriteClearAndWipe()
    {
        DesktopSettingsStore store(*m_db);
        MomentSounds expected;
        for (RingBox moment : SoundMoments) {
            // The path carries the moment's own name, so each file is different and a value stored
            // under the wrong moment is noticed.
            const QString file = QStringLiteral("/zvuky/%1.wav").arg(soundMomentName(moment));
            store.writeMomentSound(moment, file);
            expected.setFile(moment, file);
        }
        store.writeMomentSound(RingBox::None, QStringLiteral("/nic.wav"));  // no such moment: nothing
        QCOMPARE(DesktopSettingsStore(*m_db).load().momentSounds, expected);
        {
            // Reads the value by its literal name, since a load through the same class would not
            // notice if writing and reading both used a wrong one. The capital letters in the
            // expected path come from soundMomentName().
            Registry registry(*m_db);
            QVERIFY(registry.OpenKey(DesktopLayout::Key, false));
            QCOMPARE(registry.ReadString(QStringLiteral("zvuk_prumer")), QStringLiteral("/zvuky/Průměr.wav"));
        }

        store.writeMomentSound(RingBox::Average, QString());
        expected.setFile(RingBox::Average, QString());
        QCOMPARE(DesktopSettingsStore(*m_db).load().momentSounds, expected);
        {
            // Looks for the value itself because load() cannot tell a removed one from a stored
            // one it rejects: both give none.
            Registry registry(*m_db);
            QVERIFY(registry.OpenKey(DesktopLayout::Key, false));
            QVERIFY(!registry.ValueExists(QStringLiteral("zvuk_prumer")));
        }
        store.writeMomentSound(RingBox::Average, QString());  // clearing twice is no error

        SettingsStore(*m_db).wipe();
        QCOMPARE(DesktopSettingsStore(*m_db).load().momentSounds, MomentSounds{});
    }

    // After a wipe a write recreates the root key with the version, so the
    // next start keeps what was written.
    void writeAfterWipeKeepsVersion()
    {
        SettingsStore(*m_db).wipe();
        // Written straight after the wipe with no checkVersion between, so the write itself has to
        // restore the root key and its version.
        DesktopSettingsStore(*m_db).writeWarningMinutes(2);
        {
            Registry registry(*m_db);
            QVERIFY(registry.OpenKey(StoreLayout::RootKey, false));
            QCOMPARE(registry.ReadInteger(StoreLayout::VersionValue), StoreLayout::SchemaVersion);
        }
        // Stands in for the next start on the same open database. The 2 read afterwards shows that
        // the version was accepted and nothing was cleared.
        SettingsStore(*m_db).checkVersion(nullptr);
        QCOMPARE(DesktopSettingsStore(*m_db).load().warningMinutes, 2);
    }

    // A refused commit throws and leaves the stored value as it was.
    void refusedWrite_data()
    {
        QTest::addColumn<bool>("notifications");  // which of the two writes
        QTest::newRow("notifications") << true;
        QTest::newRow("warning") << false;
    }

    void refusedWrite()
    {
        QFETCH(bool, notifications);
        DesktopSettingsStore store(*m_db);
        // Both values are committed before the hook is set; with it in place they would be refused
        // too. The writes tried later, false and 10, differ from true and 5, so one that slipped
        // through would be seen.
        store.writeNotifications(true);
        store.writeWarningMinutes(5);
        sqlite3_commit_hook(m_db->connection(), rejectCommit, nullptr);
        // Without this flag a write that fails silently would skip the catch block and look like a
        // success.
        bool thrown = false;
        try {
            if (notifications)
                store.writeNotifications(false);
            else
                store.writeWarningMinutes(10);
        } catch (const StoreError &error) {
            thrown = true;
            QVERIFY(!error.message().isEmpty());
        }
        // The hook belongs to the connection and would go on refusing commits, so it is taken off
        // before the store is used again.
        sqlite3_commit_hook(m_db->connection(), nullptr, nullptr);
        QVERIFY(thrown);
        // Both settings are compared, and through the same store object, so it also has to remain
        // usable after the exception.
        QCOMPARE(store.load(), (notificationsAndWarning(true, 5)));
    }
};

QTEST_GUILESS_MAIN(TestDesktopSettings)
#include "tst_desktopsettings.moc"
