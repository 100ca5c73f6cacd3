// The sound layer: the built-in alarm resource, WAV decoding of everything a
// user may pick (and of broken files), format conversion, and the player's
// behaviour without an audio server: which sound a ring chooses before and
// after the file was prepared, and after it changed on disk.

#include "media/sound/AudioPlayer.h"
#include "media/sound/WavDecoder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include <sys/stat.h>

using Samples = QList<qint16>;

// How a test changes a file after it was decoded.
enum class Change { Rewrite, RewriteSameSize, Replace, DeleteFirst };
// Change travels through addColumn and QFETCH in the changed-file tests, which handle column
// values by meta type.
Q_DECLARE_METATYPE(Change)

namespace {

// The value is laid out by byte order, not copied from memory, so the result is the same on any
// host: 0x1234 becomes 34 12. The explicit length matters because the bytes may be zero.
void appendLe16(QByteArray &out, quint16 v) { char b[2]; qToLittleEndian(v, b); out.append(b, 2); }
void appendLe32(QByteArray &out, quint32 v) { char b[4]; qToLittleEndian(v, b); out.append(b, 4); }
// Same as above with the high byte first, so 0x1234 becomes 12 34. makeWav picks this pair for
// RIFX headers.
void appendBe16(QByteArray &out, quint16 v) { char b[2]; qToBigEndian(v, b); out.append(b, 2); }
void appendBe32(QByteArray &out, quint32 v) { char b[4]; qToBigEndian(v, b); out.append(b, 4); }

// These return the bytes on their own, for the rows that compare single header fields.
QByteArray le16(quint16 v) { QByteArray out; appendLe16(out, v); return out; }
QByteArray le32(quint32 v) { QByteArray out; appendLe32(out, v); return out; }

// Unscoped with a quint16 base, so a tag converts straight into WavLayout::formatTag, while a row
// can still pass a number that is not listed, such as 0x7777.
enum FormatTag : quint16 { Pcm = 1, IeeeFloat = 3, Extensible = 0xFFFE };

// A WAV file written field by field, so a test can make it as odd as it likes.
struct WavLayout
{
    // The tests fill this struct by position, as in {Pcm, 2, 44100, 16, data, {}, false}. A field
    // inserted in the middle would shift the later values, so the order here is part of every
    // call.
    quint16 formatTag = Pcm;
    quint16 channels = 1;
    quint32 sampleRate = 44100;
    quint16 bits = 16;
    QByteArray data;
    // Left empty, the header states the real size of data.
    std::optional<quint32> dataSizeField; // a lie about the data size
    bool bigEndian = false;               // RIFX
};

// Builds the file from the inside out, since each chunk's size is known only once its content is
// complete. A plain PCM layout gives a 44-byte header followed by the audio. The data bytes are
// copied as given, so for a big-endian file the caller must supply them in big-endian order.
QByteArray makeWav(const WavLayout &layout)
{
    // One choice here sets the byte order of all numeric fields written below. The chunk ids are
    // text and do not change.
    const auto put16 = layout.bigEndian ? appendBe16 : appendLe16;
    const auto put32 = layout.bigEndian ? appendBe32 : appendLe32;
    // Bytes per frame: 2 channels of 16 bits give 2 * 16 / 8 = 4, and 0 channels give 0, which is
    // the point of the "no channels" row.
    const quint16 blockAlign = quint16(layout.channels * layout.bits / 8);

    QByteArray fmt;
    put16(fmt, layout.formatTag);
    put16(fmt, layout.channels);
    put32(fmt, layout.sampleRate);
    // Bytes per second, for example 44100 * 4 = 176400. The product is unsigned and wraps instead
    // of failing: the 4 GHz mono row stores 8000000000 modulo 2^32, that is 3705032704.
    put32(fmt, layout.sampleRate * blockAlign);
    put16(fmt, blockAlign);
    put16(fmt, layout.bits);
    if (layout.formatTag == Extensible) {
        // Counts what follows in this chunk: 2 bytes of valid bits, 4 of speaker mask and 16 of
        // subformat.
        put16(fmt, 22);                              // extension size
        put16(fmt, layout.bits);                       // valid bits
        // Sets one low bit per channel: 3 channels give 0x7 and 6 give 0x3F.
        put32(fmt, (1u << layout.channels) - 1);       // speakers in standard order
        // The subformat is fixed to PCM, so an Extensible layout has to carry integer samples,
        // never floats.
        fmt.append(QByteArray::fromHex("0100000000001000800000aa00389b71")); // PCM subformat
    }

    QByteArray body("WAVE");
    body.append("fmt ");
    // 16 for the plain form, 40 with the extension.
    put32(body, quint32(fmt.size()));
    body.append(fmt);
    body.append("data");
    // A false size goes into this field alone. The RIFF size further down still counts the bytes
    // really present, so a test isolates one wrong number.
    put32(body, layout.dataSizeField.value_or(quint32(layout.data.size())));
    body.append(layout.data);

    QByteArray out(layout.bigEndian ? "RIFX" : "RIFF");
    // Counts everything after the 8 bytes of id and size, including the WAVE id. A 60-byte file
    // therefore states 52.
    put32(out, quint32(body.size()));
    return out + body;
}

// The values are raw unsigned bytes, where 128 is silence, so 0 is the lowest level and not the
// middle.
QByteArray pcm8(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(quint8(v)));
    return out;
}

// Going through qint16 and then quint16 keeps the two's complement pattern: -1 becomes FF FF. The
// bytes are little-endian whatever the layout says.
QByteArray pcm16(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        appendLe16(out, quint16(qint16(v)));
    return out;
}

// Keeps the low three bytes of the two's complement value, lowest first: -0x800000 becomes 00 00
// 80. The shifts work on the unsigned copy, so the sign plays no part in them.
QByteArray pcm24(std::initializer_list<qint32> values)
{
    QByteArray out;
    for (qint32 v : values) {
        const quint32 u = quint32(v);
        out.append(char(u & 0xFF)).append(char((u >> 8) & 0xFF)).append(char((u >> 16) & 0xFF));
    }
    return out;
}

// Takes qint32, so a row that wants the lowest value has to cast 0x80000000 itself.
QByteArray pcm32(std::initializer_list<qint32> values)
{
    QByteArray out;
    for (qint32 v : values)
        appendLe32(out, quint32(v));
    return out;
}

// Stores the bit pattern of the number, so NaN and values beyond the -1 to 1 range reach the
// decoder untouched.
QByteArray float32(std::initializer_list<float> values)
{
    QByteArray out;
    for (float v : values) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    }
    return out;
}

// The same for doubles, at 8 bytes a sample.
QByteArray float64(std::initializer_list<double> values)
{
    QByteArray out;
    for (double v : values) {
        char b[8];
        qToLittleEndian(v, b);
        out.append(b, 8);
    }
    return out;
}

// Reads the decoder's bytes as 16-bit samples in host order. An odd last byte would be dropped, as
// 5 bytes give 2 samples; checkWholeFrames is what catches incomplete frames.
Samples samplesOf(const QByteArray &pcm)
{
    // The parentheses matter: they give a list of that length, while braces would make a list
    // holding that one number.
    Samples out(pcm.size() / 2);
    // Copying avoids reading qint16 through a char pointer, which has no promised alignment.
    std::memcpy(out.data(), pcm.constData(), size_t(out.size()) * 2);
    return out;
}

// The reverse of samplesOf. The length is passed because samples contain zero bytes, and the
// constructor copies, so the result does not depend on the list living on.
QByteArray toPcm(const Samples &samples)
{
    return QByteArray(reinterpret_cast<const char *>(samples.constData()), samples.size() * 2);
}

// Fills the decoder's result type by hand, so that convertPcm is tested apart from decodeWav.
DecodedWav pcmSound(int rate, int channels, const Samples &samples)
{
    DecodedWav sound;
    sound.sampleRate = rate;
    sound.channelCount = channels;
    sound.samples = toPcm(samples);
    return sound;
}

// Gives an empty array if the resource cannot be opened. The tests then fail on the size or on the
// decoder's error, not on a crash.
QByteArray builtInBytes()
{
    QFile resource(QStringLiteral(":/zvuk"));
    return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
}

// A small valid WAV for the robustness tests.
QByteArray smallStereoWav()
{
    // Four stereo frames, 16 bytes of audio, so the file is 60 bytes long: fmt content at 20 to
    // 35, audio from 44. The tests that cut it at 12, 24 or 30 rely on these positions.
    return makeWav({Pcm, 2, 22050, 16, pcm16({1, -1, 1000, -1000, 32767, -32768, 5, 6}), {}, false});
}

// States what each decoder result must satisfy: either mono or stereo audio with at least one
// whole frame, or an error text and no samples at all. A failed check returns from this helper
// only, so a caller that loops must ask QTest::currentTestFailed() before going on.
void checkWholeFrames(const DecodedWav &sound)
{
    if (sound.ok()) {
        QVERIFY(sound.channelCount == 1 || sound.channelCount == 2);
        QVERIFY(sound.frameCount() > 0);
        // A frame is 2 bytes in mono and 4 in stereo.
        QCOMPARE(sound.samples.size() % (qsizetype(2) * sound.channelCount), 0);
    } else {
        QVERIFY(!sound.error.isEmpty());
        QVERIFY(sound.samples.isEmpty());
    }
}

} // namespace

// There are no data members. Each test builds its own player and temporary folder, so no test
// depends on what another left behind.
class TestSound : public QObject
{
    Q_OBJECT

public:
    // Runs before the application object exists: point PulseAudio at a
    // socket that does not exist, so the player never reaches a real sound
    // server (or starts one), whatever machine the tests run on.
    static void initMain() { qputenv("PULSE_SERVER", "unix:/nonexistent/quorvantel-tst-sound"); }

private Q_SLOTS:
    // QTest pairs the slots by name: X_data fills the table, then X runs once for each row.
    // Renaming one without the other breaks the pair.
    void builtInHeader_data();
    void builtInHeader();
    void builtInDecodesToTheWholeSound();

    void decodesFormats_data();
    void decodesFormats();
    void refusesBrokenData_data();
    void refusesBrokenData();
    void decodesOnlyTheDataThatIsThere_data();
    void decodesOnlyTheDataThatIsThere();
    void survivesEveryTruncation();
    void survivesCorruptedBytes();

    void decodesFiles();
    void refusesOversizedFiles();

    void convertsFormats_data();
    void convertsFormats();

    void playsNothingWithoutAServer();
    void fileChoice_data();
    void fileChoice();
    void changedFileIsDecodedAgain_data();
    void changedFileIsDecodedAgain();
    void problemReports_data();
    void problemReports();
    void problemReportsPerFile();
    void preparesEveryFile_data();
    void preparesEveryFile();
};

void TestSound::builtInHeader_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("RIFF id") << 0 << QByteArray("RIFF");
    // The file is 388140 bytes long, less the 8 bytes of id and size.
    QTest::newRow("RIFF size") << 4 << le32(388132);
    QTest::newRow("WAVE id") << 8 << QByteArray("WAVE");
    QTest::newRow("fmt id") << 12 << QByteArray("fmt ");
    QTest::newRow("fmt size") << 16 << le32(16);
    QTest::newRow("PCM") << 20 << le16(1);
    QTest::newRow("channels") << 22 << le16(2);
    QTest::newRow("sample rate") << 24 << le32(44100);
    // 44100 frames of 4 bytes each.
    QTest::newRow("byte rate") << 28 << le32(176400);
    QTest::newRow("block align") << 32 << le16(4);
    QTest::newRow("bits") << 34 << le16(16);
    QTest::newRow("data id") << 36 << QByteArray("data");
    // 388140 less the 44-byte header. Divided by 4 bytes a frame this gives the 97024 frames
    // expected in builtInDecodesToTheWholeSound, so a new alarm sound means changing these numbers
    // together.
    QTest::newRow("data size") << 40 << le32(388096);
}

void TestSound::builtInHeader()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, expected);
    const QByteArray wav = builtInBytes();
    // Checked before the fields, so a missing resource is reported as size 0 and not as a puzzling
    // field difference.
    QCOMPARE(wav.size(), 388140);
    // Compared as hex to keep a failure message readable for binary fields.
    QCOMPARE(wav.mid(offset, expected.size()).toHex(), expected.toHex());
}

void TestSound::builtInDecodesToTheWholeSound()
{
    const DecodedWav sound = decodeWav(builtInBytes());
    QVERIFY2(sound.ok(), qPrintable(sound.error));
    QCOMPARE(sound.sampleRate, 44100);
    QCOMPARE(sound.channelCount, 2);
    QCOMPARE(sound.frameCount(), 97024);
    QCOMPARE(sound.samples, builtInBytes().mid(44)); // 16-bit PCM passes through unchanged

    const Samples samples = samplesOf(sound.samples);
    // The search works in int because the absolute value of -32768 does not fit in a qint16.
    int peak = 0;
    for (qint16 s : samples)
        peak = std::max(peak, std::abs(int(s)));
    QVERIFY2(peak > 8000, "the alarm must be clearly audible");
    // Refuses both full-scale values: 32767 itself, and -32768, whose peak counts as 32768.
    QVERIFY2(peak < 32767, "the alarm must not clip");
    // Starts and ends in silence: no click at either end.
    QCOMPARE(samples.first(), qint16(0));
    // The samples are interleaved, so this is the right channel of the last frame, while the check
    // before it covers the left channel of the first.
    QCOMPARE(samples.last(), qint16(0));
}

void TestSound::decodesFormats_data()
{
    QTest::addColumn<QByteArray>("wav");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<Samples>("expected");

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An 8-bit value v maps to (v - 128) * 256: 255 gives 127 * 256 = 32512, 0 gives -32768 and
    // 192 gives 16384.
    QTest::newRow("8-bit mono 22050 Hz")
        << makeWav({Pcm, 1, 22050, 8, pcm8({128, 255, 0, 192}), {}, false})
        << 22050 << 1 << Samples{0, 32512, -32768, 16384};
    QTest::newRow("16-bit stereo 44100 Hz")
        << makeWav({Pcm, 2, 44100, 16, pcm16({0, -1, 32767, -32768}), {}, false})
        << 44100 << 2 << Samples{0, -1, 32767, -32768};
    // The top 16 of the 24 bits survive: 0x7FFFFF becomes 0x7FFF = 32767, and 0x100 becomes 1.
    QTest::newRow("24-bit mono 48000 Hz")
        << makeWav({Pcm, 1, 48000, 24, pcm24({0x7FFFFF, -0x800000, 0x100, 0x400000}), {}, false})
        << 48000 << 1 << Samples{32767, -32768, 1, 16384};
    // Here the low 16 bits go, so 0x40000000 becomes 0x4000 = 16384.
    QTest::newRow("32-bit int stereo 32000 Hz")
        << makeWav({Pcm, 2, 32000, 32, pcm32({0x7FFFFFFF, qint32(0x80000000), 0x40000000, 0}), {}, false})
        << 32000 << 2 << Samples{32767, -32768, 16384, 0};
    // Floats are scaled by 32768, so 0.5 gives 16384. Values beyond full scale are held at the
    // limits instead of wrapping round, and NaN becomes silence.
    QTest::newRow("32-bit float stereo, out of range and NaN")
        << makeWav({IeeeFloat, 2, 96000, 32, float32({0.5f, -0.5f, 2.0f, -2.0f, nan, 0.25f}), {}, false})
        << 96000 << 2 << Samples{16384, -16384, 32767, -32768, 0, 8192};
    // -1.0 reaches the lowest sample value exactly, with no clamping needed.
    QTest::newRow("64-bit float mono 8000 Hz")
        << makeWav({IeeeFloat, 1, 8000, 64, float64({0.25, -1.0}), {}, false})
        << 8000 << 1 << Samples{8192, -32768};
    // The audio is given as raw hex because pcm16 writes little-endian only. ED CC is 0xEDCC,
    // which is -0x1234 as a signed value; read in the wrong order the first sample would be
    // 0x3412.
    QTest::newRow("big-endian RIFX 16-bit mono")
        << makeWav({Pcm, 1, 11025, 16, QByteArray::fromHex("1234edcc"), {}, true})
        << 11025 << 1 << Samples{0x1234, -0x1234};
    // FL FR C LFE BL BR: the extra channels go to both sides at half weight.
    QTest::newRow("16-bit 5.1 mixed down to stereo")
        << makeWav({Extensible, 6, 48000, 16, pcm16({8000, -8000, 4000, 0, 2000, -2000}), {}, false})
        << 48000 << 2 << Samples{3333, -2000};
    // Each side is divided by its total weight, so the mix cannot exceed full scale. Left is
    // (-3000 + 1500) / 1.5 = -1000 and right is (3000 + 1500) / 1.5 = 3000. For the six channels
    // above, the extras add 2000 to each side and the weight is 3: 10000 / 3 = 3333 and -6000 / 3
    // = -2000.
    QTest::newRow("16-bit three channels mixed down to stereo")
        << makeWav({Extensible, 3, 44100, 16, pcm16({-3000, 3000, 3000}), {}, false})
        << 44100 << 2 << Samples{-1000, 3000};
}

void TestSound::decodesFormats()
{
    QFETCH(QByteArray, wav);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(Samples, expected);

    const DecodedWav sound = decodeWav(wav);
    // Comes first so that a refusal shows the decoder's own reason instead of a wrong rate.
    QVERIFY2(sound.ok(), qPrintable(sound.error));
    QCOMPARE(sound.sampleRate, rate);
    QCOMPARE(sound.channelCount, channels);
    QCOMPARE(samplesOf(sound.samples), expected);
}

void TestSound::refusesBrokenData_data()
{
    QTest::addColumn<QByteArray>("data");

    const QByteArray valid = smallStereoWav();
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("This is a shopping list, not a sound.\n");
    // The length is given because the literal contains NUL bytes and would otherwise end after the
    // fifth character.
    QTest::newRow("RIFF but not WAVE") << QByteArray("RIFF\x04\0\0\0AVI ", 12);
    QTest::newRow("magic only") << valid.left(12);
    // The fmt content starts at byte 20 and needs 16 bytes; only 10 of them are left.
    QTest::newRow("header cut inside fmt") << valid.left(30);
    QTest::newRow("no audio") << makeWav({Pcm, 2, 44100, 16, {}, {}, false});
    // One 16-bit sample is 2 bytes, half of a stereo frame.
    QTest::newRow("less than one frame") << makeWav({Pcm, 2, 44100, 16, pcm16({7}), {}, false});
    QTest::newRow("sample rate 0") << makeWav({Pcm, 1, 0, 16, pcm16({1, 2}), {}, false});
    QTest::newRow("sample rate 10 Hz") << makeWav({Pcm, 1, 10, 16, pcm16({1, 2}), {}, false});
    QTest::newRow("sample rate 4 GHz") << makeWav({Pcm, 1, 4000000000u, 16, pcm16({1, 2}), {}, false});
    // The frame size in this header is 0 as well, a value that must not end up as a divisor.
    QTest::newRow("no channels") << makeWav({Pcm, 0, 44100, 16, pcm16({1, 2}), {}, false});
    QTest::newRow("unknown coding") << makeWav({0x7777, 1, 44100, 16, pcm16({1, 2}), {}, false});
    // The literal is split because A is a hex digit: unsplit, the \x escape would take it in as
    // part of the number.
    QTest::newRow("AIFF") << QByteArray("FORM\0\0\0\x2e" "AIFFCOMM", 16);
}

void TestSound::refusesBrokenData()
{
    QFETCH(QByteArray, data);
    const DecodedWav sound = decodeWav(data);
    QVERIFY(!sound.ok());
    QVERIFY(sound.samples.isEmpty());
    QCOMPARE(sound.frameCount(), 0);
}

void TestSound::decodesOnlyTheDataThatIsThere_data()
{
    QTest::addColumn<QByteArray>("wav");
    QTest::addColumn<int>("frames");

    const QByteArray builtIn = builtInBytes();
    // 44 header bytes and 1000 frames of 4 bytes, while the header still promises the full 388096.
    QTest::newRow("built-in cut after 1000 frames") << builtIn.left(44 + 4000) << 1000;
    // The 3 spare bytes do not make a frame and must be dropped.
    QTest::newRow("built-in cut inside a frame") << builtIn.left(44 + 4003) << 1000;
    // 12 bytes are really there, which is 3 stereo frames. The claimed size is close to the 32-bit
    // limit, so adding a chunk position to it in 32 bits would wrap.
    QTest::newRow("data size claims 4 GiB")
        << makeWav({Pcm, 2, 44100, 16, pcm16({1, 2, 3, 4, 5, 6}), 0xFFFFFFF0u, false}) << 3;
    QTest::newRow("data size claims more than there is")
        << makeWav({Pcm, 1, 44100, 16, pcm16({1, 2, 3}), 1000u, false}) << 3;
}

void TestSound::decodesOnlyTheDataThatIsThere()
{
    QFETCH(QByteArray, wav);
    QFETCH(int, frames);
    const DecodedWav sound = decodeWav(wav);
    QVERIFY2(sound.ok(), qPrintable(sound.error));
    QCOMPARE(sound.frameCount(), frames);
    checkWholeFrames(sound);
}

void TestSound::survivesEveryTruncation()
{
    const QByteArray wav = smallStereoWav();
    // Runs up to and including the full length, so the uncut file goes through the same check.
    for (int length = 0; length <= wav.size(); ++length) {
        const DecodedWav sound = decodeWav(wav.left(length));
        checkWholeFrames(sound);
        // Without this the loop would carry on after a failure and the length that caused it would
        // be lost.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("at length %1").arg(length)));
    }
    // The loop accepts refusals, so a decoder that refused everything would pass it. This line
    // rules that out.
    QVERIFY(decodeWav(wav).ok());
}

void TestSound::survivesCorruptedBytes()
{
    // Frames of 4 * 3 = 12 bytes, two of them, with the longer fmt chunk, so the damage also lands
    // in the extension fields.
    const QByteArray extensible = makeWav({Extensible, 4, 8000, 24, pcm24({1, 2, 3, 4, 5, 6, 7, 8}), {}, false});
    const QByteArray floats = makeWav({IeeeFloat, 2, 8000, 32, float32({0.1f, 0.2f, 0.3f, 0.4f}), {}, false});
    // The fixed seed gives the same inputs on every run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    for (const QByteArray &original : {smallStereoWav(), extensible, floats}) {
        for (int round = 0; round < 2000; ++round) {
            QByteArray wav = original;
            // One to four writes. Two may hit the same byte, or store the value already there, so
            // a round can change less than that.
            const int flips = 1 + int(random.bounded(4));
            for (int i = 0; i < flips; ++i)
                wav[int(random.bounded(quint32(wav.size())))] = char(random.bounded(256));
            // Damaged input may decode or be refused; both are fine as long as the result is
            // consistent.
            checkWholeFrames(decodeWav(wav));
            // The whole input goes into the message as hex, enough to replay the case by itself.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("input %1").arg(QString::fromLatin1(wav.toHex()))));
        }
    }
}

void TestSound::decodesFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("zvonek.wav"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(makeWav({Pcm, 1, 22050, 8, pcm8({128, 255}), {}, false}));
    // Closing writes out what QFile still buffers; the decoder opens the file anew by its path.
    file.close();

    const DecodedWav sound = decodeWavFile(path);
    QVERIFY2(sound.ok(), qPrintable(sound.error));
    // The extra parentheses keep the macro from splitting the list at its comma.
    QCOMPARE(samplesOf(sound.samples), (Samples{0, 32512}));

    QVERIFY(!decodeWavFile(dir.filePath(QStringLiteral("missing.wav"))).ok());
    // A folder exists but has no audio to read, so it has to fail like the missing file does.
    QVERIFY(!decodeWavFile(dir.path()).ok());
}

void TestSound::refusesOversizedFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("huge.wav"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A valid header, then a hole: the file is sparse and costs no disk.
    file.write(makeWav({Pcm, 2, 44100, 16, pcm16({1, 2}), 0xFFFFFFF0u, false}));
    // One byte over the limit.
    QVERIFY(file.resize(kMaxWavFileBytes + 1));
    file.close();

    const DecodedWav sound = decodeWavFile(path);
    QVERIFY(!sound.ok());
    // The text is compared as well because the header also claims a false data size: the refusal
    // has to come from the file's length, not from another fault.
    QVERIFY2(sound.error == QStringLiteral("soubor je větší než 64 MiB"), qPrintable(sound.error));
}

void TestSound::convertsFormats_data()
{
    QTest::addColumn<DecodedWav>("input");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<Samples>("expected");

    QTest::newRow("mono to stereo") << pcmSound(8000, 1, {5, -7}) << 8000 << 2 << Samples{5, 5, -7, -7};
    // Each pair is averaged and rounded down, not towards zero: (100 + 300) / 2 = 200, and (-5 -
    // 6) / 2 = -5.5 gives -6.
    QTest::newRow("stereo to mono") << pcmSound(8000, 2, {100, 300, -5, -6}) << 8000 << 1 << Samples{200, -6};
    // Output frame n lies at n / 2 in the input, so frame 1 falls between 0 and 1000. The last
    // frame lies at 2.5 with nothing after it to blend with, so it repeats 2000.
    QTest::newRow("double rate, interpolated")
        << pcmSound(1000, 1, {0, 1000, 2000}) << 2000 << 1 << Samples{0, 500, 1000, 1500, 2000, 2000};
    // Takes input frames 0 and 2 as they are; the skipped ones are not averaged in.
    QTest::newRow("half rate") << pcmSound(2000, 1, {0, 100, 200, 300}) << 1000 << 1 << Samples{0, 200};
    // Left goes 0, 50, 100, 100 and right goes 1000, 0, -1000, -1000. Blending neighbouring
    // samples instead of neighbouring frames would mix the two sides.
    QTest::newRow("22050 to 44100 stereo keeps channels apart")
        << pcmSound(22050, 2, {0, 1000, 100, -1000}) << 44100 << 2
        << Samples{0, 1000, 50, 0, 100, -1000, 100, -1000};
    // 1 * 8000 / 48000 is 0 in whole frames, and an empty result would not count as a sound.
    QTest::newRow("down to less than a frame keeps one")
        << pcmSound(48000, 1, {42}) << 8000 << 1 << Samples{42};
}

void TestSound::convertsFormats()
{
    QFETCH(DecodedWav, input);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(Samples, expected);

    const DecodedWav out = convertPcm(input, rate, channels);
    QVERIFY2(out.ok(), qPrintable(out.error));
    QCOMPARE(out.sampleRate, rate);
    QCOMPARE(out.channelCount, channels);
    QCOMPARE(samplesOf(out.samples), expected);
}

void TestSound::playsNothingWithoutAServer()
{
    AudioPlayer player;
    QSignalSpy chosen(&player, &AudioPlayer::soundChosen);
    QSignalSpy finished(&player, &AudioPlayer::finished);
    QCOMPARE(player.lastSource(), AudioPlayer::Source::None);

    player.playBuiltIn();
    player.playBuiltIn(); // replaces the first one
    QCOMPARE(chosen.count(), 2);
    QCOMPARE(chosen.at(1).at(0).value<AudioPlayer::Source>(), AudioPlayer::Source::BuiltIn);
    // The choice is announced even though nothing can be heard: soundChosen tells what was picked,
    // not that playback started.
    QVERIFY(!player.isPlaying());
    // Delivers anything queued, so a late finished signal would be counted too.
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 0);
}

void TestSound::fileChoice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<AudioPlayer::Source>("source");

    const auto builtIn = AudioPlayer::Source::BuiltIn;
    const auto file = AudioPlayer::Source::File;
    QTest::newRow("8-bit mono WAV") << "a.wav" << makeWav({Pcm, 1, 22050, 8, pcm8({1, 2, 3}), {}, false}) << file;
    QTest::newRow("float stereo WAV")
        << "b.wav" << makeWav({IeeeFloat, 2, 48000, 32, float32({0.1f, 0.2f}), {}, false}) << file;
    // An empty name leaves the path at missing.wav, which is never created.
    QTest::newRow("missing file") << "" << QByteArray() << builtIn;
    QTest::newRow("empty file") << "empty.wav" << QByteArray() << builtIn;
    QTest::newRow("not a WAV") << "notes.wav" << QByteArray("just some text") << builtIn;
    // Ends inside the fmt chunk, right after the channel count.
    QTest::newRow("truncated header") << "cut.wav" << smallStereoWav().left(24) << builtIn;
    // Resolves to the temporary folder itself, so nothing is written for this row.
    QTest::newRow("a directory") << "." << QByteArray() << builtIn;
}

void TestSound::fileChoice()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(AudioPlayer::Source, source);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("missing.wav"));
    if (!name.isEmpty()) {
        path = dir.filePath(name);
        QFile file(path);
        if (name != QLatin1String("."))
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }

    AudioPlayer player;
    QSignalSpy chosen(&player, &AudioPlayer::soundChosen);
    QSignalSpy ready(&player, &AudioPlayer::fileReady);

    // Never prepared (the first play after a start): a regular file is
    // decoded first, without blocking, and the play chooses once it is back;
    // anything else plays the built-in at once.
    const bool regular = isRegularFile(path);
    player.playFile(path);
    QCOMPARE(player.isWaitingForFile(), regular);
    // No event loop has run since the call, so the result of a decode cannot have arrived yet. For
    // other paths the choice must have been made inside playFile.
    QCOMPARE(chosen.count(), regular ? 0 : 1);
    QTRY_COMPARE_WITH_TIMEOUT(chosen.count(), 1, 30000);
    QCOMPARE(chosen.at(0).at(0).value<AudioPlayer::Source>(), source);
    QVERIFY(!player.isWaitingForFile());

    player.prepareFiles({path});
    // Ready means that the outcome for this path is known, not that it is playable: it becomes
    // true for missing and broken files as well. The flag in fileReady tells the two apart.
    QTRY_VERIFY_WITH_TIMEOUT(player.isFileReady(path), 30000);
    QCOMPARE(ready.at(0).at(0).toString(), path);
    QCOMPARE(ready.at(0).at(1).toBool(), source == AudioPlayer::Source::File);

    player.playFile(path);
    // Read straight after the call, without waiting: a prepared path is chosen at once.
    QCOMPARE(chosen.count(), 2);
    QCOMPARE(chosen.at(1).at(0).value<AudioPlayer::Source>(), source);
    QCOMPARE(player.lastSource(), source);
    QVERIFY(!player.isPlaying());
    // Ready sounds are not decoded again.
    QVERIFY(!player.isDecoding());
    player.prepareFiles({path});
    QVERIFY(!player.isDecoding());
}

void TestSound::changedFileIsDecodedAgain_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<Change>("change");

    const QByteArray wav = smallStereoWav();
    // As long as the valid file, so that the size cannot give the change away.
    const QByteArray garbage(wav.size(), 'x');
    QTest::newRow("rewritten, other size") << wav << QByteArray("broken now") << Change::Rewrite;
    QTest::newRow("rewritten, same size, another time") << wav << garbage << Change::RewriteSameSize;
    QTest::newRow("replaced by rename, same size and time") << wav << garbage << Change::Replace;
    QTest::newRow("broken file fixed") << QByteArray("broken now") << wav << Change::Rewrite;
    QTest::newRow("deleted, then written again") << QByteArray("broken now") << wav << Change::DeleteFirst;
}

void TestSound::changedFileIsDecodedAgain()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(Change, change);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("alarm.wav"));
    // One fixed time in the past is stamped on each file that write makes, so the rows decide
    // whether the time differs, not the clock.
    const QDateTime time = QDateTime::currentDateTime().addSecs(-3600);
    // Flushing has to come before setting the time, or the buffered bytes would be written
    // afterwards and move the time to now.
    const auto write = [&](const QString &target, const QByteArray &content) {
        QFile file(target);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size()
               && file.flush() && file.setFileTime(time, QFileDevice::FileModificationTime);
    };
    // The expected source comes from decoding the same bytes directly, so the rows need no column
    // for it.
    const auto sourceOf = [](const QByteArray &content) {
        return decodeWav(content).ok() ? AudioPlayer::Source::File : AudioPlayer::Source::BuiltIn;
    };

    AudioPlayer player;
    QVERIFY(write(path, before));
    player.prepareFiles({path});
    QTRY_VERIFY_WITH_TIMEOUT(player.isFileReady(path), 30000);
    player.playFile(path);
    QCOMPARE(player.lastSource(), sourceOf(before));
    // The second play shows that an unchanged file stays ready.
    player.playFile(path);
    QCOMPARE(player.lastSource(), sourceOf(before));
    QVERIFY(!player.isDecoding());

    switch (change) {
    case Change::Rewrite:
        // The time stays the same; the size alone differs, 10 bytes against 60.
        QVERIFY(write(path, after));
        break;
    case Change::RewriteSameSize: {
        QFile file(path);
        // ReadWrite does not truncate, so the bytes are overwritten in place and the file keeps
        // its identity and size. The later time set below is what gives it away.
        QVERIFY(file.open(QIODevice::ReadWrite) && file.write(after) == after.size() && file.flush());
        QVERIFY(file.setFileTime(time.addSecs(1), QFileDevice::FileModificationTime));
        break;
    }
    case Change::Replace: {
        const QString fresh = dir.filePath(QStringLiteral("new.wav"));
        QVERIFY(write(fresh, after));
        // std::rename replaces an existing target on Unix, whereas QFile::rename refuses to. Size
        // and time are equal here, so the change shows only in the file being a different one.
        QVERIFY(std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0);
        break;
    }
    case Change::DeleteFirst:
        QVERIFY(QFile::remove(path));
        // Gone: the built-in plays, and there is nothing to decode.
        player.playFile(path);
        QCOMPARE(player.lastSource(), AudioPlayer::Source::BuiltIn);
        QVERIFY(!player.isDecoding());
        QVERIFY(write(path, after));
        break;
    }

    // The ring that notices the change decodes anew and plays what it gives.
    QSignalSpy chosen(&player, &AudioPlayer::soundChosen);
    // The spy was created after the switch, so the play in the DeleteFirst case is not counted and
    // the expected count is 1.
    player.playFile(path);
    QVERIFY(player.isDecoding());
    QVERIFY(player.isWaitingForFile());
    // The old result must not pass as ready while the new version is being decoded.
    QVERIFY(!player.isFileReady(path));
    QTRY_COMPARE_WITH_TIMEOUT(chosen.count(), 1, 30000);
    QCOMPARE(player.lastSource(), sourceOf(after));
    QVERIFY(player.isFileReady(path));
    player.playFile(path);
    QCOMPARE(player.lastSource(), sourceOf(after));
}

// Has to stand outside any function and before the first addColumn that uses the type.
Q_DECLARE_METATYPE(SoundFileState)

void TestSound::problemReports_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<SoundFileState>("state");
    QTest::addColumn<QString>("reason");
    using S = SoundFileState;
    QTest::newRow("text file") << "text" << S::Readable
                               << "není to soubor WAV (chybí hlavička RIFF, RIFX nebo RF64)";
    QTest::newRow("empty file") << "empty" << S::Readable << "soubor je prázdný";
    QTest::newRow("2 GiB sparse file") << "huge" << S::Readable << "soubor je větší než 64 MiB";
    QTest::newRow("header only") << "header" << S::Readable << "soubor WAV neobsahuje žádný zvuk";
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // For this and the two rows below the state says it all, so the reason is empty.
    QTest::newRow("FIFO") << "fifo" << S::Fifo << "";
    QTest::newRow("folder") << "folder" << S::Folder << "";
    QTest::newRow("/dev/zero") << "device" << S::Device << "";
}

// A play call that falls back to the built-in alarm says why, later and
// once per version of the file; a changed file is reported again.
void TestSound::problemReports()
{
    QFETCH(QString, kind);
    QFETCH(SoundFileState, state);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("alarm.wav"));
    // The rows marked Readable are the ones with a regular file that can be rewritten later on.
    const bool regular = state == SoundFileState::Readable;
    // The file ends up at the larger of size and the content's length, so 0 means just the
    // content.
    const auto write = [&](const QByteArray &content, qint64 size) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size()
               && file.resize(std::max<qint64>(size, content.size()));
    };
    if (kind == QLatin1String("text"))
        QVERIFY(write("Tohle je jen text, žádný zvuk.\n", 0));
    else if (kind == QLatin1String("empty"))
        QVERIFY(write({}, 0));
    else if (kind == QLatin1String("huge"))
        QVERIFY(write(smallStereoWav(), qint64(2) * 1024 * 1024 * 1024));  // a hole: no disk used
    else if (kind == QLatin1String("header"))
        QVERIFY(write(makeWav({Pcm, 2, 44100, 16, {}, {}, false}), 0));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else
        path = QStringLiteral("/dev/zero");

    AudioPlayer player;
    QSignalSpy chosen(&player, &AudioPlayer::soundChosen);
    QStringList reports;
    player.setProblemReport([&](const QString &file, SoundFileState got, const QString &why) {
        // Joining the three values lets one comparison check file, state and reason together.
        reports.append(QStringLiteral("%1|%2|%3").arg(file).arg(int(got)).arg(why));
    });
    const QString expected = QStringLiteral("%1|%2|%3").arg(path).arg(int(state)).arg(reason);

    // round is also the number of reports expected before each wait: 0 at first, then 1 from the
    // first play.
    for (int round = 0; round < 2; ++round) {
        player.playFile(path);
        // Never from inside the call: the receiver may open a modal box.
        QCOMPARE(reports.size(), round);
        QTRY_COMPARE_WITH_TIMEOUT(chosen.count(), round + 1, 30000);
        QCOMPARE(player.lastSource(), AudioPlayer::Source::BuiltIn);
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 30000);
        QCOMPARE(reports.first(), expected);
    }
    // The second call above was quiet: its report would have been posted by
    // now.
    QCoreApplication::processEvents();
    QCOMPARE(reports.size(), 1);

    // Rewriting makes sense for a regular file only; a folder cannot be opened for writing and a
    // device has no versions.
    if (!regular)
        return;
    // Another version of the file is another problem to report.
    QVERIFY(write("jiný text, pořád žádný zvuk", 0));
    player.playFile(path);
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 2, 30000);
    // The 0 is the number of SoundFileState::Readable. Passing both texts in one arg call keeps a
    // percent sign in the path from being taken for a placeholder.
    QCOMPARE(reports.last(), QStringLiteral("%1|0|%2").arg(path, QStringLiteral("není to soubor WAV (chybí hlavička RIFF, RIFX nebo RF64)")));
}

// Rings alternating between two broken files report each once, not at every
// change of file.
void TestSound::problemReportsPerFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("text.wav"));
    const QString empty = dir.filePath(QStringLiteral("empty.wav"));
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("jen text") == 8);
    file.close();
    QFile none(empty);
    // Opening for writing is enough to create the empty file.
    QVERIFY(none.open(QIODevice::WriteOnly));
    none.close();

    AudioPlayer player;
    QSignalSpy chosen(&player, &AudioPlayer::soundChosen);
    QStringList reports;
    player.setProblemReport([&](const QString &path, SoundFileState, const QString &) { reports.append(path); });
    // The first pass prepares nothing and the second prepares both files. With three rounds each
    // that makes 12 plays in all, and still one report per file.
    for (const QStringList &files : {QStringList(), QStringList{text, empty}}) {
        // Decoded at each ring, then decoded ahead.
        player.prepareFiles(files);
        for (int round = 0; round < 3; ++round) {
            for (const QString &path : {text, empty}) {
                // The choice may come inside the call or after a decode, so the wait is for one
                // more than before, whichever it is.
                const qsizetype before = chosen.count();
                player.playFile(path);
                QTRY_COMPARE_WITH_TIMEOUT(chosen.count(), before + 1, 30000);
            }
        }
    }
    QCOMPARE(player.lastSource(), AudioPlayer::Source::BuiltIn);
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 2, 30000);
    QCoreApplication::processEvents();
    // Reported in the order of their first rings, and the later passes add nothing.
    QCOMPARE(reports, (QStringList{text, empty}));
}

void TestSound::preparesEveryFile_data()
{
    QTest::addColumn<bool>("changeOne"); // one file is rewritten before the list is given again
    QTest::newRow("the same files again") << false;
    QTest::newRow("one of them changed on disk") << true;
}

// Every file of the list is decoded ahead and played without waiting; a
// file left out of a later list is forgotten, the others are not decoded
// again unless they changed.
void TestSound::preparesEveryFile()
{
    QFETCH(bool, changeOne);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList files;
    for (int i = 0; i < 6; ++i) {
        files.append(dir.filePath(QStringLiteral("moment%1.wav").arg(i)));
        QFile file(files.last());
        // Channels alternate between 1 and 2 and the rates run from 8000 to 48000 Hz, so no two
        // files have the same format.
        const QByteArray wav = makeWav({Pcm, quint16(1 + i % 2), quint32(8000 * (i + 1)), 16, pcm16({i, -i, i, -i}), {}, false});
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size());
    }

    AudioPlayer player;
    QSignalSpy chosen(&player, &AudioPlayer::soundChosen);
    QSignalSpy ready(&player, &AudioPlayer::fileReady);
    player.prepareFiles(files + QStringList{files.first(), QString()}); // a repeat and an empty entry are ignored
    QVERIFY(player.isDecoding());
    // Eight entries were passed but six results come back.
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 6, 30000);
    QVERIFY(!player.isDecoding());
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(ready.at(i).at(0).toString(), files.at(i)); // in the list's order
        QVERIFY(player.isFileReady(files.at(i)));
        player.playFile(files.at(i));
        QVERIFY(!player.isWaitingForFile());
        // Counted right after the call, which proves that no decode came in between.
        QCOMPARE(chosen.count(), i + 1);
        QCOMPARE(player.lastSource(), AudioPlayer::Source::File);
    }

    if (changeOne) {
        QFile file(files.at(2));
        // Two samples more than before, so the size grows from 52 to 56 bytes and the change shows
        // even if the file time does not move.
        const QByteArray wav = makeWav({Pcm, 2, 44100, 16, pcm16({1, 2, 3, 4, 5, 6}), {}, false});
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(wav) == wav.size());
    }
    // Files 1, 2 and 3: the rewritten one is among them, while 0, 4 and 5 are to be forgotten.
    const QStringList kept = files.mid(1, 3);
    player.prepareFiles(kept);
    QCOMPARE(player.isDecoding(), changeOne);
    QTRY_VERIFY_WITH_TIMEOUT(!player.isDecoding(), 30000);
    // The first six results and, if file 2 changed, one more. A higher count would mean that an
    // unchanged file was decoded again.
    QCOMPARE(ready.count(), changeOne ? 7 : 6);
    for (const QString &path : files)
        QCOMPARE(player.isFileReady(path), kept.contains(path));

    // A forgotten file is decoded again when played.
    player.playFile(files.first());
    QVERIFY(player.isWaitingForFile());
    // The six plays above plus this one.
    QTRY_COMPARE_WITH_TIMEOUT(chosen.count(), 7, 30000);
    QCOMPARE(player.lastSource(), AudioPlayer::Source::File);
    player.prepareFiles({});
    for (const QString &path : files)
        QVERIFY(!player.isFileReady(path));
    // With an empty list no decoded audio may be kept, not even the sound that the last play
    // brought in.
    QCOMPARE(player.preparedBytes(), 0);
}

// Creates a QCoreApplication, so no display is needed, yet there is an event loop to deliver the
// decode results. The moc include after it is required because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(TestSound)
#include "tst_sound.moc"
