#include "PreviewStatus.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

#include "BasicFunctions.h"
#include "Graphics.h"
#include "Picture.h"

PreviewStatus::PreviewStatus(QWidget* canvas) : QObject(canvas), canvas_(canvas) {
    busy_ = new QWidget(canvas);
    busy_->setObjectName(QStringLiteral("busyCursor"));
    busy_->setCursor(Qt::BusyCursor);
    busy_->setGeometry(canvas->rect());
    busy_->hide();
    canvas->installEventFilter(this);
    idle();
}

bool PreviewStatus::eventFilter(QObject* watched, QEvent* event) {
    if (watched == canvas_ && event->type() == QEvent::Resize) {
        busy_->setGeometry(canvas_->rect());
    }
    return false;
}

void PreviewStatus::show(State state, const QString& text, const QString& detail) {
    state_ = state;
    text_ = text;
    detail_ = detail;
    interim_ = QImage();
    fitted_ = QImage();
    busy_->setVisible(state == State::Loading);
    canvas_->update();
}

void PreviewStatus::idle() {
    show(State::Idle, QStringLiteral("Select Image to Preview Watermark"), {});
}

void PreviewStatus::loading(const QString& fileName) {
    show(State::Loading, QStringLiteral("Loading %1...").arg(fileName), {});
}

void PreviewStatus::failed(const QString& fileName, const QString& reason) {
    show(State::Failed, QStringLiteral("%1 cannot be shown:").arg(fileName), reason);
}

void PreviewStatus::interim(const QImage& reduced) {
    if (state_ != State::Loading) {
        return;
    }
    interim_ = reduced;
    fitted_ = QImage();
    canvas_->update();
}

void PreviewStatus::paint(Graphics& g) {
    const int w = g.Width();
    const int h = g.Height();
    g.ForeColor = RGB(224, 224, 224);
    g.FillRect(0, 0, w, h);
    if (!interim_.isNull() && w > 0 && h > 0) {
        // Fitted and placed as the full picture will be (from the top-left corner), never
        // enlarged, so nothing jumps when it arrives: the reduced decode covers the canvas
        // whenever the full picture does, so only a picture smaller than the canvas stays at its
        // size.
        const double scale =
            std::min({1.0, double(w) / interim_.width(), double(h) / interim_.height()});
        const QSize size(std::max(1, toInt(interim_.width() * scale)),
                         std::max(1, toInt(interim_.height() * scale)));
        if (fitted_.size() != size) {
            fitted_ = interim_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        g.DrawPicture(Picture(fitted_), 0, 0);
    }
    g.ForeColor = RGB(192, 192, 192);
    g.DrawRect(0, 0, w, h);
    g.TextFont = QStringLiteral("Lucida Sans");
    g.TextSize = 18;
    const int sw = g.StringWidth(text_);
    if (detail_.isEmpty()) {
        g.DrawString(text_, toInt((w - sw) / 2.0), toInt(h / 2.0 + 6));
        return;
    }
    // A reason is a sentence of its own, often wider than the name line: a smaller second line.
    g.DrawString(text_, toInt((w - sw) / 2.0), toInt(h / 2.0 - 6));
    g.TextSize = 13;
    const int dw = g.StringWidth(detail_);
    g.DrawString(detail_, std::max(4, toInt((w - dw) / 2.0)), toInt(h / 2.0 + 16));
}
