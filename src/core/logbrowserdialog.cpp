/*
 * Builds a dialog with a text browser above a row of buttons, and writes the browser's plain text
 * to a file the user picks. The widgets are children of the dialog and are deleted with it. The
 * clear button acts on the browser directly, while save() is a slot that no button here triggers.
 */
#include "core/logbrowserdialog.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTextBrowser>
#include <QVBoxLayout>

LogBrowserDialog::LogBrowserDialog(QWidget *parent)
    : QDialog(parent)
{
    auto *layout = new QVBoxLayout(this);

    browser = new QTextBrowser(this);
    browser->setFont(QFont("Courier", 9, QFont::Normal));
    layout->addWidget(browser);

    auto *buttonLayout = new QHBoxLayout;
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addStretch(10);

    clearButton = new QPushButton(this);
    clearButton->setText("clear");
    buttonLayout->addWidget(clearButton);
    connect(clearButton, &QPushButton::clicked, browser, &QTextBrowser::clear);

    // The log goes to support through the support report; this button is not wired to anything.
    sendButton = new QPushButton(this);
    sendButton->setText("Send To Support");
    buttonLayout->addWidget(sendButton);

    layout->addLayout(buttonLayout);

    resize(400, 300);
}

void LogBrowserDialog::save()
{
    const QString saveFileName = QFileDialog::getSaveFileName(this, tr("Save Log Output"),
        QString("%1/logfile.txt").arg(QDir::homePath()), tr("Text Files (*.txt);;All Files (*)"));
    if (saveFileName.isEmpty())
        return;

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves an earlier log intact.
    QSaveFile file(saveFileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(browser->toPlainText().toUtf8());
        // commit() also fails when an earlier write did, so one warning below covers opening,
        // writing and replacing.
        if (file.commit())
            return;
    }
    // The message is rich text, so the file name is escaped to keep characters such as & from
    // being read as markup.
    QMessageBox::warning(this, tr("Error"),
        QString(tr("<nobr>File '%1'<br/>cannot be opened for writing.<br/><br/>"
                   "The log output could <b>not</b> be saved!</nobr>"))
            .arg(saveFileName.toHtmlEscaped()),
        QMessageBox::Ok);
}

void LogBrowserDialog::keyPressEvent(QKeyEvent *event)
{
    // Bypassing QDialog's handler also stops Enter from clicking an auto-default button, which
    // could clear the log.
    event->ignore();
}

void LogBrowserDialog::closeEvent(QCloseEvent *event)
{
    event->accept();
}
