/*
 * Turns model signals into texts, keeps them in an outbox and posts them in batches through a
 * worker thread. Sending is a loop: queue() stores a text and starts the timer, sendNext() posts
 * what waits, and answered() removes what is settled and starts the timer again, until an empty
 * outbox ends it. The flags m_inFlight, m_gone and m_paused each hold the loop back; they are used
 * on this object's thread, while the sender gets copies and answers by signal.
 */
#include "discord/DiscordChannel.h"

#include "core/Clock.h"
#include "discord/DiscordRules.h"
#include "discord/DiscordSender.h"
#include "store/GuildStore.h"
#include "store/StoreError.h"

#include <QDateTime>

DiscordChannel::DiscordChannel(SlotModel &model, StoreDatabase &database, GuildStore &guildStore, Problem problem,
                               Limits limits, QObject *parent)
    : QObject(parent),
      m_model(model),
      m_store(database),
      m_guildStore(guildStore),
      m_problem(std::move(problem)),
      m_limits(limits),
      m_settings(m_store.settings()),
      m_sender(new DiscordSender)
{
    // The sender has no parent because moveToThread() refuses an object with one; the finished
    // connection deletes it instead.
    m_sender->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_sender, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("discord"));
    m_thread.start();
    m_timer.setSingleShot(true);
    // A coarse timer may fire 5 % early, before the wait Discord asked for.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DiscordChannel::sendNext);
    // Queued: the answer is handled on this thread.
    connect(m_sender, &DiscordSender::answered, this, [this](const DiscordAnswer &answer) {
        // m_inFlightLast still belongs to this answer, as no other post starts while m_inFlight is
        // set.
        answered(answer, m_inFlightLast);
        if (answer.status >= 200 && answer.status < 300)
            Q_EMIT delivered(m_lastDelivered);
    });
    connect(&model, &SlotModel::killRecorded, this,
            [this](int slot, qint64 moment, SlotModel::Origin origin, bool) { onKill(slot, moment, origin); });
    connect(&model, &SlotModel::resetRecorded, this, &DiscordChannel::onReset);
    connect(&model, &SlotModel::ringMomentReached, this, &DiscordChannel::onRing);
}

DiscordChannel::~DiscordChannel()
{
    // Destroying a running QThread aborts the program, hence the wait. Entries whose answer was
    // not handled stay in the outbox.
    m_thread.quit();
    m_thread.wait();
}

void DiscordChannel::setWebhook(const std::optional<QUrl> &url)
{
    // Setting the same address again does not revive a webhook found gone.
    if (url == m_url)
        return;
    m_url = url;
    m_gone = false;
    m_paused = false;
    m_failures = 0;
    m_failingSince = 0;
    if (m_url)
        schedule(0);
}

QString DiscordChannel::player()
{
    return m_guildStore.settings().player;
}

// The message is dated by when the kill was recorded, not by the kill's own time, so a kill
// entered afterwards does not count as late. The clock's seconds become the outbox's milliseconds.
void DiscordChannel::onKill(int slot, qint64 moment, SlotModel::Origin origin)
{
    Q_UNUSED(moment);
    if (origin != SlotModel::Origin::User || !m_settings.kills)
        return;
    const SlotLook &look = m_model.look(slot);
    queue(discordKillText(m_model.settings(slot).name, look.killLabel, look.windowLabel, player()),
          m_model.clock().now() * 1000);
}

void DiscordChannel::onReset(int slot, SlotModel::Origin origin)
{
    if (origin != SlotModel::Origin::User || !m_settings.kills)
        return;
    queue(discordResetText(m_model.settings(slot).name, player()), m_model.clock().now() * 1000);
}

void DiscordChannel::onRing(int slot, RingBox moment)
{
    if (!m_settings.windows)
        return;
    DiscordWindowEvent event{};
    switch (moment) {
    case RingBox::Minimum:
    case RingBox::Any:
        event = DiscordWindowEvent::Opened;
        break;
    case RingBox::Maximum:
        event = DiscordWindowEvent::Closed;
        break;
    case RingBox::Ahead:
        event = DiscordWindowEvent::Ahead;
        break;
    case RingBox::Average:
    case RingBox::None:
        return;
    }
    queue(discordWindowText(m_model.settings(slot).name, event, m_model.look(slot).windowLabel,
                            m_model.warningMinutes()),
          m_model.clock().now() * 1000);
}

void DiscordChannel::queue(const QString &text, qint64 at)
{
    if (!m_url || m_gone)
        return;
    try {
        m_store.enqueue(at, text);
    } catch (const StoreError &error) {
        say(QStringLiteral("Zprávu pro Discord se nepodařilo uložit, proto nebude odeslána: %1").arg(error.message()));
        return;
    }
    if (const int dropped = m_store.takeDropped())
        say(QStringLiteral("Zpráv pro Discord čekalo víc než %1; %2 nejstarších bylo zahozeno.")
                .arg(DiscordStore::MaxEntries)
                .arg(dropped));
    // Cleared first, because schedule() does nothing while paused.
    m_paused = false;
    schedule(GatherMs);
}

// A running timer keeps its deadline: a message at 0 ms starts the 1000 ms wait, one at 700 ms
// joins it, and both go at 1000. A new message likewise does not cut short a wait set by
// answered().
void DiscordChannel::schedule(int delayMs)
{
    if (m_inFlight || m_gone || m_paused || !m_url)
        return;
    if (m_timer.isActive() && m_timer.remainingTime() >= delayMs)
        return;
    if (!m_timer.isActive())
        m_timer.start(delayMs);
}

void DiscordChannel::sendNext()
{
    if (m_inFlight || m_gone || m_paused || !m_url)
        return;
    const std::vector<DiscordStore::Entry> entries = m_store.outbox();
    if (entries.empty())
        return;
    QList<qint64> times;
    QStringList texts;
    const qint64 now = m_model.clock().now() * 1000;
    for (const DiscordStore::Entry &entry : entries) {
        times.append(entry.at);
        QString text = entry.text;
        // Added before the batch is measured, so the suffix counts towards its size. An entry
        // exactly 60 s old gets none.
        if (now - entry.at > LateMs)
            text += QStringLiteral(" (zapsáno %1)")
                        .arg(QDateTime::fromMSecsSinceEpoch(entry.at).toString(QStringLiteral("d. M. HH:mm")));
        texts.append(text);
    }
    const qsizetype count = discordBatchSize(times, texts);
    // Needs a count of at least 1; answered() later passes this sequence to removeThrough().
    const qint64 last = entries[size_t(count - 1)].sequence;
    const QByteArray body = discordWebhookBody(texts.mid(0, count).join(u'\n'));
    m_inFlight = true;
    m_inFlightLast = last;
    m_inFlightCount = int(count);
    const QUrl url = *m_url;
    DiscordSender *sender = m_sender;
    // Runs on the sender's thread, so it captures copies; m_url may change meanwhile.
    QMetaObject::invokeMethod(sender, [sender, url, body] { sender->post(url, body); });
}

void DiscordChannel::answered(const DiscordAnswer &answer, qint64 lastSequence)
{
    using Outcome = DiscordDecision::Outcome;
    m_inFlight = false;
    const DiscordDecision decision = decideDiscordAnswer(answer, m_failures);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    switch (decision.outcome) {
    case Outcome::Delivered:
        m_lastDelivered = m_inFlightCount;
        [[fallthrough]];
    // A refused message leaves the outbox like a delivered one, or it would be posted again and
    // hold up those behind it.
    case Outcome::Rejected:
        if (decision.outcome == Outcome::Rejected)
            qWarning("discord: a message was refused (HTTP %d) and is dropped", answer.status);
        try {
            m_store.removeThrough(lastSequence);
        } catch (const StoreError &error) {
            // Sent again after a restart rather than lost.
            qWarning("discord: the outbox could not be updated: %s", qUtf8Printable(error.message()));
        }
        m_failures = 0;
        m_failingSince = 0;
        m_saidGiveUp = false;
        break;
    case Outcome::Gone:
        m_gone = true;
        m_timer.stop();
        say(QStringLiteral("Webhook Discordu už neplatí (byl smazán nebo změněn); do Discordu se nic neposílá. "
                           "Vložte novou adresu v „Nastavení“."));
        return;
    case Outcome::Retry:
        // Zero means no failure yet. The pause depends on how long failures last, not on how many
        // there were.
        if (m_failingSince == 0)
            m_failingSince = now;
        ++m_failures;
        if (now - m_failingSince >= m_limits.giveUpMs) {
            // Returns without starting the timer, so entries wait until queue() or a new address
            // clears m_paused. The next attempt then gets the full span again, while m_saidGiveUp
            // stays set until a post is delivered or rejected, so one outage is reported once.
            m_paused = true;
            if (!m_saidGiveUp)
                say(QStringLiteral("Discord zprávy už 10 minut nepřijímá; čekají ve frontě a odejdou s další zprávou "
                                   "nebo po příštím spuštění."));
            m_saidGiveUp = true;
            m_failures = 0;
            m_failingSince = 0;
            return;
        }
        break;
    }
    // Started after a success too, so the rest of the outbox follows.
    m_timer.start(int(std::min<qint64>(decision.waitMs, DiscordMaxWaitMs)));
}

void DiscordChannel::say(const QString &text)
{
    qWarning("discord: %s", qUtf8Printable(text));
    // Calling an empty std::function would throw.
    if (m_problem)
        m_problem(text);
}
