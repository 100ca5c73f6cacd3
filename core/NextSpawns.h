#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class SlotModel;

// One running tile in the list of next spawns.
struct NextSpawn
{
    int slot = -1;
    QString name;         // the tile's caption
    QString window;       // "13:00 ~ 13:30" (random: minimum ~ maximum) or "13:00:00" (fixed)
    QString left;         // time to the next moment: "00:20" (random) or "00:04:57" (fixed)
    bool inWindow = false; // a random tile between its minimum and maximum
    qint64 moment = 0;    // the moment `left` counts to

    bool operator==(const NextSpawn &) const = default;
};

// The lists of next spawns (the tray, the list on top) show a random tile's
// window as its minimum ~ maximum, where the tile shows its average ~
// maximum; their headings say so: "Nejbližší spawny (min ~ max)" above the
// tray's lines, "Okno (min ~ max)" over the list's column.
QString nextSpawnsHeading();
QString spawnWindowHeader();

// The respawn window of a running slot: "13:00 ~ 13:30" (random: minimum ~
// maximum, local time) or "13:00:00" (fixed).
QString spawnWindowText(const SlotModel &model, int slot);

// The running tiles that are not elapsed, nearest first: random tiles inside
// their window lead (by time to the maximum), then the others by time to
// their minimum, fixed ones by time to their zero. At most `limit` entries;
// a negative limit lists all.
QList<NextSpawn> nextSpawns(const SlotModel &model, qint64 now, int limit);

// "Angeling 13:00 ~ 13:30" for each of the `count` nearest tiles.
QStringList trayToolTipLines(const SlotModel &model, qint64 now, int count = 3);
