// A minimal StatusNotifierWatcher for the tray's end-to-end test: it owns
// org.kde.StatusNotifierWatcher on the session bus, says a host is there,
// and prints "item <sender> <service>" for each item that registers.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include <cstdio>

// Qt exports the slots, signals and properties below under their C++ names, so these spellings are
// the D-Bus interface. QDBusContext gives a slot access to the call that invoked it.
class Watcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

public Q_SLOTS:
    // The unique bus name of the caller comes from message(), which is valid only while a D-Bus
    // call is being handled; service is just the text the caller sent.
    void RegisterStatusNotifierItem(const QString &service)
    {
        const QString sender = message().service();
        m_items.append(service);
        std::printf("item %s %s\n", qPrintable(sender), qPrintable(service));
        // Output to a pipe is buffered in blocks, so without the flush a waiting reader would not
        // see the line in time.
        std::fflush(stdout);
        Q_EMIT StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Watcher watcher;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is exported before the name is taken, so a client that sees the name appear can
    // call it at once.
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                                | QDBusConnection::ExportAllSignals)
        || !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "cannot own org.kde.StatusNotifierWatcher\n");
        return 1;
    }
    // Printed after both registrations succeeded, so a reader may take it as the signal to start a
    // tray item.
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "sni_watcher.moc"
