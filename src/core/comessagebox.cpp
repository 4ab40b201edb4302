/*
 * Asks or informs the user through modal boxes and blocks until they are closed. Plain messages
 * and questions share runBox(), which reduces the outcome to a standard button. The box that can
 * be switched off is built separately, because its check mark is read after closing and stored as
 * a setting.
 */
#include "core/comessagebox.h"

#include "core/corestate.h"
#include "core/cumessagebox.h"
#include "core/settings.h"

#include <QMessageBox>

namespace {
int runBox(const QString &text, const QString &informativeText, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton, QMessageBox::StandardButton escapeButton)
{
    QMessageBox box(CoreState::mainWindow);
    box.setWindowModality(Qt::WindowModal);
    box.setText(text);
    box.setInformativeText(informativeText);
    box.setStandardButtons(buttons);
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(escapeButton);
    const int result = box.exec();
    // Closing the window has no button of its own; it answers like Escape.
    return result == QMessageBox::Yes || result == QMessageBox::No || result == QMessageBox::Ok ? result
                                                                                                : int(escapeButton);
}
} // namespace

void COMessageBox::show(const QString &text, const QString &informativeText)
{
    runBox(text, informativeText, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}

// Yes is the default button, while Escape or closing the window gives No, so callers can act on
// Yes alone.
int COMessageBox::yesNo(const QString &text, const QString &informativeText)
{
    return runBox(text, informativeText, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No);
}

void COMessageBox::showX(const QString &header, const QString &content, bool force, const QString &key)
{
    if (!key.isEmpty() && !Settings::getBoolean(key, true) && !force)
        return;
    CUMessageBox box(CoreState::mainWindow);
    box.setInformativeText(header);
    box.setText(content);
    box.setDontShowAgain(!key.isEmpty());
    box.exec();
    // The setting means "show again", the reverse of the check mark: ticked stores false. A forced
    // box closed unticked stores true and so turns the message back on.
    if (!key.isEmpty())
        Settings::set(key, !box.isChecked());
}
