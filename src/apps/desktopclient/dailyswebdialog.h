#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

namespace Ui {
class DailysWebDialog;
}
class DailysWebDialog;

// The script object `native_bridge` of the daily-photos page: the two calls the page makes and
// nothing else, in place of the dialog with all its slots.
class DailysPageBridge : public QObject
{
    Q_OBJECT
public:
    explicit DailysPageBridge(DailysWebDialog *dialog);

    Q_INVOKABLE void photoClicked(QString channel, QString uuid, QString url, QString action);
    Q_INVOKABLE void photoShareClicked(QString channel, QString uuid, QString url);

private:
    DailysWebDialog *dialog;
};

// The service's daily-photos page in a dialog of its own. The page calls back through
// `native_bridge`, offered only to pages of the service's origin.
class DailysWebDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DailysWebDialog(QWidget *parent);
    ~DailysWebDialog() override;

    // Loads the page and runs the dialog modally; the dialog comes into view once the page has had
    // time to load.
    void present();

    // What the page's buttons ask for.
    void photoClicked(QString channel, QString uuid, QString url, QString action);
    void photoShareClicked(QString channel, QString uuid, QString url);

signals:
    void newCategory_Signal(bool fromCatalog, QString category, QString path, bool select);

public slots:
    void javaScriptWindowObjectCleared_Slot();
    void present_Slot();

private:
    Ui::DailysWebDialog *ui;
    QPointer<DailysPageBridge> bridge;
};
