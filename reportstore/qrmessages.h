#pragma once
// The notifications the report printer object sends to the windows that show it, as Qt events.
// Each message number has its own event type; the two parameters travel as they were.
//   1024 progress        (value, 0)          posted to the client
//   1025 page available  (page count, 0)     posted to the client
//   1028 preview closed  (0, printer object) sent to the master, waiting until handled

#include <QEvent>
#include <cstdint>

namespace talvik {

class TQRPrinter;

constexpr int kFirstUserMessage = 1024;
constexpr int CM_QRPROGRESSUPDATE = kFirstUserMessage;
constexpr int CM_QRPAGEAVAILABLE = kFirstUserMessage + 1;
constexpr int CM_QRPREVIEWCLOSE = kFirstUserMessage + 4;

// The Qt event type that carries message number message (one of the three above).
QEvent::Type qrMessageEventType(int message);

class TQRMessageEvent : public QEvent {
public:
    TQRMessageEvent(int message, intptr_t wParam, intptr_t lParam)
        : QEvent(qrMessageEventType(message)), message_(message), wParam_(wParam), lParam_(lParam) {}

    int message() const { return message_; }
    intptr_t wParam() const { return wParam_; }
    intptr_t lParam() const { return lParam_; }

    // The event is one of the printer object's messages.
    static bool isQRMessage(const QEvent* event);

private:
    int message_;
    intptr_t wParam_;
    intptr_t lParam_;
};

// A window that binds itself to a printer object as its client and must let go of it when the
// printer object is destroyed first (the preview control). The printer object finds it by a
// cross-cast from its client QObject, so a client needs only to derive from this as well.
class TQRPrinterClient {
public:
    virtual ~TQRPrinterClient() = default;
    // The printer object is going away: drop every reference to it, without calling into it
    // beyond ShowingPreview and Client.
    virtual void ReleaseQRPrinter(TQRPrinter* printer) = 0;
};

}  // namespace talvik
