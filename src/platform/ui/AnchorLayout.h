#pragma once

#include <QLayout>
#include <QList>
#include <QSize>

// Places widgets at fixed design positions and keeps each one's distance to the edges it is
// anchored to as the container changes size: anchored to both edges of an axis it stretches,
// to the far edge only it moves, to neither (or the near edge) it stays put.
class AnchorLayout : public QLayout {
  public:
    enum Edge : unsigned { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    AnchorLayout(QWidget* parent, QSize designSize, QSize minimumSize);
    ~AnchorLayout() override;

    void addWidget(QWidget* widget, const QRect& designGeometry, unsigned edges);

    // Where a widget placed at designGeometry ends up in a container of the given size.
    QRect place(const QRect& designGeometry, unsigned edges, QSize size) const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override { return design_; }
    QSize minimumSize() const override { return minimum_; }
    void setGeometry(const QRect& rect) override;

  private:
    struct Entry {
        QLayoutItem* item;
        QRect design;
        unsigned edges;
    };
    QList<Entry> entries_;
    QSize design_;
    QSize minimum_;
};
