#include "ui/alarm/OpenDialog.h"

#include "media/sound/SoundFile.h"

#include <QFileDialog>
#include <QFileInfo>

bool isExistingFile(const QString &path)
{
    // Only a regular file can be a sound: a FIFO or a device would block the
    // window, a folder cannot be played. Such paths are never kept; a regular
    // file that cannot be read exists (a ring says it cannot be read).
    const SoundFileState state = soundFileState(path);
    return state == SoundFileState::Readable || state == SoundFileState::Unreadable;
}

OpenDialog::OpenDialog(QWidget *window) : QObject(window), m_window(window) {}

bool OpenDialog::Execute()
{
    const std::optional<QString> chosen = m_chooser ? m_chooser(*this) : runFileDialog();
    if (!chosen)
        return false;
    FileName = *chosen;
    return true;
}

std::optional<QString> OpenDialog::runFileDialog() const
{
    // Created on demand and owned here: the dialog lives only while it is
    // open, and its nested event loop keeps the window's timers running.
    QFileDialog dialog(m_window, Title);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(Filter);
    // The filter shows its description alone, "Zvukové soubory wav".
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setSizeGripEnabled(true);
    if (!FileName.isEmpty()) {
        const QFileInfo current(FileName);
        dialog.setDirectory(current.absolutePath());
        dialog.selectFile(current.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}
