#pragma once

#include <QLabel>

// A member of the caption control array: a right-aligned label that knows its index.
class txtCaption : public QLabel {
    Q_OBJECT
  public:
    explicit txtCaption(int index, QWidget* parent = nullptr);
    int Index() const { return index_; }

  private:
    int index_;
};
