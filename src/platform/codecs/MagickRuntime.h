#pragma once

#include <QString>

// ImageMagick, set up once for the whole process: our own policy (only the coders we use, with
// resource limits in line with ours) is put in place before ImageMagick reads its configuration.
namespace MagickRuntime {

// Called once at start-up with the program's path; safe to call again, and called lazily by the
// readers and writers so that no caller has to remember it. Nothing may touch Magick++ or
// MagickCore before the first call: ImageMagick reads its policy only once, on first use.
void initialize(const char* programPath = nullptr);

// True when the policy ImageMagick enforces is ours: the coders we use are allowed and others are
// refused. When it is not (our policy could not be written, or a policy read after ours allows
// more), the readers do not hand files to ImageMagick at all.
bool policyInForce();

// Why ImageMagick is not used for files of the named format ("PSD"), in words a user can act on:
// the temporary folder cannot be written to, or ImageMagick's own settings on this computer allow
// more than ours. Empty when our policy is in force.
QString unavailableReason(const char* format);

// Whether the policy in force lets ImageMagick read a file with the named coder ("PSD", "MVG"...).
bool mayRead(const char* coder);

// The policy we ship, as ImageMagick's policy.xml.
const char* policyXml();

}  // namespace MagickRuntime
