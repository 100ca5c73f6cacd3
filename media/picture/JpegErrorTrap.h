#pragma once

#include <QString>

#include <csetjmp>
#include <cstdio>   // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

// libjpeg reports errors by calling error_exit, which must not return. Each
// step that calls into libjpeg arms a jump buffer with setjmp; error_exit (and
// emit_message for a warning) jumps back there and the step returns false.
// The libjpeg structures are members of an RAII object owned by the caller's
// frame, so the jump skips no destructor, and jpeg_destroy_* always runs.
// The stepping functions hold no objects with destructors of their own.
struct JpegErrorTrap
{
    jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

JpegErrorTrap &jpegTrapOf(j_common_ptr info);
// Makes every error and every warning of libjpeg jump to `trap.jump`.
void armJpegTrap(JpegErrorTrap &trap);
// "what (libjpeg's message)".
QString jpegFailure(const JpegErrorTrap &trap, const QString &what);
