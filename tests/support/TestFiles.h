#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

// Small helpers the tests share for making fixtures.

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a command-line tool (an independent oracle: exiv2, convert, transicc...) prints, given
// `input` on its standard input.
inline QByteArray runTool(const QString& program, const QStringList& arguments,
                          const QByteArray& input = {}) {
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}

// The CRC-32 that PNG chunks carry, for building damaged or doctored PNG files by hand.
inline quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= static_cast<quint8>(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A deterministic pseudo-random byte stream, so every run tests the same pixels.
class Noise {
  public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    int next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<int>(state_ >> 24);
    }

  private:
    std::uint32_t state_;
};

// Largest difference of any channel, alpha included, between two colours.
inline int channelDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

// Largest channelDistance between two same-sized images, compared in the first one's format.
inline int maxChannelDifference(const QImage& x, const QImage& other) {
    const QImage y = other.convertToFormat(x.format());
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            worst = std::max(worst, channelDistance(x.pixel(col, row), y.pixel(col, row)));
        }
    }
    return worst;
}
