#pragma once

#include <QString>

// The four settings of a slot the user can edit: the single home of a slot's
// current settings. The tile's editors show them and hand edits back.
struct SlotSettings
{
    QString name;
    qint32 respawnMinutes = 0;
    bool fixed = false;
    QString hint;

    bool operator==(const SlotSettings &) const = default;
};
