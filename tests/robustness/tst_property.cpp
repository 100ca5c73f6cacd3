// Random store contents at start-up. For many seeds the store is filled with
// values of every data type and size under the program's keys (slot numbers,
// near-misses as "07" or "56", alarm settings, the version), then a window is
// built on it, shown, painted and destroyed. It must never crash or throw;
// values of the wrong type are reported in at most one message box, and
// exactly the slots with a well-formed kill time come up running.
//
// QUORVANTEL_PROPERTY_SEED and QUORVANTEL_PROPERTY_ROUNDS change the base
// seed (printed at the start) and the number of stores tried.

#include "support/TestSupport.h"

#include "store/Registry.h"
#include "store/StoreLayout.h"
#include "ui/TileWidgets.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>

#include <sqlite3.h>

#include <map>
#include <optional>

namespace {

struct Planted
{
    int type = 0;
    QByteArray data;
};

// key (no leading backslash, lower case) -> value name -> value
using Contents = std::map<QString, std::map<QString, Planted>>;

const QString Root = StoreLayout::RootKey.mid(1);

QString storedKey(const QString &key)
{
    return key.mid(1);
}

class Generator
{
public:
    explicit Generator(quint32 seed) : m_random(seed) {}

    int below(int n) { return int(m_random.bounded(n)); }
    bool chance(int percent) { return below(100) < percent; }

    QByteArray bytes(int size)
    {
        QByteArray data(size, '\0');
        for (char &c : data)
            c = char(m_random.bounded(256));
        return data;
    }

    // Text of every kind: short names, long texts, non-Latin scripts,
    // control characters, invalid UTF-8, with or without the final zero.
    QByteArray text()
    {
        QByteArray out;
        switch (below(7)) {
        case 0: out = QByteArray(); break;
        case 1: out = QStringLiteral("Šéf %1").arg(below(100000)).toUtf8(); break;
        case 2: out = QByteArray(below(100 * 1024), 'x'); break;
        case 3: {
            // Latin, Greek, Cyrillic, Han and lone surrogates: scripts the
            // installed fonts cover, so only the program's own code is tested.
            static const char16_t bases[] = {0x20, 0x370, 0x400, 0x4e00, 0xd800};
            QString s;
            const int length = below(400);
            for (int i = 0; i < length; ++i)
                s += QChar(char16_t(bases[below(5)] + below(0x100)));
            out = s.toUtf8();
            break;
        }
        case 4: out = bytes(below(64)); break;
        case 5: {
            // Control characters and a zero inside the text.
            static const char mixed[] = "a\nb\tc\r\x01\x7f\0z";
            out = QByteArray(mixed, sizeof mixed - 1);
            break;
        }
        default: out = QStringLiteral("Žluťoučký kůň 🐎 úpěl ďábelské ódy").toUtf8(); break;
        }
        if (!chance(10))
            out.append('\0');
        return out;
    }

    qint32 integer()
    {
        switch (below(6)) {
        case 0: return 0;
        case 1: return -1;
        case 2: return qint32(0x80000000u);
        case 3: return qint32(localMoment(12, 0) - below(100000));
        case 4: return below(2000);
        default: return qint32(m_random.generate());
        }
    }

    QByteArray dword()
    {
        const quint32 v = quint32(integer());
        const char le[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
        return QByteArray(le, 4);
    }

    // A value of a random type 0..11 and size; mostly the expected type.
    Planted value(int expectedType, bool textValue)
    {
        Planted p;
        p.type = chance(60) ? expectedType : below(12);
        if (chance(10)) {
            p.data = bytes(chance(20) ? below(100 * 1024) : below(9));
        } else if (p.type == 4) {
            p.data = dword();
        } else if (p.type == 1 || p.type == 2 || textValue) {
            p.data = text();
        } else {
            p.data = bytes(below(16));
        }
        return p;
    }

    QString slotName()
    {
        static const QStringList nearMisses = {QStringLiteral("07"), QStringLiteral("56"), QStringLiteral("59"),
                                               QStringLiteral("-1"), QStringLiteral("+3"), QStringLiteral(" 4"),
                                               QString(), QStringLiteral("１"), QStringLiteral("checkboxy")};
        if (chance(85))
            return QString::number(below(60));
        return nearMisses[below(nearMisses.size())];
    }

private:
    QRandomGenerator m_random;
};

Contents randomContents(Generator &g)
{
    Contents c;
    // Usually the current version, so the rest is read.
    if (g.chance(85))
        c[Root][StoreLayout::VersionValue] = Planted{4, QByteArray("\x0e\0\0\0", 4)};
    else
        c[Root][StoreLayout::VersionValue] = g.value(4, false);

    const struct { QString key; int type; bool text; } slotKeys[] = {
        {storedKey(StoreLayout::KillTimeKey), 4, false},
        {storedKey(StoreLayout::NameKey), 1, true},
        {storedKey(StoreLayout::RespawnKey), 4, false},
        {storedKey(StoreLayout::FixedKey), 4, false},
        {storedKey(StoreLayout::HintKey), 1, true},
    };
    for (const auto &k : slotKeys) {
        const int count = g.below(g.chance(20) ? 80 : 12);
        for (int i = 0; i < count; ++i)
            c[k.key][g.slotName()] = g.value(k.type, k.text);
    }
    const QString alarm = storedKey(StoreLayout::AlarmKey);
    if (g.chance(70)) {
        Planted flags = g.value(1, true);
        if (g.chance(50) && flags.type == 1) {
            // Meaningful digits, sometimes with junk around them.
            QByteArray digits;
            for (int i = 0; i < g.below(8); ++i)
                digits.append(g.chance(80) ? char('0' + g.below(6)) : char(g.below(256)));
            flags.data = digits + '\0';
        }
        c[alarm][StoreLayout::AlarmFlagsValue] = flags;
    }
    if (g.chance(50)) {
        Planted file = g.value(1, true);
        if (g.chance(50) && file.type == 1) {
            static const char *const paths[] = {"/dev/null", "/", "/nonexistent/zvuk.wav", "", "relative.wav"};
            file.data = QByteArray(paths[g.below(5)]) + '\0';
        }
        c[alarm][StoreLayout::AlarmFileValue] = file;
    }
    // Keys and values the program never reads.
    if (g.chance(30))
        c[Root + QStringLiteral("\\neznamy\\hluboko")][QStringLiteral("x")] = g.value(g.below(12), false);
    if (g.chance(30))
        c[Root][QStringLiteral("0")] = g.value(g.below(12), false);
    return c;
}

void plant(StoreDatabase &store, const Contents &contents)
{
    // One transaction per store: the property is about reading.
    sqlite3 *db = store.connection();
    QCOMPARE(sqlite3_exec(db, "BEGIN; DELETE FROM reg_value; DELETE FROM reg_key;", nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_stmt *key = nullptr;
    sqlite3_stmt *value = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO reg_key (path) VALUES (?1)", -1, &key, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO reg_value (key, name, type, data) VALUES (?1,?2,?3,?4)",
                                -1, &value, nullptr),
             SQLITE_OK);
    for (const auto &[path, values] : contents) {
        // Every ancestor key exists, as the program's own writes leave it.
        const QStringList parts = path.split(QLatin1Char('\\'));
        for (int n = 1; n <= parts.size(); ++n) {
            const QByteArray p = parts.mid(0, n).join(QLatin1Char('\\')).toUtf8();
            sqlite3_bind_text(key, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
            QCOMPARE(sqlite3_step(key), SQLITE_DONE);
            sqlite3_reset(key);
        }
        const QByteArray k = path.toUtf8();
        for (const auto &[name, planted] : values) {
            const QByteArray n = name.toUtf8();
            sqlite3_bind_text(value, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(value, 2, n.constData(), int(n.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(value, 3, planted.type);
            sqlite3_bind_blob(value, 4, planted.data.constData(), int(planted.data.size()), SQLITE_TRANSIENT);
            QCOMPARE(sqlite3_step(value), SQLITE_DONE);
            sqlite3_reset(value);
        }
    }
    sqlite3_finalize(key);
    sqlite3_finalize(value);
    QCOMPARE(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
}

const Planted *find(const Contents &c, const QString &key, const QString &name)
{
    const auto k = c.find(key);
    if (k == c.end())
        return nullptr;
    // Names compare without regard to case, as in the store.
    for (const auto &[n, v] : k->second) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return &v;
    }
    return nullptr;
}

bool isDword(const Planted &p)
{
    return p.type == 4 && p.data.size() == 4;
}

bool isText(const Planted &p)
{
    return p.type == 1 || p.type == 2;
}

} // namespace

class TestProperty : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void randomStores();
};

void TestProperty::randomStores()
{
    const quint32 baseSeed = qEnvironmentVariableIsSet("QUORVANTEL_PROPERTY_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("QUORVANTEL_PROPERTY_SEED"))
                                 : 20261215u;
    const int rounds = qEnvironmentVariableIsSet("QUORVANTEL_PROPERTY_ROUNDS")
                           ? qEnvironmentVariableIntValue("QUORVANTEL_PROPERTY_ROUNDS")
                           : 200;
    qInfo("base seed %u, %d stores (QUORVANTEL_PROPERTY_SEED, QUORVANTEL_PROPERTY_ROUNDS)", baseSeed, rounds);

    WindowFixture f;
    int reported = 0;
    int running = 0;
    for (int round = 0; round < rounds; ++round) {
        const quint32 seed = baseSeed + quint32(round);
        Generator g(seed);
        const Contents contents = randomContents(g);
        f.destroyWindow();
        plant(f.store(), contents);
        f.messages.errors.clear();
        f.messages.messages.clear();

        // What the window must make of it.
        const Planted *version = find(contents, Root, StoreLayout::VersionValue);
        const bool kept = version && isDword(*version) && version->data == QByteArray("\x0e\0\0\0", 4);
        bool wrongType = false;
        std::array<bool, SlotCapacity> expectRunning{};
        for (int slot = 0; kept && slot < SlotCapacity; ++slot) {
            const QString name = QString::number(slot);
            if (const Planted *p = find(contents, storedKey(StoreLayout::KillTimeKey), name)) {
                expectRunning[size_t(slot)] = isDword(*p);
                wrongType |= !isDword(*p);
            }
            for (const QString &key : {StoreLayout::RespawnKey, StoreLayout::FixedKey}) {
                if (const Planted *p = find(contents, storedKey(key), name))
                    wrongType |= !isDword(*p);
            }
            for (const QString &key : {StoreLayout::NameKey, StoreLayout::HintKey}) {
                if (const Planted *p = find(contents, storedKey(key), name))
                    wrongType |= !isText(*p);
            }
        }
        const Planted *flags = kept ? find(contents, storedKey(StoreLayout::AlarmKey), StoreLayout::AlarmFlagsValue)
                                    : nullptr;
        if (flags && !isText(*flags))
            wrongType = true;

        std::optional<QString> thrown;
        try {
            f.rebuild();
        } catch (const StoreError &error) {
            thrown = error.message();
        }
        if (thrown)
            QFAIL(qPrintable(QStringLiteral("seed %1: the window threw: %2").arg(seed).arg(*thrown)));
        TForm1 &w = f.window();
        w.show();
        QCoreApplication::processEvents(); // the queued start-up report
        const QImage painted = w.grab().toImage();
        QVERIFY2(!painted.isNull(), qPrintable(QStringLiteral("seed %1").arg(seed)));

        const QString context = QStringLiteral("seed %1: errors %2").arg(seed).arg(f.messages.errors.join(u'|').left(300));
        // At most one box for all wrong values; exactly one when a value read
        // at start-up had the wrong type ("soubor" is read only with a custom
        // sound, so it may add to the box but never opens one of its own).
        QVERIFY2(f.messages.errors.size() <= 1, qPrintable(context));
        if (wrongType)
            QVERIFY2(f.messages.errors.size() == 1, qPrintable(context));
        QVERIFY2(f.messages.messages.isEmpty(), qPrintable(context));
        reported += int(f.messages.errors.size());

        for (int slot = 0; slot < w.slotCount; ++slot) {
            QVERIFY2(w.slots[size_t(slot)].running == expectRunning[size_t(slot)],
                     qPrintable(QStringLiteral("seed %1: slot %2 running %3").arg(seed).arg(slot)
                                    .arg(w.slots[size_t(slot)].running)));
            running += expectRunning[size_t(slot)];
            // The caption is the name editor's text, never longer than it allows.
            QCOMPARE(w.buton_[size_t(slot)]->text(), w.e_jmeno_[size_t(slot)]->text());
            QVERIFY(w.e_jmeno_[size_t(slot)]->text().size() <= 17);
            const int respawn = w.e_respawn_[size_t(slot)]->Value();
            QVERIFY2(respawn >= 0 && respawn <= 1440, qPrintable(QStringLiteral("seed %1: respawn %2").arg(seed).arg(respawn)));
        }
        // Time passes for the restored tiles: ticks and blinking on any data.
        f.clock.advance(3 * 86400);
        w.Timer1Timer(nullptr);
        w.Timer2Timer(nullptr);
        w.blikTimer(nullptr);
        f.releaseLatch();
        QVERIFY(!w.grab().isNull());
    }
    qInfo("%d stores: %d start-up reports, %d tiles restored running", rounds, reported, running);
}

QTEST_MAIN(TestProperty)
#include "tst_property.moc"
