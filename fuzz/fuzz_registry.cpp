// libFuzzer entry point for registry files (the registry editor's exports and
// Wine's user.reg): any bytes must give an error or values within the
// editors' limits, never a crash, and the export of what was read must read
// back the same. Needs only store/RegistryText.cpp, store/RegistryImport.cpp,
// core/AlarmFlags.cpp, core/Countdown.cpp, core/SlotTable.cpp and Qt6::Core.

#include "core/SlotTable.h"
#include "store/RegistryImport.h"
#include "store/RegistryText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > size_t(RegistryText::MaxFileBytes) + 1)
        return 0;  // parseFile never passes more
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    static const std::array<SlotSettings, SlotCapacity> defaults = [] {
        std::array<SlotSettings, SlotCapacity> slots{};
        fillDefaultSlots(slots);
        return slots;
    }();
    constexpr qint64 now = 1'800'000'000;
    const RegistryImport::Result result = RegistryImport::interpret(RegistryText::parse(bytes), 56, defaults, now);
    if (!result.ok())
        return 0;
    for (const RegistryImport::SlotValues &slot : result.contents.slots) {
        if ((slot.name && slot.name->size() > MaxNameLength) || (slot.hint && slot.hint->size() > MaxHintLength)
            || (slot.respawnMinutes && (*slot.respawnMinutes < MinRespawnMinutes || *slot.respawnMinutes > MaxRespawnMinutes))
            || (slot.killTime && *slot.killTime > now))
            std::abort();
    }
    const QByteArray exported = RegistryText::writeRegedit5(RegistryImport::exportValues(result.contents, 56));
    const RegistryImport::Result again = RegistryImport::interpret(RegistryText::parse(exported), 56, defaults, now);
    if (!again.ok() || !again.skipped.isEmpty() || !(again.contents == result.contents))
        std::abort();
    return 0;
}
