#include "core/SpokenTexts.h"

#include "core/SlotModel.h"

namespace {

// "za 1 minutu", "za 2 minuty", "za 5 minut": the accusative after "za".
QString inMinutes(qint64 minutes)
{
    if (minutes == 1)
        return QStringLiteral("za 1 minutu");
    if (minutes >= 2 && minutes <= 4)
        return QStringLiteral("za %1 minuty").arg(minutes);
    return QStringLiteral("za %1 minut").arg(minutes);
}

} // namespace

bool spokenWanted(const SlotModel &model, RingBox moment)
{
    // The warning is asked for on its own, so it does not need "Budík".
    if (moment == RingBox::Ahead)
        return model.warningMinutes() > 0;
    return model.ringWanted(moment);
}

QString spokenText(const SlotModel &model, int slot, RingBox moment, qint64 now)
{
    const QString &name = model.settings(slot).name;
    QString text;
    switch (moment) {
    case RingBox::None:
        return {};
    case RingBox::Minimum:
        text = name + QStringLiteral(", minimální doba respawnu");
        break;
    case RingBox::Average:
        text = name + QStringLiteral(", průměrná doba respawnu");
        break;
    case RingBox::Maximum:
        text = name + QStringLiteral(", maximální doba respawnu");
        break;
    case RingBox::Any:
        text = name + QStringLiteral(", konec");
        break;
    case RingBox::Ahead: {
        const SlotCountdown &countdown = model.countdown(slot);
        const qint64 due = model.settings(slot).fixed ? countdown.spawnTime : countdown.spawnTime - countdown.tolerance;
        // Whole minutes, rounded up: a warning 4:30 before says "za 5 minut".
        text = name + QLatin1Char(' ') + inMinutes(qMax<qint64>(1, (due - now + 59) / 60));
        break;
    }
    }
    if (!model.killedBy(slot).isEmpty())
        text += QStringLiteral(", zabil ") + model.killedBy(slot);
    return text;
}
