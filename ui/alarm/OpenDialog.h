#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The file existence test of the alarm: true when `path` names an existing
// regular file, readable or not; an empty path, a folder, a FIFO or a device
// is false.
bool isExistingFile(const QString &path);

// The choice of the user's own alarm sound: a modal file dialog for one
// existing WAV file, which opens at its current file name and keeps it on
// Cancel. Tests replace the real dialog through setChooser().
class OpenDialog : public QObject
{
    Q_OBJECT

public:
    explicit OpenDialog(QWidget *window);

    QString Title = QStringLiteral("Vlastní zvuk");
    QString Filter = QStringLiteral("Zvukové soubory wav (*.wav)");
    QString FileName;

    // Shows the dialog; after OK, FileName is the chosen file. Returns
    // whether the user chose one.
    bool Execute();

    // Given the dialog, returns the chosen path or nothing for Cancel.
    using Chooser = std::function<std::optional<QString>(const OpenDialog &)>;
    void setChooser(Chooser chooser) { m_chooser = std::move(chooser); }

private:
    std::optional<QString> runFileDialog() const;

    QWidget *m_window;
    Chooser m_chooser;
};
