#pragma once

#include <QString>

// The shared message functions; every box is window-modal to the main window.
class COMessageBox
{
public:
    static void show(const QString &text, const QString &informativeText);
    static int yesNo(const QString &text, const QString &informativeText);
    // A box with a "Don't show next time" switch bound to the boolean setting `key`; an empty key shows
    // the box without the switch.
    static void showX(const QString &header, const QString &content, bool force, const QString &key);
};
