#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <QtEndian>
#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "TestFiles.h"

// Hostile and damaged picture files, made byte by byte: what an attacker or an unlucky download
// hands the readers. Shared by the tests, the bounded-resources check and the fuzzing corpus.
class CraftedFiles {
  public:
    // A baseline JPEG of noise at quality 90: nearly all of its bytes are entropy-coded data.
    static QByteArray photoJpeg(int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        std::mt19937 random(11);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                row[x] = qRgb(int(random() % 256), (x + y) & 0xFF, int(random() % 64) + x % 128);
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "jpeg", 90);
        return bytes;
    }

    // Where the entropy-coded data of a baseline JPEG starts: after its first scan header.
    static qsizetype scanData(const QByteArray& jpeg) {
        const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
        return sos + 2 + qFromBigEndian<quint16>(jpeg.constData() + sos + 2);
    }

    // Every crafted file made here, by name, at the sizes that once took minutes and gigabytes to
    // refuse; all but the sparse file of gigabytes.
    static std::vector<std::pair<QString, QByteArray>> all() {
        const QByteArray photo = photoJpeg(1200, 800);
        return {
            {QStringLiteral("scan-bomb-400-scans-65500x7600.jpg"), scanBombJpeg(65500, 7600, 400)},
            {QStringLiteral("scan-bomb-2000-scans.jpg"), scanBombJpeg(512, 512, 2000)},
            {QStringLiteral("thin-data-65500x7600.jpg"),
             scanBombJpeg(65500, 7600, 400).left(4600) + QByteArray("\xFF\xD9", 2)},
            {QStringLiteral("cut-plus-end-marker.jpg"), cutWithEndMarker(photo, 60)},
            {QStringLiteral("zeroed-4000-bytes.jpg"),
             zeroed(photo, scanData(photo) + photo.size() / 2, 4000)},
            {QStringLiteral("zip-22000x22000.psd"), zipPsd(22000, 22000, 388 * 1024)},
            {QStringLiteral("truncated.xbm"), xbm(400, 300, 50)},
            {QStringLiteral("thin-20000x20000.png"), thinPng(20000, 20000, 100000)},
            {QStringLiteral("thin-20000x20000.gif"), thinGif(20000, 20000)},
        };
    }

    // A valid progressive greyscale JPEG whose picture is uniformly grey: a DC scan, then
    // acScans scans of the AC coefficients that each cover the whole frame with a few end-of-band
    // runs. Every scan costs the decoder a pass over all the frame's blocks, but only a handful of
    // bytes in the file.
    static QByteArray scanBombJpeg(int width, int height, int acScans) {
        QByteArray out("\xFF\xD8", 2);
        // Quantisation table 0, all ones.
        out += QByteArray("\xFF\xDB\x00\x43\x00", 5) + QByteArray(64, '\x01');
        // Progressive frame, 8 bits, one component with table 0.
        QByteArray frame("\xFF\xC2\x00\x0B\x08\0\0\0\0\x01\x01\x11\x00", 13);
        qToBigEndian(quint16(height), frame.data() + 5);
        qToBigEndian(quint16(width), frame.data() + 7);
        out += frame;
        // DC table 0: the one code "0", for a difference of zero.
        QByteArray dc("\xFF\xC4\x00\x14\x00", 5);
        dc += QByteArray("\x01", 1) + QByteArray(15, '\0') + QByteArray(1, '\0');
        out += dc;
        // AC table 0: the end-of-band runs EOB0 to EOB14, four-bit codes 0 to 14.
        QByteArray ac("\xFF\xC4\x00\x22\x10", 5);
        QByteArray counts(16, '\0');
        counts[3] = 15;
        ac += counts;
        for (int r = 0; r < 15; ++r) {
            ac += char(r << 4);
        }
        out += ac;

        const qint64 blocks = qint64{(width + 7) / 8} * ((height + 7) / 8);
        // The DC scan: one "0" bit a block.
        out += QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00", 10);
        Bits dcBits;
        for (qint64 i = 0; i < blocks; ++i) {
            dcBits.put(0, 1);
        }
        out += dcBits.finish();
        // The AC scans: runs of up to 32767 blocks with nothing in them.
        for (int scan = 0; scan < acScans; ++scan) {
            out += QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x01\x3F\x00", 10);
            Bits acBits;
            for (qint64 left = blocks; left > 0;) {
                const qint64 run = std::min<qint64>(left, 32767);
                int r = 0;
                while ((qint64{2} << r) <= run) {
                    ++r;
                }
                acBits.put(quint32(r), 4);
                acBits.put(quint32(run - (qint64{1} << r)), r);
                left -= run;
            }
            out += acBits.finish();
        }
        return out + QByteArray("\xFF\xD9", 2);
    }

    // The JPEG cut at percent of its length and given an end marker, as a careless repair tool or
    // a download resumed wrongly leaves it: libjpeg only warns and pads the rest with grey.
    static QByteArray cutWithEndMarker(const QByteArray& jpeg, int percent) {
        return jpeg.left(jpeg.size() * percent / 100) + QByteArray("\xFF\xD9", 2);
    }

    // The file with count bytes from at on set to zero, as a bad sector leaves it.
    static QByteArray zeroed(QByteArray bytes, qsizetype at, qsizetype count) {
        for (qsizetype i = at; i < at + count && i < bytes.size(); ++i) {
            bytes[i] = '\0';
        }
        return bytes;
    }

    // A flattened RGB PSD whose picture claims ZIP compression (with prediction), holding
    // dataBytes of zeros where the compressed planes would be.
    static QByteArray zipPsd(quint32 width, quint32 height, qsizetype dataBytes) {
        QByteArray bytes("8BPS\0\1\0\0\0\0\0\0\0\3", 14);
        bytes += QByteArray(12, '\0');
        qToBigEndian(height, bytes.data() + 14);
        qToBigEndian(width, bytes.data() + 18);
        qToBigEndian(quint16(8), bytes.data() + 22);
        qToBigEndian(quint16(3), bytes.data() + 24);
        bytes += QByteArray(12, '\0');       // no colour map, resources or layers
        bytes += QByteArray("\x00\x03", 2);  // ZIP with prediction
        return bytes + QByteArray(dataBytes, '\0');
    }

    // A PNG of width x height pixels of RGBA whose image data is the deflated form of only
    // dataBytes zero bytes: far too little for the rows it claims.
    static QByteArray thinPng(quint32 width, quint32 height, int dataBytes) {
        const auto chunk = [](const char* type, const QByteArray& data) {
            QByteArray out(4, '\0');
            qToBigEndian(quint32(data.size()), out.data());
            const QByteArray body = QByteArray(type) + data;
            QByteArray crc(4, '\0');
            qToBigEndian(crc32(body), crc.data());
            return out + body + crc;
        };
        QByteArray header(13, '\0');
        qToBigEndian(width, header.data());
        qToBigEndian(height, header.data() + 4);
        header[8] = 8;  // bits per channel
        header[9] = 6;  // RGBA
        const QByteArray deflated = qCompress(QByteArray(dataBytes, '\0')).mid(4);  // zlib stream
        return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) +
               chunk("IDAT", deflated) + chunk("IEND", {});
    }

    // A GIF whose one image claims width x height pixels over a few bytes of LZW data.
    static QByteArray thinGif(quint16 width, quint16 height) {
        QByteArray bytes("GIF89a", 6);
        const auto le16 = [&](quint16 v) {
            bytes += char(v & 0xFF);
            bytes += char(v >> 8);
        };
        le16(width);
        le16(height);
        bytes += QByteArray("\x80\x00\x00", 3);  // a global table of two colours
        bytes += QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6);
        bytes += '\x2C';
        le16(0);
        le16(0);
        le16(width);
        le16(height);
        bytes += '\0';    // no local table
        bytes += '\x02';  // LZW minimum code size
        bytes += QByteArray("\x0A", 1) + QByteArray(10, '\x44') + QByteArray(1, '\0');
        return bytes + ';';
    }

    // An XBM file of a width x height checkerboard, cut at percent of its length.
    static QByteArray xbm(int width, int height, int percent = 100) {
        QByteArray text = QByteArray("#define cut_width ") + QByteArray::number(width) +
                          "\n#define cut_height " + QByteArray::number(height) +
                          "\nstatic char cut_bits[] = {\n";
        const int bytes = (width + 7) / 8 * height;
        for (int i = 0; i < bytes; ++i) {
            text += (i / ((width + 7) / 8)) % 2 == 0 ? "0x55" : "0xaa";
            text += i + 1 < bytes ? (i % 12 == 11 ? ",\n" : ", ") : "};\n";
        }
        return text.left(text.size() * percent / 100);
    }

    // A file of size bytes that starts with head and holds nothing else: sparse where the file
    // system allows, so that even gigabytes cost no disk space.
    static bool sparse(const QString& path, const QByteArray& head, qint64 size) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(head) == head.size() && file.resize(size);
    }

  private:
    // Entropy-coded data, most significant bit first, with the 0 byte JPEG puts after every FF.
    class Bits {
      public:
        void put(quint32 value, int count) {
            for (int i = count - 1; i >= 0; --i) {
                current_ = quint8(current_ << 1 | ((value >> i) & 1));
                if (++used_ == 8) {
                    flush();
                }
            }
        }
        QByteArray finish() {
            while (used_ != 0) {
                put(1, 1);  // padding with ones, as the standard asks
            }
            return out_;
        }

      private:
        void flush() {
            out_ += char(current_);
            if (current_ == 0xFF) {
                out_ += '\0';
            }
            current_ = 0;
            used_ = 0;
        }
        QByteArray out_;
        quint8 current_ = 0;
        int used_ = 0;
    };
};
