#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

// libjpeg reports a fatal error by calling error_exit, which must not return: ours jumps back to
// the caller's setjmp with libjpeg's message kept, so a damaged file or a full buffer becomes a
// reason instead of the process exiting. Everything the jump crosses must be plain data.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    const char* reason;  // ours, when the failure is not one of libjpeg's messages

    // Installs the manager in a (de)compressor before it is created.
    jpeg_error_mgr* install() {
        jpeg_std_error(&pub);
        pub.error_exit = &JpegErrorManager::exit;
        message[0] = '\0';
        reason = nullptr;
        return &pub;
    }

    [[noreturn]] static void exit(j_common_ptr cinfo) {
        auto* errors = reinterpret_cast<JpegErrorManager*>(cinfo->err);
        (*cinfo->err->format_message)(cinfo, errors->message);
        std::longjmp(errors->jump, 1);
    }
};
