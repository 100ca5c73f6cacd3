/*
 * Holds the built-in slot table and copies it into the settings the model starts from. The rows
 * are constant C strings and numbers, and fillDefaultSlots() turns them into SlotSettings in table
 * order, so a row's position becomes its slot number. The hints carry no respawn time here;
 * respawnSuffix() makes that text for the caller to append.
 */
#include "core/SlotTable.h"

// Inserting or moving a row renumbers the slots behind it. A name is no key: the six free rows,
// slots 46 to 51, share one, and their 0 minutes lie below MinRespawnMinutes. The last four rows
// are the fixed ones. The size 56 matches the grid of 7 columns by 8 rows. A row too many does not
// compile, but a row too few does and leaves null pointers at the end.
const std::array<DefaultSlotRow, 56> &defaultSlotRows()
{
    // name, respawn minutes, fixed respawn, tooltip
    static const std::array<DefaultSlotRow, 56> rows = {{
        {"Amon Ra", 60, false, "Large / Demi-Human / Earth 3 / 1 214 138 HP"},
        {"Angeling", 60, false, "Medium / Angel / Holy 4 / 55 000 HP"},
        {"Arc Angeling", 60, false, "Medium / Angel / Holy 3 / 79 523 HP"},
        {"Atroce ra_fild02", 240, false, "Large / Brute / Shadow 3 / 1 008 420 HP"},
        {"Atroce ra_fild03", 180, false, "Large / Brute / Shadow 3 / 1 008 420 HP"},
        {"Atroce ra_fild04", 300, false, "Large / Brute / Shadow 3 / 1 008 420 HP"},
        {"Atroce ve_fild01", 300, false, "Large / Brute / Shadow 3 / 1 008 420 HP"},
        {"Atroce ve_fild02", 360, false, "Large / Brute / Shadow 3 / 1 008 420 HP"},
        {"Baphomet", 120, false, "Large / Demon / Shadow 3 / 668 000 HP"},
        {"Dark Lord", 60, false, "Large / Demon / Undead 4 / 720 000 HP"},
        {"Detardeurus", 180, false, "Large / Dragon / Shadow 3 / 960 000 HP"},
        {"Deviling", 60, false, "Medium / Demon / Shadow 4 / 64 500 HP"},
        {"Doppelganger", 120, false, "medium / Demon / Shadow 3 / 249 000 HP"},
        {"Dracula", 60, false, "Large / Demon / Shadow 4 / 320 096 HP"},
        {"Dragon fly", 60, false, "Small / Insect / Wind 1 / 2400 HP"},
        {"Drake", 120, false, "Medium / Undead / Undead 1 / 326 666 HP"},
        {"Eddga", 120, false, "Large / Brute / Fire 1 / 152 000 HP"},
        {"Evil Snake Lord", 94, false, "Large / Brute / Ghost 3 / 254 993 HP"},
        {"Falling Bishop", 120, false, "Medium / Demon / Shadow 2 / 3 333 333 HP"},
        {"Ghostring", 60, false, "Medium / Demon / Ghost 4 / 73 300 HP"},
        {"Gloom Under Night", 300, false, "Large / Formless / Ghost 3 / 2 298 000 HP"},
        {"Golden Thief Bug", 60, false, "Large / Insect / Fire 2 / 126 000 HP"},
        {"Hatii", 120, false, "Large / Brute / Water 4 / 79 523 HP"},
        {"Ifrit", 660, false, "Large / Formless / Fire 4 / 7 700 000 HP"},
        {"Kiel D-01", 120, false, "Medium / Formless / Shadow 2 / 1 523 000 HP"},
        {"Ktullanux", 120, false, "Large / Brute / Water 4 / 4 417 000 HP"},
        {"Lady Tanee", 420, false, "Large / Plant / Wind 3 / 493 000 HP"},
        {"Lord of the Dead", 132, false, "Large / Demon / Shadow 3 / 603 383 HP"},
        {"Maya", 120, false, "Large / Insect / Earth 4 / 169 000 HP"},
        {"Maya Purple", 120, false, "Large / Insect / Earth 4 / 55 479 HP"},
        {"Mistress", 120, false, "Small / Plant / Wind 3 / 212 000 HP"},
        {"Moonlight Flower", 60, false, "Medium / Demon / Fire 3 / 120 000 HP"},
        {"Orc Hero", 60, false, "Large / Demi-Human / Earth 2 / 585 700 HP"},
        {"Orc Hero 24h", 1440, false, "Large / Demi-Human / Earth 2 / 585 700 HP"},
        {"Orc Lord", 120, false, "Large / Demi-Human / Earth 4 / 783 000 HP"},
        {"Osiris", 60, false, "Medium / Undead / Undead 4 / 415 400 HP"},
        {"Pharaoh", 60, false, "Large / Demi-Human / Shadow 3 / 445 997 HP"},
        {"Phreeoni", 120, false, "Large / Brute / Normal 3 / 188 000 HP"},
        {"RSX-0806", 124, false, "Large / Formless / Normal 3 / 560 733 HP"},
        {"Samurai Specter", 90, false, "Large / Demi-Human / Shadow 3 / 218 652 HP"},
        {"Stormy Knight", 60, false, "Large / Formless / Wind 4 / 240 000 HP"},
        {"Tao Gunka", 300, false, "Large / Demon / Normal 3 / 193 000 HP"},
        {"Turtle General", 60, false, "Large / Brute / Earth 3 / 320 700 HP"},
        {"Valkyrie Randgris", 480, false, "Large / Angel / Holy 4 / 3 567 200 HP"},
        {"Vesper", 120, false, "Large / Brute / Holy 2 / 640 700 HP"},
        {"White Lady", 120, false, "Large / Demi-Human / Wind 3 / 253 221 HP"},
        {"volné", 0, false, ""},
        {"volné", 0, false, ""},
        {"volné", 0, false, ""},
        {"volné", 0, false, ""},
        {"volné", 0, false, ""},
        {"volné", 0, false, ""},
        {"GW", 60, true, "Když chcete přesně vědět, kdy GW skončí :-)"},
        {"Guardian Stone 1", 5, true, "Small / N/A / Neutral / 120 000 HP"},
        {"Guardian Stone 2", 5, true, "Small / N/A / Neutral / 120 000 HP"},
        {"Pizza", 15, true, "..."},
    }};
    // The static table is built at the first call and lives until the program ends, so callers may
    // keep the reference.
    return rows;
}

// The index is not checked against the array, so the table must not grow past SlotCapacity. With
// 56 rows, entries 56 to 59 are left as the caller passed them.
int fillDefaultSlots(std::array<SlotSettings, SlotCapacity> &defaults)
{
    int index = 0;
    for (const DefaultSlotRow &row : defaultSlotRows()) {
        // Replaces the whole entry, so anything the caller had at this index is gone. Names and
        // hints contain Czech letters, which is why both are decoded as UTF-8.
        defaults[index] = SlotSettings{QString::fromUtf8(row.name), row.respawnMinutes, row.fixedDefault,
                                       QString::fromUtf8(row.hint)};
        ++index;
    }
    // After the last row the index equals the number of rows, which the model takes as its slot
    // count.
    return index;
}

QString respawnSuffix(qint32 respawnMinutes)
{
    // A plain %1 ignores the locale, so 1440 gives " // 1440 minut" without digit grouping. The
    // leading space sets the suffix off from the hint before it.
    return QStringLiteral(" // %1 minut").arg(respawnMinutes);
}
