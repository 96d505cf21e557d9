/*
 * Holds the wording shown when the session refuses synthetic input, which reading the selection
 * depends on. Each text names the requirement in Vietnamese, Chinese and English, and the longer
 * ones add the remedy.
 */
#include "app/InputAccessTexts.h"

namespace vesko {

LocalizedText inputAccessAlertTitle() {
    // The strings go by position: Vietnamese, Chinese, English. All are plain strings, so the
    // compiler would not notice a swap.
    return {QStringLiteral("Cần phiên X11 cho phép nhập phím giả lập"),
            QStringLiteral("需要允許模擬輸入的 X11 工作階段"),
            QStringLiteral("X11 session with synthetic input required")};
}

LocalizedText inputAccessAlertText() {
    return {
        QStringLiteral("Để đọc vùng chọn, Vesko cần một phiên X11 (hoặc XWayland) cho phép "
                       "nhập phím giả lập (XTEST). Đăng nhập phiên X11 hoặc chạy Vesko qua "
                       "XWayland, rồi mở lại app."),
        QStringLiteral("讀取選取範圍需要允許模擬輸入（XTEST）的 X11 工作階段（或 "
                       "XWayland）。請登入 X11 工作階段或透過 XWayland 執行 Vesko，然後重新開啟 "
                       "app。"),
        QStringLiteral("Reading the selection needs an X11 session (or XWayland) that allows "
                       "synthetic input (XTEST). Log in to an X11 session or run Vesko under "
                       "XWayland, then reopen the app.")};
}

// The panel shows this as its whole content, with no title above it, so it opens with the failure
// itself before giving the same remedy as the alert.
LocalizedText inputAccessPanelMessage() {
    return {QStringLiteral("Chưa đọc được vùng chọn: cần phiên X11 (hoặc XWayland) cho phép nhập "
                           "phím giả lập. Đăng nhập phiên X11 hoặc chạy Vesko qua XWayland, rồi mở "
                           "lại app."),
            QStringLiteral("無法讀取選取範圍：需要允許模擬輸入的 X11 工作階段（或 XWayland）。"
                           "請登入 X11 工作階段或透過 XWayland 執行 Vesko，然後重新開啟 app。"),
            QStringLiteral("Can't read the selection: it needs an X11 session (or XWayland) that "
                           "allows synthetic input. Log in to an X11 session or run Vesko under "
                           "XWayland, then reopen the app.")};
}

} // namespace vesko
