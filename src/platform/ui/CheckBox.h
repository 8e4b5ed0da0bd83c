#pragma once

#include <QCheckBox>

// A check box whose Action is raised by every click and by every setValue from code, even one
// that leaves the value as it was: a handler that sets the box may rely on the action following.
class CheckBox : public QCheckBox {
    Q_OBJECT
  public:
    explicit CheckBox(QWidget* parent = nullptr);

    bool Value() const { return isChecked(); }
    void setValue(bool value);

  signals:
    void Action();
};
