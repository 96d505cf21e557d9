#pragma once

namespace vesko {

// Whether this session lets the application grab global keys and post synthetic input.
class InputTrust {
public:
    virtual ~InputTrust() = default;

    // True on an X11 display (also XWayland through DISPLAY) that has the XTEST extension.
    virtual bool isTrusted() = 0;
};

} // namespace vesko
