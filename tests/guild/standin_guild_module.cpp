// A guild module of another build, for the launcher's tests: one that needs
// a symbol nothing defines (STANDIN_UNBOUND), or one built for another
// release (STANDIN_OTHER_RELEASE). The program must refuse either when it
// loads it, so its entry point must never run.
#include <QuorvantelVersion.h>

#include <QtGlobal>

#include <cstdlib>

class GuildModule;
struct GuildModuleServices;

#ifdef STANDIN_UNBOUND
extern "C" void quorvantel_symbol_of_another_build();
#endif

extern "C" Q_DECL_EXPORT const char *quorvantel_module_release()
{
#ifdef STANDIN_OTHER_RELEASE
    return "0.9";
#else
    return QUORVANTEL_RELEASE;
#endif
}

extern "C" Q_DECL_EXPORT GuildModule *quorvantel_create_guild(const GuildModuleServices &)
{
#ifdef STANDIN_UNBOUND
    quorvantel_symbol_of_another_build();
#endif
    std::abort();
}
