#pragma once

#include <QDialog>
#include <QString>

// The daily-photos page dialog. The application object makes it at start and connects its signal;
// nothing shows it yet.
class DailysWebDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DailysWebDialog(QWidget *parent);
    ~DailysWebDialog() override;

signals:
    void newCategory_Signal(bool fromCatalog, QString category, QString path, bool select);
};
