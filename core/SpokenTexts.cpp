/*
 * Decides whether a ring moment is spoken and builds its Czech sentence from the model's present
 * state: name, then moment, then the killer if one is known.
 */
#include "core/SpokenTexts.h"

#include "core/SlotModel.h"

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
        // Returns at once, so the killer's name is not spoken on its own.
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
        // Counts to the minimum, the same moment the model's warning is measured from.
        const qint64 minutes = minutesUntil(model.countdown(slot).earliestSpawn(), now);
        text = name + QStringLiteral(" za ") + minutesText(minutes);
        break;
    }
    }
    // Empty after a kill made here and after a reset, so the ending is left out then.
    if (!model.killedBy(slot).isEmpty())
        text += QStringLiteral(", zabil ") + model.killedBy(slot);
    return text;
}
