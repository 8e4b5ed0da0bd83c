#include "MagickRuntime.h"

#include <Magick++.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <mutex>

namespace {

// ImageMagick reads only PSD, SGI and TGA for us (Qt reads everything else), and writes those
// three and the BMP versions Qt cannot write. Every other coder, and the module that would bring
// it in, is refused, so a file that reaches ImageMagick can never be handed to a coder we did not
// choose, however it is named or whatever its bytes claim. A module is loaded only with read
// rights, so BMP's module has them while its coder may only write. Delegates would run external
// programs and '@' names read lists of further files: both are refused outright.
//
// The limits match the readers': 500 megapixels, about 4 GB for the pixel cache at 16 bits per
// channel, so a picture at the limit fits in memory, with as much again on disk for a second one
// at the same time. The readers check the size before decoding; these limits stop ImageMagick by
// itself should a coder allocate from a header anyway. Our limits win over the system's because
// ImageMagick takes a limit from the first policy.xml it finds and MAGICK_CONFIGURE_PATH is
// searched first; the system's policy.xml is still read after ours and can only refuse more.
constexpr char kPolicy[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<policymap>
  <policy domain="resource" name="width" value="500KP"/>
  <policy domain="resource" name="height" value="500KP"/>
  <policy domain="resource" name="area" value="500MP"/>
  <policy domain="resource" name="memory" value="4GiB"/>
  <policy domain="resource" name="map" value="4GiB"/>
  <policy domain="resource" name="disk" value="4GiB"/>
  <policy domain="delegate" rights="none" pattern="*"/>
  <policy domain="filter" rights="none" pattern="*"/>
  <policy domain="path" rights="none" pattern="@*"/>
  <policy domain="module" rights="none" pattern="*"/>
  <policy domain="module" rights="read|write" pattern="{PSD,SGI,TGA,BMP}"/>
  <policy domain="coder" rights="none" pattern="*"/>
  <policy domain="coder" rights="read|write" pattern="{PSD,SGI,TGA}"/>
  <policy domain="coder" rights="write" pattern="BMP"/>
</policymap>
)";

constexpr MagickCore::MagickSizeType kAreaLimit = 500'000'000;

std::once_flag initialized;
bool ourPolicy = false;

// What kept our policy out, found once at start-up.
enum class Problem { None, NoTemporaryFolder, PolicyNotWritten, ForeignPolicy, LimitsRaised };
Problem problem = Problem::None;
QString problemDetail;

// The policy files a user or an administrator may have put where ImageMagick looks for them
// besides its system folder, and which exist.
QStringList userPolicies(const QByteArray& configurePath) {
    QStringList folders;
    for (const QString& folder : QString::fromLocal8Bit(configurePath).split(QLatin1Char(':'))) {
        if (!folder.isEmpty()) {
            folders << folder;
        }
    }
    const QString home = QDir::homePath();
    const QString config =
        qEnvironmentVariable("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    folders << config + QStringLiteral("/ImageMagick") << home + QStringLiteral("/.magick");
    QStringList found;
    for (const QString& folder : folders) {
        const QString file = QDir(folder).filePath(QStringLiteral("policy.xml"));
        if (QFileInfo::exists(file)) {
            found << QDir::toNativeSeparators(file);
        }
    }
    return found;
}

bool readable(const char* coder) {
    return MagickCore::IsRightsAuthorized(MagickCore::CoderPolicyDomain,
                                          MagickCore::ReadPolicyRights,
                                          coder) != MagickCore::MagickFalse;
}

// Asking also makes ImageMagick load its policy now, while our file still exists.
Problem checkPolicy() {
    for (const char* coder : {"PSD", "SGI", "TGA"}) {
        if (!readable(coder)) {
            return Problem::ForeignPolicy;
        }
    }
    for (const char* coder : {"BMP", "MVG", "MSL", "TXT", "SVG", "URL", "HTTPS", "EPHEMERAL", "PNG",
                              "JPEG", "PDF", "PS"}) {
        if (readable(coder)) {
            return Problem::ForeignPolicy;
        }
    }
    return MagickCore::GetMagickResourceLimit(MagickCore::AreaResource) <= kAreaLimit
               ? Problem::None
               : Problem::LimitsRaised;
}

}  // namespace

void MagickRuntime::initialize(const char* programPath) {
    std::call_once(initialized, [programPath] {
        // ImageMagick reads policy.xml from the directories it searches when it starts, and once
        // only, so ours needs to be on disk just for the start-up; the directory goes away
        // afterwards and the variable gets its old value back, so that no program we might start
        // inherits a path to nothing.
        const char* const variable = "MAGICK_CONFIGURE_PATH";
        const bool hadPrevious = qEnvironmentVariableIsSet(variable);
        const QByteArray previous = qgetenv(variable);
        // Qt takes a TMPDIR that does not exist for the current folder; ImageMagick's own
        // temporary files would fail there later, so it counts as no temporary folder.
        const bool haveTemporary = !QDir::tempPath().isEmpty();
        QTemporaryDir dir(haveTemporary ? QDir::tempPath() + QStringLiteral("/inkbloom-XXXXXX")
                                        : QStringLiteral("/nonexistent/inkbloom-XXXXXX"));
        bool written = false;
        if (!haveTemporary) {
            problem = Problem::NoTemporaryFolder;
            problemDetail = QStringLiteral("it does not exist");
        } else if (dir.isValid()) {
            QFile file(dir.filePath(QStringLiteral("policy.xml")));
            written = file.open(QIODevice::WriteOnly) &&
                      file.write(kPolicy, sizeof kPolicy - 1) == qint64{sizeof kPolicy - 1};
            if (!written) {
                problem = Problem::PolicyNotWritten;
                problemDetail = file.errorString();
            }
        } else {
            problem = Problem::NoTemporaryFolder;
            problemDetail = dir.errorString();
        }
        if (written) {
            qputenv(variable, QFile::encodeName(dir.path()));
        }
        Magick::InitializeMagick(programPath);
        if (written) {
            problem = checkPolicy();
            if (problem == Problem::ForeignPolicy) {
                problemDetail = userPolicies(previous).join(QStringLiteral(", "));
            }
        }
        ourPolicy = problem == Problem::None;
        if (hadPrevious) {
            qputenv(variable, previous);
        } else {
            qunsetenv(variable);
        }
    });
}

QString MagickRuntime::unavailableReason(const char* format) {
    initialize();
    const QString name = QLatin1String(format);
    const QString folder = qEnvironmentVariableIsSet("TMPDIR")
                               ? qEnvironmentVariable("TMPDIR")
                               : QDir::toNativeSeparators(QDir::tempPath());
    switch (problem) {
        case Problem::None:
            return {};
        case Problem::NoTemporaryFolder:
        case Problem::PolicyNotWritten:
            return (qEnvironmentVariableIsSet("TMPDIR")
                        ? QStringLiteral("%1 files need a writable temporary folder: TMPDIR is "
                                         "\"%2\" (%3)")
                        : QStringLiteral("%1 files need a writable temporary folder: %2 cannot be "
                                         "written to (%3)"))
                .arg(name, folder, problemDetail);
        case Problem::ForeignPolicy:
            return QStringLiteral(
                       "%1 files are read with ImageMagick, whose settings on this "
                       "computer allow more than Inkbloom does (%2): remove that "
                       "policy.xml or make it refuse what Inkbloom's refuses")
                .arg(name, problemDetail.isEmpty()
                               ? QStringLiteral("a policy.xml in ImageMagick's own folder")
                               : problemDetail);
        case Problem::LimitsRaised:
            return QStringLiteral(
                       "%1 files are read with ImageMagick, whose limits on this "
                       "computer are raised above Inkbloom's (by MAGICK_AREA_LIMIT or "
                       "a policy.xml): remove the raised limit")
                .arg(name);
    }
    return {};
}

bool MagickRuntime::policyInForce() {
    initialize();
    return ourPolicy;
}

bool MagickRuntime::mayRead(const char* coder) {
    initialize();
    return readable(coder);
}

const char* MagickRuntime::policyXml() {
    return kPolicy;
}
