/*
 * Maps the printer object's three message numbers to Qt event types, registered on first use, and
 * recognises events of those types.
 */
#include "reportstore/qrmessages.h"

#include "platform/core/error.h"

namespace talvik {

namespace {

// Registered once; the hint keeps the numbers recognisable in a debugger (QEvent::User + message).
QEvent::Type registered(int message) {
    return static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + message));
}

}  // namespace

QEvent::Type qrMessageEventType(int message) {
    // All three types are registered together on the first call, whatever number is asked for.
    // Function-local statics make that happen only once, even when threads race.
    static const QEvent::Type progress = registered(CM_QRPROGRESSUPDATE);
    static const QEvent::Type pageAvailable = registered(CM_QRPAGEAVAILABLE);
    static const QEvent::Type previewClose = registered(CM_QRPREVIEWCLOSE);
    switch (message) {
        case CM_QRPROGRESSUPDATE:
            return progress;
        case CM_QRPAGEAVAILABLE:
            return pageAvailable;
        case CM_QRPREVIEWCLOSE:
            return previewClose;
        default:
            // Any other number is a caller error, not a message to ignore.
            throw Error(Error::Kind::Invalid, "Unbekannte Meldungsnummer " + std::to_string(message));
    }
}

bool TQRMessageEvent::isQRMessage(const QEvent* event) {
    const QEvent::Type type = event->type();
    return type == qrMessageEventType(CM_QRPROGRESSUPDATE) ||
           type == qrMessageEventType(CM_QRPAGEAVAILABLE) || type == qrMessageEventType(CM_QRPREVIEWCLOSE);
}

}  // namespace talvik
