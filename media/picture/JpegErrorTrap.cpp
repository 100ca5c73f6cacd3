#include "media/picture/JpegErrorTrap.h"

namespace {

[[noreturn]] void leaveOnError(j_common_ptr info)
{
    JpegErrorTrap &trap = jpegTrapOf(info);
    trap.manager.format_message(info, trap.message);
    std::longjmp(trap.jump, 1);
}

// Level -1 is a warning: corrupt or truncated data that libjpeg would paper
// over with grey. Any of them ends the call. Levels 0 and up are traces.
void leaveOnWarning(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    ++info->err->num_warnings;
    leaveOnError(info);
}

void discardOutput(j_common_ptr) {}

} // namespace

JpegErrorTrap &jpegTrapOf(j_common_ptr info)
{
    return *reinterpret_cast<JpegErrorTrap *>(info->err);
}

void armJpegTrap(JpegErrorTrap &trap)
{
    jpeg_std_error(&trap.manager);
    trap.manager.error_exit = leaveOnError;
    trap.manager.emit_message = leaveOnWarning;
    trap.manager.output_message = discardOutput;
    trap.message[0] = '\0';
}

QString jpegFailure(const JpegErrorTrap &trap, const QString &what)
{
    return QStringLiteral("%1 (%2)").arg(what, QString::fromUtf8(trap.message));
}
