/*
 * Ties the calendar options to the stored settings. The constructor loads the stored values into
 * the controls and then connects them; from there each change is written by the slot of its
 * control. Nothing is held back for an OK button, so closing the dialog has nothing to save or
 * undo.
 */
#include "apps/desktopclient/calendardialog.h"
#include "ui_calendardialog.h"

#include "app/wallpapermanager.h"
#include "core/settings.h"
#include "core/settingskeys.h"

CalendarDialog::CalendarDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::CalendarDialog)
{
    ui->setupUi(this);

    // Filled before they are connected, so opening the dialog writes nothing; a stored value without
    // an entry leaves its box with none selected.
    ui->enableCheckBox->setChecked(Settings::get(Keys::kEnable));
    ui->startOnComboBox->setCurrentIndex(Settings::get(Keys::kStartWeekOn));
    ui->positionComboBox->setCurrentIndex(Settings::get(Keys::kPosition));
    ui->sizeComboBox->setCurrentIndex(Settings::get(Keys::kFontSize));
    ui->pastComboBox->setCurrentIndex(Settings::get(Keys::kPastMonths));
    ui->futureComboBox->setCurrentIndex(Settings::get(Keys::kFutureMonths));

    // currentIndexChanged is overloaded in Qt 5, for an int and for a string, so the int form has
    // to be picked by type.
    const auto changed = QOverload<int>::of(&QComboBox::currentIndexChanged);
    connect(ui->enableCheckBox, &QCheckBox::clicked, this, &CalendarDialog::clicked_Enabled);
    connect(ui->sizeComboBox, changed, this, &CalendarDialog::currentIndexChanged_ChangeSize);
    connect(ui->startOnComboBox, changed, this, &CalendarDialog::currentIndexChanged_ChangeStartOn);
    connect(ui->positionComboBox, changed, this, &CalendarDialog::currentIndexChanged_ChangePosition);
    connect(ui->pastComboBox, changed, this, &CalendarDialog::currentIndexChanged_ChangePast);
    connect(ui->futureComboBox, changed, this, &CalendarDialog::currentIndexChanged_ChangeFuture);
}

CalendarDialog::~CalendarDialog()
{
    delete ui;
}

void CalendarDialog::clicked_Enabled()
{
    Settings::set(Keys::kEnable, ui->enableCheckBox->isChecked());
}

void CalendarDialog::currentIndexChanged_ChangePosition(int index)
{
    // The row number itself is stored, here as for the other boxes, so reordering a box's entries
    // in the form would change the meaning of settings already saved.
    Settings::set(Keys::kPosition, index);
}

void CalendarDialog::currentIndexChanged_ChangeSize(int index)
{
    // Stored first, because updateCalendar() is given no value and the new one must already be in
    // the settings.
    Settings::set(Keys::kFontSize, index);
    WallpaperManager::getInstance()->updateCalendar();
}

void CalendarDialog::currentIndexChanged_ChangeStartOn(int index)
{
    Settings::set(Keys::kStartWeekOn, index);
    WallpaperManager::getInstance()->updateCalendar();
}

void CalendarDialog::currentIndexChanged_ChangePast(int index)
{
    Settings::set(Keys::kPastMonths, index);
    WallpaperManager::getInstance()->updateCalendar();
}

void CalendarDialog::currentIndexChanged_ChangeFuture(int index)
{
    Settings::set(Keys::kFutureMonths, index);
    WallpaperManager::getInstance()->updateCalendar();
}
