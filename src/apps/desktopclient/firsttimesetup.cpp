#include "firsttimesetup.h"

void FirstTimeSetup::initialize(QWidget *) { }
