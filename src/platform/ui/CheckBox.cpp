/*
 * Action follows user clicks and also setValue, whose setChecked emits no clicked.
 */
#include "CheckBox.h"

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent) {
    connect(this, &QCheckBox::clicked, this, &CheckBox::Action);
}

void CheckBox::setValue(bool value) {
    setChecked(value);
    emit Action();
}
