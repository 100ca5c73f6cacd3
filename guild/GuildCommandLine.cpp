/*
 * Turns the program's arguments into a GuildCommandLine without printing or ending the process
 * itself: texts are appended to the caller's strings, and exitCode tells the caller whether to
 * stop. Syntax errors come first, then help and version, then the values of the options. The first
 * problem found ends the work, so a result with exitCode set may be only partly filled.
 */
#include "guild/GuildCommandLine.h"

#include "guild/GuildAddress.h"
#include "guild/GuildPayload.h"

#include <QCommandLineParser>

namespace {

const QString Usage = QStringLiteral(
    "Použití: quorvantel [--guild mqtt[s]://[uživatel@]server[:port]/cech] [--player JMÉNO] [--import SOUBOR] [--help] "
    "[--version]");

QString helpText()
{
    return Usage + QStringLiteral(
        "\n\nČasovač respawnu bossů.\n\n"
        "Volby:\n"
        "  --guild ADRESA   sdílení s cechem přes server MQTT, např.\n"
        "                   mqtts://honza@cech.example.org/draci (porty 1883 a 8883)\n"
        "  --player JMÉNO   jméno hráče, které uvidí ostatní členové cechu\n"
        "  --import SOUBOR  ukáže náhled importu souboru .reg (export Editoru\n"
        "                   registru nebo user.reg Wine)\n"
        "  --help           vypíše tuto nápovědu\n"
        "  --version        vypíše verzi programu\n\n"
        "Heslo k serveru se bere z proměnné prostředí QUORVANTEL_GUILD_PASSWORD,\n"
        "nikdy z příkazové řádky. Přes nešifrované mqtt:// se heslo posílá jen\n"
        "na tento počítač, jinam až po potvrzení v dialogu sdílení.\n");
}

} // namespace

GuildCommandLine parseGuildCommandLine(const QStringList &arguments, const QString &version,
                                       const std::optional<QString> &environmentPassword,
                                       QString *out, QString *err)
{
    GuildCommandLine result;
    QCommandLineParser parser;
    // Makes "-guild" mean the same as "--guild"; by default Qt would read it as the separate short
    // options g, u, i, l and d.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    const QCommandLineOption showVersion(QStringLiteral("version"));
    const QCommandLineOption guild(QStringLiteral("guild"), QString(), QStringLiteral("adresa"));
    const QCommandLineOption player(QStringLiteral("player"), QString(), QStringLiteral("jméno"));
    const QCommandLineOption import(QStringLiteral("import"), QString(), QStringLiteral("soubor"));
    parser.addOptions({help, showVersion, guild, player, import});

    // Callers must pass a valid `err`. The result is returned as a copy, with code 2 for wrong
    // usage against 0 for help and version.
    const auto wrong = [&](const QString &why) {
        *err += why + QLatin1Char('\n') + Usage + QLatin1Char('\n');
        result.exitCode = 2;
        return result;
    };
    // parse() only reports failure, whereas process() would print and exit by itself. A failure
    // with no unknown option name is taken as an option lacking its value.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        return wrong(unknown.isEmpty() ? QStringLiteral("Volbě chybí hodnota.")
                                       : QStringLiteral("Neznámá volba: %1").arg(unknown.constFirst()));
    }
    if (!parser.positionalArguments().isEmpty())
        return wrong(QStringLiteral("Nečekaný argument: %1").arg(parser.positionalArguments().constFirst()));
    // Checked after the errors above, so "--help --bogus" still ends with code 2; with both --help
    // and --version, help wins.
    if (parser.isSet(help)) {
        *out += helpText();
        result.exitCode = 0;
        return result;
    }
    if (parser.isSet(showVersion)) {
        *out += QStringLiteral("Quorvantel %1\n").arg(version);
        result.exitCode = 0;
        return result;
    }
    if (parser.isSet(guild)) {
        const std::optional<GuildAddress> address = GuildAddress::parse(parser.value(guild));
        // The parser of addresses accepts one without a guild, but here the guild is required.
        if (!address || address->guild.isEmpty())
            return wrong(QStringLiteral("Adresa cechu musí mít tvar mqtt[s]://[uživatel@]server[:port]/cech."));
        result.server = address->serverUrl();
        result.guild = address->guild;
        result.user = address->user;
    }
    if (parser.isSet(player)) {
        result.player = parser.value(player).trimmed();
        if (result.player.isEmpty() || result.player.size() > GuildPayload::MaxPlayerChars)
            return wrong(QStringLiteral("Jméno hráče musí mít 1 až 64 znaků."));
    }
    if (parser.isSet(import)) {
        // An empty argument counts as a value for the parser, hence the check of its own.
        result.importFile = parser.value(import);
        if (result.importFile.isEmpty())
            return wrong(QStringLiteral("Volbě --import chybí soubor."));
    }
    // Reached only when the program goes on; an unset variable and an empty one both leave the
    // password empty.
    if (environmentPassword)
        result.password = *environmentPassword;
    return result;
}
